#include "menu_editor.h"

#include <gtest/gtest.h>

namespace loomstep {
namespace {

// A picture whose every pixel is different, so that any misplaced pixel shows.
TBitmap32 Numbered(int W, int H)
{
    TBitmap32 B(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            B.SetPixel(X, Y, 0xFF000000u | std::uint32_t(Y * 256 + X));
    return B;
}

TEST(NineSlice, CornersKeptEdgesStretchedAlongTheirLength)
{
    TBitmap32 B(20, 20, 0xFF0000FF);  // centre blue
    // Corners: each its own colour; edges: their own colours.
    B.FillRectS(0, 0, 5, 5, 0xFF110000);
    B.FillRectS(15, 0, 20, 5, 0xFF220000);
    B.FillRectS(0, 15, 5, 20, 0xFF330000);
    B.FillRectS(15, 15, 20, 20, 0xFF440000);
    B.FillRectS(5, 0, 15, 5, 0xFF00AA00);    // top edge
    B.FillRectS(5, 15, 15, 20, 0xFF00BB00);  // bottom edge
    B.FillRectS(0, 5, 5, 15, 0xFF00CC00);    // left edge
    B.FillRectS(15, 5, 20, 15, 0xFF00DD00);  // right edge
    B.SetPixel(1, 2, 0xFFABCDEF);            // a mark inside the top-left corner
    const TBitmap32 R = TMenuEditor::GenerateButton(B, 5, 5, 5, 5, 130, 38);
    ASSERT_EQ(R.Width(), 130);
    ASSERT_EQ(R.Height(), 38);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 5; ++X) {
            EXPECT_EQ(R.Pixel(X, Y), B.Pixel(X, Y));
            EXPECT_EQ(R.Pixel(125 + X, Y), B.Pixel(15 + X, Y));
            EXPECT_EQ(R.Pixel(X, 33 + Y), B.Pixel(X, 15 + Y));
            EXPECT_EQ(R.Pixel(125 + X, 33 + Y), B.Pixel(15 + X, 15 + Y));
        }
    // The top and bottom edges run 120 pixels, from x = 5 to 124, at 5 pixels high.
    for (int X = 5; X < 125; ++X) {
        EXPECT_EQ(R.Pixel(X, 0), 0xFF00AA00u) << X;
        EXPECT_EQ(R.Pixel(X, 4), 0xFF00AA00u) << X;
        EXPECT_EQ(R.Pixel(X, 37), 0xFF00BB00u) << X;
    }
    // The centre is 120 x 28.
    int Centre = 0;
    for (int Y = 0; Y < 38; ++Y)
        for (int X = 0; X < 130; ++X)
            Centre += R.Pixel(X, Y) == 0xFF0000FFu;
    EXPECT_EQ(Centre, 120 * 28);
}

TEST(NineSlice, ZeroEdgesStretchTheWholePicture)
{
    const TBitmap32 B = Numbered(4, 2);
    const TBitmap32 Expected = [&] {
        TBitmap32 E(8, 6);
        B.DrawTo(E, E.BoundsRect(), B.BoundsRect(), TDrawOptions::Opaque(TResampler::Draft));
        return E;
    }();
    EXPECT_EQ(TMenuEditor::GenerateButton(B, 0, 0, 0, 0, 8, 6), Expected);
}

TEST(NineSlice, OversizedEdgesShrinkInProportion)
{
    // 20/20 edges in a 30-pixel button become 15/15: both halves are the template's own corners.
    TBitmap32 B(40, 40, 0xFF000000);
    B.FillRectS(0, 0, 20, 40, 0xFFFF0000);   // left half red
    B.FillRectS(20, 0, 40, 40, 0xFF00FF00);  // right half green
    const TBitmap32 R = TMenuEditor::GenerateButton(B, 20, 20, 20, 20, 30, 30);
    ASSERT_EQ(R.Width(), 30);
    for (int Y = 0; Y < 30; ++Y) {
        EXPECT_EQ(R.Pixel(0, Y), 0xFFFF0000u);
        EXPECT_EQ(R.Pixel(14, Y), 0xFFFF0000u);
        EXPECT_EQ(R.Pixel(15, Y), 0xFF00FF00u);
        EXPECT_EQ(R.Pixel(29, Y), 0xFF00FF00u);
    }
    // Edges wider than the picture itself, negative ones and a 1-pixel button stay sane.
    const TBitmap32 Small = TMenuEditor::GenerateButton(Numbered(6, 6), 50, -3, 50, 9, 1, 1);
    EXPECT_EQ(Small.Width(), 1);
    EXPECT_EQ(Small.Pixel(0, 0) >> 24, 0xFFu);
    EXPECT_TRUE(TMenuEditor::GenerateButton(TBitmap32(), 1, 1, 1, 1, 10, 10) == TBitmap32(10, 10));
}

struct TGallery {
    TBitmap32 Area{447, 100};
    TMenuEditor Set;
    int Draws = 0;
    explicit TGallery(int Count)
    {
        Set.AreaB = &Area;
        Set.ButtonSeparateWidth = Set.ButtonSeparateHeight = 10;
        Set.WrapButtons = true;
        Set.SingleButtonSelection = true;
        Set.OnDraw = [this] { ++Draws; };
        for (int I = 0; I < Count; ++I) {
            const int B = Set.AddNewButton(TBitmap32(10, 10, 0xFF0000FF), TBitmap32(10, 10, 0xFF00FF00),
                                           TBitmap32(10, 10, 0xFFFF0000), 2, 2, 2, 2, " ");
            Set.SetButtonDimensions(B, true, 130, 38);
        }
        Set.RegenerateButtonBitmaps(true, true);
    }
};

TEST(MenuEditor, ThreeButtonsPerRowIn447Pixels)
{
    TGallery G(10);
    const int Xs[] = {10, 150, 290, 10};
    const int Ys[] = {10, 10, 10, 58};
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(G.Set.Buttons[std::size_t(I)].X, Xs[I]) << I;
        EXPECT_EQ(G.Set.Buttons[std::size_t(I)].Y, Ys[I]) << I;
    }
    EXPECT_EQ(G.Set.Buttons[9].Y, 10 + 3 * 48);  // four rows
    EXPECT_EQ(G.Set.Buttons[0].X2, 139);
    EXPECT_EQ(G.Set.Buttons[0].Y2, 47);
    // The surface grew to the set's extent and shows each normal image on white.
    EXPECT_GE(G.Area.Height(), 10 + 4 * 48);
    EXPECT_EQ(G.Area.Width(), 447);
    EXPECT_EQ(G.Area.Pixel(5, 30), 0xFFFFFFFFu);
    EXPECT_EQ(G.Area.Pixel(70, 30), 0xFF0000FFu);
    EXPECT_GT(G.Draws, 0);
}

TEST(MenuEditor, HoverPressAndSelection)
{
    TGallery G(4);
    auto& S = G.Set;
    const int Before = G.Draws;
    S.SetMousePos(160, 20);
    EXPECT_EQ(S.HoveredBtn, 1);
    EXPECT_EQ(S.Buttons[1].State, TButtonState::bsOver);
    EXPECT_EQ(G.Area.Pixel(200, 30), 0xFF00FF00u);
    EXPECT_EQ(G.Draws, Before + 1);
    S.SetMousePos(161, 21);  // same button: no redraw
    EXPECT_EQ(G.Draws, Before + 1);
    S.ClickMouse(161, 21, true);
    EXPECT_EQ(S.Buttons[1].State, TButtonState::bsDown);
    EXPECT_EQ(S.SelectedBtns, std::vector<int>{1});
    EXPECT_EQ(G.Area.Pixel(200, 30), 0xFFFF0000u);
    // The focus rectangle is dotted just outside the button.
    EXPECT_EQ(G.Area.Pixel(148, 8), 0xFF000000u);
    EXPECT_EQ(G.Area.Pixel(149, 8), 0xFFFFFFFFu);
    S.ClickMouse(161, 21, false);
    EXPECT_EQ(S.Buttons[1].State, TButtonState::bsOver);
    // A press on empty space keeps the single selection.
    S.ClickMouse(5, 5, true);
    EXPECT_EQ(S.SelectedBtns, std::vector<int>{1});
    S.SetMousePos(-1, -1);
    EXPECT_EQ(S.HoveredBtn, -1);
    EXPECT_EQ(S.Buttons[1].State, TButtonState::bsNormal);
    S.SelectSingleButton(3);
    EXPECT_EQ(S.SelectedBtns, std::vector<int>{3});
    S.SelectSingleButton(99);  // outside the set: ignored
    EXPECT_EQ(S.SelectedBtns, std::vector<int>{3});
}

TEST(MenuEditor, StateChoiceWithDisabledHoverOrPress)
{
    struct TCase {
        bool OverDisabled, DownDisabled;
        TButtonState State;
        TColor32 Shown;
    };
    const TCase Cases[] = {
        {false, false, TButtonState::bsOver, 0xFF00FF00}, {true, false, TButtonState::bsOver, 0xFF0000FF},
        {false, false, TButtonState::bsDown, 0xFFFF0000}, {false, true, TButtonState::bsDown, 0xFF00FF00},
        {true, true, TButtonState::bsDown, 0xFF0000FF},   {true, false, TButtonState::bsDown, 0xFFFF0000},
    };
    for (const auto& C : Cases) {
        TGallery G(1);
        G.Set.SetButtonHoverRules(0, C.OverDisabled, C.DownDisabled);
        G.Set.Buttons[0].State = C.State;
        G.Set.DrawButtons();
        EXPECT_EQ(G.Area.Pixel(70, 30), C.Shown) << C.OverDisabled << C.DownDisabled << int(C.State);
    }
}

TEST(MenuEditor, StateImagesFollowTheSizeAndOutsideIndicesAreIgnored)
{
    TGallery G(2);
    const TBitmap32 *N = nullptr, *O = nullptr, *D = nullptr;
    ASSERT_TRUE(G.Set.GetButtonGeneratedBitmaps(1, &N, &O, &D));
    EXPECT_EQ(N->Width(), 130);
    EXPECT_EQ(D->Height(), 38);
    G.Set.SetButtonDimensions(1, true, 60, 20);
    G.Set.SetButtonDimensions(7, true, 60, 20);
    G.Set.RegenerateButtonBitmaps(false, false);
    ASSERT_TRUE(G.Set.GetButtonGeneratedBitmaps(1, &N, &O, &D));
    EXPECT_EQ(N->Width(), 60);
    EXPECT_EQ(O->Height(), 20);
    EXPECT_FALSE(G.Set.GetButtonGeneratedBitmaps(2, &N, &O, &D));
    EXPECT_FALSE(G.Set.GetButtonGeneratedBitmaps(-1, &N, &O, &D));
    // A missing state picture gives a transparent image of the button's size.
    TMenuEditor Set;
    const int B = Set.AddNewButton(TBitmap32(4, 4, 0xFF123456), TBitmap32(), TBitmap32(), 1, 1, 1, 1, " ");
    Set.SetButtonDimensions(B, true, 9, 7);
    Set.RegenerateButtonBitmaps(false, false);
    ASSERT_TRUE(Set.GetButtonGeneratedBitmaps(B, &N, &O, &D));
    EXPECT_EQ(*O, TBitmap32(9, 7));
}

}  // namespace
}  // namespace loomstep
