/*
 * Tests of the editor view: how a zoom step becomes a scale and how far zooming goes, which
 * checker colours a background gives, and what the view paints at high zoom.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "color32.h"
#include "editor_view.h"

namespace loomstep {
namespace {

TEST(EditorView, ZoomStepsGoFromOneTwentyFirstToTwentyOneTimes)
{
    // Positive steps scale by step + 1 and negative ones by 1 / (1 - step), so step -2 gives 1/3.
    const std::pair<int, double> Cases[] = {{0, 1.0}, {1, 2.0}, {20, 21.0}, {-1, 0.5}, {-2, 1.0 / 3}, {-20, 1.0 / 21}};
    for (const auto& [Step, Scale] : Cases) EXPECT_DOUBLE_EQ(ZoomScale(Step), Scale) << Step;
    TEditorView View;
    // Twenty-five steps in and fifty out show the zoom stopping at 20 and at -20.
    for (int I = 0; I < 25; ++I) View.ZoomIn();
    EXPECT_EQ(View.Zoomer(), 20);
    for (int I = 0; I < 50; ++I) View.ZoomOut();
    EXPECT_EQ(View.Zoomer(), -20);
}

TEST(EditorView, CheckerboardIsMadeFromTheBackgroundColour)
{
    struct TCase {
        TColor32 Background, Light, Dark;
    };
    for (const TCase& C : {TCase{clWhite32, clWhite32, 0xFFCCCCCC}, TCase{clBlack32, 0xFF333333, clBlack32}}) {
        const TCheckerColors Got = CheckerColorsFor(C.Background);
        EXPECT_EQ(Got.Light, C.Light) << std::hex << C.Background;
        EXPECT_EQ(Got.Dark, C.Dark) << std::hex << C.Background;
    }
}

TEST(EditorView, AtHighZoomPixelsAreCellsWithAGridAndTransparentOnesShowTheChecker)
{
    TEditorView View;
    View.resize(200, 100);
    TBitmap32 Picture(2, 1);
    Picture.SetPixel(0, 0, 0);              // transparent
    Picture.SetPixel(1, 0, 0xFFFF0000);     // opaque red
    View.LoadPicture(Picture);
    View.SetZoomer(11);                     // 12 screen pixels a picture pixel
    const QImage Shot = View.viewport()->grab().toImage();
    const QPoint O = View.PictureOrigin().toPoint();
    const TCheckerColors Checker = CheckerColorsFor(clWhite32);
    // Offset 6 is the middle of a 12-pixel cell, clear of the grid line.
    EXPECT_EQ(Shot.pixel(O + QPoint(6, 6)), QRgb(Checker.Dark));      // cell (0, 0): x + y even
    EXPECT_EQ(Shot.pixel(O + QPoint(12 + 6, 6)), qRgb(255, 0, 0));     // inside the red cell
    // Red 255, 0, 0 inverted gives 0, 255, 255.
    EXPECT_EQ(Shot.pixel(O + QPoint(12, 6)), qRgb(0, 255, 255));       // its left edge, inverted
    // Screen x 15 lies in 12..23, which is picture column 1.
    EXPECT_EQ(View.ViewToPicture(O + QPoint(12 + 3, 2)), QPoint(1, 0));
}

}  // namespace
}  // namespace loomstep
