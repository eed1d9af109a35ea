/*
 * Tests TFFDecoder on clips that ffmpeg generates and caches, comparing each decoded frame's time
 * with the frame list that ProbeFrames reads from ffprobe. A parameterised suite runs each of its
 * tests once for every kind in Kinds. Those tests cover full decoding in display order, exact
 * positioning, stepping by frame and by key frame, and stepping before the first frame. Further
 * tests check the colour conversion to opaque RGB, failure on files that cannot be read, and that
 * the media libraries load only once a file is read.
 */
#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "ff_decoder.h"
#include "temp_dir.h"
#include "video_clips.h"
#include "video_import.h"

namespace loomstep {
namespace {

using test::Micros;
using test::ProbeFrames;
using test::TProbedFrame;

// Name selects the maker and the cached clip and names the test instance; Format is the value
// FormatName() must report.
struct TClipKind {
    const char* Name;
    const char* Format;
};

// Every container and codec family the import meets: B-frames (decoded out of order), VP8,
// intra-only MJPEG, a numbered picture sequence and a GIF.
const TClipKind Kinds[] = {
    {"mpeg4_bframes", "mov,mp4,m4a,3gp,3g2,mj2"},
    {"vp8", "matroska,webm"},
    {"mjpeg", "avi"},
    {"png_sequence", "image2"},
    {"gif", "gif"},
};

class DecoderClips : public ::testing::TestWithParam<TClipKind> {
protected:
    // The clip of this test's kind, made on first use.
    static std::filesystem::path Clip(const std::string& Name)
    {
        using test::MakeTestClip;
        // Makers.at throws for a name that has no entry, so each name in Kinds needs a maker here.
        const std::map<std::string, std::function<void(const std::filesystem::path&)>> Makers = {
            {"mpeg4_bframes", [](const auto& P) { MakeTestClip(P, "96x64", "25", "2", {"-c:v", "mpeg4", "-bf", "2", "-g", "12", "-q:v", "5", "-f", "mp4"}); }},
            {"vp8", [](const auto& P) { MakeTestClip(P, "96x64", "25", "2", {"-c:v", "libvpx", "-g", "10", "-b:v", "200k", "-f", "webm"}); }},
            {"mjpeg", [](const auto& P) { MakeTestClip(P, "96x64", "25", "1", {"-c:v", "mjpeg", "-q:v", "5", "-f", "avi"}); }},
            {"png_sequence", [](const auto& P) {
                 // The directory is made first, because the sequence's numbered files are written
                 // inside it.
                 std::filesystem::create_directories(P);
                 MakeTestClip(P / "f%03d.png", "96x64", "10", "1", {"-f", "image2"});
             }},
            {"gif", [](const auto& P) { MakeTestClip(P, "96x64", "10", "2", {"-f", "gif"}); }},
        };
        return test::CachedClip("decoder-" + Name, Makers.at(Name));
    }

    std::filesystem::path Path() const
    {
        const std::filesystem::path Made = Clip(GetParam().Name);
        // A picture sequence is opened through its file-name pattern, not through the directory
        // that holds it.
        return GetParam().Name == std::string("png_sequence") ? Made / "f%03d.png" : Made;
    }
    std::vector<TProbedFrame> Probe() const { return ProbeFrames(Path()); }
};

::testing::AssertionResult At(TFFDecoder& D, const TProbedFrame& F)
{
    // A tolerance of 2 microseconds on either side absorbs the rounding when Micros converts the
    // probed time.
    if (!D.HasFrame()) return ::testing::AssertionFailure() << "no frame";
    const std::int64_t Want = Micros(F.Time);
    if (std::llabs(D.PTS() - Want) > 2) return ::testing::AssertionFailure() << "at " << D.PTS() << ", want " << Want;
    return ::testing::AssertionSuccess();
}

TEST_P(DecoderClips, OpensAndDecodesEveryFrameInDisplayOrder)
{
    const auto Probed = Probe();
    // At least ten frames leave room for a middle frame with neighbours and key frames around it.
    ASSERT_GE(Probed.size(), 10u);
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Path()));
    EXPECT_EQ(D.FormatName(), GetParam().Format);
    EXPECT_EQ(D.VideoStreamCount(), 1);
    for (std::size_t I = 0; I < Probed.size(); ++I) {
        ASSERT_TRUE(D.Decode()) << "frame " << I;
        ASSERT_TRUE(At(D, Probed[I])) << "frame " << I;
        EXPECT_EQ(D.Width(), 96);
        EXPECT_EQ(D.Height(), 64);
    }
    // Drained: the frames held back for reordering came out above, and nothing follows.
    EXPECT_FALSE(D.Decode());
}

TEST_P(DecoderClips, ExactPositioningLandsOnTheFrameFfprobeNames)
{
    const auto Probed = Probe();
    std::size_t Middle = Probed.size() / 2;
    while (Middle + 1 < Probed.size() && Probed[Middle].Key) ++Middle;  // a frame that needs its key frame
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Path()));
    // The order is middle, last, first and middle again, so positioning is tried forwards,
    // backwards and onto a frame already visited.
    for (std::size_t I : {Middle, Probed.size() - 1, std::size_t(0), Middle}) {
        ASSERT_TRUE(PositionExact(D, Micros(Probed[I].Time))) << "frame " << I;
        EXPECT_TRUE(At(D, Probed[I])) << "frame " << I;
        // A target just after a frame's time lands on the following frame.
        if (I + 1 < Probed.size()) {
            ASSERT_TRUE(PositionExact(D, Micros(Probed[I].Time) + 1));
            EXPECT_TRUE(At(D, Probed[I + 1])) << "after frame " << I;
        }
    }
}

TEST_P(DecoderClips, StepsByFrameAndByKeyFrame)
{
    const auto Probed = Probe();
    // Adding 1 keeps Middle above 0, so Middle - 1 exists for the step back.
    const std::size_t Middle = Probed.size() / 2 + 1;
    auto KeyBefore = [&](std::size_t I) {
        // The loop counts down from I - 1 to 0; when there is no earlier key frame, 0, the first
        // frame, is returned.
        for (std::size_t K = I; K-- > 0;)
            if (Probed[K].Key) return K;
        return std::size_t(0);
    };
    auto KeyAfter = [&](std::size_t I) {
        for (std::size_t K = I + 1; K < Probed.size(); ++K)
            if (Probed[K].Key) return K;
        // Returning the frame count means there is no later key frame, and the check below is then
        // skipped.
        return Probed.size();
    };
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Path()));
    ASSERT_TRUE(PositionExact(D, Micros(Probed[Middle].Time)));
    ASSERT_TRUE(D.DecodePreviousFrame());
    EXPECT_TRUE(At(D, Probed[Middle - 1]));
    ASSERT_TRUE(D.Decode());  // back where it was: the stepped-over frame is not lost
    EXPECT_TRUE(At(D, Probed[Middle]));
    ASSERT_TRUE(D.DecodePreviousKeyFrame());
    EXPECT_TRUE(At(D, Probed[KeyBefore(Middle)]));
    const std::size_t Next = KeyAfter(KeyBefore(Middle));
    if (Next < Probed.size()) {
        ASSERT_TRUE(D.DecodeNextKeyFrame());
        EXPECT_TRUE(At(D, Probed[Next]));
    }
}

// At the first frame both backward steps fail and leave the decoder on that frame, so the next
// Decode gives the second frame.
TEST_P(DecoderClips, AStepBeforeTheFirstFrameFailsAndKeepsIt)
{
    const auto Probed = Probe();
    TFFDecoder D;
    ASSERT_TRUE(D.LoadFile(Path()));
    ASSERT_TRUE(D.Decode());
    EXPECT_FALSE(D.DecodePreviousFrame());
    EXPECT_TRUE(At(D, Probed[0]));
    EXPECT_FALSE(D.DecodePreviousKeyFrame());
    EXPECT_TRUE(At(D, Probed[0]));
    ASSERT_TRUE(D.Decode());
    EXPECT_TRUE(At(D, Probed[1]));
}

// The instances are named by clip kind, for example DecoderClips/.../vp8.
INSTANTIATE_TEST_SUITE_P(Kinds, DecoderClips, ::testing::ValuesIn(Kinds),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Decoder, ConvertsToOpaqueRgbByTheStreamsMatrixAndRange)
{
    struct TCase {
        const char* File;
        const char* Format;
        QStringList Options;
    };
    // Untagged limited-range 4:2:0 (BT.601), full-range JPEG-style samples, and video tagged BT.709.
    const TCase Cases[] = {
        {"untagged.mp4", "mp4", {"-c:v", "mpeg4", "-q:v", "1"}},
        {"full.avi", "avi", {"-c:v", "mjpeg", "-q:v", "1"}},
        {"bt709.mkv", "matroska", {"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709", "-c:v", "ffv1",
                       "-pix_fmt", "yuv444p"}},
    };
    for (const TCase& C : Cases) {
        // Each source is a 32 x 16 plain-colour clip at 5 frames per second lasting 0.4 seconds,
        // encoded with the case's options.
        const auto Path = test::CachedClip(std::string("colour-") + C.File, [&](const std::filesystem::path& P) {
            test::RunFfmpeg(QStringList{"-f", "lavfi", "-i", "color=c=0x3080C0:size=32x16:rate=5:duration=0.4"} +
                            C.Options + QStringList{"-f", C.Format, QString::fromStdString(P.string())});
        });
        TFFDecoder D;
        ASSERT_TRUE(D.LoadFile(Path)) << C.File;
        ASSERT_TRUE(D.Decode()) << C.File;
        TBitmap32 B;
        ASSERT_TRUE(D.CopyToBitmap(B));
        ASSERT_EQ(B.Width(), 32);
        ASSERT_EQ(B.Height(), 16);
        // The centre pixel is compared channel by channel with the source colour, allowing 3
        // levels for encoding and conversion.
        const TColor32 P = B.Pixel(16, 8);
        EXPECT_EQ(P >> 24, 0xFFu) << C.File;
        EXPECT_NEAR(int((P >> 16) & 0xFF), 0x30, 3) << C.File;
        EXPECT_NEAR(int((P >> 8) & 0xFF), 0x80, 3) << C.File;
        EXPECT_NEAR(int(P & 0xFF), 0xC0, 3) << C.File;
    }
}

TEST(Decoder, FilesItCannotReadFailCleanly)
{
    test::TTempDir Dir;
    TFFDecoder D;
    // After a failed load nothing is open, so decoding, stepping, seeking and copying all fail as
    // well.
    EXPECT_FALSE(D.LoadFile(Dir / "missing.mp4"));
    {
        // The braces close the stream, so the text is on disk before LoadFile reads it.
        std::ofstream(Dir / "junk.mp4") << "this is not a video at all";
    }
    EXPECT_FALSE(D.LoadFile(Dir / "junk.mp4"));
    EXPECT_FALSE(D.Decode());
    EXPECT_FALSE(D.DecodePreviousFrame());
    EXPECT_FALSE(D.Seek(0, TSeekFlag::sfNone));
    TBitmap32 B;
    EXPECT_FALSE(D.CopyToBitmap(B));
    // Sound only: it opens, but there is no video to decode.
    test::RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", QString::fromStdString((Dir / "sound.wav").string())});
    ASSERT_TRUE(D.LoadFile(Dir / "sound.wav"));
    // A file with sound only opens but has no video stream, and Decode fails on it.
    EXPECT_EQ(D.VideoStreamCount(), 0);
    EXPECT_FALSE(D.Decode());
}

// Whether a shared library whose file name starts with Name is loaded in this process.
bool Loaded(const std::string& Name)
{
    bool Found = false;
    std::pair<const std::string*, bool*> Search{&Name, &Found};
    // dl_iterate_phdr calls the lambda for each loaded object, and returning 0 lets it go on to
    // the next; the pair passes the name sought and the result flag through the void pointer.
    dl_iterate_phdr(
        [](dl_phdr_info* Info, std::size_t, void* Data) {
            const auto& [Want, Hit] = *static_cast<std::pair<const std::string*, bool*>*>(Data);
            *Hit = *Hit || std::filesystem::path(Info->dlpi_name).filename().string().starts_with(*Want);
            return 0;
        },
        &Search);
    return Found;
}

// The media libraries come with the first file read, not with the program (ctest runs every
// test in a process of its own).
using MediaLibraries = DecoderClips;
TEST_F(MediaLibraries, AreLoadedByTheFirstFileRead)
{
    // Before any file is read, none of the four libraries is in the process.
    for (const char* Library : {"libavformat.so", "libavcodec.so", "libavutil.so", "libswscale.so"})
        EXPECT_FALSE(Loaded(Library)) << Library;
    TFFDecoder Decoder;
    // The static Clip is used with a fixed kind, since this test has no parameter to give a path.
    ASSERT_TRUE(Decoder.LoadFile(Clip("gif")));
    ASSERT_TRUE(Decoder.Decode());
    for (const char* Library : {"libavformat.so", "libavcodec.so", "libavutil.so", "libswscale.so"})
        EXPECT_TRUE(Loaded(Library)) << Library;
}

}  // namespace
}  // namespace loomstep
