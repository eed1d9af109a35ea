// Saving a GIF that writes unchanged frames as they were encoded: the images kept are the file's
// own bytes, and whatever is kept or encoded anew, a viewer shows exactly the document's frames.

#include <gtest/gtest.h>

#include <algorithm>

#include "editable_image.h"
#include "gif_bytes.h"
#include "gif_image.h"
#include "gif_origin.h"
#include "keep_save.h"

using namespace loomstep;
using namespace loomstep::test;

namespace {

// 4 x 2 screen, a global table of four greys (0, 10, 20, 30).
TGifBuilder Screen()
{
    TGifBuilder B;
    B.Header().Screen(4, 2, 4).Loop(0);
    return B;
}

TEditableImage Open(const TBytes& Gif)
{
    TEditableImage Doc;
    Doc.LoadFromStream(Gif);
    return Doc;
}

std::vector<std::uint8_t> Saved(const TEditableImage& Doc, std::vector<char> Untouched, TKeepSaveChoice Choice = {})
{
    auto Gif = KeepingSaveGif(Doc, Untouched, Choice);
    if (!Gif)
        return {};
    return Gif->SaveToBytes();
}

bool Holds(const std::vector<std::uint8_t>& File, const std::vector<std::uint8_t>& Part)
{
    return std::search(File.begin(), File.end(), Part.begin(), Part.end()) != File.end();
}

// The frames of File as this program reads them, each equal to the document's.
void ExpectFramesOf(const std::vector<std::uint8_t>& File, const TEditableImage& Doc)
{
    ASSERT_FALSE(File.empty());
    TEditableImage Read;
    Read.LoadFromStream(File);
    ASSERT_EQ(Read.Count, Doc.Count);
    for (int I = 0; I < Doc.Count; ++I) {
        EXPECT_TRUE(Read.Frames[std::size_t(I)].B.SamePixels(Doc.Frames[std::size_t(I)].B)) << "frame " << I + 1;
        EXPECT_EQ(Read.Frames[std::size_t(I)].AnimateInterval, Doc.Frames[std::size_t(I)].AnimateInterval);
    }
    EXPECT_EQ(Read.Looping, Doc.Looping);
}

const std::vector<std::uint8_t>& Encoded(const TEditableImage& Doc, int I)
{
    return *Doc.Frames[std::size_t(I)].Origin->Encoded;
}

// Frame 1 opaque; frame 2 a full image whose pixels 0 and 1 are transparent (index 3); frame 3
// a patch over pixels 2-3 of the first row, opaque.
TBytes ThreeFrames(int Disposal1 = 1)
{
    auto B = Screen();
    B.GraphicControl(Disposal1, 10).SimpleImage(4, 2, {0, 1, 2, 1, 2, 1, 0, 1});
    B.GraphicControl(1, 20, 3).SimpleImage(4, 2, {3, 3, 0, 0, 1, 1, 2, 2});
    B.GraphicControl(1, 30).Descriptor(2, 0, 2, 1, 4).ImageData(2, PackCodes({{4, 3}, {2, 3}, {4, 3}, {1, 3}, {5, 3}}));
    return B.Trailer().Bytes();
}

}  // namespace

TEST(KeepSave, UntouchedFramesAreTheFilesOwnImages)
{
    const TEditableImage Doc = Open(ThreeFrames());
    for (int I = 0; I < 3; ++I)
        ASSERT_TRUE(Doc.Frames[std::size_t(I)].Origin) << I;
    const auto File = Saved(Doc, {1, 1, 1});
    for (int I = 0; I < 3; ++I)
        EXPECT_TRUE(Holds(File, Encoded(Doc, I))) << "image " << I + 1;
    ExpectFramesOf(File, Doc);
}

TEST(KeepSave, AnEditOfFrameOneThatFrameTwoShowsEncodesFrameTwoAnew)
{
    const struct {
        const char* What;
        int X, Y;  // the pixel of frame 1 painted
        bool SecondKept;
    } Cases[] = {
        {"under frame 2's transparent pixel: frame 2 still shows the old one", 0, 0, false},
        {"under frame 2's opaque pixel", 2, 1, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        TEditableImage Doc = Open(ThreeFrames());
        Doc.Frames[0].B.Modify([&](TBitmap32& P) { P.SetPixel(C.X, C.Y, Color32(200, 0, 0)); });
        const auto File = Saved(Doc, {0, 1, 1});
        EXPECT_FALSE(Holds(File, Encoded(Doc, 0)));
        EXPECT_EQ(Holds(File, Encoded(Doc, 1)), C.SecondKept);
        EXPECT_TRUE(Holds(File, Encoded(Doc, 2)));
        ExpectFramesOf(File, Doc);
    }
}

TEST(KeepSave, DisposalToPreviousIsRespected)
{
    // Frame 2 is a patch restored to the previous canvas; frame 3 draws over that canvas.
    auto B = Screen();
    B.GraphicControl(1, 10).SimpleImage(4, 2, {0, 1, 2, 1, 2, 1, 0, 1});
    B.GraphicControl(3, 10).Descriptor(0, 0, 2, 1).ImageData(2, PackCodes({{4, 3}, {3, 3}, {4, 3}, {3, 3}, {5, 3}}));
    B.GraphicControl(1, 10).Descriptor(2, 1, 2, 1).ImageData(2, PackCodes({{4, 3}, {3, 3}, {4, 3}, {3, 3}, {5, 3}}));
    const TEditableImage Doc = Open(B.Trailer().Bytes());
    EXPECT_EQ(Doc.Frames[2].B.Pixel(0, 0), Doc.Frames[0].B.Pixel(0, 0));  // the patch is gone again

    // Kept as they are, and with the patch repainted: the third frame never shows it.
    ExpectFramesOf(Saved(Doc, {1, 1, 1}), Doc);
    TEditableImage Painted = Open(B.Bytes());
    Painted.Frames[1].B.Modify([&](TBitmap32& P) { P.SetPixel(0, 0, Color32(250, 250, 0)); });
    const auto File = Saved(Painted, {1, 0, 1});
    EXPECT_TRUE(Holds(File, Encoded(Painted, 0)));
    EXPECT_TRUE(Holds(File, Encoded(Painted, 2)));  // the new patch is restored away like the old one
    ExpectFramesOf(File, Painted);
}

TEST(KeepSave, ReorderedFramesAreKeptOnlyWhereTheyShowTheSame)
{
    TEditableImage Doc = Open(ThreeFrames());
    Doc.SwapFrames(0, 1);
    const auto File = Saved(Doc, {1, 1, 1});
    // The frame with holes, now first, would show nothing through them; the opaque full frame
    // covers everything wherever it stands; the patch now lies over another frame.
    EXPECT_FALSE(Holds(File, Encoded(Doc, 0)));
    EXPECT_TRUE(Holds(File, Encoded(Doc, 1)));
    EXPECT_FALSE(Holds(File, Encoded(Doc, 2)));
    ExpectFramesOf(File, Doc);
}

TEST(KeepSave, TheGlobalTableStaysForImagesThatUseIt)
{
    TEditableImage Doc = Open(ThreeFrames());
    Doc.BackgroundColor = Color32(1, 2, 3);  // not in the table: added to it
    const auto File = Saved(Doc, {1, 1, 1});
    TGIFImage Read;
    Read.LoadFromBytes(File);
    ASSERT_GE(Read.GlobalColorMap().Count(), 5);
    EXPECT_EQ(Read.GlobalColorMap().Colors(1), ColorValue({10, 10, 10}));
    EXPECT_EQ(Color32(Read.BackgroundColor()), Color32(1, 2, 3));
    ExpectFramesOf(File, Doc);
}

TEST(KeepSave, FallsBackWhenNothingCanBeKeptOrTransparencyCannotBeGiven)
{
    TEditableImage Doc = Open(ThreeFrames());
    EXPECT_TRUE(Saved(Doc, {0, 0, 0}).empty());
    // Frame 3 made transparent where frame 2 (a full image left in place) is opaque: frame 2 is
    // cleared away after it instead.
    Doc.Frames[2].B.Modify([&](TBitmap32& P) { P.SetPixel(0, 1, 0); });
    const auto File = Saved(Doc, {1, 1, 0});
    EXPECT_TRUE(Holds(File, Encoded(Doc, 1)));
    ExpectFramesOf(File, Doc);
    // A new frame 4 transparent where frame 3's patch does not reach: nothing before it can be
    // cleared there.
    TBitmap32 Fourth = Doc.Frames[1].B.Copy();
    Fourth.SetPixel(0, 0, 0);
    Doc.AddFrame32(Fourth);
    EXPECT_TRUE(Saved(Doc, {1, 1, 1, 0}).empty());
}

TEST(KeepSave, AFrameOfManyColoursIsReducedAndTheFramesAfterItStayExact)
{
    TGifBuilder B;
    B.Header().Screen(20, 20, 4);
    const TBytes Grey(400, 1), Other(400, 2);
    B.GraphicControl(1, 10).SimpleImage(20, 20, Grey).GraphicControl(1, 10).SimpleImage(20, 20, Other);
    for (const bool Shared : {true, false}) {
        SCOPED_TRACE(Shared ? "one palette" : "a palette per frame");
        TEditableImage Doc = Open(B.Bytes());
        for (int Y = 0; Y < 20; ++Y)
            for (int X = 0; X < 20; ++X)
                Doc.Frames[0].B.Modify([&](TBitmap32& P) { P.SetPixel(X, Y, Color32(std::uint8_t(X * 12), std::uint8_t(Y * 12), 128)); });
        const auto File = Saved(Doc, {0, 1}, {TDitherMode::dmFloydSteinberg, false, Shared});
        EXPECT_TRUE(Holds(File, Encoded(Doc, 1)));
        TEditableImage Read;
        Read.LoadFromStream(File);
        ASSERT_EQ(Read.Count, 2);
        EXPECT_TRUE(Read.Frames[1].B.SamePixels(Doc.Frames[1].B));
        // Reduced to 256 colours: close to the picture, not equal.
        const TColor32 Got = Read.Frames[0].B.Pixel(19, 19), Want = Doc.Frames[0].B.Pixel(19, 19);
        EXPECT_NEAR(RedComponent(Got), RedComponent(Want), 24);
        EXPECT_NEAR(GreenComponent(Got), GreenComponent(Want), 24);
    }
}
