// Saving in the quality mode: round trips, size against quality, the search within a size.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "editable_image.h"
#include "gif_image.h"
#include "giflib_memory.h"
#include "quality_save.h"

using namespace loomstep;

namespace {

// A pan over a smooth, grainy picture: every frame full size, each a few pixels on.
TEditableImage Pan(int Frames, int W = 64, int H = 48)
{
    // The scene is 4 pixels wider per frame, and frame F copies the window that starts at column
    // 4F. With 10 frames of 64, the scene is 104 wide and the last frame starts at column 36.
    const int Wide = W + 4 * Frames;
    std::vector<TColor32> Scene(std::size_t(Wide) * std::size_t(H));
    // A fixed seed gives the same picture on every run, so file sizes and PSNR values repeat.
    std::mt19937 Rng(3);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < Wide; ++X) {
            const double U = X / 40.0, V = Y / 30.0;
            // The same grain, from -4 to 4, is added to all three channels of a pixel before
            // clamping to 0..255.
            const int Grain = int(Rng() % 9) - 4;
            auto Level = [&](double L) { return TColor32(std::clamp(int(L) + Grain, 0, 255)); };
            Scene[std::size_t(Y * Wide + X)] = 0xFF000000u | (Level(128 + 110 * std::sin(3 * U + V)) << 16) |
                                               (Level(128 + 100 * std::sin(2 * V - U)) << 8) |
                                               Level(100 + 90 * std::cos(U * V + 1));
        }
    TEditableImage Doc;
    Doc.Looping = true;
    for (int F = 0; F < Frames; ++F) {
        TBitmap32 B(W, H);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X)
                B.SetPixel(X, Y, Scene[std::size_t(Y * Wide + X + 4 * F)]);
        // AddFrame returns the new frame's index, which is used to set its delay.
        const int K = Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
        Doc.Frames[std::size_t(K)].AnimateInterval = 40;
    }
    return Doc;
}

// The mean squared error is taken over red, green and blue, and alpha is ignored. Identical
// pictures give the cap of 99. An MSE of 1 gives 10·log10(65025), about 48.1.
double Psnr(const TBitmap32& A, const TBitmap32& B)
{
    double Sum = 0;
    for (int Y = 0; Y < A.Height(); ++Y)
        for (int X = 0; X < A.Width(); ++X)
            for (const int Shift : {16, 8, 0}) {
                const double D = double((A.Pixel(X, Y) >> Shift) & 255) - double((B.Pixel(X, Y) >> Shift) & 255);
                Sum += D * D;
            }
    const double Mse = Sum / (3.0 * A.Width() * A.Height());
    return Mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / Mse);
}

// The worst frame's PSNR of the file against the document.
double WorstPsnr(const TEditableImage& Doc, const std::vector<std::uint8_t>& Bytes)
{
    TEditableImage Back;
    // The file is decoded by the editor's own loader, so the comparison uses what the editor would
    // show.
    Back.LoadFromStream(Bytes);
    EXPECT_EQ(Back.Count, Doc.Count);
    double Worst = 99;
    // Taking the smaller count avoids reading past the shorter list when the counts differ; that
    // mismatch is already reported above.
    for (int I = 0; I < std::min(Back.Count, Doc.Count); ++I)
        Worst = std::min(Worst, Psnr(Doc.Frames[std::size_t(I)].B.Copy(), Back.Frames[std::size_t(I)].B.Copy()));
    return Worst;
}

}  // namespace

TEST(QualitySave, LowerQualityGivesASmallerFileAndLowerFidelity)
{
    const TEditableImage Doc = Pan(10);
    const TQualitySave Save(Doc);
    std::size_t LastSize = SIZE_MAX;
    double LastPsnr = 100;
    // Qualities go from high to low. Each file must be strictly smaller than the one before, and
    // its worst PSNR no higher, with 0.01 allowed for rounding.
    for (const int Q : {100, 80, 50, 20}) {
        const auto Bytes = Save.EncodeBytes(Q);
        const double P = WorstPsnr(Doc, Bytes);
        EXPECT_LT(Bytes.size(), LastSize) << Q;
        EXPECT_LE(P, LastPsnr + 0.01) << Q;
        if (Q == 100) {
            EXPECT_GT(P, 33) << "255 fitted colours on a smooth picture";
        }
        LastSize = Bytes.size();
        LastPsnr = P;
    }
    EXPECT_GT(LastPsnr, 20) << "even quality 20 keeps the picture";
}

TEST(QualitySave, KeepsTimingLoopingTransparencyAndJoinsUnchangedFrames)
{
    TEditableImage Doc = Pan(3, 16, 8);
    // The copy of frame 3 is appended as an unchanged frame 4 with a delay of 100. It should be
    // joined into frame 3, giving 40 + 100 = 140.
    TBitmap32 Same(Doc.Frames[2].B.Copy());
    Doc.AddFrame(&Same, TFrameResizeMode::tfrmFitTopLeft);
    Doc.Frames[3].AnimateInterval = 100;
    Doc.RepeatCount = 2;
    const auto Gif = TQualitySave(Doc).Encode(60);
    TEditableImage Back;
    Back.LoadFromStream(Gif->SaveToBytes());
    ASSERT_EQ(Back.Count, 3) << "the repeated frame lengthens the one before";
    EXPECT_EQ(Back.Frames[2].AnimateInterval, 140);
    EXPECT_TRUE(Back.Looping);
    EXPECT_EQ(Back.RepeatCount, 2);

    // Transparent pixels of the document stay transparent in every frame.
    TEditableImage Holes = Pan(3, 16, 8);
    // Pixel (5, 3) is made fully transparent in every frame, and its opaque neighbour (6, 3)
    // checks that the hole does not spread.
    for (auto& F : Holes.Frames)
        F.B.Modify([&](TBitmap32& P) { P.SetPixel(5, 3, 0); });
    TEditableImage HolesBack;
    HolesBack.LoadFromStream(TQualitySave(Holes).EncodeBytes(60));
    ASSERT_EQ(HolesBack.Count, 3);
    for (const auto& F : HolesBack.Frames) {
        EXPECT_EQ(AlphaComponent(F.B.Pixel(5, 3)), 0);
        EXPECT_EQ(AlphaComponent(F.B.Pixel(6, 3)), 255);
    }
}

TEST(QualitySave, TheSizeSearchNeverGoesOverAndSaysWhenNothingFits)
{
    const TEditableImage Doc = Pan(6);
    const TQualitySave Save(Doc);
    // The sizes at quality 1 and quality 100 bound every size the search can reach.
    const auto Smallest = std::int64_t(Save.EncodeBytes(1).size());
    const auto Largest = std::int64_t(Save.EncodeBytes(100).size());
    for (const double Share : {0.3, 0.6, 0.9}) {
        // The limits lie 30, 60 and 90 percent of the way between the two sizes. For 1000 and 5000
        // bytes, a share of 0.6 gives 3400.
        const std::int64_t Max = Smallest + std::int64_t(Share * double(Largest - Smallest));
        const auto Fit = Save.FitSize(Max);
        ASSERT_TRUE(Fit) << Max;
        EXPECT_LE(std::int64_t(Fit->Bytes.size()), Max);
        // The bytes FitSize returns must equal a fresh encode at the quality it reports, so
        // encoding has to be deterministic.
        EXPECT_EQ(Fit->Bytes, Save.EncodeBytes(Fit->Quality)) << "the file is the one of the quality reported";
        EXPECT_LT(Fit->Quality, 100);
        // A bound the next quality fits under is no reason to stop below it.
        EXPECT_GT(std::int64_t(Save.EncodeBytes(Fit->Quality + 1).size()), Max * 95 / 100) << Max;
    }
    // A limit exactly equal to the largest size admits quality 100.
    EXPECT_EQ(Save.FitSize(Largest)->Quality, 100);
    // A limit below the quality-1 size gives an empty result.
    EXPECT_FALSE(Save.FitSize(Smallest - 1));
}

TEST(QualitySave, PredictionOfALongAnimationIsWithinTenPercent)
{
    const TEditableImage Doc = Pan(30, 320, 320);  // large enough to be predicted from a sample
    const TQualitySave Save(Doc);
    for (const int Q : {90, 60, 30}) {
        // The prediction and the real encode are compared as a ratio, which must stay within 0.9
        // to 1.1.
        const double Predicted = double(Save.Predict(Q)), Saved = double(Save.EncodeBytes(Q).size());
        EXPECT_NEAR(Predicted / Saved, 1.0, 0.1) << "quality " << Q;
    }
}

TEST(QualitySave, PicturesOfFewColoursAreKeptExactlyAtTheTopQuality)
{
    // Colours one level apart, as anti-aliased text leaves them, must not be merged.
    TEditableImage Doc;
    for (int F = 0; F < 3; ++F) {
        // Each frame has a light background, one row of three colours one level apart, and one
        // dark pixel that moves 5 pixels per frame. Few colours are used in total, so quality 100
        // must keep every pixel.
        TBitmap32 B(20, 10, 0xFFECEEF1);
        for (int X = 0; X < 20; ++X)
            B.SetPixel(X, 5, 0xFFECEEF0 + TColor32(X % 3));
        B.SetPixel(F * 5, 2, 0xFF202028);
        Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
    }
    TEditableImage Back;
    Back.LoadFromStream(TQualitySave(Doc).EncodeBytes(100));
    ASSERT_EQ(Back.Count, 3);
    for (int F = 0; F < 3; ++F)
        EXPECT_TRUE(Back.Frames[std::size_t(F)].B.Copy() == Doc.Frames[std::size_t(F)].B.Copy()) << F;
}

TEST(QualitySave, GiflibShowsWhatTheEditorShows)
{
    // An independent decoder, drawing each image over the last: the cut, transparent and lossily
    // coded images must give the same frames.
    const TEditableImage Doc = Pan(6);
    const auto Bytes = TQualitySave(Doc).EncodeBytes(40);
    TEditableImage Back;
    Back.LoadFromStream(Bytes);
    // GiflibSlurp returns null when giflib cannot read the bytes. Otherwise the file must be
    // closed with DGifCloseFile at the end.
    GifFileType* F = test::GiflibSlurp(Bytes);
    ASSERT_NE(F, nullptr);
    ASSERT_EQ(F->ImageCount, Back.Count);
    // The screen starts at zero, and each image is drawn over the last without clearing, which is
    // what the DISPOSE_DO_NOT check below requires.
    std::vector<std::uint32_t> Screen(std::size_t(F->SWidth) * std::size_t(F->SHeight), 0);
    for (int I = 0; I < F->ImageCount; ++I) {
        const SavedImage& Image = F->SavedImages[I];
        GraphicsControlBlock Gcb{};
        DGifSavedExtensionToGCB(F, I, &Gcb);
        EXPECT_EQ(Gcb.DisposalMode, DISPOSE_DO_NOT);
        // An image's own colour map takes precedence over the global one.
        const ColorMapObject* Map = Image.ImageDesc.ColorMap ? Image.ImageDesc.ColorMap : F->SColorMap;
        ASSERT_NE(Map, nullptr);
        for (int Y = 0; Y < Image.ImageDesc.Height; ++Y)
            for (int X = 0; X < Image.ImageDesc.Width; ++X) {
                const int V = Image.RasterBits[Y * Image.ImageDesc.Width + X];
                // A transparent index leaves whatever earlier images put on the screen.
                if (V == Gcb.TransparentColor)
                    continue;
                const GifColorType& C = Map->Colors[V];
                Screen[std::size_t((Image.ImageDesc.Top + Y) * F->SWidth + Image.ImageDesc.Left + X)] =
                    0xFF000000u | (std::uint32_t(C.Red) << 16) | (std::uint32_t(C.Green) << 8) | C.Blue;
            }
        const TBitmap32& Ours = Back.Frames[std::size_t(I)].B.Copy();
        int Differ = 0;
        for (int Y = 0; Y < Ours.Height(); ++Y)
            for (int X = 0; X < Ours.Width(); ++X)
                Differ += Screen[std::size_t(Y * F->SWidth + X)] != (Ours.Pixel(X, Y) | 0xFF000000u);
        EXPECT_EQ(Differ, 0) << "frame " << I;
    }
    int Error = 0;
    DGifCloseFile(F, &Error);
}

TEST(QualitySave, AnImageOfFewColoursIsCodedWithFewBits)
{
    // Stripes of forty colours, then a small square of one of them drawn over other stripes: the
    // second image uses only that colour and the transparent entry, which the palette puts
    // first, so its codes start at 3 bits instead of 7.
    TEditableImage Doc;
    TBitmap32 First(64, 48);
    for (int Y = 0; Y < 48; ++Y)
        for (int X = 0; X < 64; ++X)
            First.SetPixel(X, Y, 0xFF000000u | TColor32(((X / 2) % 40) * 6) << 8 | 0x40);
    TBitmap32 Second(First);
    for (int Y = 10; Y < 14; ++Y)
        for (int X = 20; X < 24; ++X)
            Second.SetPixel(X, Y, First.Pixel(0, 0));
    Doc.AddFrame(&First, TFrameResizeMode::tfrmFitTopLeft);
    Doc.AddFrame(&Second, TFrameResizeMode::tfrmFitTopLeft);
    const auto Bytes = TQualitySave(Doc).EncodeBytes(100);
    GifFileType* F = test::GiflibSlurp(Bytes);
    ASSERT_NE(F, nullptr);
    ASSERT_EQ(F->ImageCount, 2);
    // The minimum code size is the byte after the second image's descriptor.
    const auto& D = F->SavedImages[1].ImageDesc;
    // The pattern is the image separator 0x2C, then Left and Top as little-endian words whose high
    // bytes are taken to be zero.
    const std::uint8_t Descriptor[] = {0x2C, std::uint8_t(D.Left), 0, std::uint8_t(D.Top), 0};
    const auto At = std::search(Bytes.begin(), Bytes.end(), std::begin(Descriptor), std::end(Descriptor));
    ASSERT_NE(At, Bytes.end());
    // The descriptor is 10 bytes long, so At[10] is the byte after it. A minimum code size of 2
    // makes the first codes 3 bits wide.
    EXPECT_EQ(At[10], 2);
    int Error = 0;
    DGifCloseFile(F, &Error);
    TEditableImage Back;
    Back.LoadFromStream(Bytes);
    ASSERT_EQ(Back.Count, 2);
    // The second frame must decode to exactly the picture that was drawn.
    EXPECT_TRUE(Back.Frames[1].B.Copy() == Second);
}
