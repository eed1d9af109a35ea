// Writing GIF files and the colour-table and sub-image rules the writer relies on.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>

#include "file_io.h"
#include "gif_bytes.h"
#include "gif_error.h"
#include "gif_image.h"
#include "temp_dir.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// Builds a W by H paletted bitmap with Colors palette entries (I, 2I, 3I), and pixels that cycle
// through the indexes in row-major order. For example, Bitmap(3, 2, 5) gives pixels 0, 1, 2, 3, 4,
// 0 and entry 4 as (4, 8, 12), which is what the round trip checks.
TPaletteBitmap Bitmap(int W, int H, int Colors)
{
    TPaletteBitmap B;
    B.Width = W;
    B.Height = H;
    for (int I = 0; I < Colors; ++I)
        B.Palette.push_back({std::uint8_t(I), std::uint8_t(2 * I), std::uint8_t(3 * I)});
    for (int I = 0; I < W * H; ++I)
        B.Pixels.push_back(std::uint8_t(I % Colors));
    return B;
}

// Runs F and returns the message of any EGIFError it throws, or an empty string when it returns
// normally; exceptions of other types pass through to the test.
std::string ErrorOf(const std::function<void()>& F)
{
    try {
        F();
    } catch (const EGIFError& E) {
        return E.what();
    }
    return "";
}

std::vector<std::string> CommentOf(const TGIFImage& Gif, int Image)
{
    // Takes the image's first extension as a comment extension and returns its lines; the
    // reference dynamic_cast throws std::bad_cast if that extension has another type, and at(0)
    // throws if the image has none.
    return dynamic_cast<const TGIFCommentExtension&>(*Gif.Images(Image).Extensions().at(0)).Text();
}

}  // namespace

TEST(GifWriter, RoundTripKeepsEveryPart)
{
    TGIFImage Gif;
    Gif.SetScreenSize(6, 5);
    for (int I = 0; I < 4; ++I)
        Gif.GlobalColorMap().Add(TColor(I * 0x111111));
    Gif.SetBackgroundColorIndex(2);
    // The five-colour palette becomes this image's local table, which the file stores padded to
    // the next power of two.
    const int First = Gif.Add(Bitmap(3, 2, 5));
    auto& Sub = Gif.Images(First);
    Sub.SetLeft(1);
    Sub.SetTop(2);
    // The loop extension is added before the graphic control extension and is read back at index
    // 0, so extension order survives the round trip.
    auto* Loop = Sub.AddExtension(std::make_unique<TGIFAppExtNSLoop>(&Sub));
    Loop->SetLoops(3);
    auto* Gce = Sub.AddExtension(std::make_unique<TGIFGraphicControlExtension>(&Sub));
    Gce->SetDelay(250);
    Gce->SetDisposal(TDisposalMethod::dmBackground);
    Gce->SetTransparent(true);
    Gce->SetTransparentColorIndex(4);
    // This image is built directly and has no local table, so its thirty pixels (6 by 5, all index
    // 3) are checked against the four-entry global table.
    auto Second = std::make_unique<TGIFSubImage>(&Gif);
    Second->SetSize(6, 5);
    Second->Data().assign(30, 3);
    Gif.Add(std::move(Second));

    TGIFImage Back;
    Back.LoadFromBytes(Gif.SaveToBytes());
    ASSERT_EQ(Back.ImageCount(), 2);
    EXPECT_EQ(Back.Width(), 6);
    EXPECT_EQ(Back.Height(), 5);
    EXPECT_EQ(Back.BackgroundColorIndex(), 2);
    EXPECT_EQ(Back.GlobalColorMap().Count(), 4);
    const auto& S0 = Back.Images(0);
    // Bounds run from left 1, top 2 to left plus width 3 and top plus height 2, giving right 4 and
    // bottom 4.
    EXPECT_EQ(S0.BoundsRect(), (TGIFRect{1, 2, 4, 4}));
    EXPECT_EQ(S0.Data(), Bitmap(3, 2, 5).Pixels);
    ASSERT_EQ(S0.ColorMap().Count(), 8);  // 5 entries padded to 8
    EXPECT_EQ(S0.ColorMap().Colors(4), ColorValue({4, 8, 12}));
    // Padding entries read back as zero.
    EXPECT_EQ(S0.ColorMap().Colors(7), 0u);
    ASSERT_NE(S0.GraphicControlExtension(), nullptr);
    EXPECT_EQ(S0.GraphicControlExtension()->Delay(), 250);
    EXPECT_EQ(S0.GraphicControlExtension()->TransparentColorIndex(), 4);
    EXPECT_TRUE(S0.Transparent());
    EXPECT_EQ(S0.RenderDisposal(), TDisposalMethod::dmBackground);
    EXPECT_EQ(dynamic_cast<const TGIFAppExtNSLoop&>(*S0.Extensions()[0]).Loops(), 3);
    EXPECT_EQ(Back.Images(1).Data(), std::vector<std::uint8_t>(30, 3));
}

TEST(GifWriter, VersionFollowsTheImages)
{
    TGIFImage Gif;
    // With no images the save throws.
    EXPECT_EQ(ErrorOf([&] { (void)Gif.SaveToBytes(); }), "Unsupported GIF version");

    Gif.Add(Bitmap(2, 2, 2));
    auto Out = Gif.SaveToBytes();
    EXPECT_EQ(std::string(Out.begin(), Out.begin() + 6), "GIF87a");

    // The sort flag belongs to the 89a format, so marking the local table optimized raises the
    // version.
    Gif.Images(0).ColorMap().SetOptimized(true);
    Out = Gif.SaveToBytes();
    EXPECT_EQ(std::string(Out.begin(), Out.begin() + 6), "GIF89a");
    // Offset 13 is past the 6-byte header and the 7-byte screen descriptor, since there is no
    // global table. Byte 9 of the image descriptor, after the separator, left, top, width and
    // height, is its packed field, and 0x20 is its sort bit.
    EXPECT_EQ(Out[13 + 9] & 0x20, 0x20);  // sorted local table flag
}

TEST(GifWriter, GlobalTableIsPaddedAndDescribedInTheScreenDescriptor)
{
    TGIFImage Gif;
    Gif.Add(Bitmap(2, 2, 2));
    for (int I = 1; I <= 5; ++I)
        Gif.GlobalColorMap().Add(TColor(I));
    // Out[10] is the screen descriptor's packed byte, after the 6-byte header and the two 16-bit
    // screen sizes.
    const auto Out = Gif.SaveToBytes();
    // Packed: global table, colour resolution 2 (3 bits - 1), size bits 2 (8 entries).
    EXPECT_EQ(Out[10], 0x80 | (2 << 4) | 2);
    const TBytes Table(Out.begin() + 13, Out.begin() + 13 + 24);
    EXPECT_EQ(Table, (TBytes{1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The image separator follows the table directly, so nothing is written between them.
    EXPECT_EQ(Out[13 + 24], 0x2C);
}

TEST(GifWriter, ColourResolutionAndSizeBitsWithoutGlobalTable)
{
    TGIFImage Gif;
    Gif.Add(Bitmap(2, 2, 2));
    Gif.Add(Bitmap(2, 2, 16));
    const auto Out = Gif.SaveToBytes();
    // No global table flag is set, yet the colour resolution and size fields both take the
    // 16-colour image's 4 bits rather than the 2-colour image's 1.
    EXPECT_EQ(Out[10], (3 << 4) | 3);  // largest table: 4 bits
}

TEST(GifWriter, CommentLinesAreCutIntoSubBlocks)
{
    struct TCase {
        const char* Name;
        std::string Line;
        std::vector<std::size_t> Blocks;
    };
    // 600 ASCII bytes split into 255, 255 and 90. The 600 bytes of two-byte characters split at
    // 254, so no character straddles a block, giving 254, 254 and 92. An empty line writes no data
    // block.
    const TCase Cases[] = {
        {"600 ASCII bytes", std::string(600, 'x'), {255, 255, 90}},
        {"two-byte characters never split", [] {
             std::string S;
             for (int I = 0; I < 300; ++I)
                 S += "\xC3\xA9";
             return S;
         }(),
         {254, 254, 92}},
        {"empty line writes nothing", "", {}},
    };
    for (const auto& C : Cases) {
        TGIFImage Gif;
        Gif.Add(Bitmap(1, 1, 2));
        auto& Sub = Gif.Images(0);
        Sub.AddExtension(std::make_unique<TGIFCommentExtension>(&Sub))->Text() = {C.Line};
        const auto Out = Gif.SaveToBytes();
        const TBytes Intro = {0x21, 0xFE};
        // Skips the 0x21 0xFE introducer to land on the first sub-block size byte; the extension
        // is still expected for the empty line, where only its terminator follows.
        auto It = std::search(Out.begin(), Out.end(), Intro.begin(), Intro.end()) + 2;
        std::vector<std::size_t> Blocks;
        // Each size byte is followed by that many data bytes; a zero size byte ends the extension.
        while (*It != 0) {
            Blocks.push_back(*It);
            It += *It + 1;
        }
        EXPECT_EQ(Blocks, C.Blocks) << C.Name;

        TGIFImage Back;
        Back.LoadFromBytes(Out);
        std::string Joined;
        for (const auto& L : CommentOf(Back, 0))
            Joined += L;
        EXPECT_EQ(Joined, C.Line) << C.Name;
        // Each sub-block reads back as one line, so the line count equals the block count, which
        // is zero in the empty case.
        EXPECT_EQ(CommentOf(Back, 0).size(), C.Blocks.size()) << C.Name;
    }
}

TEST(GifWriter, LoopBlockWritesTheBufferSizeOnlyWhenSet)
{
    // A zero buffer size leaves the buffer sub-block out; a non-zero one adds it.
    for (const std::uint32_t Buffer : {0u, 0x01020304u}) {
        TGIFImage Gif;
        Gif.Add(Bitmap(1, 1, 2));
        auto& Sub = Gif.Images(0);
        auto* Loop = Sub.AddExtension(std::make_unique<TGIFAppExtNSLoop>(&Sub));
        Loop->SetLoops(0x0102);
        Loop->SetBufferSize(Buffer);
        const auto Out = Gif.SaveToBytes();
        // Block size 11 and the application identifier, then a 3-byte sub-block holding id 1 and
        // loop count 0x0102 low byte first.
        TBytes Expected = TGifBuilder().Raw({0x21, 0xFF, 11}).Text("NETSCAPE2.0").Raw({3, 1, 2, 1}).Bytes();
        if (Buffer != 0)
            Expected.insert(Expected.end(), {5, 2, 4, 3, 2, 1});
        Expected.push_back(0);
        EXPECT_NE(std::search(Out.begin(), Out.end(), Expected.begin(), Expected.end()), Out.end()) << Buffer;
    }
}

TEST(GifWriter, InterlacedImagesAreWrittenInRowOrderWithTheBitClear)
{
    // Read an interlaced 1 x 5 image, write it, read it again: same rows, interlace bit clear.
    auto B = TGifBuilder().Header().Screen(1, 5, 16);
    // Minimum code size 4 gives clear 16 and end 17 in 5-bit codes. The pixels come in storage
    // order 10, 14, 12, 11, 13, which interlacing places as rows 0, 4, 2, 1 and 3.
    B.Descriptor(0, 0, 1, 5, 0, true)
        .ImageData(4, PackCodes({{16, 5}, {10, 5}, {14, 5}, {12, 5}, {11, 5}, {13, 5}, {17, 5}}))
        .Trailer();
    TGIFImage Gif;
    Gif.LoadFromBytes(B.Bytes());
    ASSERT_TRUE(Gif.Images(0).Interlaced());
    const auto Out = Gif.SaveToBytes();
    TGIFImage Back;
    Back.LoadFromBytes(Out);
    EXPECT_FALSE(Back.Images(0).Interlaced());
    EXPECT_EQ(Back.Images(0).Data(), (TBytes{10, 11, 12, 13, 14}));
}

TEST(GifWriter, PixelsBeyondEveryTableAreKeptWhenWritingBack)
{
    // No global table and no local one: what was read can still be written.
    auto B = TGifBuilder().Header().Screen(2, 1, 0);
    // With no tables, minimum code size 3 gives clear 8 and end 9 in 4-bit codes; pixels 6 and 2
    // belong to no table yet are kept.
    B.Descriptor(0, 0, 2, 1).ImageData(3, PackCodes({{8, 4}, {6, 4}, {2, 4}, {9, 4}})).Trailer();
    TGIFImage Gif;
    Gif.LoadFromBytes(B.Bytes());
    TGIFImage Back;
    Back.LoadFromBytes(Gif.SaveToBytes());
    EXPECT_EQ(Back.Images(0).Data(), (TBytes{6, 2}));
}

TEST(GifWriter, PixelsBeyondTheLocalTableFail)
{
    TGIFImage Gif;
    Gif.Add(Bitmap(2, 1, 2));
    // Index 5 lies outside the two-entry local table; unlike the previous case a table exists
    // here, so the encoder rejects it.
    Gif.Images(0).Data()[1] = 5;
    EXPECT_EQ(ErrorOf([&] { (void)Gif.SaveToBytes(); }), "Color not in color table");
}

TEST(GifWriter, SaveToFileReplacesAtomically)
{
    const TTempDir Temp("loomstep-writer");
    const auto& Dir = Temp.Path();
    const auto Path = Dir / "a.gif";
    TGIFImage Gif;
    Gif.Add(Bitmap(3, 3, 4));
    Gif.SaveToFile(Path);
    TGIFImage Back;
    Back.LoadFromFile(Path);
    EXPECT_EQ(Back.Images(0).Data(), Bitmap(3, 3, 4).Pixels);

    // A write that fails (nothing to write) leaves the old file and no temporary file behind.
    TGIFImage Empty;
    // Empty has no images, so the save throws before replacing anything.
    EXPECT_THROW(Empty.SaveToFile(Path), EGIFError);
    Back.LoadFromFile(Path);
    EXPECT_EQ(Back.Images(0).Data(), Bitmap(3, 3, 4).Pixels);
    // The directory holds only a.gif, so no temporary file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir), {}), 1);
}

TEST(GifWriter, LongAnimationsAreWrittenImageByImageInOrder)
{
    // More images than are coded ahead of the writing, each told apart by its first pixel.
    constexpr int Count = 40;
    auto Make = [] {
        auto Gif = std::make_unique<TGIFImage>();
        for (int K = 0; K < Count; ++K) {
            // Sixty-four colours keep every first-pixel value from 0 to 39 inside the local table.
            TPaletteBitmap B = Bitmap(16, 16, 64);
            B.Pixels[0] = std::uint8_t(K);
            Gif->Add(B);
        }
        return Gif;
    };
    const auto Gif = Make();
    std::vector<std::uint8_t> Streamed;
    int Pieces = 0;
    // SaveTo hands the output to the callback as a series of spans; joined in order, they form the
    // whole file.
    Gif->SaveTo([&](std::span<const std::uint8_t> Bytes) {
        Streamed.insert(Streamed.end(), Bytes.begin(), Bytes.end());
        ++Pieces;
    });
    EXPECT_GT(Pieces, Count);  // never the whole file in one piece
    TGIFImage Back;
    Back.LoadFromBytes(Streamed);
    ASSERT_EQ(Back.ImageCount(), Count);
    for (int K = 0; K < Count; ++K)
        EXPECT_EQ(Back.Images(K).Data()[0], K);

    // A sink that fails part way stops the save with its own error.
    int Taken = 0;
    EXPECT_THROW(Gif->SaveTo([&](std::span<const std::uint8_t>) {
        // The fifth call throws, and SaveTo lets that exception through unchanged. Taken stays at
        // 5, so no pieces are handed out after the throw.
        if (++Taken == 5)
            throw std::runtime_error("disk full");
    }),
                 std::runtime_error);
    EXPECT_EQ(Taken, 5);

    // An image that cannot be coded, after others were written to the temporary file, leaves the
    // file as it was and no temporary file behind.
    const TTempDir Temp("loomstep-writer");
    const auto Path = Temp.Path() / "a.gif";
    Gif->SaveToFile(Path);
    const auto Bad = Make();
    // Image 35 gets index 200, outside its 64-entry table, so the failure comes only after 35
    // images are coded.
    Bad->Images(Count - 5).Data()[1] = 200;
    EXPECT_EQ(ErrorOf([&] { Bad->SaveToFile(Path); }), "Color not in color table");
    // The file still holds the first save, which is byte for byte the streamed output.
    EXPECT_EQ(ReadFileBytes(Path), Streamed);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Temp.Path()), {}), 1);
}

TEST(GifColorMap, AddLookupDelete)
{
    TGIFImage Gif;
    std::vector<std::string> Warnings;
    Gif.OnWarning = [&](TGIFSeverity, const std::string& M) { Warnings.push_back(M); };
    auto& Map = Gif.GlobalColorMap();
    // An empty table throws on any lookup, whereas a non-empty one only warns on a bad index
    // below.
    EXPECT_EQ(ErrorOf([&] { (void)Map.Colors(0); }), "Color table is empty");

    EXPECT_EQ(Map.Add(0x0000FF), 0);
    EXPECT_EQ(Map.Add(0x00FF00), 1);
    EXPECT_EQ(Map.Add(0x0000FF), 2);
    // Duplicates are allowed; with the table unsorted, the last match wins.
    EXPECT_EQ(Map.IndexOf(0x0000FF), 2);  // unsorted: searched from the end
    Map.SetOptimized(true);
    EXPECT_EQ(Map.IndexOf(0x0000FF), 0);  // sorted: from the start
    EXPECT_EQ(Map.IndexOf(0x123456), -1);
    // AddUnique returns the index of an existing match without adding; the new red is appended at
    // index 3.
    EXPECT_EQ(Map.AddUnique(0x00FF00), 1);
    EXPECT_EQ(Map.AddUnique(0xFF0000), 3);
    EXPECT_FALSE(Map.Optimized());  // adding clears the sort flag
    EXPECT_EQ(Map.Colors(3), 0xFF0000u);
    EXPECT_EQ(Map.Entries()[3], (TGIFColor{0, 0, 255}));  // red is the low byte

    // Index 9 is past the four entries, so a warning is raised and entry 0 is returned.
    EXPECT_EQ(Map.Colors(9), 0x0000FFu);
    EXPECT_EQ(Warnings, std::vector<std::string>{"Invalid color index"});

    // Deleting out of range throws rather than warning; the valid indexes here are 0 to 3.
    EXPECT_EQ(ErrorOf([&] { Map.Delete(4); }), "Invalid color index");
    Map.Delete(0);
    EXPECT_EQ(Map.Count(), 3);
    EXPECT_EQ(Map.Colors(0), 0x00FF00u);

    // The table holds at most 256 entries; the 257th Add throws.
    while (Map.Count() < 256)
        Map.Add(1);
    EXPECT_EQ(ErrorOf([&] { Map.Add(2); }), "Color table overflow");
}

TEST(GifColorMap, DibColoursAreBlueGreenRedReserved)
{
    TGIFColorMap Map;
    // DIB entries are four bytes each: blue, green, red and reserved. Reserved bytes are dropped,
    // so two quads give two colours.
    Map.ImportDIBColors(TBytes{1, 2, 3, 0, 4, 5, 6, 0});
    ASSERT_EQ(Map.Count(), 2);
    EXPECT_EQ(Map.Entries()[0], (TGIFColor{3, 2, 1}));
    EXPECT_EQ(Map.Entries()[1], (TGIFColor{6, 5, 4}));
}

TEST(GifColorMap, BitsPerPixel)
{
    // The result is the smallest bit count whose power of two covers N, except that 0 entries give
    // 0 and 1 entry gives 1. For example, 5 needs 3 bits (8) and 17 needs 5 (32).
    const std::pair<int, int> Cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 3}, {16, 4}, {17, 5}, {256, 8}};
    for (const auto& [N, Bits] : Cases)
        EXPECT_EQ(ColorTableBits(N), Bits) << N;
}

TEST(GifSubImage, IndexesOutsideTheTablesWarnAndUseZero)
{
    TGIFImage Gif;
    std::vector<std::string> Warnings;
    Gif.OnWarning = [&](TGIFSeverity, const std::string& M) { Warnings.push_back(M); };
    Gif.GlobalColorMap().Add(0x000000);
    Gif.GlobalColorMap().Add(0xFFFFFF);
    // Index 5 is outside the two-entry table, so a warning is raised and index 0 is stored.
    Gif.SetBackgroundColorIndex(5);
    EXPECT_EQ(Gif.BackgroundColorIndex(), 0);
    // A colour not yet in the table is appended and becomes index 2.
    Gif.SetBackgroundColor(0x00FF00);
    EXPECT_EQ(Gif.BackgroundColorIndex(), 2);
    EXPECT_EQ(Gif.BackgroundColor(), 0x00FF00u);

    auto Sub = std::make_unique<TGIFSubImage>(&Gif);
    auto* Gce = Sub->AddExtension(std::make_unique<TGIFGraphicControlExtension>(Sub.get()));
    EXPECT_EQ(Sub->GraphicControlExtension(), Gce);
    // The sub-image has no local table, so the global one, now with three entries, bounds the
    // index.
    Gce->SetTransparentColorIndex(7);  // the global table is active: 3 entries
    EXPECT_EQ(Gce->TransparentColorIndex(), 0);
    Gce->SetTransparentColor(0xFFFFFF);
    EXPECT_EQ(Gce->TransparentColorIndex(), 1);
    // Only the two bad indexes warned; setting colours by value raised no warning.
    EXPECT_EQ(Warnings, (std::vector<std::string>{"Invalid color index", "Invalid color index"}));
}

TEST(GifSubImage, GrowingPastTheScreenWidensItWithWarnings)
{
    struct TCase {
        int ScreenW, ScreenH, Left, Top, W, H;
        int NewW, NewH;
        std::vector<std::string> Warnings;
    };
    // A 10 by 10 image at 5, 5 on a 10 by 10 screen reaches 15 by 15 and warns for each grown side
    // and for the overflow. At left 0 only the height grows. A 0 by 0 screen takes the image's
    // extent, 6 by 8, silently. An image inside the screen changes nothing.
    const TCase Cases[] = {
        {10, 10, 5, 5, 10, 10, 15, 15,
         {"Image width too small for contained frames", "Image height too small for contained frames",
          "Image exceeds Logical Screen size"}},
        {10, 10, 0, 5, 10, 10, 10, 15, {"Image height too small for contained frames", "Image exceeds Logical Screen size"}},
        {0, 0, 2, 3, 4, 5, 6, 8, {}},
        {20, 20, 1, 1, 4, 4, 20, 20, {}},
    };
    for (const auto& C : Cases) {
        TGIFImage Gif;
        std::vector<std::string> Warnings;
        Gif.OnWarning = [&](TGIFSeverity, const std::string& M) { Warnings.push_back(M); };
        Gif.SetScreenSize(C.ScreenW, C.ScreenH);
        TGIFSubImage Sub(&Gif);
        Sub.SetLeft(C.Left);
        Sub.SetTop(C.Top);
        Sub.SetSize(C.W, C.H);
        // The pixel buffer is resized to width times height.
        EXPECT_EQ(Sub.DataSize(), std::size_t(C.W * C.H));
        EXPECT_EQ(Gif.Width(), C.NewW);
        EXPECT_EQ(Gif.Height(), C.NewH);
        EXPECT_EQ(Warnings, C.Warnings);
    }
}

TEST(GifSubImage, PixelAccessChecksTheImage)
{
    TGIFImage Gif;
    TGIFSubImage Sub(&Gif);
    EXPECT_TRUE(Sub.Empty());
    EXPECT_EQ(ErrorOf([&] { (void)Sub.Pixels(0, 0); }), "Image is empty");
    Sub.SetSize(3, 2);
    // Pixels are row-major, so x 2, y 1 in a 3-wide image is index 1 times 3 plus 2, which is 5.
    Sub.SetPixel(2, 1, 9);
    EXPECT_EQ(Sub.Pixels(2, 1), 9);
    EXPECT_EQ(Sub.Data()[5], 9);
    // An x equal to the width is already outside, as is any negative coordinate.
    EXPECT_EQ(ErrorOf([&] { Sub.SetPixel(3, 0, 1); }), "Invalid pixel coordinates");
    EXPECT_EQ(ErrorOf([&] { (void)Sub.Pixels(0, -1); }), "Invalid pixel coordinates");
}

TEST(GifImage, AssignMakesAnIndependentCopy)
{
    TGIFImage Gif;
    Gif.Add(Bitmap(2, 2, 4));
    auto& Sub = Gif.Images(0);
    Sub.AddExtension(std::make_unique<TGIFGraphicControlExtension>(&Sub))->SetDelay(7);
    TGIFImage Copy;
    Copy.Assign(Gif);
    Gif.Images(0).Data()[0] = 3;
    Gif.Images(0).GraphicControlExtension()->SetDelay(8);
    EXPECT_EQ(Copy.Images(0).Data()[0], 0);
    ASSERT_NE(Copy.Images(0).GraphicControlExtension(), nullptr);
    EXPECT_EQ(Copy.Images(0).GraphicControlExtension()->Delay(), 7);
    // The copied extension belongs to the copy's sub-image, not to the original.
    EXPECT_EQ(Copy.Images(0).GraphicControlExtension()->SubImage(), &Copy.Images(0));
}
