// The Flash movie: the SWF writer's bytes, the timing and pixel rules of the movie, links,
// sounds and the HTML code.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "editable_image.h"
#include "file_io.h"
#include "flash_movie.h"
#include "flash_sound.h"
#include "swf_reader.h"
#include "wav_bytes.h"
#include "swf_writer.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

using namespace test;

// Decompresses the zlib stream Z and expects exactly Size bytes. A bad stream or a different
// length fails the test.
TBytes Inflate(const TBytes& Z, std::size_t Size)
{
    TBytes Out(Size);
    uLongf Got = uLongf(Size);
    EXPECT_EQ(uncompress(Out.data(), &Got, Z.data(), uLong(Z.size())), Z_OK);
    EXPECT_EQ(Got, Size);
    return Out;
}

TEditableImage Animation(std::vector<std::int32_t> Delays, int W = 3, int H = 2)
{
    TEditableImage Img;
    for (std::size_t I = 0; I < Delays.size(); ++I) {
        TBitmap32 B(W, H, Color32(std::uint8_t(50 * I + 10), 80, 200));
        Img.AddFrame32(B);
        Img.Frames[I].AnimateInterval = Delays[I];
    }
    return Img;
}

// The tests below only check that these bytes and the sample count are copied into the movie as
// they are.
TSwfSound ShortSound()
{
    TSwfSound S;
    S.Rate = TSwfSoundRate::sr22050;
    S.SampleCount = 576;
    S.Data = {0xFF, 0xF3, 0x10, 0xC4, 1, 2, 3};
    return S;
}

TEST(FlashMovie, TwoByOneTwoFrameMovieHasTheseExactBytes)
{
    TEditableImage Img;
    TBitmap32 A(2, 1), B(2, 1);
    A.SetPixel(0, 0, 0xFFFF0000);  // opaque red
    A.SetPixel(1, 0, 0x00123456);  // transparent
    B.SetPixel(0, 0, 0xFF000000);  // opaque black
    B.SetPixel(1, 0, 0x8000FF00);  // half-transparent green
    Img.AddFrame32(A);
    Img.AddFrame32(B);
    Img.Frames[0].AnimateInterval = 100;
    Img.Frames[1].AnimateInterval = 50;
    const TBytes Got = BuildFlashMovie(Img, {});

    // The bitmaps are checked decompressed below; here their zlib streams are spliced in.
    const TSwfFile F = ReadSwf(Got);
    // Tags 0 and 2 are the bitmaps. Their first 7 body bytes are the id, the format and the 16-bit
    // width and height, and the zlib stream follows.
    ASSERT_EQ(F.Count(tDefineBitsLossless2), 2);
    const TBytes Z1(F.Tags[0].Body.begin() + 7, F.Tags[0].Body.end());
    const TBytes Z2(F.Tags[2].Body.begin() + 7, F.Tags[2].Body.end());
    // The first bitmap's pixels are red as FF FF 00 00 and the transparent pixel as zeros. In the
    // second, opaque black becomes FF 00 00 01 and half-transparent green becomes opaque green, as
    // FlashPixel does.
    EXPECT_EQ(Inflate(Z1, 8), (TBytes{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Inflate(Z2, 8), (TBytes{0xFF, 0x00, 0x00, 0x01, 0xFF, 0x00, 0xFF, 0x00}));

    TBytes Want = {'F', 'W', 'S', 6, 0, 0, 0, 0,
                   // stage 0..40 x 0..20 twips: 7 bits per value
                   0x38, 0x05, 0x00, 0x0A, 0x00,
                   0x00, 20,  // 20 frames per second
                   4, 0};     // 2 + 1 + the go-to frame
    auto Append = [&](std::initializer_list<std::uint8_t> Bytes) { Want.insert(Want.end(), Bytes); };
    auto Bits = [&](std::uint16_t Id, const TBytes& Z) {
        // The long header's length covers the 7 fixed bytes and the zlib stream.
        const std::uint32_t Len = std::uint32_t(7 + Z.size());
        Append({0x3F, 0x09, std::uint8_t(Len), std::uint8_t(Len >> 8), 0, 0});  // long header, code 36
        Append({std::uint8_t(Id), 0, 5, 2, 0, 1, 0});  // id, 32-bit ARGB, 2 x 1
        Want.insert(Want.end(), Z.begin(), Z.end());
    };
    auto Shape = [&](std::uint16_t Id, std::uint16_t BitmapId) {
        Append({0x9E, 0x00, std::uint8_t(Id), 0});  // DefineShape, 30 bytes
        Append({0x38, 0x05, 0x00, 0x0A, 0x00});  // bounds 0..40 x 0..20
        Append({1, 0x41, std::uint8_t(BitmapId), 0});  // one clipped bitmap fill
        Append({0xD9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00});  // scale 20.0 both ways in 22 bits, no rotation or move
        Append({0});  // no line styles
        // 1 fill bit, 0 line bits; move to 0,0 with fill 1; edges +40 x, +20 y, -40 x, -20 y; end
        Append({0x10, 0x14, 0x27, 0x51, 0x46, 0x8A, 0x9A, 0x96, 0x34, 0x6C, 0x00});
    };
    // Bitmap and shape ids alternate, so each shape fills with the bitmap just before it.
    Bits(1, Z1);
    Shape(2, 1);
    Bits(3, Z2);
    Shape(4, 3);
    Append({0x85, 0x06, 0x02, 0x01, 0x00, 0x02, 0x00});  // PlaceObject2 shape 2 at depth 1
    // At 20 frames a second, 100 ms is two shown frames of 50 ms each.
    Append({0x40, 0x00, 0x40, 0x00});  // two frames for 100 ms
    Append({0x85, 0x06, 0x03, 0x01, 0x00, 0x04, 0x00});  // move: shape 4 at depth 1
    Append({0x40, 0x00});  // one frame for 50 ms
    Append({0x0D, 0x03, 0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x9F, 0x01, 0x00, 0x01, 0x00});  // go to 1, play
    Append({0x40, 0x00, 0x00, 0x00});  // the go-to frame, End
    // The file length is known only once the whole file is built, so it is patched into bytes 4 to
    // 7, little-endian.
    const std::uint32_t Size = std::uint32_t(Want.size());
    for (int I = 0; I < 4; ++I)
        Want[4 + std::size_t(I)] = std::uint8_t(Size >> (8 * I));
    EXPECT_EQ(Got, Want);
}

// At 20 frames a second a frame lasts 50 ms. 1000 ms gives 20 frames and 655350 gives 13107, while
// 30, 10 and 0 ms still get one frame.
TEST(FlashMovie, DelaysBecomeFramesAtTwentyPerSecondRoundedHalfToEven)
{
    struct TCase {
        std::int32_t Delay;
        int Frames;
    };
    for (const TCase& C : {TCase{100, 2}, {70, 1}, {30, 1}, {10, 1}, {0, 1}, {125, 2}, {175, 3}, {1000, 20},
                           {75, 2}, {655350, 13107}})
        EXPECT_EQ(FlashFrameCount(C.Delay), C.Frames) << C.Delay << " ms";
}

// Every case with alpha 0 becomes 0 whatever its colour. Every nonzero alpha becomes 255, so
// 0x01000001 comes out opaque. A black colour comes out as blue 1.
TEST(FlashMovie, PixelsAreClearOrOpaqueAndBlackStaysVisible)
{
    struct TCase {
        TColor32 In, Out;
    };
    for (const TCase& C : {TCase{0x00000000, 0}, {0x00FFFFFF, 0}, {0xFF000000, 0xFF000001}, {0x40000000, 0xFF000001},
                           {0x80FF0000, 0xFFFF0000}, {0xFF102030, 0xFF102030}, {0x01000001, 0xFF000001}})
        EXPECT_EQ(FlashPixel(C.In), C.Out) << std::hex << C.In;
}

// The placements of a movie: (depth, character or -1, move flag, alpha multiplier or -1), and
// the frame each one belongs to.
struct TPlacement {
    // Frame counts the ShowFrame tags before the placement, starting at 1.
    int Frame, Depth, Character;
    bool Move;
    int Alpha;
};
std::vector<TPlacement> Placements(const TSwfFile& F)
{
    std::vector<TPlacement> Out;
    int Frame = 1;
    for (const TSwfTag& T : F.Tags) {
        // A placement after n ShowFrame tags belongs to frame n + 1.
        if (T.Code == tShowFrame) ++Frame;
        if (T.Code != tPlaceObject2) continue;
        // Flag bit 0 is the move flag, bit 1 means a character id follows the depth, and bit 3
        // means a colour transform follows.
        const std::uint8_t Flags = T.Body[0];
        TPlacement P{Frame, int(Le16(T.Body, 1)), -1, (Flags & 1) != 0, -1};
        std::size_t At = 3;
        if (Flags & 2) {
            P.Character = int(Le16(T.Body, At));
            At += 2;
        }
        if (Flags & 8) {
            // HasAdd, HasMult, 4 bits of size, then the multipliers red, green, blue, alpha.
            std::uint64_t Acc = 0;
            // Packs the next 8 bytes most significant first, reading bytes past the body's end as
            // 0, so the transform's bit fields can be taken by shifting.
            for (std::size_t I = 0; I < 8; ++I) Acc = Acc << 8 | (At + I < T.Body.size() ? T.Body[At + I] : 0);
            const int N = int(Acc >> 58 & 15);
            EXPECT_TRUE(Acc >> 62 & 1) << "multipliers present";
            // Shifting out the 6 header bits and the N-bit red, green and blue multipliers leaves
            // alpha in the top N bits, and the right shift brings it down.
            const std::uint64_t Alpha = (Acc << (6 + 3 * N)) >> (64 - N);
            P.Alpha = int(Alpha);
        }
        Out.push_back(P);
    }
    return Out;
}

TEST(FlashMovie, LinkAddsAnInvisibleButtonOverTheMovieUnlessTheFieldIsJustHttp)
{
    struct TCase {
        std::string Website;
        bool Button;
    };
    const TEditableImage Img = Animation({100, 100, 100});
    for (const TCase& C : {TCase{"http://", false}, {"", false}, {"HTTP://", true}, {"http://example.org/a?b=1&c", true}}) {
        SCOPED_TRACE(C.Website);
        TFlashOptions O;
        O.Website = C.Website;
        const TSwfFile F = ReadSwf(BuildFlashMovie(Img, O));
        ASSERT_EQ(F.Count(tDefineButton2), C.Button ? 1 : 0);
        const auto P = Placements(F);
        if (!C.Button) {
            // Without a button, only the three frames' shape placements remain.
            EXPECT_EQ(P.size(), 3u);
            continue;
        }
        const TSwfTag& Button = *std::find_if(F.Tags.begin(), F.Tags.end(), [](auto& T) { return T.Code == tDefineButton2; });
        const TBytes& B = Button.Body;
        const int Id = int(Le16(B, 0));
        EXPECT_EQ(B[2], 0) << "not tracked as a menu";
        // One record: all four states, the first frame's shape (id 2), depth 1.
        EXPECT_EQ(B[5], 0x0F);
        EXPECT_EQ(Le16(B, 6), 2u);
        EXPECT_EQ(Le16(B, 8), 1u);
        // The action offset at byte 3 counts from its own position, so the actions start at 3 plus
        // it. The byte just before them ends the button records.
        const std::size_t Actions = 3 + Le16(B, 3);
        EXPECT_EQ(B[Actions - 1], 0) << "end of records";
        EXPECT_EQ(Le16(B, Actions), 0u) << "the last condition";
        EXPECT_EQ(B[Actions + 2], 0x08) << "on release";
        EXPECT_EQ(B[Actions + 4], 0x83) << "get URL";
        EXPECT_EQ(B.back(), 0) << "end of actions";
        // Actions + 7 skips the condition's 2-byte offset, its 2 condition bytes, the action code
        // and its 2-byte length, leaving the two zero-ended strings.
        const std::string Strings(B.begin() + std::ptrdiff_t(Actions + 7), B.end() - 1);
        EXPECT_EQ(Strings, C.Website + std::string(1, '\0') + "_blank" + std::string(1, '\0'));
        // The button stands at depth 2 from the first frame, invisible; the shapes move at depth 1.
        ASSERT_EQ(P.size(), 4u);
        EXPECT_EQ(P[0].Frame, 1);
        EXPECT_EQ(P[0].Depth, 2);
        EXPECT_EQ(P[0].Character, Id);
        EXPECT_EQ(P[0].Alpha, 0);
        // The frame shapes sit at depth 1. The first is placed and the later ones move. They fall
        // on frames 1, 3 and 5 because each 100 ms frame takes two shown frames.
        for (int J = 0; J < 3; ++J) {
            EXPECT_EQ(P[std::size_t(J) + 1].Depth, 1);
            EXPECT_EQ(P[std::size_t(J) + 1].Move, J > 0);
            EXPECT_EQ(P[std::size_t(J) + 1].Frame, 1 + 2 * J);
        }
    }
}

// The frame a movie's final action goes to, read from its last DoAction.
int GotoFrame(const TSwfFile& F)
{
    // Scans backward for the last DoAction. It checks a push of an integer (type 7), whose value
    // at bytes 4 to 7 is the frame, and then a go-to (0x9F) with the play flag. It returns -1 if
    // there is none.
    for (auto T = F.Tags.rbegin(); T != F.Tags.rend(); ++T)
        if (T->Code == tDoAction) {
            EXPECT_EQ(T->Body[0], 0x96);
            EXPECT_EQ(T->Body[3], 7) << "an integer";
            EXPECT_EQ(T->Body[8], 0x9F);
            EXPECT_EQ(T->Body[11], 1) << "play";
            return int(Le32(T->Body, 4));
        }
    return -1;
}

TEST(FlashMovie, SoundLoopsFromFrameOneOrPlaysOnceFromAFrameOfItsOwn)
{
    const TEditableImage Img = Animation({100, 50});
    for (bool Once : {false, true}) {
        SCOPED_TRACE(Once ? "play once" : "loop");
        TFlashOptions O;
        O.Sound = ShortSound();
        O.PlayOnce = Once;
        const TSwfFile F = ReadSwf(BuildFlashMovie(Img, O));
        // 100 ms gives 2 frames, 50 ms gives 1, and the go-to adds 1. A play-once sound adds a
        // frame of its own.
        EXPECT_EQ(F.FrameCount, 2 + 1 + 1 + (Once ? 1 : 0));
        const auto Sound = std::find_if(F.Tags.begin(), F.Tags.end(), [](auto& T) { return T.Code == tDefineSound; });
        ASSERT_NE(Sound, F.Tags.end());
        // The top four bits are the format (2 is MP3), the next two the rate, then the 16-bit
        // flag, with the mono bit clear.
        EXPECT_EQ(Sound->Body[2], 0x2 << 4 | 2 << 2 | 1 << 1) << "MP3, 22 kHz, 16 bit, mono";
        EXPECT_EQ(Le32(Sound->Body, 3), 576u);
        // The copied data starts at 9: id (2), flags (1), sample count (4) and two more bytes come
        // before it.
        EXPECT_EQ(TBytes(Sound->Body.begin() + 9, Sound->Body.end()), ShortSound().Data);
        const auto Start = std::find_if(F.Tags.begin(), F.Tags.end(), [](auto& T) { return T.Code == tStartSound; });
        ASSERT_NE(Start, F.Tags.end());
        EXPECT_EQ(Le16(Start->Body, 0), Le16(Sound->Body, 0));
        // 0x14 is the no-multiple-starts flag (0x10) plus the loop-count flag (0x04). The loop
        // count follows at byte 3.
        EXPECT_EQ(Start->Body[2], 0x14) << "no multiple starts, with loops";
        EXPECT_EQ(Le16(Start->Body, 3), Once ? 1u : 1000u);
        // With play once, nothing but the sound's start comes before the first shown frame.
        const auto Next = std::find_if(Start + 1, F.Tags.end(), [](auto& T) { return T.Code != tDefineButton2; });
        EXPECT_EQ(Next->Code, Once ? tShowFrame : tPlaceObject2);
        // A looping movie goes back to frame 1, which starts the sound again. A play-once movie
        // goes to frame 2, past the frame holding only the sound's start.
        EXPECT_EQ(GotoFrame(F), Once ? 2 : 1);
        const auto P = Placements(F);
        ASSERT_EQ(P.size(), 2u);
        EXPECT_EQ(P[0].Frame, Once ? 2 : 1);
    }
}

TEST(FlashMovie, MoreThan65535FramesIsRefusedBeforeWriting)
{
    // Six frames of 655.35 s: 6 x 13107 + 1 frames.
    const TEditableImage Long = Animation(std::vector<std::int32_t>(6, 655350), 1, 1);
    EXPECT_EQ(FlashMovieFrames(Long, false), 78643);
    try {
        (void)BuildFlashMovie(Long, {});
        ADD_FAILURE() << "no error";
    } catch (const EFlashError& E) {
        // The refusal names the frame count it would need.
        EXPECT_NE(std::string(E.what()).find("78643"), std::string::npos) << E.what();
    }
    // 4 x 13107 + 13106 + 1 is exactly the most a header holds.
    const TEditableImage Most = Animation({655350, 655350, 655350, 655350, 655300}, 1, 1);
    const TSwfFile F = ReadSwf(BuildFlashMovie(Most, {}));
    EXPECT_EQ(F.FrameCount, 65535);
    EXPECT_EQ(F.Count(tShowFrame), 65535);
    // A play-once sound's own frame counts too.
    TFlashOptions O;
    O.Sound = ShortSound();
    O.PlayOnce = true;
    // The sound's own frame would make 65536.
    EXPECT_THROW((void)BuildFlashMovie(Most, O), EFlashError);
}

TEST(FlashMovie, FramesOfOtherSizesKeepTheirOwnBitmapAndShapeSize)
{
    TEditableImage Img = Animation({100}, 4, 3);
    TSwfMovie Movie({0, 80, 0, 60}, 20);
    Movie.SetCoordinateSystem(TSwfCoordinates::scPixels);
    const std::vector<std::uint32_t> Pixels(5 * 2, 0xFF00FF00);
    Movie.AddShapeImage(5, 2, Pixels);
    // The test expects a count of 0 to still show one frame.
    Movie.ShowFrame(0);
    const TSwfFile F = ReadSwf(Movie.SaveToBytes());
    EXPECT_EQ(F.FrameCount, 1) << "a count of 0 shows one frame";
    // The bitmap tag keeps the picture's own 5 x 2 size, not the stage size.
    EXPECT_EQ(Le16(F.Tags[0].Body, 3), 5u);
    EXPECT_EQ(Le16(F.Tags[0].Body, 5), 2u);
    // Shape bounds 0..100 x 0..40 twips, 8 bits each.
    EXPECT_EQ(TBytes(F.Tags[1].Body.begin() + 2, F.Tags[1].Body.begin() + 7), (TBytes{0x40, 0x03, 0x20, 0x01, 0x40}));
    // A side beyond 16 bits is refused. A 2 x 2 picture given the 10 pixels of a 5 x 2 one is
    // refused too.
    EXPECT_THROW(Movie.AddShapeImage(70000, 1, std::vector<std::uint32_t>(70000)), ESwfError);
    EXPECT_THROW(Movie.AddShapeImage(2, 2, Pixels), ESwfError);
}

TEST(FlashHtml, TemplateGetsTheFileNameAndTheCanvasSize)
{
    const std::string Code = FlashHtmlCode(FlashHtmlTemplate(), "banner.swf", 468, 60);
    const std::vector<std::string> Lines = SplitLines(Code);
    ASSERT_EQ(Lines.size(), 10u);
    // The template yields ten lines with the name in the movie parameter and the embed source, and
    // the size in both width and height pairs.
    EXPECT_EQ(Lines[0], "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" ");
    EXPECT_TRUE(Lines[1].starts_with("codebase=\"http"));
    EXPECT_TRUE(Lines[1].ends_with("#version=7,0,0,0\" width=\"468\" height=\"60\">"));
    EXPECT_EQ(Lines[2], "  <param name=movie value=\"banner.swf\" />");
    EXPECT_EQ(Lines[3], "  <param name=\"wmode\" value=\"transparent\" />");
    EXPECT_EQ(Lines[4], "  <param name=\"play\" VALUE=\"true\" />");
    EXPECT_EQ(Lines[5], "  <param name=\"loop\" VALUE=\"true\" />");
    EXPECT_EQ(Lines[6], "  <param name=\"quality\" value=\"low\" />");
    EXPECT_TRUE(Lines[7].starts_with("  <embed src=\"banner.swf\" quality=\"low\" wmode=\"transparent\" pluginspage=\"http"));
    EXPECT_TRUE(Lines[7].ends_with("\" type=\"application/x-shockwave-flash\" width=\"468\" height=\"60\">"));
    EXPECT_EQ(Lines[8], "  </embed>");
    EXPECT_EQ(Lines[9], "</object>");

    // Letter case does not matter for the replaced texts; other values stay.
    EXPECT_EQ(FlashHtmlCode("<a SRC=\"File.SWF\" WIDTH=\"000\" Height=\"000\" width=\"0001\">", "x.swf", 7, 8),
              "<a SRC=\"x.swf\" WIDTH=\"7\" Height=\"8\" width=\"0001\">");
    // A hostile name can neither end the attribute nor start markup.
    EXPECT_EQ(FlashHtmlCode("src=\"file.swf\"", "a\"b<c&d#e f\xC3\xA9.swf", 1, 1),
              "src=\"a%22b%3Cc%26d%23e%20f%C3%A9.swf\"");
}

// An MPEG frame header followed by silence, Count times.
TBytes MpegFrames(std::uint8_t B1, std::uint8_t B2, std::uint8_t B3, std::size_t Length, int Count)
{
    TBytes Out;
    for (int I = 0; I < Count; ++I) {
        TBytes F(Length, 0);
        F[0] = 0xFF;
        F[1] = B1;
        F[2] = B2;
        F[3] = B3;
        Out.insert(Out.end(), F.begin(), F.end());
    }
    return Out;
}

TEST(FlashSound, SupportedSoundsByExtensionAndContent)
{
    // MPEG 1 layer 3, 128 kbit/s, 44.1 kHz: 417 bytes a frame.
    const TBytes Mp3 = MpegFrames(0xFB, 0x90, 0x00, 417, 3);
    // One whole frame followed by 83 bytes that are not a frame is refused, while the same frame
    // alone is accepted.
    TBytes OneFrameThenJunk(Mp3.begin(), Mp3.begin() + 417);
    OneFrameThenJunk.resize(500, 0x20);
    TBytes WavMpeg = Wav(8000, 1, 1);
    // Byte 20 is the low byte of the WAV format tag. 0x55 marks MPEG layer 3 data, 2 marks ADPCM
    // and 3 marks floating-point samples.
    WavMpeg[20] = 0x55;
    TBytes WavMpegFrames = WavMpeg;
    // A WAV header marked as MPEG is accepted only when real MPEG frames follow it.
    WavMpegFrames.insert(WavMpegFrames.end(), Mp3.begin(), Mp3.end());
    TBytes WavAdpcm = Wav(8000, 1, 1);
    WavAdpcm[20] = 2;
    TBytes WavFloat = Wav(8000, 1, 1);
    WavFloat[20] = 3;
    struct TCase {
        const char* Name;
        TBytes Bytes;
        bool Supported;
    };
    const std::vector<TCase> Cases = {
        {"a.mp3", Mp3, true},
        {"a.MP3", Mp3, true},
        {"a.mp3", TBytes(2000, 0x55), false},
        {"a.mp3", TBytes(Mp3.begin(), Mp3.begin() + 417), true},  // one frame, nothing else
        {"a.mp3", OneFrameThenJunk, false},
        {"a.wav", Wav(8000, 1, 10), true},
        {"a.WAV", WavAdpcm, true},
        {"a.wav", WavFloat, false},
        {"a.wav", WavMpeg, false},
        {"a.wav", WavMpegFrames, true},
        {"a.wav", TBytes(10, 0), false},  // too short for the format tag
        {"a.wav", TBytes(21, 1), false},
        {"a.ogg", Mp3, false},
        {"mp3", Mp3, false},
    };
    // The extension is matched without regard to case and needs its dot, so "mp3" alone is
    // refused.
    for (const TCase& C : Cases)
        EXPECT_EQ(IsSupportedSound(C.Name, C.Bytes), C.Supported) << C.Name << " " << C.Bytes.size();
}

TEST(FlashSound, Mp3AtARateTheMovieAllowsIsKeptFrameByFrame)
{
    // ID3 tag, MPEG 2 layer 3 22.05 kHz mono 64 kbit/s (208 bytes a frame), then an ID3v1 tag.
    TBytes File = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 1, 2, 3, 4};
    const TBytes Frames = MpegFrames(0xF3, 0x80, 0xC0, 208, 5);
    File.insert(File.end(), Frames.begin(), Frames.end());
    File.insert(File.end(), {'T', 'A', 'G', 0, 0});
    // Only the frames come back: the ID3 tag in front and the trailing TAG bytes are left out.
    const auto Kept = KeepableMp3(File);
    ASSERT_TRUE(Kept);
    EXPECT_EQ(Kept->Rate, TSwfSoundRate::sr22050);
    EXPECT_FALSE(Kept->Stereo);
    // Five frames of 576 samples each, the frame size of this MPEG 2 layer 3 stream.
    EXPECT_EQ(Kept->SampleCount, 5u * 576);
    EXPECT_EQ(Kept->Data, Frames);
    // 48 kHz, 32 kHz and layer 2 data are not kept as they are.
    EXPECT_FALSE(KeepableMp3(MpegFrames(0xFB, 0x94, 0x00, 384, 3)));
    EXPECT_FALSE(KeepableMp3(MpegFrames(0xFB, 0x98, 0x00, 576, 3)));
    EXPECT_FALSE(KeepableMp3(MpegFrames(0xFD, 0x90, 0x00, 417, 3)));
}

TEST(FlashSound, WaveIsEncodedAsMp3At44kHzWithItsLength)
{
    test::TTempDir Dir("loomstep-flash");
    struct TCase {
        int Rate, Channels;
    };
    for (const TCase& C : {TCase{48000, 2}, TCase{8000, 1}}) {
        SCOPED_TRACE(C.Rate);
        const auto Path = Dir / ("tone" + std::to_string(C.Rate) + ".wav");
        // Half a second at the file's own rate, so both cases should come out near 22050 samples
        // at 44.1 kHz.
        WriteFileAtomic(Path, Wav(C.Rate, C.Channels, C.Rate / 2));  // half a second
        const TSwfSound S = PrepareFlashSound(Path);
        EXPECT_EQ(S.Format, TSwfSoundFormat::sfMp3);
        EXPECT_EQ(S.Rate, TSwfSoundRate::sr44100);
        EXPECT_EQ(S.Stereo, C.Channels == 2);
        EXPECT_NEAR(double(S.SampleCount), 22050, 64);
        // Whole 44.1 kHz MP3 frames only.
        std::size_t At = 0, Frames = 0;
        while (At < S.Data.size()) {
            const auto F = ParseMpegFrame(std::span(S.Data).subspan(At));
            ASSERT_TRUE(F) << "at " << At;
            EXPECT_EQ(F->SampleRate, 44100);
            EXPECT_EQ(F->Layer, 3);
            At += F->Length;
            ++Frames;
        }
        EXPECT_EQ(At, S.Data.size());
        // Each MPEG 1 layer 3 frame holds 1152 samples, so the frames must cover the stated count.
        EXPECT_GE(Frames * 1152, S.SampleCount);
        // What the wizard's preview plays: the same half second, interleaved.
        const auto Pcm = DecodeSoundToPcm(Path, 44100, 2);
        EXPECT_NEAR(double(Pcm.size()), 2 * 22050, 2 * 64);
        EXPECT_GT(*std::max_element(Pcm.begin(), Pcm.end()), 4000) << "the tone (8000 at most), not silence";
    }
}

TEST(FlashSound, FilesThatCannotBeUsedSayWhy)
{
    test::TTempDir Dir("loomstep-flash");
    const auto Short = Dir / "short.wav";
    WriteFileAtomic(Short, TBytes(10, 'x'));
    const auto Broken = Dir / "broken.wav";
    TBytes B = Wav(22050, 1, 100);
    // Keeps only the first 44 bytes: a header announcing samples that are not there.
    B.resize(44);  // a PCM header and no samples
    WriteFileAtomic(Broken, B);
    struct TCase {
        std::filesystem::path File;
        const char* Message;
    };
    // A missing file and a folder both report SoundMissing. Ten bytes that no format takes report
    // SoundUnsupported, and a header with no samples reports SoundEmpty.
    for (const TCase& C : {TCase{Dir / "none.wav", flash_msg::SoundMissing}, TCase{Short, flash_msg::SoundUnsupported},
                           TCase{Broken, flash_msg::SoundEmpty}, TCase{Dir.Path(), flash_msg::SoundMissing}}) {
        try {
            (void)PrepareFlashSound(C.File);
            ADD_FAILURE() << C.File << " accepted";
        } catch (const EFlashSoundError& E) {
            EXPECT_STREQ(E.what(), C.Message) << C.File;
        }
    }
}

}  // namespace
}  // namespace loomstep
