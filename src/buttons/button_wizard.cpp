/*
 * Renders a wizard button from TButtonWizardSettings: one button picture, then one animation frame
 * per caption laid over it. MakeButtonImage chooses the picture's source. It uses a loaded
 * template picture scaled by TemplatePictureButton, or the gallery's first selected button
 * regenerated at the requested size, or else PlainShapeButton. PlainShapeButton fills the
 * background, cuts out the shape with a hard mask or an antialiased alpha, and adds a border.
 * RenderCaption draws a caption's lines at up to four times the size and keeps the coverage as
 * alpha. DrawCaption centres that on a copy of the button, and GenerateButtonFrames collects the
 * copies into a TEditableImage, each with its caption's duration as delay.
 */
#include "button_wizard.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "combine.h"
#include "editable_image.h"
#include "menu_editor.h"
#include "text_picture.h"

namespace loomstep {

namespace {

// Index 2 in ButtonDurationSeconds is 2 seconds.
constexpr int DefaultDuration = 2;
// The largest text surface drawn at four times the size for antialiasing; larger captions are
// drawn at a smaller scale so that a big font never asks for gigabytes.
constexpr std::int64_t MaxScaledTextPixels = 16'000'000;

// The outline of a shape inside Box; Radius is the corner radius of a rounded rectangle.
QPainterPath ShapePath(TButtonShape Shape, const QRectF& Box, double Radius)
{
    QPainterPath P;
    // A border wider than half the button gives RingPath a negative inner box. That inner path is
    // empty, so the ring becomes the whole outer shape.
    if (Box.width() <= 0 || Box.height() <= 0)
        return P;
    switch (Shape) {
    case TButtonShape::bsRoundRect:
        // The radius is clamped at 0 because RingPath passes R - Width, which can be negative.
        P.addRoundedRect(Box, std::max(0.0, Radius), std::max(0.0, Radius));
        break;
    case TButtonShape::bsEllipse:
        P.addEllipse(Box);
        break;
    default:
        P.addRect(Box);
        break;
    }
    return P;
}

// Corner radius of a rounded rectangle: half the corner ellipse's size, or a quarter of the
// smaller side when the edges are smoothed.
double CornerRadius(int W, int H, bool Smoothed)
{
    // Both branches use integer halves and quarters. For 100 x 29, smoothed gives min(7, 25) = 7,
    // and unsmoothed gives min(50, 14) / 2.0 = 7.0.
    return Smoothed ? std::min(H / 4, W / 4) : std::min(W / 2, H / 2) / 2.0;
}

void FillPath(TBitmap32& B, const QPainterPath& Path, TColor32 Color, bool Antialias)
{
    // An empty bitmap or path draws nothing.
    if (B.Empty() || Path.isEmpty())
        return;
    QImage Img = B.AsQImage();
    QPainter P(&Img);
    P.setRenderHint(QPainter::Antialiasing, Antialias);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor::fromRgba(Color));
    P.drawPath(Path);
}

// The outer ring of Width pixels of a shape as a path (odd-even: outer minus inner).
QPainterPath RingPath(TButtonShape Shape, int W, int H, int Width, bool Smoothed)
{
    const double R = CornerRadius(W, H, Smoothed);
    QPainterPath Ring = ShapePath(Shape, QRectF(0, 0, W, H), R);
    // The inner path is inset by Width on every side, and its radius is reduced by Width so that
    // the inner corners run parallel to the outer ones.
    Ring.addPath(ShapePath(Shape, QRectF(Width, Width, W - 2.0 * Width, H - 2.0 * Width), R - Width));
    // With odd-even filling, only the band between the two outlines is painted.
    Ring.setFillRule(Qt::OddEvenFill);
    return Ring;
}

}  // namespace

int ButtonDurationMs(int Index)
{
    // Out-of-range indices such as -1 or 12 take index 2, which is 2000 ms.
    if (Index < 0 || Index >= int(std::size(ButtonDurationSeconds)))
        Index = DefaultDuration;
    // Rounded to whole milliseconds: index 0, 0.5 s, gives 500.
    return int(std::lround(ButtonDurationSeconds[Index] * 1000));
}

QFont DefaultCaptionFont()
{
    QFont F(QStringLiteral("Arial"));
    F.setPixelSize(13);
    return F;
}

TButtonWizardSettings::TButtonWizardSettings()
{
    // Only the first caption gets text. The other two stay empty and produce no frame until they
    // are given text.
    for (int I = 0; I < 3; ++I) {
        Texts[I].Font = DefaultCaptionFont();
        if (I == 0)
            Texts[I].Text = QStringLiteral("Click Here");
    }
}

TBitmap32 ShapeMask(TButtonShape Shape, int W, int H)
{
    // Without antialiasing, every pixel is exactly clBlack32 or clWhite32, and PlainShapeButton
    // compares against exactly those values.
    TBitmap32 Mask(W, H, clBlack32);
    FillPath(Mask, ShapePath(Shape, QRectF(0, 0, W, H), CornerRadius(W, H, false)), clWhite32, false);
    return Mask;
}

void Draw3DBorder(TBitmap32& B, int Width, TColor32 Light, TColor32 Dark, bool Transparent)
{
    const int W = B.Width(), H = B.Height();
    for (int I = 0; I < Width; ++I) {
        // With Transparent, alpha falls off inwards. For Width 5 the rings get 255, 204, 153, 102
        // and 51.
        const std::uint32_t A = Transparent ? std::uint32_t((Width - I) * 255 / Width) : 255u;
        const TColor32 L = (Light & 0x00FFFFFF) | (A << 24);
        const TColor32 D = (Dark & 0x00FFFFFF) | (A << 24);
        // Left edge in the light colour.
        B.LineTS(I, I, I, H - 1 - I, L);
        // Top edge in the light colour, starting one pixel to the right so that the left line
        // keeps the corner.
        B.LineTS(I + 1, I, W - 1 - I, I, L);
        B.LineTS(W - 1 - I, I, W - 1 - I, H - 1 - I, D);
        // Right and bottom edges in the dark colour.
        B.LineTS(I, H - 1 - I, W - I, H - 1 - I, D);
    }
}

TBitmap32 TemplatePictureButton(const TBitmap32& Picture, int W, int H)
{
    if (Picture.Empty() || W <= 0 || H <= 0)
        return TBitmap32(std::max(W, 0), std::max(H, 0));
    // The picture over opaque black, and where it is inside (alpha above 0).
    TBitmap32 Colors(Picture.Width(), Picture.Height(), clBlack32);
    // Blending onto opaque black darkens half-transparent pixels toward black. The result has no
    // partial alpha left.
    Picture.DrawTo(Colors, 0, 0, TDrawOptions::Blend());
    // Every pixel with any alpha counts as inside, so shadows and soft edges become part of the
    // button.
    TBitmap32 Inside(Picture.Width(), Picture.Height());
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X)
            Inside.SetPixel(X, Y, AlphaComponent(Picture.Pixel(X, Y)) > 0 ? clWhite32 : clBlack32);
    TBitmap32 Result(W, H), Coverage(W, H);
    // Colours and coverage are scaled to W x H with the same resampler and rectangle, so their
    // pixels line up.
    Colors.DrawTo(Result, TRect{0, 0, W, H}, TDrawOptions::Opaque(TResampler::Draft));
    Inside.DrawTo(Coverage, TRect{0, 0, W, H}, TDrawOptions::Opaque(TResampler::Draft));
    for (int Y = 0; Y < H; ++Y) {
        TColor32* R = Result.ScanLine(Y);
        const TColor32* C = Coverage.ScanLine(Y);
        // Any non-black coverage makes the scaled colour fully opaque, and everything else becomes
        // fully transparent.
        for (int X = 0; X < W; ++X)
            R[X] = (C[X] & 0x00FFFFFF) != 0 ? (R[X] | 0xFF000000) : 0;
    }
    return Result;
}

TBitmap32 PlainShapeButton(const TButtonWizardSettings& S)
{
    const int W = S.Width, H = S.Height;
    // A template shape that reaches this function is drawn as a rectangle.
    const TButtonShape Shape = S.Shape == TButtonShape::bsTemplate ? TButtonShape::bsRectangle : S.Shape;
    TBitmap32 B(W, H);
    DrawBackgroundFill(B, S.Background);
    B.ResetAlpha(255);
    // Smoothing never applies to rectangles, so they always take the hard-mask path below.
    const bool Smoothed = S.Smoothing() && Shape != TButtonShape::bsRectangle;
    // The width is clamped to 1..10 whatever the settings hold.
    const int BorderW = std::clamp(S.BorderWidth, 1, 10);
    if (Smoothed) {
        // The fill covers everything; the alpha comes from the antialiased shape.
        if (S.ShowBorder)
            FillPath(B, RingPath(Shape, W, H, BorderW, true), S.BorderColor | 0xFF000000, true);
        // The ring was painted antialiased onto the fill above. The shape's alpha then comes from
        // this separate bitmap.
        TBitmap32 Alpha(W, H);
        FillPath(Alpha, ShapePath(Shape, QRectF(0, 0, W, H), CornerRadius(W, H, true)), clWhite32, true);
        // The colour channels stay from B and only the alpha byte comes from the shape, so the
        // edges fade without changing colour.
        for (int Y = 0; Y < H; ++Y) {
            TColor32* P = B.ScanLine(Y);
            const TColor32* A = Alpha.ScanLine(Y);
            for (int X = 0; X < W; ++X)
                P[X] = (P[X] & 0x00FFFFFF) | (A[X] & 0xFF000000);
        }
        return B;
    }
    // Rectangles and unsmoothed round shapes are cut out by the hard mask.
    const TBitmap32 Mask = ShapeMask(Shape, W, H);
    // Every pixel outside the mask becomes clTransparent32.
    for (int Y = 0; Y < H; ++Y) {
        TColor32* P = B.ScanLine(Y);
        const TColor32* M = Mask.ScanLine(Y);
        for (int X = 0; X < W; ++X)
            if (M[X] == clBlack32)
                P[X] = clTransparent32;
    }
    if (!S.ShowBorder)
        return B;
    // The 3D border applies to rectangles only and returns at once, so BorderColor and BorderWidth
    // are ignored there.
    if (Shape == TButtonShape::bsRectangle && S.Border3D) {
        Draw3DBorder(B, std::clamp(S.Border3DWidth, 1, 30), S.LightColor, S.DarkColor, S.Transparent3D);
        return B;
    }
    // The outline is the shape's outer ring, so that the right and bottom edges get it too; it
    // stays inside the shape's own pixels.
    TBitmap32 Ring(W, H);
    // The ring is drawn without antialiasing, so the pixels read below are either zero or painted.
    FillPath(Ring, RingPath(Shape, W, H, BorderW, false), clWhite32, false);
    const TColor32 Border = S.BorderColor | 0xFF000000;
    for (int Y = 0; Y < H; ++Y) {
        TColor32* P = B.ScanLine(Y);
        const TColor32* R = Ring.ScanLine(Y);
        const TColor32* M = Mask.ScanLine(Y);
        // Ring pixels count only where the mask is inside the shape.
        for (int X = 0; X < W; ++X)
            if (R[X] != 0 && M[X] != clBlack32)
                P[X] = Border;
    }
    return B;
}

TBitmap32 MakeButtonImage(const TButtonWizardSettings& S, const TBitmap32* TemplatePicture, TMenuEditor* Gallery)
{
    // The template picture wins over the gallery. When neither gives a picture of the right size,
    // the plain shape is drawn.
    if (S.Shape == TButtonShape::bsTemplate) {
        if (TemplatePicture && !TemplatePicture->Empty())
            return TemplatePictureButton(*TemplatePicture, S.Width, S.Height);
        if (Gallery && !Gallery->SelectedBtns.empty()) {
            const int Index = Gallery->SelectedBtns.front();
            // This resizes the selected gallery button in place, so the caller's gallery set is
            // changed.
            Gallery->SetButtonDimensions(Index, true, S.Width, S.Height);
            Gallery->RegenerateButtonBitmaps(false, false);
            const TBitmap32* Normal = nullptr;
            // The regenerated normal state is used only if it comes out exactly W x H.
            if (Gallery->GetButtonGeneratedBitmaps(Index, &Normal, nullptr, nullptr) && Normal &&
                Normal->Width() == S.Width && Normal->Height() == S.Height)
                return *Normal;
        }
    }
    return PlainShapeButton(S);
}

TBitmap32 RenderCaption(const TTextSettings& T)
{
    QString Text = T.Text;
    // Carriage returns are dropped, so CRLF text splits into the same lines as LF text.
    Text.remove(QLatin1Char('\r'));
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    QFont Font = T.Font;
    // A font without a pixel size, or with a non-positive one, is drawn at 16 px.
    if (Font.pixelSize() <= 0)
        Font.setPixelSize(16);
    const int Size = Font.pixelSize();
    const QFontMetrics M(Font);
    int Widest = 0;
    for (const QString& L : Lines)
        Widest = std::max(Widest, M.horizontalAdvance(L));
    // The font's cell height, so that descenders fit.
    const int LineH = M.height();
    // The width adds one font size of margin to the widest line. At 13 px with a widest line of
    // 70, TW is 83.
    const int TW = Size + Widest, TH = int(Lines.size()) * LineH;
    if (TW <= 0 || TH <= 0)
        return {};
    int Scale = T.Antialias ? 4 : 1;
    // The scale halves until the samples fit. 800 x 600 at 4 gives 7.68 million and keeps 4. 2000
    // x 1000 gives 32 million at 4, so it falls to 2, which gives 8 million.
    while (Scale > 1 && std::int64_t(TW) * TH * Scale * Scale > MaxScaledTextPixels)
        Scale /= 2;

    QFont Big = Font;
    Big.setPixelSize(Size * Scale);
    // A caption without antialiasing is drawn at scale 1 with glyph smoothing off.
    if (!T.Antialias)
        Big.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics BM(Big);
    // Each line centred in samples, so that the reduction keeps the half pixels.
    const std::vector<std::uint8_t> Coverage = TextCoverage(TW, TH, Scale, true, [&](QPainter& P) {
        P.setFont(Big);
        for (int I = 0; I < Lines.size(); ++I) {
            // Each line is centred in sample units, and its baseline sits at the line's scaled top
            // plus the large font's ascent.
            const int X = (TW * Scale - BM.horizontalAdvance(Lines[I])) / 2;
            P.drawText(QPoint(X, I * LineH * Scale + BM.ascent()), Lines[I]);
        }
    });
    // The colour is the text colour everywhere, so that the reduction never darkens the edges.
    TBitmap32 Result(TW, TH);
    const std::uint32_t ColorA = AlphaComponent(T.FontColor);
    for (int Y = 0; Y < TH; ++Y)
        for (int X = 0; X < TW; ++X) {
            // Coverage is scaled by the colour's own alpha. Coverage 128 with alpha 255 gives 128,
            // and with alpha 128 it gives 64.
            const std::uint32_t A = Coverage[std::size_t(Y) * std::size_t(TW) + std::size_t(X)] * ColorA / 255;
            Result.SetPixel(X, Y, (T.FontColor & 0x00FFFFFF) | (A << 24));
        }
    return Result;
}

void DrawCaption(TBitmap32& Frame, const TBitmap32& Text)
{
    if (Text.Empty())
        return;
    // A caption larger than the frame gets negative offsets and overhangs equally on both sides.
    Text.DrawTo(Frame, (Frame.Width() - Text.Width()) / 2, (Frame.Height() - Text.Height()) / 2,
                TBitmap32Helper::ForegroundOnBackground());
}

void GenerateButtonFrames(const TBitmap32& Button, const std::array<TTextSettings, 3>& Texts, TEditableImage& Img)
{
    // Earlier frames are removed before any caption is drawn.
    Img.Clear();
    for (const TTextSettings& T : Texts) {
        if (T.Text.isEmpty())
            continue;
        TBitmap32 Frame = Button;
        DrawCaption(Frame, RenderCaption(T));
        const int I = Img.AddFrame32(Frame);
        // The caption's duration index becomes the frame's delay in milliseconds.
        Img.Frames[I].AnimateInterval = ButtonDurationMs(T.Duration);
    }
    // With no caption text, the bare button becomes the only frame.
    if (Img.Count == 0)
        Img.AddFrame32(Button);  // delay 0
    // A single frame never loops.
    Img.Looping = Img.Count > 1;
    Img.RepeatCount = 0;
    Img.FrameIndex = 0;
    // The change is announced once, after all frames and fields are set.
    Img.Changed();
}

}  // namespace loomstep
