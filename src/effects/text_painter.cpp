/*
 * Adapts the raster text picture to the painter interface. The font choices become one set of
 * picture options in the constructor. Each call copies that set, adds its own lines, colour or
 * background, and hands it to the picture code, so measuring and drawing follow one path.
 */
#include "text_painter.h"

#include <QFont>
#include <QString>

#include "text_picture.h"

namespace loomstep {

namespace {

// Hands the code points to Qt as UCS-4; the text arrives already trimmed, with '\n' as its only
// line break.
QString ToQString(const std::u32string& Text)
{
    return QString::fromUcs4(Text.data(), qsizetype(Text.size()));
}

// Everything through the raster text picture, so that letters, prefixes and the whole text are
// measured and drawn alike.
class TFontTextPainter : public TTextPainter {
public:
    explicit TFontTextPainter(const TTextFont& Font)
    {
        QFont F(QString::fromStdString(Font.Name));
        F.setBold(Font.Bold);
        F.setItalic(Font.Italic);
        F.setUnderline(Font.Underline);
        FOptions.Font = F;
        FOptions.FontSize = Font.Size;
        FOptions.Antialiased = Font.Antialias;
        FOptions.AntialiasedWidthExtra = 1;  // a quarter of the large width, plus one
        FOptions.Centered = true;
    }

    TBitmap32 Picture(const std::u32string& Text, TColor32 C) const override
    {
        TTextPictureOptions O = FOptions;
        O.Lines = SplitTextLines(ToQString(Text));
        O.Color = C;
        // The background is C's RGB at alpha 0, so the text picture is transparent everywhere
        // outside the glyphs.
        O.Background = C & 0x00FFFFFF;
        return RenderTextPicture(O);
    }
    std::pair<int, int> PictureSize(const std::u32string& Text) const override
    {
        TTextPictureOptions O = FOptions;
        // Split the same way as in Picture, so the measured size matches the drawn one line for
        // line.
        O.Lines = SplitTextLines(ToQString(Text));
        const TTextPictureMetrics M = MeasureTextPicture(O);
        return {M.Width, M.Height};
    }
    int TextWidth(const std::u32string& Text) const override { return TextLineWidth(ToQString(Text), FOptions); }
    int LineHeight() const override { return TextLineHeight(FOptions); }
    void DrawLine(TBitmap32& Dst, int X, int Y, const std::u32string& Text, TColor32 C) const override
    {
        TTextPictureOptions O = FOptions;
        O.Color = C;
        DrawTextLine(Dst, X, Y, ToQString(Text), O);
    }

private:
    TTextPictureOptions FOptions;
};

}  // namespace

std::unique_ptr<TTextPainter> MakeTextPainter(const TTextFont& Font)
{
    return std::make_unique<TFontTextPainter>(Font);
}

}  // namespace loomstep
