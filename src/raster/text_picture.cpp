/*
 * Builds pictures of lines of text in two steps: the sizes are measured first, then
 * RenderTextPicture allocates a picture of that size in the background colour and draws each line
 * through DrawTextLine. With antialiasing every step works at four times the font size. Widths and
 * heights are measured at that scale and divided down, and each line is painted white by Qt into a
 * sampled mask. TextCoverage averages that mask into per-pixel coverage, which blends the options'
 * colour into the target. Without antialiasing the same path runs with one sample per pixel.
 */
#include "text_picture.h"

#include <algorithm>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

namespace loomstep {

namespace {

constexpr int SuperSample = 4;  // four-fold supersampling: 4 x 4 samples per pixel

int Scale(const TTextPictureOptions& O) { return O.Antialiased ? SuperSample : 1; }

// Rounds towards minus infinity, for sample coordinates left of or above the origin: FloorDiv(-5,
// 4) is -2, where plain division gives -1.
int FloorDiv(int A, int B) { return A >= 0 ? A / B : -((-A + B - 1) / B); }

}  // namespace

int ParseFontSize(const QString& Text)
{
    bool Ok = false;
    // Spaces around the number are allowed, so " 24 " gives 24, while "0" or "abc" gives 16.
    const int Size = Text.trimmed().toInt(&Ok);
    return Ok && Size >= MinTextFontSize && Size <= MaxTextFontSize ? Size : DefaultTextFontSize;
}

QStringList SplitTextLines(const QString& Text)
{
    // "\r\n" comes first in the alternation, so a CR LF pair counts as one break and not two.
    static const QRegularExpression Break(QStringLiteral("\r\n|\n|\r"));
    QStringList Lines = Text.split(Break);
    // The split leaves one empty piece after a final break (and for an empty text): no line.
    if (!Lines.isEmpty() && Lines.last().isEmpty())
        Lines.removeLast();
    return Lines;
}

QFont TextPictureFont(const TTextPictureOptions& Options, int Scale)
{
    QFont F = Options.Font;
    F.setPixelSize(std::max(1, Options.FontSize) * Scale);
    F.setStyleStrategy(QFont::PreferAntialias);
    return F;
}

int TextLineWidth(const QString& Line, const TTextPictureOptions& Options)
{
    const int S = Scale(Options);
    const int W = QFontMetrics(TextPictureFont(Options, S)).horizontalAdvance(Line);
    // The sampled width is divided down, rounding down: 101 samples give 25 pixels, plus
    // AntialiasedWidthExtra.
    return S == 1 ? W : W / S + Options.AntialiasedWidthExtra;
}

int TextLineHeight(const TTextPictureOptions& Options)
{
    const int S = Scale(Options);
    return QFontMetrics(TextPictureFont(Options, S)).height() / S;
}

TTextPictureMetrics MeasureTextPicture(const TTextPictureOptions& Options)
{
    TTextPictureMetrics M;
    M.LineHeight = TextLineHeight(Options);
    for (const QString& Line : Options.Lines) {
        M.LineWidths.push_back(TextLineWidth(Line, Options));
        M.TextWidth = std::max(M.TextWidth, M.LineWidths.back());
    }
    M.TextHeight = M.LineHeight * int(Options.Lines.size());
    // For example, font size 16, a widest line of 120 and Pad 4 give a width of 140; two lines of
    // height 19 with Pad 4 give a height of 42.
    M.Width = Options.FontSize + M.TextWidth + Options.Pad;
    M.Height = M.TextHeight + Options.Pad;
    return M;
}

std::vector<std::uint8_t> TextCoverage(int Width, int Height, int Scale, bool RoundToNearest,
                                       const std::function<void(QPainter&)>& Paint)
{
    // A negative width or height gives an empty result, returned before any image is made.
    std::vector<std::uint8_t> Coverage(std::size_t(std::max(0, Width)) * std::size_t(std::max(0, Height)), 0);
    if (Coverage.empty())
        return Coverage;
    QImage Mask(Width * Scale, Height * Scale, QImage::Format_ARGB32_Premultiplied);
    Mask.fill(Qt::transparent);
    {
        // The painter lives in its own block, so painting has ended before the scan lines are
        // read.
        QPainter P(&Mask);
        P.setPen(Qt::white);
        Paint(P);
    }
    const std::uint32_t N = std::uint32_t(Scale * Scale);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            std::uint32_t Sum = 0;
            for (int Sy = 0; Sy < Scale; ++Sy) {
                const auto* Line = reinterpret_cast<const QRgb*>(Mask.constScanLine(Y * Scale + Sy)) + X * Scale;
                for (int Sx = 0; Sx < Scale; ++Sx) Sum += std::uint32_t(qAlpha(Line[Sx]));
            }
            Coverage[std::size_t(Y) * std::size_t(Width) + std::size_t(X)] =
                std::uint8_t(RoundToNearest ? (Sum + N / 2) / N : Sum / N);
        }
    return Coverage;
}

void DrawTextLine(TBitmap32& Target, int X, int Y, const QString& Text, const TTextPictureOptions& Options)
{
    if (Target.Empty() || Text.isEmpty())
        return;
    const int S = Scale(Options);
    const QFont Font = TextPictureFont(Options, S);
    const QFontMetrics M(Font);
    // The glyphs' box in samples, widened for overhangs (italics, underline), then in pixels.
    const QRect Box = M.boundingRect(Text).translated(X * S, Y * S + M.ascent()).adjusted(-2 * S, -2 * S, 2 * S, 2 * S);
    // boundingRect is measured from the baseline, so adding the ascent puts the box's top at Y.
    // QRect's right and bottom are inclusive, hence the +1 after the floor division for TRect's
    // exclusive edges.
    const TRect Area = IntersectRect({FloorDiv(Box.left(), S), FloorDiv(Box.top(), S), FloorDiv(Box.right(), S) + 1,
                                      FloorDiv(Box.bottom(), S) + 1},
                                     Target.BoundsRect());
    if (Area.IsEmpty())
        return;
    // Qt draws the coverage only; the colour is merged here so that text on a transparent
    // picture keeps its colour with the coverage as alpha.
    const std::vector<std::uint8_t> Coverage =
        TextCoverage(Area.Width(), Area.Height(), S, false, [&](QPainter& P) {
            P.setFont(Font);
            // The text is placed relative to Area's corner, so the mask spans only the clipped
            // area.
            P.drawText(QPoint((X - Area.Left) * S, (Y - Area.Top) * S + M.ascent()), Text);
        });
    const TColor32 Rgb = Options.Color & 0x00FFFFFF;
    const std::uint32_t Alpha = AlphaComponent(Options.Color);
    for (int Row = 0; Row < Area.Height(); ++Row) {
        TColor32* D = Target.ScanLine(Area.Top + Row) + Area.Left;
        const std::uint8_t* C = Coverage.data() + std::size_t(Row) * std::size_t(Area.Width());
        for (int Col = 0; Col < Area.Width(); ++Col)
            if (C[Col])
                D[Col] = MergeReg(Rgb | (MulDiv255(Alpha, C[Col]) << 24), D[Col]);
    }
}

TBitmap32 RenderTextPicture(const TTextPictureOptions& Options, const TTextPictureMetrics& Metrics)
{
    TBitmap32 Picture(std::max(0, Metrics.Width), std::max(0, Metrics.Height), Options.Background);
    for (int I = 0; I < int(Options.Lines.size()); ++I) {
        // When Metrics holds fewer widths than there are lines, such a line is placed as if it
        // were 0 wide.
        const int W = I < int(Metrics.LineWidths.size()) ? Metrics.LineWidths[std::size_t(I)] : 0;
        const int X = Options.Centered ? (Metrics.Width - W) / 2 : 0;
        DrawTextLine(Picture, X, I * Metrics.LineHeight, Options.Lines[I], Options);
    }
    return Picture;
}

TBitmap32 RenderTextPicture(const TTextPictureOptions& Options)
{
    return RenderTextPicture(Options, MeasureTextPicture(Options));
}

}  // namespace loomstep
