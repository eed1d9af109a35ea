// The GIF object model: reading, writing, colour tables and the rules for odd files.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "gif_bytes.h"
#include "gif_error.h"
#include "gif_image.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// `Error` and `Warnings` together describe the outcome that each test compares.
struct TLoaded {
    std::unique_ptr<TGIFImage> Gif = std::make_unique<TGIFImage>();
    std::vector<std::string> Warnings;
    std::string Error;  // empty when the read succeeded
};

// The memory limit is set before reading. Warnings are collected in order through `OnWarning`, and
// an `EGIFError` becomes the `Error` text, while any other exception still propagates.
TLoaded Load(const TBytes& Bytes, std::size_t MemoryLimit = TGIFImage::DefaultMemoryLimit)
{
    TLoaded R;
    R.Gif->MemoryLimit = MemoryLimit;
    R.Gif->OnWarning = [&W = R.Warnings](TGIFSeverity, const std::string& M) { W.push_back(M); };
    try {
        R.Gif->LoadFromBytes(Bytes);
    } catch (const EGIFError& E) {
        R.Error = E.what();
    }
    return R;
}

// A small valid animation: 2 x 2 screen, 4 grey levels, one 2 x 2 image.
TGifBuilder Minimal(const char* Signature = "GIF89a")
{
    TGifBuilder B;
    B.Header(Signature).Screen(2, 2, 4);
    return B;
}

// These are colour indices 0 to 3, one for each pixel of a 2 x 2 image.
const TBytes FourPixels = {0, 1, 2, 3};

// `A` is taken by value, so the caller's bytes stay untouched.
std::vector<std::uint8_t> Concat(TBytes A, const TBytes& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

}  // namespace

TEST(GifReader, ReadsAFileStoredBehindAFourByteLength)
{
    const auto Gif = Minimal().SimpleImage(2, 2, FourPixels).Trailer().Bytes();
    // The four bytes of 9 are not a GIF signature, yet the reader still finds the file behind
    // them.
    const auto L = Load(Concat({9, 9, 9, 9}, Gif));
    ASSERT_EQ(L.Error, "");
    ASSERT_EQ(L.Gif->ImageCount(), 1);
    EXPECT_EQ(L.Gif->Images(0).Data(), FourPixels);
}

TEST(GifReader, SignatureIsCaseInsensitiveAndVersionIsNotExamined)
{
    // Each of these reads, so the letters "GIF" are compared without regard to case and the three
    // version bytes may be anything.
    for (const char* Sig : {"gif89a", "GiF87a", "GIF90a", "GIFxyz"}) {
        const auto L = Load(Minimal(Sig).SimpleImage(2, 2, FourPixels).Trailer().Bytes());
        EXPECT_EQ(L.Error, "") << Sig;
        EXPECT_EQ(L.Gif->ImageCount(), 1) << Sig;
    }
}

TEST(GifReader, ZeroBytesBetweenBlocksAreSkipped)
{
    auto B = Minimal();
    // There are runs of two, three and one zero bytes between the blocks; none of them adds a
    // block or a warning.
    B.Raw({0, 0}).SimpleImage(2, 2, FourPixels).Raw({0, 0, 0}).SimpleImage(2, 2, {3, 3, 3, 3}).Raw({0}).Trailer();
    const auto L = Load(B.Bytes());
    EXPECT_EQ(L.Error, "");
    EXPECT_EQ(L.Gif->ImageCount(), 2);
    EXPECT_TRUE(L.Warnings.empty());
}

TEST(GifReader, ZeroWidthImageTakesTheScreenSize)
{
    auto B = Minimal();
    // The descriptor gives a width of 0 and a height of 1. The reader replaces the size with the 2
    // x 2 screen and warns.
    B.Descriptor(0, 0, 0, 1).ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 3}, {5, 4}})).Trailer();
    const auto L = Load(B.Bytes());
    ASSERT_EQ(L.Error, "");
    EXPECT_EQ(L.Gif->Images(0).Width(), 2);
    EXPECT_EQ(L.Gif->Images(0).Height(), 2);
    EXPECT_EQ(L.Warnings, std::vector<std::string>{"Image exceeds Logical Screen size"});
}

TEST(GifReader, CommentsBeforeTheTrailerFormAnImagelessLastBlock)
{
    auto B = Minimal();
    // A comment that comes after the last image cannot attach to a following image, so it becomes
    // a sub-image with no pixels.
    B.SimpleImage(2, 2, FourPixels).Comment({"made here", "second line"}).Trailer();
    const auto L = Load(B.Bytes());
    ASSERT_EQ(L.Gif->ImageCount(), 2);
    const auto& Last = L.Gif->Images(1);
    EXPECT_TRUE(Last.Empty());
    ASSERT_EQ(Last.Extensions().size(), 1u);
    const auto* C = dynamic_cast<const TGIFCommentExtension*>(Last.Extensions()[0].get());
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Text(), (std::vector<std::string>{"made here", "second line"}));

    // Written back as the extension alone, just before the trailer.
    const auto Out = L.Gif->SaveToBytes();
    // The tail built from the same comment must match the last bytes of the output, so the comment
    // is written alone right before the trailer.
    const auto Tail = TGifBuilder().Comment({"made here", "second line"}).Trailer().Bytes();
    ASSERT_GT(Out.size(), Tail.size());
    EXPECT_TRUE(std::equal(Tail.begin(), Tail.end(), Out.end() - std::ptrdiff_t(Tail.size())));
}

TEST(GifReader, LoopExtensions)
{
    struct TCase {
        const char* Name;
        TBytes Block;
        std::uint16_t Loops;
        std::uint32_t BufferSize;
    };
    // ANIMEXTS1.0 is read as a loop block too, and its sub-block {1, 5, 0} gives 5 loops. In the
    // last case, the sub-block {2, 1, 2, 3, 4} is a buffer size read little-endian as 0x04030201.
    // The next sub-block {1, 7, 0, 9} gives 7 loops, and its extra byte 9 is ignored.
    const TCase Cases[] = {
        {"NETSCAPE forever", TGifBuilder().Loop(0).Bytes(), 0, 0},
        {"NETSCAPE 65535", TGifBuilder().Loop(65535).Bytes(), 65535, 0},
        {"ANIMEXTS", TGifBuilder().Raw({0x21, 0xFF, 11}).Text("ANIMEXTS1.0").Raw({3, 1, 5, 0, 0}).Bytes(), 5, 0},
        {"buffer size and extra bytes",
         TGifBuilder().Raw({0x21, 0xFF, 11}).Text("NETSCAPE2.0").Raw({5, 2, 1, 2, 3, 4, 4, 1, 7, 0, 9, 0}).Bytes(), 7,
         0x04030201},
    };
    for (const auto& C : Cases) {
        auto B = Minimal();
        B.Raw(C.Block).SimpleImage(2, 2, FourPixels).Trailer();
        const auto L = Load(B.Bytes());
        ASSERT_EQ(L.Error, "") << C.Name;
        const auto* Loop = dynamic_cast<const TGIFAppExtNSLoop*>(L.Gif->Images(0).Extensions().at(0).get());
        ASSERT_NE(Loop, nullptr) << C.Name;
        EXPECT_EQ(Loop->Loops(), C.Loops) << C.Name;
        EXPECT_EQ(Loop->BufferSize(), C.BufferSize) << C.Name;
    }
}

TEST(GifReader, ShortApplicationBlockIsKeptAndWrittenWithSize11)
{
    auto B = Minimal();
    // The application block declares size 10 instead of 11, followed by a 10-byte identifier and
    // one sub-block of two bytes.
    B.Raw({0x21, 0xFF, 10}).Text("SHORTIDENT").Raw({2, 0xAB, 0xCD, 0}).SimpleImage(2, 2, FourPixels).Trailer();
    const auto L = Load(B.Bytes());
    ASSERT_EQ(L.Error, "");
    const auto* App = dynamic_cast<const TGIFUnknownAppExtension*>(L.Gif->Images(0).Extensions().at(0).get());
    ASSERT_NE(App, nullptr);
    EXPECT_EQ(App->IdentText().substr(0, 10), "SHORTIDENT");
    EXPECT_EQ(App->Blocks(), (std::vector<std::vector<std::uint8_t>>{{0xAB, 0xCD}}));

    const auto Out = L.Gif->SaveToBytes();
    // On writing, the block declares size 11 and still carries the kept sub-block {0xAB, 0xCD}.
    const TBytes Expected = Concat(Concat({0x21, 0xFF, 11}, TBytes{'S', 'H', 'O', 'R', 'T', 'I', 'D', 'E', 'N', 'T', 2}),
                                   {2, 0xAB, 0xCD, 0});
    EXPECT_NE(std::search(Out.begin(), Out.end(), Expected.begin(), Expected.end()), Out.end());
}

TEST(GifReader, UnknownExtensionIsSkippedWithAWarning)
{
    auto B = Minimal();
    // Label 0x77 is not a known extension, and its sub-blocks of 3 and 2 bytes are skipped. The
    // graphic control after it still belongs to the image.
    B.Raw({0x21, 0x77, 3, 1, 2, 3, 2, 4, 5, 0}).GraphicControl(0, 42).SimpleImage(2, 2, FourPixels).Trailer();
    const auto L = Load(B.Bytes());
    ASSERT_EQ(L.Error, "");
    EXPECT_EQ(L.Warnings, std::vector<std::string>{"Unknown extension type"});
    ASSERT_EQ(L.Gif->ImageCount(), 1);
    ASSERT_NE(L.Gif->Images(0).GraphicControlExtension(), nullptr);
    EXPECT_EQ(L.Gif->Images(0).GraphicControlExtension()->Delay(), 42);
    EXPECT_EQ(L.Gif->Images(0).Data(), FourPixels);
}

TEST(GifReader, SeveralGraphicControlsBeforeOneImage)
{
    // First: delay 10, no transparency, disposal 1. Second: delay 20, transparent 3, disposal 3.
    auto B = Minimal();
    B.GraphicControl(1, 10).GraphicControl(3, 20, 3);
    // After the clear code 4, the literal 1 and then end code 5 follow, so only the first pixel is
    // decoded.
    B.Descriptor(0, 0, 2, 2).ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})).Trailer();
    const auto L = Load(B.Bytes());
    ASSERT_EQ(L.Error, "");
    const auto& Sub = L.Gif->Images(0);
    // The delay comes from the first control, while transparency and the previous-frame disposal
    // follow the second.
    EXPECT_EQ(Sub.GraphicControlExtension()->Delay(), 10);
    EXPECT_TRUE(Sub.Transparent());
    EXPECT_EQ(Sub.RenderDisposal(), TDisposalMethod::dmPrevious);
    // Pixels the data never reached keep the first control's transparent index (0).
    EXPECT_EQ(Sub.Data(), (TBytes{1, 0, 0, 0}));
}

TEST(GifReader, UnreachedPixelsShowTheTransparentIndex)
{
    auto B = Minimal();
    // With transparent index 2 and only one pixel decoded, the other three pixels are filled with
    // 2.
    B.GraphicControl(0, 0, 2).Descriptor(0, 0, 2, 2).ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})).Trailer();
    const auto L = Load(B.Bytes());
    EXPECT_EQ(L.Gif->Images(0).Data(), (TBytes{1, 2, 2, 2}));
}

TEST(GifReader, CommentBytesThatAreNotUtf8AreReadAsLatin1)
{
    auto B = Minimal();
    // The first sub-block, 4 bytes long, holds 0xE9, which is not valid UTF-8, so the whole line
    // is read as Latin-1. The second, 6 bytes long, is valid UTF-8 up to its zero byte, so the 'z'
    // after that byte is dropped. Each sub-block becomes one line.
    B.Raw({0x21, 0xFE, 4, 'c', 0xE9, 'd', 'e', 6, 0xE2, 0x82, 0xAC, 'a', 0, 'z', 0}).SimpleImage(2, 2, FourPixels).Trailer();
    const auto L = Load(B.Bytes());
    const auto* C = dynamic_cast<const TGIFCommentExtension*>(L.Gif->Images(0).Extensions().at(0).get());
    ASSERT_NE(C, nullptr);
    // Latin-1 "cède"; valid UTF-8 "€a" cut at the zero byte.
    EXPECT_EQ(C->Text(), (std::vector<std::string>{"c\xC3\xA9" "de", "\xE2\x82\xAC" "a"}));
}

TEST(GifReader, ScreenGrowsToHoldImagesOutsideIt)
{
    auto B = Minimal();
    // The image at left 3 and top 1, with size 2 x 2, needs a screen of 3 + 2 = 5 by 1 + 2 = 3, so
    // the screen grows without a warning.
    B.Descriptor(3, 1, 2, 2).ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})).Trailer();
    const auto L = Load(B.Bytes());
    EXPECT_EQ(L.Error, "");
    EXPECT_EQ(L.Gif->Width(), 5);
    EXPECT_EQ(L.Gif->Height(), 3);
    EXPECT_TRUE(L.Warnings.empty());
}

TEST(GifReader, MalformedInput)
{
    struct TCase {
        const char* Name;
        TBytes Bytes;
        std::string Error;  // empty: the file reads
        std::vector<std::string> Warnings;
    };
    // This builds one image block with no header, screen or trailer, ready to be appended.
    const auto Image = [] { return TGifBuilder().SimpleImage(2, 2, FourPixels).Bytes(); };
    // A flags byte of 0x81 sets a colour table of 2^(1+1) = 4 entries, which is 12 bytes, but only
    // 3 follow. Application blocks of size 12 or 5 are errors. A loop sub-block needs 3 bytes and
    // a buffer-size sub-block needs 5, so the shorter ones here are invalid. Cuts in a graphic
    // control or in image data, and unknown blocks, only warn. A missing trailer and bytes after
    // it pass silently.
    const TCase Cases[] = {
        {"empty file", {}, "Premature end of data", {}},
        {"shorter than the header", TGifBuilder().Text("GIF8").Bytes(), "Premature end of data", {}},
        {"not a GIF", TGifBuilder().Text("\x89PNG\r\n\x1a\n0000000000000").Bytes(), "Invalid GIF signature", {}},
        {"cut in the screen descriptor", TGifBuilder().Header().Raw({2, 0, 2}).Bytes(), "Premature end of data", {}},
        {"cut in the global table", TGifBuilder().Header().Raw({2, 0, 2, 0, 0x81, 0, 0, 1, 2, 3}).Bytes(),
         "Premature end of data", {}},
        {"cut in an image descriptor", Minimal().Raw({0x2C, 0, 0, 0}).Bytes(), "Premature end of data", {}},
        {"cut in a local table", Minimal().Raw({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x81, 1, 2, 3}).Bytes(),
         "Premature end of data", {}},
        {"application block size 12", Minimal().Raw({0x21, 0xFF, 12}).Text("NETSCAPE2.0x").Raw({0}).Bytes(),
         "Unsupported Application Extension block size", {}},
        {"application block size 5", Minimal().Raw({0x21, 0xFF, 5, 1, 2, 3, 4, 5, 0}).Bytes(),
         "Unsupported Application Extension block size", {}},
        {"loop count sub-block too short",
         Minimal().Raw({0x21, 0xFF, 11}).Text("NETSCAPE2.0").Raw({2, 1, 0, 0}).Bytes(), "Invalid GIF data", {}},
        {"buffer size sub-block too short",
         Minimal().Raw({0x21, 0xFF, 11}).Text("NETSCAPE2.0").Raw({4, 2, 0, 0, 0, 0}).Bytes(), "Invalid GIF data", {}},
        {"comment cut inside a sub-block", Minimal().Raw({0x21, 0xFE, 10, 'a', 'b'}).Bytes(), "Premature end of data",
         {}},
        {"graphic control cut at the end", Minimal().Raw({0x21, 0xF9, 4, 1}).Bytes(), "", {"Premature end of data"}},
        {"unknown block after an image", Minimal().Raw(Image()).Raw({'X', 1, 2}).Bytes(), "",
         {"Unknown GIF block type", "Invalid Image trailer"}},
        {"junk where an image descriptor belongs", Minimal().GraphicControl(0, 5).Raw({0x2D, 0, 0, 0, 0, 2, 0, 2, 0, 0})
                                                       .ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}}))
                                                       .Trailer()
                                                       .Bytes(),
         "", {"Invalid extension introducer"}},
        {"no trailer", Minimal().Raw(Image()).Bytes(), "", {}},
        {"bytes after the trailer", Minimal().Raw(Image()).Trailer().Raw({1, 2, 3}).Bytes(), "", {}},
        {"data sub-block longer than the file", Minimal().Descriptor(0, 0, 2, 2).Raw({2, 200, 0x4C}).Bytes(), "",
         {"Premature end of data"}},
    };
    for (const auto& C : Cases) {
        const auto L = Load(C.Bytes);
        EXPECT_EQ(L.Error, C.Error) << C.Name;
        EXPECT_EQ(L.Warnings, C.Warnings) << C.Name;
    }
}

TEST(GifReader, FailedReadLeavesTheStreamWhereItStarted)
{
    // The byte 0xAA sits before the file, and the reader starts at offset 1. The application block
    // of size 5 makes the read fail, and the position must come back to 1.
    const auto Bytes = Concat({0xAA}, Minimal().Raw({0x21, 0xFF, 5, 1, 2, 3, 4, 5, 0}).Bytes());
    TGIFReader Reader(Bytes, 1);
    TGIFImage Gif;
    EXPECT_THROW(Gif.LoadFromStream(Reader), EGIFError);
    EXPECT_EQ(Reader.Position(), 1u);
}

TEST(GifReader, ImagesBeyondTheMemoryLimitFailBeforeAllocating)
{
    auto B = Minimal();
    // Each of the two 1000 x 1000 images needs 1,000,000 bytes. A limit of 999,999 refuses the
    // first one, 1,999,999 refuses the pair, and 2,000,000 fits exactly, so the limit counts all
    // images together and is inclusive.
    B.Descriptor(0, 0, 1000, 1000).ImageData(2, PackCodes({{4, 3}, {5, 3}}));
    B.Descriptor(0, 0, 1000, 1000).ImageData(2, PackCodes({{4, 3}, {5, 3}})).Trailer();
    EXPECT_EQ(Load(B.Bytes(), 999'999).Error, "Image is too large to fit in memory");
    EXPECT_EQ(Load(B.Bytes(), 1'999'999).Error, "Image is too large to fit in memory");  // the two together
    EXPECT_EQ(Load(B.Bytes(), 2'000'000).Error, "");
}

TEST(GifReader, ReportsProgress)
{
    TGIFImage Gif;
    std::vector<std::pair<TProgressStage, int>> Seen;
    Gif.OnProgress = [&](TProgressStage S, int P, bool, const TGIFRect&, const std::string& M) {
        EXPECT_EQ(M, "Loading...");
        Seen.emplace_back(S, P);
    };
    Gif.LoadFromBytes(Minimal().SimpleImage(2, 2, FourPixels).Trailer().Bytes());
    // A one-image file reports exactly three times: starting at 0, one running report, and ending
    // at 100.
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_EQ(Seen.front(), std::make_pair(TProgressStage::psStarting, 0));
    EXPECT_EQ(Seen[1].first, TProgressStage::psRunning);
    EXPECT_EQ(Seen.back(), std::make_pair(TProgressStage::psEnding, 100));
}

TEST(GifEncodedImages, ReadImagesKeepTheirBytesAndWriteThemBackUnchanged)
{
    // A local table and an image whose codes are not what our encoder would write.
    TGifBuilder B;
    B.Header().Screen(4, 2, 4).GraphicControl(1, 5);
    // The fifth argument gives this image a local table of 4 entries. The codes decode to pixels
    // 3, 2, 1, 0.
    B.Descriptor(1, 0, 2, 2, 4).ImageData(2, PackCodes({{4, 3}, {3, 3}, {2, 3}, {1, 3}, {0, 4}, {5, 4}}));
    // The image block is 28 bytes long: a 10-byte descriptor, a 12-byte local table, the code size
    // byte, one sub-block length byte, 3 data bytes (20 bits of codes) and the terminator.
    // Subtracting it from the length before the trailer gives the block's start.
    const std::size_t ImageAt = B.Bytes().size() - (10 + 12 + 1 + 1 + 3 + 1);
    B.Trailer();
    const TBytes File = B.Bytes();
    // Ending one byte early drops the trailer, so `Encoded` runs from the descriptor through the
    // zero terminator.
    const TBytes Encoded(File.begin() + std::ptrdiff_t(ImageAt), File.end() - 1);  // through the terminator

    TGIFImage Read;
    // With decoding deferred, the sub-image keeps the bytes as read, which `Encoded()` returns.
    Read.DeferDecoding = true;
    Read.LoadFromBytes(File);
    const TGIFSubImage& Sub = Read.Images(0);
    ASSERT_EQ(TBytes(Sub.Encoded().begin(), Sub.Encoded().end()), Encoded);
    std::vector<std::uint8_t> Pixels(4);
    EXPECT_TRUE(Sub.DecodeInto(Pixels, true));
    EXPECT_EQ(Pixels, (TBytes{3, 2, 1, 0}));

    // Given to another file, the image is written as the same bytes, and its pixels decode from them.
    TGIFImage Out;
    Out.SetScreenSize(4, 2);
    auto Kept = std::make_unique<TGIFSubImage>(&Out);
    // `SetEncoded` reads the position and the local table from the bytes themselves, which gives
    // left 1 and 4 colours.
    Kept->SetEncoded(std::make_shared<const TBytes>(Encoded));
    EXPECT_EQ(Kept->Left(), 1);
    EXPECT_EQ(Kept->ColorMap().Count(), 4);
    auto* Raw = Kept.get();
    Out.Add(std::move(Kept));
    TBytes Written = Out.SaveToBytes();
    EXPECT_NE(std::search(Written.begin(), Written.end(), Encoded.begin(), Encoded.end()), Written.end());
    // The pixels decode from the kept bytes, and reading them does not give up the encoding.
    EXPECT_EQ(std::as_const(*Raw).Data(), (TBytes{3, 2, 1, 0}));
    EXPECT_TRUE(Raw->KeepsEncoding());

    // Changing a pixel or the position gives the encoding up: the image is coded anew.
    Raw->SetPixel(0, 0, 0);
    EXPECT_FALSE(Raw->KeepsEncoding());
    Written = Out.SaveToBytes();
    EXPECT_EQ(std::search(Written.begin(), Written.end(), Encoded.begin(), Encoded.end()), Written.end());
    TGIFImage Again;
    Again.LoadFromBytes(Written);
    EXPECT_EQ(Again.Images(0).Data(), (TBytes{0, 2, 1, 0}));
}

TEST(GifEncodedImages, DecodingTellsWhetherTheCodesWereSound)
{
    // Codes that end before the last pixel.
    const auto Short = Minimal().Descriptor(0, 0, 2, 2).ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})).Trailer().Bytes();
    TGIFImage Read;
    Read.DeferDecoding = true;
    Read.LoadFromBytes(Short);
    std::vector<std::uint8_t> Pixels(4);
    EXPECT_FALSE(Read.Images(0).DecodeInto(Pixels, true));

    TGIFImage Sound;
    Sound.DeferDecoding = true;
    Sound.LoadFromBytes(Minimal().SimpleImage(2, 2, FourPixels).Trailer().Bytes());
    EXPECT_TRUE(Sound.Images(0).DecodeInto(Pixels, true));

    // `SetEncoded` throws for these bytes on a sub-image created without an owning file.
    TGIFSubImage Orphan(nullptr);
    EXPECT_THROW(Orphan.SetEncoded(std::make_shared<const TBytes>(TBytes{0x2C, 0, 0})), EGIFError);
}
