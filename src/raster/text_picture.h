#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QFont>
#include <QString>
#include <QStringList>

#include "bitmap32.h"

class QPainter;

namespace loomstep {

// Font sizes the text dialogs accept, in pixels; any other text in a size box means the default.
inline constexpr int MinTextFontSize = 1;
inline constexpr int MaxTextFontSize = 500;
inline constexpr int DefaultTextFontSize = 16;

// A size box's text as a whole number within MinTextFontSize..MaxTextFontSize, else 16: a free
// text such as "-40" or "50000" must not give a negative width or a picture of gigabytes.
[[nodiscard]] int ParseFontSize(const QString& Text);

// The lines of a text, split at "\r\n", "\n" or "\r"; a line break at the very end adds no
// empty line, and an empty text has no lines.
[[nodiscard]] QStringList SplitTextLines(const QString& Text);

// What a text picture is made of and how it is drawn.
struct TTextPictureOptions {
    QStringList Lines;
    QFont Font;                   // face and styles (bold, italic, underline); its size is FontSize
    int FontSize = DefaultTextFontSize;  // pixels
    TColor32 Color = clBlack32;   // the text's colour, merged by the glyphs' coverage
    // Measured at four times the size (results divided by 4) and drawn with four-fold
    // supersampling; otherwise measured and drawn at the size itself.
    bool Antialiased = false;
    // Each line centred within the picture's width; otherwise every line starts at x = 0.
    bool Centered = true;
    int Pad = 0;                  // pixels added to both width and height (room for a shadow)
    TColor32 Background = 0;      // what the picture holds before the text: transparent or opaque
    // Added to each line's width when measured at four times the size (some callers round the
    // quarter up this way).
    int AntialiasedWidthExtra = 0;
};

// The measures of a text picture: known before any pixel is allocated, so that callers can
// check the size against a budget first.
struct TTextPictureMetrics {
    int LineHeight = 0;            // the font's whole cell (ascent + descent), as rendered
    std::vector<int> LineWidths;   // one per line
    int TextWidth = 0;             // the widest line
    int TextHeight = 0;            // LineHeight x number of lines
    int Width = 0;                 // font size + TextWidth + Pad
    int Height = 0;                // TextHeight + Pad
};

// The font a picture is drawn with: the options' font at Scale times the font size in pixels.
[[nodiscard]] QFont TextPictureFont(const TTextPictureOptions& Options, int Scale = 1);
// One line's width by the options' measuring rule.
[[nodiscard]] int TextLineWidth(const QString& Line, const TTextPictureOptions& Options);
// The line height by the options' measuring rule.
[[nodiscard]] int TextLineHeight(const TTextPictureOptions& Options);
[[nodiscard]] TTextPictureMetrics MeasureTextPicture(const TTextPictureOptions& Options);

// Text coverage by supersampling: Paint draws (white, on a transparent picture, in samples) into
// a picture of Width x Height pixels at Scale x Scale samples each; the result holds each pixel's
// coverage, the mean alpha of its samples (0..255), row by row, rounded down or, with
// RoundToNearest, to the nearest.
[[nodiscard]] std::vector<std::uint8_t> TextCoverage(int Width, int Height, int Scale, bool RoundToNearest,
                                                     const std::function<void(QPainter&)>& Paint);

// Draws Text with its box's top-left at (X, Y) of Target in the options' font, colour and
// rendering (supersampled when antialiased), merged by coverage; clipped to Target.
void DrawTextLine(TBitmap32& Target, int X, int Y, const QString& Text, const TTextPictureOptions& Options);

// The picture: Metrics.Width x Metrics.Height filled with the background, the lines drawn from
// the top one line height apart, each at (Width - line width) div 2 when centred, else at x = 0.
[[nodiscard]] TBitmap32 RenderTextPicture(const TTextPictureOptions& Options, const TTextPictureMetrics& Metrics);
[[nodiscard]] TBitmap32 RenderTextPicture(const TTextPictureOptions& Options);

}  // namespace loomstep
