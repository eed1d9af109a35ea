/*
 * Checks the background fill. Swatch numbers must map to gradient styles. A picture fill tiles,
 * centres or stretches over the fill colour. An empty picture leaves only the colour, and
 * transparent picture pixels let the colour show through. A gradient fill must equal a direct
 * DrawGradient call, and unreadable picture files must load as empty bitmaps. Numbered gives every
 * source pixel its own value, so a wrong source coordinate shows up as a mismatched pixel rather
 * than passing by chance.
 */
#include "background_fill.h"

#include <QImage>

#include <fstream>

#include <gtest/gtest.h>

#include "gradient.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

// Each pixel is opaque with low bits Y*256+X+1. For example (0,0) is 0xFF000001 and (2,1) is
// 0xFF000103. The +1 keeps every pixel different from opaque black, so an untouched or zeroed
// pixel never matches.
TBitmap32 Numbered(int W, int H)
{
    TBitmap32 B(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            B.SetPixel(X, Y, 0xFF000000u | std::uint32_t(Y * 256 + X + 1));
    return B;
}

TEST(BackgroundFill, SwatchesMapToTheGradientStylesInSwatchOrder)
{
    // Each entry is {swatch number, expected style}. Swatches 1 to 8 give styles 1, 0, 2, 3, 4, 5,
    // 10 and 12, and the numbers 0 and 9 outside that range both fall back to style 1.
    const int Expected[][2] = {{1, 1}, {2, 0}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 10}, {8, 12}, {0, 1}, {9, 1}};
    for (const auto& [Num, Style] : Expected)
        EXPECT_EQ(GradientStyleOfSwatch(Num), Style) << Num;
}

TEST(BackgroundFill, TileRepeatsRowByRowAndCenterAndStretchPlaceThePicture)
{
    // A 3x2 picture of distinct pixels, so each destination pixel shows which picture pixel it was
    // copied from.
    const TBitmap32 P = Numbered(3, 2);
    TBackgroundFill F;
    F.Kind = TBackgroundKind::bkPicture;
    F.Color = 0xFF123456;
    F.Picture = P;

    TBitmap32 Dst(7, 5);
    // No placement is set, so the default applies, and it must tile from the top-left. On the 7x5
    // surface pixel (X,Y) equals picture pixel (X mod 3, Y mod 2); for example (5,4) takes (2,0).
    DrawBackgroundFill(Dst, F);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 7; ++X)
            ASSERT_EQ(Dst.Pixel(X, Y), P.Pixel(X % 3, Y % 2)) << X << "," << Y;

    F.Placement = TPicturePlacement::ppCenter;
    DrawBackgroundFill(Dst, F);
    EXPECT_EQ(Dst.Pixel(1, 1), 0xFF123456u);  // (7 - 3) div 2 = 2, (5 - 2) div 2 = 1
    // With offset (2,1) the picture covers X 2..4 and Y 1..2. So (2,1) is its top-left pixel and
    // (4,2) its bottom-right, while (1,1) and (5,2) lie just outside and keep the colour.
    EXPECT_EQ(Dst.Pixel(2, 1), P.Pixel(0, 0));
    EXPECT_EQ(Dst.Pixel(4, 2), P.Pixel(2, 1));
    EXPECT_EQ(Dst.Pixel(5, 2), 0xFF123456u);

    // A picture larger than the surface is centred too: its middle shows.
    F.Picture = Numbered(9, 9);
    // A 9x9 picture on a 3x3 surface gets offset (3-9) div 2 = -3, so destination (0,0) shows
    // picture pixel (3,3).
    TBitmap32 Small(3, 3);
    DrawBackgroundFill(Small, F);
    EXPECT_EQ(Small.Pixel(0, 0), F.Picture.Pixel(3, 3));

    F.Placement = TPicturePlacement::ppStretch;
    // A single pixel stretched to 7x5 must cover every destination pixel, which also overwrites
    // everything the centred draw left behind.
    F.Picture = TBitmap32(1, 1, 0xFFAA0000);
    DrawBackgroundFill(Dst, F);
    EXPECT_EQ(Dst, TBitmap32(7, 5, 0xFFAA0000));
}

TEST(BackgroundFill, EmptyPictureLeavesTheColourForEveryPlacement)
{
    for (auto Placement : {TPicturePlacement::ppTile, TPicturePlacement::ppStretch, TPicturePlacement::ppCenter}) {
        TBackgroundFill F;
        F.Kind = TBackgroundKind::bkPicture;
        F.Color = 0xFF00FF00;
        F.Placement = Placement;
        // Zero width with a non-zero height, so a check on height alone would not catch the empty
        // picture.
        F.Picture.SetSize(0, 5);
        TBitmap32 Dst(4, 4);
        DrawBackgroundFill(Dst, F);  // must return: tiling by 0 would never end
        EXPECT_EQ(Dst, TBitmap32(4, 4, 0xFF00FF00));
    }
}

TEST(BackgroundFill, TransparentPicturePartsShowTheColourAndGradientUsesTheSwatchStyle)
{
    TBackgroundFill F;
    F.Kind = TBackgroundKind::bkPicture;
    F.Color = 0xFF0000FF;
    // Pixel (0,0) is fully transparent red and (1,0) is opaque red. The first must show the blue
    // colour under it, the second must cover it.
    F.Picture = TBitmap32(2, 1, 0x00FF0000);
    F.Picture.SetPixel(1, 0, 0xFFFF0000);
    TBitmap32 Dst(2, 1);
    DrawBackgroundFill(Dst, F);
    EXPECT_EQ(Dst.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(Dst.Pixel(1, 0), 0xFFFF0000u);

    F.Kind = TBackgroundKind::bkGradient;
    F.GradColor1 = 0xFFFFFFFF;
    F.GradColor2 = 0xFF000000;
    F.GradNum = 2;  // style 0: left to right
    // Expected is drawn straight with style 0 and the same two colours. Equality proves swatch 2
    // was turned into that style and the colours were passed in the same order.
    TBitmap32 G(40, 10), Expected(40, 10);
    DrawBackgroundFill(G, F);
    DrawGradient(Expected, 0, F.GradColor1, Expected.BoundsRect(), F.GradColor2);
    EXPECT_EQ(G, Expected);
    // Guards against a flat fill, which would make the equality check above say little.
    EXPECT_NE(G.Pixel(0, 5), G.Pixel(39, 5));
}

TEST(BackgroundFill, UnreadablePicturesLoadEmpty)
{
    // Four inputs: a missing file, a text file named .png, a directory, and a real 5x3 PNG saved
    // through Qt. Only the real PNG may load, and it must keep its size.
    test::TTempDir Dir;
    std::ofstream(Dir / "junk.png") << "not a picture";
    QImage Img(5, 3, QImage::Format_ARGB32);
    Img.fill(Qt::red);
    ASSERT_TRUE(Img.save(QString::fromStdString((Dir / "ok.png").string())));
    EXPECT_TRUE(LoadBackgroundPicture(Dir / "missing.png").Empty());
    EXPECT_TRUE(LoadBackgroundPicture(Dir / "junk.png").Empty());
    EXPECT_TRUE(LoadBackgroundPicture(Dir.Path()).Empty());
    const TBitmap32 Ok = LoadBackgroundPicture(Dir / "ok.png");
    EXPECT_EQ(Ok.Width(), 5);
    EXPECT_EQ(Ok.Height(), 3);
}

}  // namespace
}  // namespace loomstep
