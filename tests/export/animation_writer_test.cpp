// Round trips through every written format, read back by the readers (videos decoded through
// FFmpeg): frames within the format's loss, delays, plays and transparency.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "animation_writer.h"
#include "file_io.h"
#include "temp_dir.h"

using namespace loomstep;

namespace {

// Three 33 x 21 frames (odd sides): a gradient with a moving square, the left third transparent
// in every frame and half transparent in the middle of frame 2.
struct TClip {
    std::vector<TBitmap32> Pictures;
    TEncodeFrames Frames;
    TClip()
    {
        for (int F = 0; F < 3; ++F) {
            TBitmap32 B(33, 21);
            for (int Y = 0; Y < 21; ++Y)
                for (int X = 0; X < 33; ++X) {
                    const bool Square = X >= 14 + 4 * F && X < 22 + 4 * F && Y >= 6 && Y < 14;
                    const TColor32 C = Square ? Color32(250, 240, 20) : Color32(std::uint8_t(X * 7), std::uint8_t(Y * 12), 90);
                    B.SetPixel(X, Y, X < 11 ? 0 : C);
                }
            if (F == 1) B.SetPixel(16, 2, 0x80FF0000u);
            Pictures.push_back(std::move(B));
        }
        Frames.Width = 33;
        Frames.Height = 21;
        for (const auto& P : Pictures) Frames.Pictures.push_back(&P);
        Frames.Delays = {70, 130, 40};
        Frames.Plays = 3;
        Frames.Background = 0xFF2040C0u;
    }
};

// Over B's opaque pixels from column FromX on.
double Psnr(const TBitmap32& A, const TBitmap32& B, int FromX)
{
    double Sum = 0;
    int N = 0;
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = FromX; X < A.Width(); ++X)
            for (int S = 0; S < 24; S += 8) {
                if (AlphaComponent(B.Pixel(X, Y)) != 255) continue;
                const double D = double((A.Pixel(X, Y) >> S) & 0xFF) - double((B.Pixel(X, Y) >> S) & 0xFF);
                Sum += D * D;
                ++N;
            }
    return Sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (Sum / N));
}

}  // namespace

TEST(AnimationWriter, EveryFormatKeepsFramesDelaysPlaysAndAlpha)
{
    const TClip Clip;
    const struct {
        TSaveFormat Format;
        bool Lossless;
        double MinPsnr;    // of the opaque part
        int Plays;         // as read back; -1: the format keeps none
        int Width;
    } Cases[] = {
        // The clip's sharp steps in a tiny picture are hard on 4:2:0 chroma: the lossy minimums are
        // well below what video-like pictures reach, and far above a wrong colour conversion.
        {TSaveFormat::sfWebP, true, 99, 3, 33},  {TSaveFormat::sfWebP, false, 26, 3, 33},
        {TSaveFormat::sfApng, false, 99, 3, 33}, {TSaveFormat::sfAvif, true, 99, -1, 33},
        {TSaveFormat::sfAvif, false, 26, -1, 33}, {TSaveFormat::sfMp4, false, 26, -1, 34},
        {TSaveFormat::sfWebM, false, 21, -1, 33},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(SaveFormatTitle(C.Format)) + (C.Lossless ? " lossless" : ""));
        TFormatOptions O = DefaultFormatOptions(C.Format);
        O.Lossless = C.Lossless;
        O.Quality = 90;
        const auto Bytes = EncodeAnimation(Clip.Frames, C.Format, O);
        const TAnimationData Back = DecodeWritten(Bytes, C.Format, std::size_t(1) << 30);
        ASSERT_EQ(Back.Frames.size(), 3u);
        for (std::size_t I = 0; I < 3; ++I) {
            const TBitmap32& P = Back.Frames[I].Picture;
            EXPECT_EQ(Back.Frames[I].Delay, Clip.Frames.Delays[I]) << I;
            ASSERT_EQ(P.Width(), C.Width);
            ASSERT_EQ(P.Height(), C.Width == 34 ? 22 : 21);  // H.264 pads to even sides
            TBitmap32 Cut(33, 21);
            for (int Y = 0; Y < 21; ++Y)
                for (int X = 0; X < 33; ++X) Cut.SetPixel(X, Y, P.Pixel(X, Y));
            EXPECT_GE(Psnr(Cut, Clip.Pictures[I], 14), C.MinPsnr) << I;  // away from the transparent edge
            if (KeepsAlpha(C.Format)) {
                EXPECT_LE(AlphaComponent(P.Pixel(2, 10)), 8) << I;
                EXPECT_GE(AlphaComponent(P.Pixel(30, 10)), 247) << I;
            } else {
                // MP4 shows transparent pixels over the background colour.
                EXPECT_NEAR(BlueComponent(P.Pixel(2, 10)), 0xC0, 8) << I;
                EXPECT_EQ(AlphaComponent(P.Pixel(2, 10)), 255) << I;
            }
        }
        if (C.Lossless || C.Format == TSaveFormat::sfApng) {
            EXPECT_EQ(Back.Frames[1].Picture.Pixel(16, 2), 0x80FF0000u);
        }
        if (C.Plays >= 0) {
            EXPECT_EQ(Back.Plays, C.Plays);
        }
    }
}

TEST(AnimationWriter, VideoTimingIsExactOrAConstantRate)
{
    TClip Clip;
    Clip.Frames.Delays = {70, 0, 1230};  // a frame shown for no time is left out
    TFormatOptions O = DefaultFormatOptions(TSaveFormat::sfWebM);
    auto Exact = DecodeVideo(EncodeAnimation(Clip.Frames, TSaveFormat::sfMp4, O), std::size_t(1) << 30);
    ASSERT_EQ(Exact.Frames.size(), 2u);
    EXPECT_EQ(Exact.Frames[0].Delay, 70);
    EXPECT_EQ(Exact.Frames[1].Delay, 1230);

    O.Timing = TVideoTiming::vtConstant;
    O.Fps = 10;
    auto Constant = DecodeVideo(EncodeAnimation(Clip.Frames, TSaveFormat::sfWebM, O), std::size_t(1) << 30);
    ASSERT_EQ(Constant.Frames.size(), 13u);  // 1.3 s at 10 frames a second
    for (const auto& F : Constant.Frames) EXPECT_EQ(F.Delay, 100);
    // The first frame lasts 70 ms: the frame at 100 ms already shows the third picture.
    EXPECT_GT(Psnr(Constant.Frames[1].Picture, Clip.Pictures[2], 12), Psnr(Constant.Frames[1].Picture, Clip.Pictures[0], 12));
}

TEST(AnimationWriter, ACancelledSaveLeavesTheOldFile)
{
    test::TTempDir Dir("loomstep-writer");
    const auto Path = Dir / "old.webp";
    WriteFileAtomic(Path, std::vector<std::uint8_t>{'o', 'l', 'd'});
    TEditableImage Img;
    TBitmap32 B(8, 8, 0xFF00FF00u);
    Img.AddFrame32(B);
    Img.AddFrame32(B);
    struct ECancel {};
    EXPECT_THROW(SaveAnimation(Img, Path, TSaveFormat::sfWebP, {}, [](int) { throw ECancel{}; }), ECancel);
    EXPECT_EQ(ReadFileBytes(Path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);  // no temporary left
    EXPECT_GT(SaveAnimation(Img, Path, TSaveFormat::sfWebP, {}), 3u);
    EXPECT_EQ(SniffAnimationFormat(ReadFileBytes(Path)), TAnimationFormat::afWebP);
}

TEST(AnimationWriter, PredictionIsExactForShortAnimationsAndCloseForLongOnes)
{
    std::vector<TBitmap32> Pictures;
    TEncodeFrames Long;
    Long.Width = 64;
    Long.Height = 48;
    for (int F = 0; F < 60; ++F) {
        TBitmap32 B(64, 48);
        for (int Y = 0; Y < 48; ++Y)
            for (int X = 0; X < 64; ++X)
                B.SetPixel(X, Y, Color32(std::uint8_t((X + F) * 4), std::uint8_t(Y * 5), std::uint8_t((X * Y + F * 9) & 0xFF)));
        Pictures.push_back(std::move(B));
    }
    for (const auto& P : Pictures) {
        Long.Pictures.push_back(&P);
        Long.Delays.push_back(50);
    }
    for (TSaveFormat Format : {TSaveFormat::sfWebP, TSaveFormat::sfMp4}) {
        SCOPED_TRACE(SaveFormatTitle(Format));
        const TFormatOptions O = DefaultFormatOptions(Format);
        const double Real = double(EncodeAnimation(Long, Format, O).size());
        const TSizePrediction P = PredictFileSize(Long, Format, O, 24);
        EXPECT_FALSE(P.Exact);
        EXPECT_TRUE(P.File.empty());
        EXPECT_EQ(P.Preview.Frames.size(), 24u);
        EXPECT_NEAR(double(P.Bytes) / Real, 1.0, 0.5);

        const TSizePrediction Whole = PredictFileSize(Long, Format, O, 60);
        EXPECT_TRUE(Whole.Exact);
        EXPECT_EQ(Whole.Bytes, std::int64_t(Whole.File.size()));
        EXPECT_EQ(DecodeWritten(Whole.File, Format, std::size_t(1) << 30).Frames.size(), 60u);
    }
}

TEST(AnimationWriter, FormatsFollowNamesAndExtensions)
{
    EXPECT_EQ(SaveFormatFromExtension("a.WEBP"), TSaveFormat::sfWebP);
    EXPECT_EQ(SaveFormatFromExtension("a.apng"), TSaveFormat::sfApng);
    EXPECT_EQ(SaveFormatFromExtension("a.png"), TSaveFormat::sfApng);
    EXPECT_EQ(SaveFormatFromExtension("a.mkv"), std::nullopt);
    EXPECT_EQ(SaveFormatFromName("webm"), TSaveFormat::sfWebM);
    // The encoders' own scales at the defaults: H.264 CRF 23, VP9 CRF 28, AVIF quantizer 25.
    EXPECT_EQ(EncoderQualityValue(TSaveFormat::sfMp4, 55), 23);
    EXPECT_EQ(EncoderQualityValue(TSaveFormat::sfWebM, 55), 28);
    EXPECT_EQ(EncoderQualityValue(TSaveFormat::sfAvif, 60), 25);
}
