// The raster surface: colours, blending, drawing, resampling, transforms and the Qt bridge.

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include "bitmap32.h"
#include "transform32.h"

using namespace loomstep;

namespace {

// A W x H surface whose pixel (x, y) is opaque with red x, green y, blue 1.
TBitmap32 Numbered(int W, int H)
{
    // The coordinates are cast to a byte, so on pictures wider or taller than 256 the values wrap
    // around and repeat. Blue 1 keeps every pixel non-zero even at (0, 0).
    TBitmap32 B(W, H);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            B.SetPixel(X, Y, Color32(std::uint8_t(X), std::uint8_t(Y), 1));
    return B;
}

std::vector<TColor32> Pixels(const TBitmap32& B)
{
    // The pixels are copied in flat row-major order from Bits(), the same order the expected
    // vectors below are written in. The size is multiplied in size_t so it cannot overflow int.
    return std::vector<TColor32>(B.Bits(), B.Bits() + std::size_t(B.Width()) * std::size_t(B.Height()));
}

}  // namespace

TEST(Color32, ComponentsAndConversions)
{
    const TColor32 C = Color32(0x11, 0x22, 0x33, 0x44);
    // The packed layout is 0xAARRGGBB: alpha is the high byte, then red, green and blue.
    EXPECT_EQ(C, 0x44112233u);
    EXPECT_EQ(RedComponent(C), 0x11);
    EXPECT_EQ(GreenComponent(C), 0x22);
    EXPECT_EQ(BlueComponent(C), 0x33);
    EXPECT_EQ(AlphaComponent(C), 0x44);
    // A TSysColor holds red in its low byte, so 0x332211 becomes red 0x11, green 0x22, blue 0x33,
    // and the result is opaque. WinColor drops the alpha and swaps the bytes back.
    EXPECT_EQ(Color32(TSysColor(0x332211)), 0xFF112233u);  // red is the low byte of a UI colour
    EXPECT_EQ(WinColor(0x80112233), 0x332211u);
    // With the top bit set, the value is looked up as a system colour rather than read as RGB. The
    // test fixes the window colour and the button face to these values.
    EXPECT_EQ(Color32(TSysColor(0x80000005)), 0xFFFFFFFFu);  // the window colour
    EXPECT_EQ(Color32(TSysColor(0x8000000F)), 0xFFF0F0F0u);  // button face
}

TEST(Color32, HslRoundTrip)
{
    float H, S, L;
    // RGBtoHSL gives all three values in 0 to 1: pure red has hue 0, full saturation and lightness
    // one half.
    RGBtoHSL(0xFFFF0000, H, S, L);
    EXPECT_FLOAT_EQ(H, 0);
    EXPECT_FLOAT_EQ(S, 1);
    EXPECT_FLOAT_EQ(L, 0.5f);
    RGBtoHSL(0xFF0000FF, H, S, L);
    // Pure blue sits two thirds of the way round the hue circle.
    EXPECT_NEAR(H, 2.0 / 3, 1e-6);
    RGBtoHSL(0xFF808080, H, S, L);
    EXPECT_EQ(S, 0);
    // The round trip must give back the exact 32-bit value, so any rounding loss in the float
    // conversion fails here.
    for (const TColor32 C : {0xFF000000u, 0xFFFFFFFFu, 0xFF123456u, 0xFFFEDCBAu, 0xFF00FF7Fu, 0xFF7F7F00u}) {
        RGBtoHSL(C, H, S, L);
        EXPECT_EQ(HSLtoRGB(H, S, L), C) << std::hex << C;
    }
    // The fourth argument is the alpha byte: hue 1/3 is pure green, so alpha 7 gives 0x0700FF00.
    EXPECT_EQ(HSLtoRGB(1.0f / 3, 1, 0.5f, 7), 0x0700FF00u);
}

TEST(Color32, BlendAndMerge)
{
    struct TCase {
        TColor32 F, B;
        std::uint8_t Master;
        TColor32 Blend, Merge;
    };
    // Blend keeps the alpha of B, while Merge builds a new alpha. Half over half in Merge gives
    // alpha 128 + 128 * 127 / 255 ≈ 192 (0xC0). The colour is then weighted by each layer's share:
    // red 255 * 128 / 192 ≈ 0xAA and blue 255 * 64 / 192 ≈ 0x55. A master of 128 scales an opaque
    // alpha down to 128, so it matches the half-alpha row above it.
    const TCase Cases[] = {
        {0x00FF0000, 0xFF0000FF, 255, 0xFF0000FF, 0xFF0000FF},  // transparent foreground: background
        {0xFFFF0000, 0x800000FF, 255, 0x80FF0000, 0xFFFF0000},  // opaque foreground: blend keeps B's alpha
        {0x80FF0000, 0xFF0000FF, 255, 0xFF80007F, 0xFF80007F},  // half over opaque
        {0xFFFF0000, 0xFF0000FF, 128, 0xFF80007F, 0xFF80007F},  // master alpha halves an opaque colour
        {0x80FF0000, 0x00000000, 255, 0x00800000, 0x80FF0000},  // over nothing: merge keeps the colour
        {0x80FF0000, 0x800000FF, 255, 0x8080007F, 0xC0AA0055},  // half over half
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(BlendReg(C.F, C.B, C.Master), C.Blend) << std::hex << C.F << " over " << C.B;
        EXPECT_EQ(MergeReg(C.F, C.B, C.Master), C.Merge) << std::hex << C.F << " over " << C.B;
    }
}

TEST(Bitmap32, SizeClearAndClippedAccess)
{
    TBitmap32 B(3, 2, 0xFF00FF00);
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.Pixel(2, 1), 0xFF00FF00u);
    // The S accessors clip: writes outside the bitmap do nothing, and reads outside it return 0.
    B.SetPixelS(-1, 0, 1);
    B.SetPixelS(3, 0, 1);
    EXPECT_EQ(B.PixelS(5, 5), 0u);
    B.Clear(0x12345678);
    EXPECT_EQ(Pixels(B), std::vector<TColor32>(6, 0x12345678));
    // ResetAlpha sets every alpha byte to 0xFF and leaves the RGB as it is.
    B.ResetAlpha();
    EXPECT_EQ(B.Pixel(0, 0), 0xFF345678u);
    // SetPixelTS blends the colour in, so a foreground with alpha 0 leaves the pixel unchanged.
    B.SetPixelTS(1, 1, 0x00FFFFFF);
    EXPECT_EQ(B.Pixel(1, 1), 0xFF345678u);
    TBitmap32 Other;
    // SetSizeFrom takes only the size. The new pixels are zero, not copies of those in B.
    Other.SetSizeFrom(B);
    EXPECT_EQ(Other.Width(), 3);
    EXPECT_EQ(Other.Pixel(0, 0), 0u);
}

TEST(Bitmap32, RectanglesAndLines)
{
    TBitmap32 B(5, 4);
    // The rectangles run Left, Top, Right, Bottom with right and bottom exclusive. The fill is
    // clipped to columns 0 to 1 and rows 1 to 3. The frame outlines columns 2 to 4 and rows 0 to
    // 2, leaving (3, 1) empty.
    B.FillRectS(-2, 1, 2, 9, 7);
    B.FrameRectS(2, 0, 5, 3, 9);
    const std::vector<TColor32> Expected = {
        0, 0, 9, 9, 9,  //
        7, 7, 9, 0, 9,  //
        7, 7, 9, 9, 9,  //
        7, 7, 0, 0, 0,  //
    };
    EXPECT_EQ(Pixels(B), Expected);

    TBitmap32 L(4, 4);
    // Both ends of the diagonal are drawn. The next line runs from x 3 to x 0 and leaves out (0,
    // 0), so that pixel keeps its 1.
    L.LineS(0, 0, 3, 3, 1);
    L.LineS(3, 0, 0, 0, 2, true);  // the last pixel left out
    L.LineS(-5, 3, 10, 3, 3);      // clipped
    const std::vector<TColor32> Lines = {
        1, 2, 2, 2,  //
        0, 1, 0, 0,  //
        0, 0, 1, 0,  //
        3, 3, 3, 3,  //
    };
    EXPECT_EQ(Pixels(L), Lines);

    TBitmap32 A(5, 3, 0xFF000000);
    // A line lying exactly on row 1 covers that row fully. A line at y = 0.5 gives half coverage
    // to rows 0 and 1, so merged onto a transparent bitmap each gets alpha 128. This means pixel
    // centres sit at integer coordinates.
    A.LineAS(0, 1, 4, 1, 0xFFFFFFFF);
    EXPECT_EQ(A.Pixel(2, 1), 0xFFFFFFFFu);  // on the pixel row: full coverage
    EXPECT_EQ(A.Pixel(2, 0), 0xFF000000u);
    TBitmap32 H(5, 3);
    H.LineAS(0, 0.5, 4, 0.5, 0xFFFFFFFF, TCombineMode::cmMerge);  // between two rows: shared
    EXPECT_EQ(AlphaComponent(H.Pixel(2, 0)), 128);
    EXPECT_EQ(AlphaComponent(H.Pixel(2, 1)), 128);
}

TEST(Bitmap32, FlipsRotationsAndRoll)
{
    // 3 x 2, pixel = red x, green y.
    auto B = Numbered(3, 2);
    // P gives the colour that Numbered put at source pixel (X, Y).
    auto P = [](int X, int Y) { return Color32(std::uint8_t(X), std::uint8_t(Y), 1); };
    auto F = B;
    F.FlipHorz();
    EXPECT_EQ(Pixels(F), (std::vector<TColor32>{P(2, 0), P(1, 0), P(0, 0), P(2, 1), P(1, 1), P(0, 1)}));
    F = B;
    F.FlipVert();
    EXPECT_EQ(Pixels(F), (std::vector<TColor32>{P(0, 1), P(1, 1), P(2, 1), P(0, 0), P(1, 0), P(2, 0)}));
    F = B;
    // After the clockwise turn the picture is 2 wide. Its first row is source column 0 read from
    // bottom to top.
    F.Rotate90();  // clockwise: 2 x 3
    ASSERT_EQ(F.Width(), 2);
    EXPECT_EQ(Pixels(F), (std::vector<TColor32>{P(0, 1), P(0, 0), P(1, 1), P(1, 0), P(2, 1), P(2, 0)}));
    F = B;
    F.Rotate270();
    EXPECT_EQ(Pixels(F), (std::vector<TColor32>{P(2, 0), P(2, 1), P(1, 0), P(1, 1), P(0, 0), P(0, 1)}));
    F.Rotate90();
    EXPECT_EQ(F, B);
    F.Rotate180();
    F.Rotate180();
    EXPECT_EQ(F, B);

    F = B;
    // Roll(1, 0, false) shifts right by one and wraps, so the last column moves to the front of
    // each row.
    F.Roll(1, 0, false);
    EXPECT_EQ(Pixels(F), (std::vector<TColor32>{P(2, 0), P(0, 0), P(1, 0), P(2, 1), P(0, 1), P(1, 1)}));
    F = B;
    // The picture shifts left 1 and down 1 with no wrap, and the cells left empty are filled with
    // 5. Row 0 is all 5, and row 1 is source row 0 moved left with 5 at its end.
    F.Roll(-1, 1, true, 5);
    EXPECT_EQ(Pixels(F), (std::vector<TColor32>{5, 5, 5, P(1, 0), P(2, 0), 5}));
}

TEST(Bitmap32, PicturesInOneArenaStayIndependent)
{
    // The arguments match three slots of 5 x 3 pixels, the size of the pictures placed in slots 0,
    // 1 and 2 below.
    auto Arena = std::make_shared<TPixelArena>(3, 5 * 3);
    TBitmap32 A, B, C;
    A.UseArenaSlot(5, 3, Arena, 0);
    B.UseArenaSlot(5, 3, Arena, 1);
    C.UseArenaSlot(5, 3, Arena, 2);
    EXPECT_EQ(A, TBitmap32(5, 3));  // fresh slots are transparent black
    // After the test's own pointer is reset the bitmaps are still written to, so they must share
    // ownership of the arena memory.
    Arena.reset();  // the pictures keep the memory alive

    A.Clear(clWhite32);
    B.SetPixel(4, 2, clBlack32);
    // Writes to A and B do not reach C, so the slots do not overlap.
    EXPECT_EQ(C, TBitmap32(5, 3));
    EXPECT_EQ(B.Pixel(4, 2), clBlack32);
    EXPECT_EQ(B.Pixel(0, 0), 0u);

    TBitmap32 Copy = A;  // deep: a change to the copy leaves the original alone
    EXPECT_EQ(Copy, A);
    Copy.SetPixel(0, 0, clBlack32);
    EXPECT_NE(Copy, A);
    EXPECT_EQ(A.Pixel(0, 0), clWhite32);

    // Turning clockwise moves (x, y) to (H - 1 - y, x). So the black pixel at (4, 2) ends at (3 -
    // 1 - 2, 4) = (0, 4).
    B.Rotate90();  // leaves the arena, keeps the picture
    EXPECT_EQ(B.Width(), 3);
    EXPECT_EQ(B.Pixel(0, 4), clBlack32);
    A.SetSize(2, 2, clBlack32);
    EXPECT_EQ(A, TBitmap32(2, 2, clBlack32));
    C = Numbered(5, 3);  // a picture assigned into a slot of the same size
    EXPECT_EQ(C, Numbered(5, 3));
}

TEST(Bitmap32, DrawToByMode)
{
    TBitmap32 Src(2, 1);
    Src.SetPixel(0, 0, 0x80FF0000);
    Src.SetPixel(1, 0, 0x00000000);
    struct TCase {
        const char* Name;
        TDrawOptions Options;
        std::vector<TColor32> Expected;
    };
    const TCase Cases[] = {
        {"opaque copies alpha too", TDrawOptions::Opaque(), {0xFF0000FF, 0x80FF0000, 0x00000000}},
        {"blend", TDrawOptions::Blend(), {0xFF0000FF, 0xFF80007F, 0xFF0000FF}},
        {"custom", {TDrawMode::dmCustom, {}, 255, [](TColor32 F, TColor32& B, std::uint8_t) { B = F ^ 0xFFFFFFFF; }, {}},
         {0xFF0000FF, 0x7F00FFFF, 0xFFFFFFFF}},
    };
    for (const auto& C : Cases) {
        TBitmap32 Dst(3, 1, 0xFF0000FF);
        Src.DrawTo(Dst, 1, 0, C.Options);
        EXPECT_EQ(Pixels(Dst), C.Expected) << C.Name;
    }
    // Clipped at every edge.
    TBitmap32 Dst(2, 2);
    // Drawn at (-1, -1), destination (0, 0) gets source (1, 1) and destination (1, 1) gets source
    // (2, 2).
    Numbered(3, 3).DrawTo(Dst, -1, -1);
    EXPECT_EQ(Dst.Pixel(0, 0), Color32(1, 1, 1));
    EXPECT_EQ(Dst.Pixel(1, 1), Color32(2, 2, 1));
}

TEST(Bitmap32, StretchedDrawsByResampler)
{
    TBitmap32 Src(2, 1);
    Src.SetPixel(0, 0, 0xFF000000);
    Src.SetPixel(1, 0, 0xFF0000FF);

    TBitmap32 Big(4, 1);
    Src.DrawTo(Big, TRect{0, 0, 4, 1}, TDrawOptions::Opaque(TResampler::Nearest));
    EXPECT_EQ(Pixels(Big), (std::vector<TColor32>{0xFF000000, 0xFF000000, 0xFF0000FF, 0xFF0000FF}));
    Src.DrawTo(Big, TRect{0, 0, 4, 1}, TDrawOptions::Opaque(TResampler::Linear));
    // Linear places destination pixel i at source x (i + 0.5) * 2 / 4 - 0.5. Pixel 1 lands at
    // 0.25, giving blue 63.75 ≈ 0x40, and pixel 2 lands at 0.75, giving 191.25 ≈ 0xBF. The ends
    // lie outside the source and take the edge colours.
    EXPECT_EQ(Pixels(Big), (std::vector<TColor32>{0xFF000000, 0xFF000040, 0xFF0000BF, 0xFF0000FF}));

    // Shrinking with the draft resampler averages boxes; transparent pixels lend no colour.
    TBitmap32 Four(4, 1);
    Four.SetPixel(0, 0, 0xFF000010);
    Four.SetPixel(1, 0, 0xFF000030);
    Four.SetPixel(2, 0, 0x00FFFFFF);
    Four.SetPixel(3, 0, 0xFF000080);
    TBitmap32 Two(2, 1);
    Four.DrawTo(Two, TRect{0, 0, 2, 1}, TDrawOptions::Opaque(TResampler::Draft));
    // Box 1 averages alpha 0 and 255 to 0x80, but its colour comes only from the opaque pixel, so
    // the blue stays 0x80 and the transparent white adds nothing.
    EXPECT_EQ(Pixels(Two), (std::vector<TColor32>{0xFF000020, 0x80000080}));

    // A source rectangle into a destination rectangle.
    TBitmap32 Part(2, 2);
    // Source rectangle (2, 1, 3, 2) is the single pixel (2, 1), stretched over the whole 2 x 2
    // destination.
    Numbered(4, 4).DrawTo(Part, TRect{0, 0, 2, 2}, TRect{2, 1, 3, 2});
    EXPECT_EQ(Pixels(Part), std::vector<TColor32>(4, Color32(2, 1, 1)));
    EXPECT_EQ(ResamplerByName("TDraftResampler"), TResampler::Draft);
    EXPECT_EQ(ResamplerByName("TLinearResampler"), TResampler::Linear);
    EXPECT_EQ(ResamplerByName("TNearestResampler"), TResampler::Nearest);
}

TEST(Bitmap32, QImageBridgeSharesPixels)
{
    TBitmap32 B(4, 3, 0xFF000000);
    // The painter's fill shows up in B, so the QImage works on B's own pixel memory. ARGB32 uses
    // the same 0xAARRGGBB words.
    QImage Image = B.AsQImage();
    ASSERT_EQ(Image.format(), QImage::Format_ARGB32);
    {
        QPainter P(&Image);
        P.fillRect(1, 1, 2, 1, QColor(255, 0, 0));
    }
    EXPECT_EQ(B.Pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(B.Pixel(0, 1), 0xFF000000u);
    EXPECT_EQ(B.ToQImage().pixel(2, 1), 0xFFFF0000u);
}

TEST(Bitmap32, AssignTakesAlphaByPictureKind)
{
    QImage Argb(2, 1, QImage::Format_ARGB32);
    Argb.setPixel(0, 0, 0x80FF0000);
    Argb.setPixel(1, 0, 0x00000000);
    QImage Rgb = Argb.convertToFormat(QImage::Format_RGB32);
    QImage Indexed(2, 1, QImage::Format_Indexed8);
    Indexed.setColorTable({0xFF112233, 0x00445566});
    Indexed.setPixel(0, 0, 0);
    Indexed.setPixel(1, 0, 1);
    struct TCase {
        const char* Name;
        QImage Image;
        TPictureKind Kind;
        std::optional<TSysColor> Key;
        std::vector<TColor32> Expected;
    };
    const TCase Cases[] = {
        {"bitmap with alpha", Argb, TPictureKind::pkBitmap, {}, {0x80FF0000, 0x00000000}},
        {"bitmap without alpha", Rgb, TPictureKind::pkBitmap, {}, {0xFFFF0000, 0xFF000000}},
        {"palette with a transparent entry", Indexed, TPictureKind::pkBitmap, {}, {0xFF112233, 0x00445566}},
        {"transparent key", Rgb, TPictureKind::pkBitmap, TSysColor(0x0000FF), {0x00FF0000, 0xFF000000}},
        {"other picture on white", Argb, TPictureKind::pkOther, {}, {0xFFFF7F7F, 0xFFFFFFFF}},
        {"icon keeps alpha", Argb, TPictureKind::pkIcon, {}, {0x80FF0000, 0x00000000}},
        {"metafile: opaque where white and red agree", Argb, TPictureKind::pkMetafile, {}, {0x00FF7F7F, 0x00FFFFFF}},
    };
    for (const auto& C : Cases) {
        TBitmap32 B;
        B.Assign(C.Image, C.Kind, C.Key);
        EXPECT_EQ(Pixels(B), C.Expected) << C.Name;
    }
    // An icon without any alpha is taken as a metafile: nothing drawn, nothing opaque.
    QImage Blank(2, 1, QImage::Format_ARGB32);
    Blank.fill(Qt::transparent);
    TBitmap32 B;
    B.Assign(Blank, TPictureKind::pkIcon);
    EXPECT_EQ(Pixels(B), (std::vector<TColor32>{0x00FFFFFF, 0x00FFFFFF}));
    QImage Solid(1, 1, QImage::Format_RGB32);
    Solid.fill(QColor(1, 2, 3));
    // An opaque metafile pixel looks the same on any background, so it stays at alpha 255.
    B.Assign(Solid, TPictureKind::pkMetafile);
    EXPECT_EQ(Pixels(B), (std::vector<TColor32>{0xFF010203}));
}

TEST(Bitmap32, TextIsDrawnInsideItsExtent)
{
    TBitmap32 B(120, 40);
    QFont Font("DejaVu Sans");
    Font.setPixelSize(16);
    B.TextOut(5, 5, "Loom", Font, 0xFF0000FF);
    const auto [W, H] = B.TextExtent("Loom", Font);
    EXPECT_GT(W, 10);
    EXPECT_GT(H, 10);
    int Inside = 0, Outside = 0;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            if (AlphaComponent(B.Pixel(X, Y)) > 0) {
                ((X >= 5 && X < 5 + W + 2 && Y >= 5 && Y < 5 + H) ? Inside : Outside)++;
                EXPECT_EQ(B.Pixel(X, Y) & 0x00FFFFFF, 0x0000FFu);
            }
    EXPECT_GT(Inside, 20);
    EXPECT_EQ(Outside, 0);
}

TEST(AffineTransformation, MapsPointsAndPictures)
{
    TAffineTransformation T;
    // (1, 0) maps to (0, -1), because y grows downward on the screen.
    T.Rotate(0, 0, 90);  // counter-clockwise on the screen
    const auto P = T.Transform({1, 0});
    EXPECT_NEAR(P.X, 0, 1e-12);
    EXPECT_NEAR(P.Y, -1, 1e-12);
    T.Clear();
    T.Scale(2, 3);
    // The steps apply in the order they are called: (1, 1) scaled to (2, 3), then moved to (3, 4).
    // ReverseTransform undoes both steps.
    T.Translate(1, 1);
    EXPECT_EQ(T.Transform({1, 1}), (TFloatPoint{3, 4}));
    const auto Back = T.ReverseTransform({3, 4});
    EXPECT_NEAR(Back.X, 1, 1e-12);
    EXPECT_NEAR(Back.Y, 1, 1e-12);

    // A half turn about the centre of a 2 x 2 picture reverses its pixels.
    const auto Src = Numbered(2, 2);
    TBitmap32 Dst(2, 2);
    TAffineTransformation Half;
    // (1, 1) is the centre of a 2 x 2 picture measured at pixel edges, so the half turn swaps
    // pixels exactly, as Rotate180 does.
    Half.Rotate(1, 1, 180);
    Transform(Dst, Src, Half);
    auto Expected = Src;
    Expected.Rotate180();
    EXPECT_EQ(Dst, Expected);

    // Translation by one pixel with blending; what lies outside the source is not drawn.
    TBitmap32 Moved(3, 1, 0xFF0000FF);
    TAffineTransformation Shift;
    Shift.Translate(1, 0);
    // The 1 x 1 source lands on x 1. Destination pixels 0 and 2 map outside the source and keep
    // their blue.
    Transform(Moved, Numbered(1, 1), Shift, TDrawOptions::Blend());
    EXPECT_EQ(Pixels(Moved), (std::vector<TColor32>{0xFF0000FF, Color32(0, 0, 1), 0xFF0000FF}));
}

TEST(Polygon32, FillsOutlinesAndGrows)
{
    TPolygon32 Square;
    Square.Antialiased = false;
    for (const TFloatPoint P : {TFloatPoint{1, 1}, {4, 1}, {4, 3}, {1, 3}})
        Square.Add(P);
    TBitmap32 B(6, 5);
    // With antialiasing off, corners (1, 1) to (4, 3) fill columns 1 to 3 and rows 1 to 2, leaving
    // the right and bottom edges out.
    Square.DrawFill(B, 0xFF00FF00);
    for (int Y = 0; Y < 5; ++Y)
        for (int X = 0; X < 6; ++X)
            EXPECT_EQ(B.Pixel(X, Y), (X >= 1 && X < 4 && Y >= 1 && Y < 3) ? 0xFF00FF00u : 0u) << X << "," << Y;

    // Each edge moves out by 1 and the corners stay square, so (1, 1) becomes (0, 0). Points()[0]
    // is the first contour.
    const auto Grown = Square.Grow(1);
    const std::vector<TFloatPoint> Expected = {{0, 0}, {5, 0}, {5, 4}, {0, 4}};
    ASSERT_EQ(Grown.Points()[0].size(), 4u);
    for (std::size_t I = 0; I < 4; ++I) {
        EXPECT_NEAR(Grown.Points()[0][I].X, Expected[I].X, 1e-9);
        EXPECT_NEAR(Grown.Points()[0][I].Y, Expected[I].Y, 1e-9);
    }
    // The outline band covers the edge pixels and not the middle.
    TBitmap32 O(8, 7);
    TPolygon32 Big;
    Big.Antialiased = false;
    for (const TFloatPoint P : {TFloatPoint{1, 1}, {7, 1}, {7, 6}, {1, 6}})
        Big.Add(P);
    // The outline fill covers the left edge column at (1, 3) but leaves the middle pixel (4, 3)
    // empty.
    Big.Outline().DrawFill(O, 0xFFFFFFFF);
    EXPECT_EQ(O.Pixel(4, 3), 0u);
    EXPECT_EQ(O.Pixel(1, 3), 0xFFFFFFFFu);
}
