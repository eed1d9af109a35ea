// Opening GIF data as the editor holds it: rendering with offsets, transparency and disposal,
// frame and animation data, and failures that leave the document as it was.

#include <gtest/gtest.h>

#include "editable_image.h"
#include "gif_bytes.h"
#include "gif_error.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// Screen colours: index i of the builder's tables is grey 10 i.
constexpr TColor32 Grey(int I) { return Color32(std::uint8_t(10 * I), std::uint8_t(10 * I), std::uint8_t(10 * I)); }

// A W x H image at (L, T) of one index everywhere, with a graphic control when Disposal >= 0.
void Patch(TGifBuilder& B, int L, int T, int W, int H, int Index, int Disposal = -1, int Transparent = -1,
           int DelayCs = 10)
{
    // Only a non-negative disposal writes a graphic control block. The default -1 gives an image
    // with no delay, disposal or transparency of its own.
    if (Disposal >= 0)
        B.GraphicControl(Disposal, DelayCs, Transparent);
    const TBytes Pixels(std::size_t(W * H), std::uint8_t(Index));
    B.Descriptor(L, T, W, H);
    // With a minimum code size of 4, GIF LZW uses 16 as the clear code and 17 as the end code, and
    // codes start 5 bits wide. Sending a clear before every pixel keeps the table from growing, so
    // every code stays 5 bits. For example, a 2 x 1 patch of index 1 becomes 16, 1, 16, 1, 17.
    std::vector<TCode> Codes;
    for (const auto P : Pixels) {
        Codes.push_back({16, 5});
        Codes.push_back({P, 5});
    }
    Codes.push_back({17, 5});
    // The minimum code size here must stay 4 for 16 and 17 above to mean clear and end.
    B.ImageData(4, PackCodes(Codes));
}

// Any exception from LoadFromStream reaches the caller, so tests that expect a failure call
// LoadFromStream on their own document.
TEditableImage Open(const TBytes& Bytes)
{
    TEditableImage Doc;
    Doc.LoadFromStream(Bytes);
    return Doc;
}

// Frame K as rows of text: '.' transparent, otherwise the grey index drawn.
std::vector<std::string> Picture(const TEditableImage& Doc, int K)
{
    std::vector<std::string> Rows;
    // at() makes a frame number past the vector throw rather than read outside it.
    const TBitmap32 B = Doc.Frames.at(std::size_t(K)).B.Copy();
    for (int Y = 0; Y < B.Height(); ++Y) {
        std::string Row;
        for (int X = 0; X < B.Width(); ++X) {
            const TColor32 P = B.Pixel(X, Y);
            // Grey index i has red 10 i, so dividing by 10 gives the digit back: red 30 prints
            // '3'.
            Row += AlphaComponent(P) == 0 ? '.' : char('0' + RedComponent(P) / 10);
            // Each pixel must be all zero, colour included, or fully opaque; no partial alpha is
            // allowed.
            EXPECT_TRUE(AlphaComponent(P) == 0 ? P == 0 : AlphaComponent(P) == 255);
        }
        Rows.push_back(Row);
    }
    return Rows;
}

using TRows = std::vector<std::string>;

}  // namespace

TEST(GifLoad, DisposalMethods)
{
    struct TCase {
        const char* Name;
        std::function<void(TGifBuilder&)> Images;  // on a 3 x 2 screen, 16 grey levels
        std::vector<TRows> Frames;
    };
    const TCase Cases[] = {
        {"a patch over the kept first frame",
         [](TGifBuilder& B) {
             Patch(B, 0, 0, 3, 2, 1, 1);
             Patch(B, 1, 1, 1, 1, 2, 1);
         },
         {{"111", "111"}, {"111", "121"}}},
        {"background disposal clears the image's area for the next frame",
         [](TGifBuilder& B) {
             // Frame 2 draws 2 2 at the top left, and its disposal 2 clears that area to
             // transparent, not to the grey background. Frame 3 therefore starts from "..1", "111"
             // and adds its 3 at (2, 1).
             Patch(B, 0, 0, 3, 2, 1, 1);
             Patch(B, 0, 0, 2, 1, 2, 2);
             Patch(B, 2, 1, 1, 1, 3, 1);
         },
         {{"111", "111"}, {"221", "111"}, {"..1", "113"}}},
        {"previous disposal composes the next frame on the picture before",
         [](TGifBuilder& B) {
             Patch(B, 0, 0, 3, 2, 1, 1);
             // Disposal 3 undoes this row, so frame 3 is drawn on frame 1's all-1 picture.
             Patch(B, 0, 0, 3, 1, 2, 3);
             Patch(B, 2, 1, 1, 1, 3, 1);
         },
         {{"111", "111"}, {"222", "111"}, {"111", "113"}}},
        {"previous disposal after a background disposal",
         [](TGifBuilder& B) {
             // Frame 1's disposal 2 clears the whole screen. Frame 2's disposal 3 then returns to
             // that cleared canvas, not to frame 1, so frame 3 shows only its own pixel.
             Patch(B, 0, 0, 3, 2, 1, 2);
             Patch(B, 0, 0, 1, 1, 2, 3);
             Patch(B, 2, 0, 1, 1, 3, 0);
         },
         {{"111", "111"}, {"2..", "..."}, {"..3", "..."}}},
        {"transparent pixels stay uncovered, black stays opaque black",
         [](TGifBuilder& B) {
             // With no transparent index, index 0 draws grey 0: opaque black, printed '0'.
             Patch(B, 0, 0, 2, 1, 0, 0, -1);
             // Every pixel here is the transparent index 5, so nothing is drawn and frame 2 equals
             // frame 1.
             Patch(B, 0, 1, 3, 1, 5, 0, 5);
         },
         {{"00.", "..."}, {"00.", "..."}}},
        {"reserved disposal values draw like no disposal",
         [](TGifBuilder& B) {
             Patch(B, 0, 0, 1, 1, 4, 2);
             // Frame 1's disposal 2 has cleared (0, 0). This disposal 6 leaves (1, 0) in place, so
             // frame 3 shows ".56".
             Patch(B, 1, 0, 1, 1, 5, 6);
             Patch(B, 2, 0, 1, 1, 6, 1);
         },
         {{"4..", "..."}, {".5.", "..."}, {".56", "..."}}},
        {"an opaque image over part of an area cleared to the background",
         [](TGifBuilder& B) {
             Patch(B, 0, 0, 3, 2, 1, 1);
             Patch(B, 0, 0, 2, 2, 2, 2);
             // Frame 2's 2 x 2 area was cleared, so (1, 0) and (2, 0) get 3, the other cleared
             // pixels stay '.', and (2, 1) keeps frame 1's 1.
             Patch(B, 1, 0, 2, 1, 3, 1);
         },
         {{"111", "111"}, {"221", "221"}, {".33", "..1"}}},
        {"a wholly transparent image shows the cleared canvas",
         [](TGifBuilder& B) {
             Patch(B, 0, 0, 3, 2, 1, 1);
             Patch(B, 1, 0, 2, 2, 2, 2);
             // Frame 3 is frame 2 after disposal 2 cleared columns 1 and 2.
             Patch(B, 0, 0, 3, 2, 5, 1, 5);
         },
         {{"111", "111"}, {"122", "122"}, {"1..", "1.."}}},
        {"previous disposals in a row all return to the same canvas",
         [](TGifBuilder& B) {
             // Each disposal 3 returns to frame 1's picture, not to the frame just before, so
             // frame 3 shows "131" without frame 2's 2.
             Patch(B, 0, 0, 3, 2, 1, 1);
             Patch(B, 0, 0, 1, 1, 2, 3);
             Patch(B, 1, 0, 1, 1, 3, 3);
             Patch(B, 2, 1, 1, 1, 4, 1);
         },
         {{"111", "111"}, {"211", "111"}, {"131", "111"}, {"111", "114"}}},
        {"no graphic control: drawn and kept",
         [](TGifBuilder& B) {
             // Pixels no image covers are transparent, so the right column stays '.'.
             Patch(B, 0, 0, 1, 2, 7);
             Patch(B, 1, 0, 1, 2, 8);
         },
         {{"7..", "7.."}, {"78.", "78."}}},
    };
    for (const auto& C : Cases) {
        TGifBuilder B;
        // The screen is 3 x 2 with a 16-entry global table of the builder's greys.
        B.Header().Screen(3, 2, 16);
        C.Images(B);
        B.Trailer();
        const auto Doc = Open(B.Bytes());
        // A wrong count ends the test, since the loop below would index C.Frames out of range.
        ASSERT_EQ(Doc.Count, int(C.Frames.size())) << C.Name;
        for (int K = 0; K < Doc.Count; ++K)
            EXPECT_EQ(Picture(Doc, K), C.Frames[std::size_t(K)]) << C.Name << ", frame " << K;
    }
}

TEST(GifLoad, FrameAndAnimationData)
{
    TGifBuilder B;
    // The fourth Screen argument is the background index, read back as Grey(3). The comment before
    // any image goes to frame 0, each line followed by "\r\n".
    B.Header().Screen(2, 1, 16, 3).Loop(0).Comment({"first", "second"});
    // Transparent index 4 is grey 40, so TransparentColor is 0x282828, with 40 being 0x28 in each
    // channel and no alpha.
    Patch(B, 0, 0, 2, 1, 1, 1, 4, 0);  // delay 0, transparent index 4
    // A frame without a graphic control gets an interval of 100 and clNone.
    Patch(B, 0, 0, 2, 1, 2);           // no graphic control
    // Of the comment blocks after the last image, only the last becomes the document's comment.
    B.Comment({"ignored"});
    B.Comment({"made with", "care"});
    B.Trailer();
    const auto Doc = Open(B.Bytes());
    ASSERT_EQ(Doc.Count, 2);
    EXPECT_EQ(Doc.Frames[0].AnimateInterval, 0);
    EXPECT_EQ(Doc.Frames[0].TransparentColor, 0x282828u);
    EXPECT_EQ(Doc.Frames[0].Comment, "first\r\nsecond\r\n");
    EXPECT_EQ(Doc.Frames[1].AnimateInterval, 100);
    EXPECT_EQ(Doc.Frames[1].TransparentColor, clNone);
    EXPECT_EQ(Doc.Frames[1].Comment, "");
    EXPECT_EQ(Doc.Comment, "made with\r\ncare\r\n");
    EXPECT_EQ(Doc.BackgroundColor, Grey(3));
    EXPECT_EQ(Doc.FrameIndex, 0);
    EXPECT_FALSE(Doc.MultiPalettes);
    // 100 is 0 + 100, the two frames' intervals.
    EXPECT_EQ(Doc.GetAnimationDuration(), 100);
}

TEST(GifLoad, LoopCounts)
{
    // The file's loop count is the number of repetitions after the first play.
    const std::pair<int, std::pair<bool, int>> Cases[] = {{-1, {false, 0}}, {0, {true, 0}}, {1, {true, 1}},
                                                          {5, {true, 5}},   {65535, {true, 65535}}};
    // -1 writes no loop extension, giving Looping false and RepeatCount 0. 65535 is the largest
    // value a 16-bit count holds.
    for (const auto& [Loops, Expected] : Cases) {
        TGifBuilder B;
        B.Header().Screen(1, 1, 2);
        if (Loops >= 0)
            B.Loop(Loops);
        Patch(B, 0, 0, 1, 1, 1, 0);
        B.Trailer();
        const auto Doc = Open(B.Bytes());
        EXPECT_EQ(Doc.Looping, Expected.first) << Loops;
        EXPECT_EQ(Doc.RepeatCount, Expected.second) << Loops;
    }
}

TEST(GifLoad, PalettesAndBackground)
{
    // A local table in one frame; no global table means a white background.
    TGifBuilder B;
    // A third Screen argument of 0 writes no global table.
    B.Header().Screen(1, 1, 0);
    // The fifth Descriptor argument gives a local table of 4 greys. At minimum code size 2, clear
    // is 4 and end is 5 with 3-bit codes, so the pixel is index 3.
    B.Descriptor(0, 0, 1, 1, 4).ImageData(2, PackCodes({{4, 3}, {3, 3}, {5, 3}})).Trailer();
    const auto Doc = Open(B.Bytes());
    EXPECT_TRUE(Doc.MultiPalettes);
    EXPECT_EQ(Doc.BackgroundColor, 0xFFFFFFFFu);
    EXPECT_EQ(Doc.Frames[0].B.Pixel(0, 0), Grey(3));

    // Indexes past the table (and a background index past it) show entry 0.
    TGifBuilder C;
    // A 2-entry global table, with background index 9 outside it.
    C.Header().Screen(1, 1, 2, 9);
    // At minimum code size 3, clear is 8 and end is 9 with 4-bit codes; pixel index 6 lies past
    // both entries.
    C.Descriptor(0, 0, 1, 1).ImageData(3, PackCodes({{8, 4}, {6, 4}, {9, 4}})).Trailer();
    const auto Doc2 = Open(C.Bytes());
    EXPECT_EQ(Doc2.Frames[0].B.Pixel(0, 0), Grey(0));
    EXPECT_EQ(Doc2.BackgroundColor, Grey(0));

    // No colour table anywhere: nothing can be shown.
    TGifBuilder D;
    D.Header().Screen(1, 1, 0);
    D.Descriptor(0, 0, 1, 1).ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})).Trailer();
    TEditableImage Doc3;
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees EGIFError.
    EXPECT_THROW(
        {
            try {
                Doc3.LoadFromStream(D.Bytes());
            } catch (const EGIFError& E) {
                EXPECT_STREQ(E.what(), "Color table is empty");
                throw;
            }
        },
        EGIFError);
}

TEST(GifLoad, TruncatedAndOutOfScreenImages)
{
    // Data cut short: the pixels read are kept, the rest shows index 0.
    TGifBuilder B;
    B.Header().Screen(3, 1, 16);
    // The codes stop after a clear and one pixel, with no end code and no trailer.
    B.Descriptor(0, 0, 3, 1).ImageData(4, PackCodes({{16, 5}, {7, 5}}), 255, false);
    const auto Doc = Open(B.Bytes());
    EXPECT_EQ(Picture(Doc, 0), (TRows{"700"}));

    // An image reaching past the screen grows it.
    TGifBuilder C;
    C.Header().Screen(2, 1, 16);
    // The image spans (1, 1) to (2, 1), past the 2 x 1 screen both ways, so the screen becomes 3 x
    // 2.
    Patch(C, 1, 1, 2, 1, 9, 1);
    C.Trailer();
    const auto Doc2 = Open(C.Bytes());
    EXPECT_EQ(Doc2.ScreenWidth, 3);
    EXPECT_EQ(Doc2.ScreenHeight, 2);
    EXPECT_EQ(Picture(Doc2, 0), (TRows{"...", ".99"}));
}

TEST(GifLoad, FailedLoadsLeaveTheDocumentAsItWas)
{
    TGifBuilder Good;
    Good.Header().Screen(2, 1, 16).Loop(3);
    Patch(Good, 0, 0, 2, 1, 1, 1);
    Good.Comment({"old"}).Trailer();
    TEditableImage Doc;
    Doc.LoadFromStream(Good.Bytes());
    Doc.FrameIndex = 0;
    // A copy of frame 0's pixels, compared after every failed load.
    const auto Before = Doc.Frames[0].B.Copy();

    TGifBuilder NoTable;
    NoTable.Header().Screen(2, 1, 0);
    Patch(NoTable, 0, 0, 2, 1, 1, 1);
    NoTable.Trailer();
    TGifBuilder Huge;  // a tiny file whose images grow the screen to 30000 x 30000, many times over
    Huge.Header().Screen(1, 1, 2);
    for (int I = 0; I < 3000; ++I)
        Patch(Huge, 29999, 29999, 1, 1, 1, 1);
    Huge.Trailer();
    const std::pair<const char*, TBytes> Cases[] = {
        {"not a GIF", TBytes{'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0}},
        {"cut in a descriptor", TBytes(Good.Bytes().begin(), Good.Bytes().begin() + 40)},
        {"rendering fails", NoTable.Bytes()},
        {"too large", Huge.Bytes()},
    };
    for (const auto& [Name, Bytes] : Cases) {
        // Each case fails at a different stage. Afterwards the frames, loop settings, comment and
        // screen width must still be the good file's.
        EXPECT_ANY_THROW(Doc.LoadFromStream(Bytes)) << Name;
        ASSERT_EQ(Doc.Count, 1) << Name;
        EXPECT_EQ(Doc.Frames[0].B.Copy(), Before) << Name;
        EXPECT_TRUE(Doc.Looping) << Name;
        EXPECT_EQ(Doc.RepeatCount, 3) << Name;
        EXPECT_EQ(Doc.Comment, "old\r\n") << Name;
        EXPECT_EQ(Doc.ScreenWidth, 2) << Name;
    }
    // Only the too-large case has its message checked; it arrives as an EDocumentError.
    try {
        Doc.LoadFromStream(Huge.Bytes());
    } catch (const EDocumentError& E) {
        EXPECT_STREQ(E.what(), "This animation is too large to fit in memory.\r\nPlease reduce the animation size.");
    }
}

// Images are decoded as their frames are drawn; a file with several faults still fails with the
// first one in file order, as if every image had been decoded while reading.
// A 10 x 10 image whose codes define an entry by itself, then use it.
void Circular(TGifBuilder& B, int LocalColors = 0)
{
    // At minimum code size 2, 4 is clear and 5 is end. The code width grows from 3 to 4 bits once
    // the table fills, and the decoder reports "Circular decoder table entry".
    B.Descriptor(0, 0, 10, 10, LocalColors).ImageData(2, PackCodes({{4, 3}, {0, 3}, {7, 3}, {7, 3}, {7, 4}, {5, 4}}));
}

TEST(GifLoad, AFileFailsWithItsFirstFault)
{
    struct TCase {
        const char* Name;
        std::function<void(TGifBuilder&)> Build;
        std::size_t MemoryLimit;
        const char* Error;
    };
    const TCase Cases[] = {
        {"wrong codes after good frames",
         [&](TGifBuilder& B) {
             B.Screen(10, 10, 4);
             Patch(B, 0, 0, 10, 10, 1, 1);
             Patch(B, 0, 0, 10, 10, 2, 1);
             Circular(B);
             B.Trailer();
         },
         DefaultDocumentMemoryLimit(), "Circular decoder table entry"},
        {"wrong codes, then a broken block",
         [&](TGifBuilder& B) {
             B.Screen(10, 10, 4);
             Patch(B, 0, 0, 10, 10, 1, 1);
             Circular(B);
             // A broken block with no trailer follows, yet the earlier bad codes are what is
             // reported.
             B.Raw({0x21, 0xFF, 5, 0, 0, 0, 0, 0, 0});
         },
         DefaultDocumentMemoryLimit(), "Circular decoder table entry"},
        {"a frame that cannot be drawn, then wrong codes",
         [&](TGifBuilder& B) {
             B.Screen(10, 10, 0);
             Patch(B, 0, 0, 10, 10, 1, 1);
             // Frame 1 has no table anywhere and cannot be drawn, yet the later image's bad codes
             // win. Decoding faults count as found while reading, before any frame is drawn.
             Circular(B, 4);
             B.Trailer();
         },
         DefaultDocumentMemoryLimit(), "Circular decoder table entry"},
        {"wrong codes in frames too large to hold",
         [&](TGifBuilder& B) {
             // The limit of 10 * 10 * 4 = 400 bytes holds only one 10 x 10 frame of 4-byte pixels,
             // yet the code fault is still reported first.
             B.Screen(10, 10, 4);
             Patch(B, 0, 0, 10, 10, 1, 1);
             Circular(B);
             B.Trailer();
         },
         10 * 10 * 4, "Circular decoder table entry"},
        {"a frame that cannot be drawn before good frames",
         [&](TGifBuilder& B) {
             B.Screen(10, 10, 0);
             Patch(B, 0, 0, 10, 10, 1, 1);
             // This image is sound, so the only fault is frame 1's missing table.
             B.Descriptor(0, 0, 1, 1, 4).ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}}));
             B.Trailer();
         },
         DefaultDocumentMemoryLimit(), "Color table is empty"},
    };
    for (const auto& C : Cases) {
        TGifBuilder B;
        B.Header();
        C.Build(B);
        TEditableImage Doc;
        Doc.MemoryLimit = C.MemoryLimit;
        try {
            Doc.LoadFromStream(B.Bytes());
            ADD_FAILURE() << C.Name << ": no error";
        } catch (const std::exception& E) {
            EXPECT_STREQ(E.what(), C.Error) << C.Name;
        }
        // A fresh document that fails to load stays empty.
        EXPECT_TRUE(Doc.Empty) << C.Name;
    }
}

TEST(GifLoad, MemoryLimitCoversFramesAndCanvas)
{
    TGifBuilder B;
    B.Header().Screen(10, 10, 2);
    for (int I = 0; I < 8; ++I)
        Patch(B, 0, 0, 1, 1, 1, 1);
    B.Trailer();
    TEditableImage Doc;
    // 10 * 10 * 4 * (8 + 2) = 4000 bytes. Each 1 x 1 image still yields a whole 10 x 10 frame of
    // 4-byte pixels, plus two screens for the canvas and its base. One byte less must fail.
    Doc.MemoryLimit = 10 * 10 * 4 * (8 + 2);  // eight frames, the canvas and its base
    EXPECT_NO_THROW(Doc.LoadFromStream(B.Bytes()));
    TEditableImage Tight;
    Tight.MemoryLimit = 10 * 10 * 4 * (8 + 2) - 1;
    EXPECT_THROW(Tight.LoadFromStream(B.Bytes()), EDocumentError);
}

TEST(GifLoad, ReportsProgressUntilEveryFrameIsDrawn)
{
    TGifBuilder B;
    B.Header().Screen(1, 1, 2);
    Patch(B, 0, 0, 1, 1, 1, 1);
    Patch(B, 0, 0, 1, 1, 1, 1);
    B.Trailer();
    TEditableImage Doc;
    std::vector<std::pair<TProgressStage, int>> Reports;
    Doc.OnProgress = [&](TProgressStage Stage, int P, bool, const TGIFRect&, const std::string&) {
        Reports.emplace_back(Stage, P);
    };
    Doc.LoadFromStream(B.Bytes());
    // Reading finds the images (the first tenth, by the bytes read), drawing decodes them; one
    // end, after the last frame.
    ASSERT_EQ(Reports.size(), 6u);
    // Reporting starts at psStarting 0. The two reading reports stay within 10 and do not
    // decrease.
    EXPECT_EQ(Reports[0], std::make_pair(TProgressStage::psStarting, 0));
    for (std::size_t I : {1, 2}) {
        EXPECT_EQ(Reports[I].first, TProgressStage::psRunning);
        EXPECT_LE(Reports[I].second, 10);
    }
    EXPECT_LE(Reports[1].second, Reports[2].second);
    const std::vector<std::pair<TProgressStage, int>> Drawing = {
        {TProgressStage::psRunning, 55}, {TProgressStage::psRunning, 100}, {TProgressStage::psEnding, 100}};
    // The two drawn frames report 55 and 100, which fits 10 to 100 split evenly over two frames:
    // 10 + 45 and 10 + 90. A single psEnding 100 follows.
    EXPECT_EQ(std::vector(Reports.begin() + 3, Reports.end()), Drawing);
}

TEST(GifLoad, AProgressListenerCanStopTheDrawing)
{
    // Stopped at the first frame drawn, the opening ends with the listener's exception, not with
    // the fault of a later image, and the document stays as it was.
    struct TStop {};
    TGifBuilder B;
    B.Header().Screen(10, 10, 4);
    Patch(B, 0, 0, 10, 10, 1, 1);
    Patch(B, 0, 0, 10, 10, 2, 1);
    Circular(B);
    B.Trailer();
    TEditableImage Doc;
    std::vector<TProgressStage> Stages;
    Doc.OnProgress = [&](TProgressStage Stage, int P, bool, const TGIFRect&, const std::string&) {
        Stages.push_back(Stage);
        // The first psRunning report above 10 comes from the first frame drawn.
        if (Stage == TProgressStage::psRunning && P > 10 && Stages.size() < 10)
            throw TStop{};
    };
    // The listener's TStop escapes, not the circular-entry error of image 3.
    EXPECT_THROW(Doc.LoadFromStream(B.Bytes()), TStop);
    EXPECT_TRUE(Doc.Empty);
    // An ending report is still delivered after the listener threw.
    EXPECT_EQ(Stages.back(), TProgressStage::psEnding);
}
