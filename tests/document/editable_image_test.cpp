// The animation document: frame operations, placement and the derived values.

#include <gtest/gtest.h>

#include "editable_image.h"

using namespace loomstep;

namespace {

TBitmap32 Solid(int W, int H, TColor32 C)
{
    return TBitmap32(W, H, C);
}

// A document of N frames of 4 x 4, frame i filled with opaque grey i and delay 10 * (i + 1).
void Fill(TEditableImage& Doc, int N)
{
    for (int I = 0; I < N; ++I) {
        const TBitmap32 B = Solid(4, 4, Color32(std::uint8_t(I), std::uint8_t(I), std::uint8_t(I)));
        // The tfrmFitTopLeft mode is passed, and the test sets each frame's AnimateInterval after
        // adding it.
        const int K = Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
        Doc.Frames[std::size_t(K)].AnimateInterval = 10 * (I + 1);
    }
}

// Recovers the order of the frames from their grey value at pixel (0, 0), which equals the index
// they had in Fill.
std::vector<int> Order(const TEditableImage& Doc)
{
    std::vector<int> Out;
    for (const auto& F : Doc.Frames)
        Out.push_back(RedComponent(F.B.Pixel(0, 0)));
    return Out;
}

}  // namespace

TEST(EditableImage, StartsEmptyWithTheDefaults)
{
    TEditableImage Doc;
    EXPECT_TRUE(Doc.Empty);
    EXPECT_EQ(Doc.Count, 0);
    EXPECT_EQ(Doc.FrameIndex, -1);
    EXPECT_EQ(Doc.BackgroundColor, 0xFFFFFFFFu);
    EXPECT_EQ(Doc.FEditor.ShapeWidth, 1);
    EXPECT_TRUE(Doc.FEditor.ShapeSmooth);
    EXPECT_TRUE(Doc.FEditor.LineSmooth);
    EXPECT_EQ(Doc.FEditor.BrushSize, 1);
    EXPECT_EQ(Doc.FEditor.ShapeFill, 0);
    EXPECT_EQ(Doc.FEditor.CurrentTool, TEditTool::etArrow);
}

TEST(EditableImage, FirstFrameGivesTheSizeAndLaterPicturesArePlaced)
{
    TEditableImage Doc;
    const TBitmap32 First = Solid(6, 3, 0xFF112233);
    TRect Rec;
    // The first picture sets the screen size, 6 x 3. No placement is needed, so the rectangle
    // comes back as all -1.
    EXPECT_EQ(Doc.AddFrameGetRect(&First, Rec, TFrameResizeMode::tfrmCenter), 0);
    EXPECT_EQ(Rec, (TRect{-1, -1, -1, -1}));  // taken unchanged: there was no size yet
    EXPECT_FALSE(Doc.Empty);
    EXPECT_EQ(Doc.ScreenWidth, 6);
    EXPECT_EQ(Doc.ScreenHeight, 3);
    EXPECT_EQ(Doc.FrameIndex, 0);
    // AddFrameGetRect gives a new frame a delay of 1000 and no transparent colour.
    EXPECT_EQ(Doc.Frames[0].AnimateInterval, 1000);
    EXPECT_EQ(Doc.Frames[0].TransparentColor, clNone);

    const TBitmap32 Small = Solid(2, 1, 0xFFFF0000);
    EXPECT_EQ(Doc.AddFrameGetRect(&Small, Rec, TFrameResizeMode::tfrmCenter), 1);
    // Centred in 6 x 3, a 2 x 1 picture starts at ((6-2)/2, (3-1)/2) = (2, 1) and ends at (4, 2).
    EXPECT_EQ(Rec, (TRect{2, 1, 4, 2}));
    const TBitmap32& F = Doc.Frames[1].B.Copy();
    EXPECT_EQ(F.Width(), 6);
    EXPECT_EQ(F.Pixel(2, 1), 0xFFFF0000u);
    EXPECT_EQ(F.Pixel(0, 0), 0u);  // the rest is transparent

    const TBitmap32 Raw = Solid(2, 2, 5);
    // AddFrame32 keeps the raw bitmap at its own size, with delay 0 and transparent colour 0.
    EXPECT_EQ(Doc.AddFrame32(Raw), 2);
    EXPECT_EQ(Doc.Frames[2].AnimateInterval, 0);
    EXPECT_EQ(Doc.Frames[2].TransparentColor, 0u);
    EXPECT_EQ(Doc.Frames[2].B.Width(), 2);  // not resized

    // With 3 frames, index 3 and index -1 are both out of range and are refused.
    EXPECT_FALSE(Doc.AssignFrameBitmap(3, &Raw, Rec, false, TFrameResizeMode::tfrmTopLeft));
    EXPECT_FALSE(Doc.AssignFrameBitmap(-1, &Raw, Rec, false, TFrameResizeMode::tfrmTopLeft));
    Doc.Frames[0].Comment = "kept";
    // Top-left placement of 2 x 1 gives the rectangle (0, 0, 2, 1).
    EXPECT_TRUE(Doc.AssignFrameBitmap(0, &Small, Rec, true, TFrameResizeMode::tfrmTopLeft));
    EXPECT_EQ(Rec, (TRect{0, 0, 2, 1}));
    EXPECT_EQ(Doc.Frames[0].Comment, "kept");  // JustBitmap keeps the frame data
}

TEST(EditableImage, AddingAPictureByMoveGivesWhatACopyGives)
{
    const TBitmap32 Pictures[] = {Solid(6, 3, 0xFF112233), Solid(6, 3, 0xFF445566), Solid(2, 1, 0xFFFF0000),
                                  Solid(8, 6, 0xFF00FF00)};
    // Both modes are run, because the 2 x 1 and 8 x 6 pictures differ from the 6 x 3 screen and so
    // need placing. The screen size always comes from the first picture.
    for (const auto Mode : {TFrameResizeMode::tfrmCenter, TFrameResizeMode::tfrmFitTopLeft}) {
        TEditableImage Copied, Moved;
        for (const auto& P : Pictures) {
            const int A = Copied.AddFrame(&P, Mode);
            TBitmap32 Own = P;
            EXPECT_EQ(Moved.AddFrame(std::move(Own), Mode), A);
        }
        ASSERT_EQ(Moved.Count, Copied.Count);
        EXPECT_EQ(Moved.FrameIndex, Copied.FrameIndex);
        EXPECT_EQ(Moved.ScreenWidth, 6);
        for (int K = 0; K < Copied.Count; ++K) {
            EXPECT_EQ(Moved.Frames[std::size_t(K)].B.Copy(), Copied.Frames[std::size_t(K)].B.Copy()) << "frame " << K;
            EXPECT_EQ(Moved.Frames[std::size_t(K)].AnimateInterval, Copied.Frames[std::size_t(K)].AnimateInterval);
            EXPECT_EQ(Moved.Frames[std::size_t(K)].TransparentColor, Copied.Frames[std::size_t(K)].TransparentColor);
        }
    }
}

// Target is where the picture lands on the W x H screen, and Source is the part of the picture
// that is used.
TEST(EditableImage, Placement)
{
    struct TCase {
        int W, H, Pw, Ph;
        TFrameResizeMode Mode;
        TRect Target, Source;
    };
    using M = TFrameResizeMode;
    const TCase Cases[] = {
        {40, 40, 100, 50, M::tfrmFitTopLeft, {0, 0, 40, 20}, {0, 0, 100, 50}},
        {40, 40, 50, 100, M::tfrmFitTopLeft, {0, 0, 20, 40}, {0, 0, 50, 100}},
        {10, 10, 2, 2, M::tfrmFitTopLeft, {0, 0, 10, 10}, {0, 0, 2, 2}},
        {9, 1, 5, 2, M::tfrmFitTopLeft, {0, 0, 2, 1}, {0, 0, 5, 2}},  // 2.5: halves go to even
        {9, 1, 7, 2, M::tfrmFitTopLeft, {0, 0, 4, 1}, {0, 0, 7, 2}},  // 3.5
        {40, 40, 100, 50, M::tfrmCenter, {0, 0, 40, 40}, {30, 5, 70, 45}},
        {40, 40, 10, 5, M::tfrmCenter, {15, 17, 25, 22}, {0, 0, 10, 5}},
        {7, 7, 4, 9, M::tfrmCenter, {1, 0, 5, 7}, {0, 1, 4, 8}},
        {40, 40, 100, 50, M::tfrmTopLeft, {0, 0, 40, 40}, {0, 0, 40, 40}},
        {40, 40, 10, 5, M::tfrmTopLeft, {0, 0, 10, 5}, {0, 0, 10, 5}},
    };
    for (const auto& C : Cases) {
        const auto P = PlacePicture(C.W, C.H, C.Pw, C.Ph, C.Mode);
        EXPECT_EQ(P.Target, C.Target) << C.Pw << "x" << C.Ph << " into " << C.W << "x" << C.H << " mode " << int(C.Mode);
        EXPECT_EQ(P.Source, C.Source) << C.Pw << "x" << C.Ph << " into " << C.W << "x" << C.H << " mode " << int(C.Mode);
    }
}

TEST(EditableImage, DeleteMoveSwapAndTheCurrentFrame)
{
    TEditableImage Doc;
    Fill(Doc, 1);
    // Deleting the last frame empties the document and also clears the screen size.
    Doc.DeleteFrame(0);
    EXPECT_TRUE(Doc.Empty);
    EXPECT_EQ(Doc.FrameIndex, -1);
    EXPECT_EQ(Doc.ScreenWidth, 0);

    Fill(Doc, 3);
    // A destination past the end moves the frame to the last place.
    Doc.MoveFrame(0, 99);
    EXPECT_EQ(Order(Doc), (std::vector<int>{1, 2, 0}));
    // A source past the end takes the last frame: grey 0 at index 2 moves to the front.
    Doc.MoveFrame(5, 0);
    EXPECT_EQ(Order(Doc), (std::vector<int>{0, 1, 2}));
    Doc.MoveFrame(2, 1);
    EXPECT_EQ(Order(Doc), (std::vector<int>{0, 2, 1}));
    Doc.SwapFrames(0, 2);
    EXPECT_EQ(Order(Doc), (std::vector<int>{1, 2, 0}));

    Doc.FrameIndex = 5;
    // Changed clamps a current frame index past the end to Count - 1.
    Doc.Changed();
    EXPECT_EQ(Doc.FrameIndex, 2);
    Doc.RestartAnimation();
    EXPECT_EQ(Doc.FrameIndex, 0);
    // The delays 10 + 20 + 30 still sum to 60 after the moves.
    EXPECT_EQ(Doc.GetAnimationDuration(), 60);
}

TEST(EditableImage, AssignCopiesSettingsAndOptionallyFrames)
{
    TEditableImage A;
    Fill(A, 2);
    A.Looping = true;
    A.RepeatCount = 3;
    A.Comment = "c";
    A.BackgroundColor = 0xFF010203;
    A.MultiPalettes = true;
    A.FrameIndex = 1;

    TEditableImage B;
    B.Assign(&A, true);
    EXPECT_EQ(B.Count, 2);
    EXPECT_EQ(B.FrameIndex, 1);
    EXPECT_TRUE(B.Looping);
    EXPECT_EQ(B.RepeatCount, 3);
    EXPECT_EQ(B.Comment, "c");
    EXPECT_EQ(B.BackgroundColor, 0xFF010203u);
    // MultiPalettes is not taken over by Assign.
    EXPECT_FALSE(B.MultiPalettes);
    A.Frames[0].B.Modify([&](TBitmap32& P) { P.Clear(0); });
    // Clearing A's frame leaves B's frame at its own grey 0, so the frames were not shared as one
    // writable picture.
    EXPECT_EQ(B.Frames[0].B.Pixel(0, 0), 0xFF000000u);  // deep copies
    EXPECT_EQ(B.Frames[1].AnimateInterval, 20);

    TEditableImage C;
    // Without frames, the settings still come across, and the document stays empty with no current
    // frame.
    C.Assign(&A, false);
    EXPECT_TRUE(C.Empty);
    EXPECT_EQ(C.FrameIndex, -1);
    EXPECT_EQ(C.Comment, "c");

    TEditableFrame Data;
    Data.AnimateInterval = 70;
    Data.TransparentColor = 0x123456;
    Data.Comment = "x";
    Data.B = TFramePicture(Solid(4, 4, 0xFF0000FF));
    B.AssignFrame(0, Data);
    EXPECT_EQ(B.Frames[0].B.Pixel(3, 3), 0xFF0000FFu);
    EXPECT_EQ(B.Frames[0].AnimateInterval, 70);
    EXPECT_EQ(B.Frames[0].Comment, "x");
    Data.B.Modify([&](TBitmap32& P) { P.Clear(0); });
    // Changing Data after AssignFrame does not reach the document's frame.
    EXPECT_EQ(B.Frames[0].B.Pixel(3, 3), 0xFF0000FFu);
}

TEST(EditableImage, GrayScaleBackgroundAndTransparency)
{
    TEditableImage Doc;
    TBitmap32 B(2, 1);
    B.SetPixel(0, 0, 0x80FF0000);
    B.SetPixel(1, 0, 0xFF00FF00);
    Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
    Doc.GrayScale();
    // Alpha survives the grey conversion. The green pixel becomes (173, 173, 173).
    EXPECT_EQ(Doc.Frames[0].B.Pixel(0, 0), 0x803C3C3Cu);  // pure red becomes (60, 60, 60), alpha kept
    EXPECT_EQ(Doc.Frames[0].B.Pixel(1, 0), 0xFFADADADu);

    Doc.BackgroundColor = 0xFF0000FF;
    const auto Backed = Doc.ReturnBackroundedFrame(0);
    // Half-transparent grey 60 at alpha 128 over blue gives 60 * 128 / 255 = 30 (0x1E) in red and
    // green. Blue is 30 + 255 * 127 / 255 = 157 (0x9D). The opaque pixel is unchanged.
    EXPECT_EQ(Backed->Pixel(0, 0), 0xFF1E1E9Du);
    EXPECT_EQ(Backed->Pixel(1, 0), 0xFFADADADu);

    TBitmap32 P(3, 1, 0xFF000000);
    P.SetPixel(2, 0, 0xFF102030);
    TBitmap32 Mask(3, 1, 0xFF000000);
    Mask.SetPixel(1, 0, 0x00FFFFFF);
    // Where the mask pixel is fully transparent, the picture pixel becomes 0. The other black
    // pixel is moved to 0xFF000001, and the call reports true.
    EXPECT_TRUE(TEditableImage::ChangeTransparentColor(P, Mask, true));
    EXPECT_EQ(P.Pixel(0, 0), 0xFF000001u);  // real black can no longer pass for the key
    EXPECT_EQ(P.Pixel(1, 0), 0u);
    EXPECT_EQ(P.Pixel(2, 0), 0xFF102030u);
    TBitmap32 Q(1, 1, 0xFF000000);
    // With this mask, which has no transparent pixel, and false as the last argument, nothing
    // changes and the call reports false.
    EXPECT_FALSE(TEditableImage::ChangeTransparentColor(Q, TBitmap32(1, 1, 0xFF000000), false));
    EXPECT_EQ(Q.Pixel(0, 0), 0xFF000000u);
}
