/*
 * Tests of the button wizard model functions, checked pixel by pixel on TBitmap32 results. Each
 * shape test fills a TButtonWizardSettings and reads back PlainShapeButton, MakeButtonImage or
 * TemplatePictureButton. Captions go through RenderCaption, which builds a surface in the text
 * colour, and then DrawCaption, which lays that surface over a button. GenerateButtonFrames turns
 * one button and three captions into an animation in a TEditableImage. The gallery-template case
 * also uses a TMenuEditor, whose selected button is the template stretched to the wizard's size.
 */
#include "button_wizard.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include "editable_image.h"
#include "menu_editor.h"
#include "text_picture.h"

namespace loomstep {
namespace {

TEST(ButtonWizardModel, CaptionSizeOutsideOneToFiveHundredCountsAsSixteen)
{
    // Surrounding spaces are trimmed (" 9 " gives 9) and both bounds, 1 and 500, are kept. Values
    // above or below the range, non-numbers and the empty string all fall back to 16.
    const std::pair<const char*, int> Cases[] = {{"24", 24}, {" 9 ", 9}, {"1", 1}, {"500", 500}, {"501", 16},
                                                 {"50000", 16}, {"-40", 16}, {"0", 16}, {"abc", 16}, {"", 16}};
    // Streaming the input text labels a failing case.
    for (const auto& [Text, Size] : Cases)
        EXPECT_EQ(ParseFontSize(QString::fromLatin1(Text)), Size) << Text;
}

TEST(ButtonWizardModel, CaptionSurfaceIsFontSizePlusWidestLineByLinesTimesCellHeight)
{
    TTextSettings T;
    T.Font = DefaultCaptionFont();
    T.Font.setPixelSize(20);
    T.FontColor = 0xFF123456;
    // Two lines: "gy" gives descenders to check, and "WWWWWW" is the widest line, so it sets the
    // width.
    T.Text = QStringLiteral("gy\nWWWWWW");
    for (bool Antialias : {true, false}) {
        T.Antialias = Antialias;
        const TBitmap32 S = RenderCaption(T);
        const QFontMetrics M(T.Font);
        // The width is the pixel size plus the advance of the widest line. With a 20-pixel font,
        // the surface is 20 pixels wider than "WWWWWW".
        EXPECT_EQ(S.Width(), 20 + M.horizontalAdvance(QStringLiteral("WWWWWW")));
        // One cell of QFontMetrics::height() per line, and there are two lines.
        EXPECT_EQ(S.Height(), 2 * M.height());
        // Every pixel carries the text colour; only alpha says where the glyphs are.
        int Left1 = S.Width(), Right1 = -1, Left2 = S.Width(), Right2 = -1;
        // Set when a covered pixel lies in the first cell, below its baseline.
        bool Descender = false;
        for (int Y = 0; Y < S.Height(); ++Y)
            for (int X = 0; X < S.Width(); ++X) {
                ASSERT_EQ(S.Pixel(X, Y) & 0xFFFFFF, 0x123456u);
                if (AlphaComponent(S.Pixel(X, Y)) == 0) continue;
                // Rows above one cell height belong to the first line; the rest belong to the
                // second.
                if (Y < M.height()) {
                    Left1 = std::min(Left1, X), Right1 = std::max(Right1, X);
                    // Coverage more than a row below the ascent in the first cell can only be the
                    // tails of "g" or "y".
                    Descender |= Y > M.ascent() + 1;
                } else {
                    Left2 = std::min(Left2, X), Right2 = std::max(Right2, X);
                }
            }
        // Both lines centred in the surface; the descenders of "gy" are inside the first cell.
        EXPECT_NEAR((Left1 + Right1) / 2.0, S.Width() / 2.0, 3) << Antialias;
        EXPECT_NEAR((Left2 + Right2) / 2.0, S.Width() / 2.0, 3) << Antialias;
        EXPECT_TRUE(Descender) << Antialias;
    }
}

TEST(ButtonWizardModel, CaptionReplacesBlendsOrLeavesByTextAlphaWithoutLoweringButtonAlpha)
{
    // Each of the three frame pixels is blue with alpha 200, so a change to alpha or colour shows.
    TBitmap32 Frame(3, 1, 0xC8000000 | 0x0000FF);  // blue, alpha 200
    TBitmap32 Text(3, 1);
    // Text alphas are full, about half and zero, one per pixel, to hit the replace, blend and
    // leave cases.
    Text.SetPixel(0, 0, 0xFFFF0000);
    Text.SetPixel(1, 0, 0x80FF0000);
    Text.SetPixel(2, 0, 0x00FF0000);
    DrawCaption(Frame, Text);
    // Fully opaque text replaces the pixel outright.
    EXPECT_EQ(Frame.Pixel(0, 0), 0xFFFF0000u);
    // Half-alpha text blends: alpha never drops below the button's 200, red rises and blue falls.
    EXPECT_GE(AlphaComponent(Frame.Pixel(1, 0)), 200);
    EXPECT_GT(RedComponent(Frame.Pixel(1, 0)), 100);
    EXPECT_LT(BlueComponent(Frame.Pixel(1, 0)), 200);
    // Zero-alpha text leaves the button pixel untouched.
    EXPECT_EQ(Frame.Pixel(2, 0), 0xC80000FFu);
}

TEST(ButtonWizardModel, ThreeDBorderRingsLightTopLeftDarkBottomRightFadingWhenTransparent)
{
    const TColor32 Fill = 0xFF204060, Light = 0xFFC0C0C0, Dark = 0xFF101010;
    TBitmap32 B(12, 9, Fill);
    // Opaque variant: a 3-pixel border on a 12 x 9 fill.
    Draw3DBorder(B, 3, Light, Dark, false);
    // Rings I = 0..2 are sampled at the middle of each edge. The right ring covers x 9 to 11 and
    // the bottom ring covers y 6 to 8.
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(B.Pixel(I, 4), Light) << I;       // left
        EXPECT_EQ(B.Pixel(6, I), Light) << I;       // top
        EXPECT_EQ(B.Pixel(11 - I, 4), Dark) << I;   // right
        EXPECT_EQ(B.Pixel(6, 8 - I), Dark) << I;    // bottom
    }
    // Just inside the left ring (x 3) and just inside the right ring (x 8), the fill shows.
    EXPECT_EQ(B.Pixel(3, 4), Fill);
    EXPECT_EQ(B.Pixel(8, 4), Fill);
    EXPECT_EQ(B.Pixel(0, 8), Dark);    // the bottom edge starts at the left edge
    EXPECT_EQ(B.Pixel(11, 0), Dark);   // the right edge owns the top-right corner

    TBitmap32 T(12, 9, Fill);
    Draw3DBorder(T, 3, Light, Dark, true);
    // Ring alpha fades from the outside in, 255 - 85 * I, so the innermost ring is the faintest.
    const std::uint32_t Alphas[] = {255, 170, 85};
    for (int I = 0; I < 3; ++I) {
        // The expected pixel is the edge colour at the ring's alpha, blended over the fill with
        // BlendReg.
        EXPECT_EQ(T.Pixel(I, 4), BlendReg((Light & 0xFFFFFF) | (Alphas[I] << 24), Fill)) << I;
        EXPECT_EQ(T.Pixel(11 - I, 4), BlendReg((Dark & 0xFFFFFF) | (Alphas[I] << 24), Fill)) << I;
    }
}

TEST(ButtonWizardModel, NormalBorderCoversAllFourEdgesOfARectangle)
{
    // Widths 1 to 6 check that the ring is exactly W thick, not W plus or minus one.
    for (int W : {1, 2, 3, 6}) {
        TButtonWizardSettings S;
        S.Width = 30;
        S.Height = 20;
        S.BorderWidth = W;
        S.BorderColor = 0xFFFF0000;
        const TBitmap32 B = PlainShapeButton(S);
        // Every pixel within W of each edge, sampled at mid-height (y 10) or mid-width (x 15), is
        // border red.
        for (int I = 0; I < W; ++I) {
            EXPECT_EQ(B.Pixel(I, 10), 0xFFFF0000u) << W;
            EXPECT_EQ(B.Pixel(29 - I, 10), 0xFFFF0000u) << W;
            EXPECT_EQ(B.Pixel(15, I), 0xFFFF0000u) << W;
            EXPECT_EQ(B.Pixel(15, 19 - I), 0xFFFF0000u) << W;
        }
        // The first pixel past the border is the white fill, which shows the border ends at W.
        EXPECT_EQ(B.Pixel(W, 10), clWhite32) << W;
        EXPECT_EQ(B.Pixel(29 - W, 10), clWhite32) << W;
        EXPECT_EQ(B.Pixel(15, 19 - W), clWhite32) << W;
    }
}

TEST(ButtonWizardModel, SmoothingGivesSoftAlphaOtherwiseAlphaIsAllOrNothing)
{
    for (TButtonShape Shape : {TButtonShape::bsEllipse, TButtonShape::bsRoundRect}) {
        TButtonWizardSettings S;
        S.Shape = Shape;
        S.Width = 60;
        S.Height = 30;
        S.BorderWidth = 2;
        for (bool Smooth : {false, true}) {
            S.Smooth = Smooth;
            const TBitmap32 B = PlainShapeButton(S);
            int Partial = 0;
            for (int Y = 0; Y < B.Height(); ++Y)
                for (int X = 0; X < B.Width(); ++X) {
                    const int A = AlphaComponent(B.Pixel(X, Y));
                    // Counts pixels whose alpha is neither 0 nor 255.
                    Partial += A > 0 && A < 255;
                }
            // The corner (0, 0) is outside both shapes, and the centre (30, 15) is inside.
            EXPECT_EQ(AlphaComponent(B.Pixel(0, 0)), 0);
            EXPECT_EQ(AlphaComponent(B.Pixel(30, 15)), 255);
            // With BorderWidth 2, y 1 at mid-width lies in the top border, which here is opaque
            // black.
            EXPECT_EQ(B.Pixel(30, 1), 0xFF000000u);  // the border at the top
            // Smoothing must give more than 10 soft-edged pixels; without it, none at all.
            if (Smooth)
                EXPECT_GT(Partial, 10) << int(Shape);
            else
                EXPECT_EQ(Partial, 0) << int(Shape);
        }
    }
}

TEST(ButtonWizardModel, OnePixelButtonsOfEveryShapeAndSwatch)
{
    // 3 shapes x 8 swatches x 3 degenerate sizes gives 72 builds. Each must come back at exactly
    // the requested size.
    for (TButtonShape Shape : {TButtonShape::bsRectangle, TButtonShape::bsRoundRect, TButtonShape::bsEllipse})
        for (int Swatch = 1; Swatch <= 8; ++Swatch)
            for (auto [W, H] : {std::pair{50, 1}, std::pair{1, 40}, std::pair{1, 1}}) {
                TButtonWizardSettings S;
                S.Shape = Shape;
                S.Width = W;
                S.Height = H;
                S.Background.Kind = TBackgroundKind::bkGradient;
                S.Background.GradNum = Swatch;
                S.Border3D = true;
                S.Smooth = true;
                const TBitmap32 B = PlainShapeButton(S);
                ASSERT_EQ(B.Width(), W);
                ASSERT_EQ(B.Height(), H);
            }
    // A 1-pixel-high rectangle with swatch 5 is its one-pixel border: every pixel opaque.
    TButtonWizardSettings S;
    S.Width = 50;
    S.Height = 1;
    S.Background.Kind = TBackgroundKind::bkGradient;
    S.Background.GradNum = 5;
    // The border is off, so the opacity checked below comes from swatch 5 alone.
    S.ShowBorder = false;
    const TBitmap32 B = PlainShapeButton(S);
    for (int X = 0; X < 50; ++X)
        EXPECT_EQ(AlphaComponent(B.Pixel(X, 0)), 255) << X;
}

TEST(ButtonWizardModel, TemplatePictureInsideIsAlphaAboveZeroBlackIncluded)
{
    TBitmap32 P(4, 2);  // transparent
    P.SetPixel(0, 0, 0xFF000000);  // opaque black: part of the button
    P.SetPixel(1, 0, 0x01FFFFFF);  // barely there: still inside
    P.SetPixel(2, 0, 0x00FFFFFF);  // alpha 0: outside
    // At the picture's own size, opaque black stays as it is, alpha 1 becomes fully opaque, and
    // alpha 0 stays outside.
    const TBitmap32 Same = TemplatePictureButton(P, 4, 2);
    EXPECT_EQ(Same.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(AlphaComponent(Same.Pixel(1, 0)), 255);
    EXPECT_EQ(AlphaComponent(Same.Pixel(2, 0)), 0);
    // A pixel never set is transparent in the source, so it stays outside.
    EXPECT_EQ(AlphaComponent(Same.Pixel(3, 1)), 0);
    // Stretched: a pixel that received any coverage is inside.
    const TBitmap32 Big = TemplatePictureButton(P, 8, 4);
    EXPECT_EQ(Big.Pixel(0, 0), 0xFF000000u);
    // Doubled in both axes, (7, 3) comes from source (3, 1), which is transparent.
    EXPECT_EQ(AlphaComponent(Big.Pixel(7, 3)), 0);
}

TEST(ButtonWizardModel, GalleryTemplateIsTheSelectedButtonAtTheChosenSize)
{
    // Two buttons: a plain green one, then Face, which is half-alpha orange with an opaque blue
    // square from 5 to 15.
    TMenuEditor Set;
    TBitmap32 Face(20, 20, 0x80FF8000);
    Face.FillRectS(5, 5, 15, 15, 0xFF0000FF);
    // Edges of 5 on every side, so Face's centre square is stretched while its corners are kept.
    Set.AddNewButton(TBitmap32(20, 20, 0xFF00FF00), {}, {}, 5, 5, 5, 5, " ");
    Set.AddNewButton(Face, {}, {}, 5, 5, 5, 5, " ");
    // Index 1 selects Face, not the green button.
    Set.SelectedBtns = {1};
    TButtonWizardSettings S;
    S.Shape = TButtonShape::bsTemplate;
    S.Width = 130;
    S.Height = 38;
    // No picture is passed; the template comes from the set's selection.
    const TBitmap32 B = MakeButtonImage(S, nullptr, &Set);
    ASSERT_EQ(B.Width(), 130);
    ASSERT_EQ(B.Height(), 38);
    // Corner pixels come unscaled from the template, so its 0x80 alpha survives.
    EXPECT_EQ(B.Pixel(0, 0), 0x80FF8000u);  // the template's alpha kept
    // The middle of 130 x 38 falls in the stretched blue centre.
    EXPECT_EQ(B.Pixel(65, 19), 0xFF0000FFu);
}

TEST(ButtonWizardModel, FramesPerCaptionWithDurationsAndLooping)
{
    const TBitmap32 Button(40, 20, clWhite32);
    struct Case {
        std::array<const char*, 3> Texts;
        std::array<int, 3> Durations;
        std::vector<int> Delays;
        bool Looping;
    };
    // Delays, traced: one caption of duration 2 gives one 2000 ms frame; three captions with
    // durations 0, 1 and 11 give 500, 1000 and 15000 ms frames that loop; only the middle caption
    // at 4 gives one 4000 ms frame; no captions gives one 0 ms frame.
    const Case Cases[] = {
        {{"Click Here", "", ""}, {2, 2, 2}, {2000}, false},
        {{"a", "b", "c"}, {0, 1, 11}, {500, 1000, 15000}, true},
        {{"", "b", ""}, {2, 4, 2}, {4000}, false},
        {{"", "", ""}, {2, 2, 2}, {0}, false},
    };
    for (const Case& C : Cases) {
        std::array<TTextSettings, 3> T;
        for (int I = 0; I < 3; ++I) {
            T[I].Font = DefaultCaptionFont();
            T[I].Text = QString::fromLatin1(C.Texts[I]);
            T[I].Duration = C.Durations[I];
        }
        TEditableImage Img;
        GenerateButtonFrames(Button, T, Img);
        // One frame per non-empty caption, or a single frame when all captions are empty.
        ASSERT_EQ(Img.Count, int(C.Delays.size()));
        for (int I = 0; I < Img.Count; ++I)
            EXPECT_EQ(Img.Frames[I].AnimateInterval, C.Delays[I]);
        // In these cases only the three-frame animation loops, and none sets a repeat count.
        EXPECT_EQ(Img.Looping, C.Looping);
        EXPECT_EQ(Img.RepeatCount, 0);
        EXPECT_EQ(Img.ScreenWidth, 40);
        // A 0 ms lone frame is the bare button; any caption changes the first frame.
        if (C.Delays == std::vector<int>{0}) EXPECT_EQ(Img.Frames[0].B.Copy(), Button);
        else EXPECT_NE(Img.Frames[0].B.Copy(), Button);
    }
}

}  // namespace
}  // namespace loomstep
