/*
 * Checks the text-picture helpers: font-size parsing, line splitting, measuring, rendering and
 * supersampled coverage. MeasureTextPicture turns the options into a line height, per-line widths,
 * the longest width and the picture size. RenderTextPicture draws from the options, either with
 * those metrics passed in or without them. The tests compare its output with QFontMetrics for
 * DejaVu Sans at FontSize pixels, and with lines rendered one at a time. TextCoverage is tested
 * apart from the others: it averages the samples of a painter callback drawn at a larger scale
 * into one coverage byte per pixel.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "text_picture.h"

namespace loomstep {
namespace {

TTextPictureOptions DejaVu(QStringList Lines, int Size = 16)
{
    // Only the lines, the font family and the size are set, and every other option keeps its
    // default. Tests that need left-aligned lines turn Centered off themselves.
    TTextPictureOptions O;
    O.Lines = std::move(Lines);
    O.Font = QFont(QStringLiteral("DejaVu Sans"));
    O.FontSize = Size;
    return O;
}

QFont PixelFont(int Px)
{
    // The expected metrics come from a font set in pixels, so these tests also check that FontSize
    // is read as a pixel size.
    QFont F(QStringLiteral("DejaVu Sans"));
    F.setPixelSize(Px);
    return F;
}

// The leftmost column with any alpha in rows [Top, Bottom), or -1.
int FirstInkColumn(const TBitmap32& B, int Top, int Bottom)
{
    // The scan runs column by column, so the first inked pixel found is in the leftmost column
    // that has any ink in the band.
    for (int X = 0; X < B.Width(); ++X)
        for (int Y = Top; Y < Bottom; ++Y)
            if (AlphaComponent(B.Pixel(X, Y)))
                return X;
    return -1;
}

TEST(ParseFontSize, WholeNumbersFromOneToFiveHundredElseSixteen)
{
    // Only a whole number from 1 to 500 is accepted, and spaces around it are allowed. Negative
    // numbers, zero, 501 and up, decimals, letters and the empty string all give 16.
    const std::pair<const char*, int> Cases[] = {{"16", 16}, {"8", 8}, {" 24 ", 24}, {"1", 1},      {"500", 500},
                                                 {"abc", 16}, {"-40", 16}, {"0", 16},    {"501", 16},  {"50000", 16},
                                                 {"12.5", 16}, {"", 16}};
    for (const auto& [Text, Size] : Cases) EXPECT_EQ(ParseFontSize(QString::fromLatin1(Text)), Size) << Text;
}

TEST(SplitTextLines, AFinalBreakAddsNoEmptyLine)
{
    // \r\n, a lone \r and \n each count as one break. Only one trailing break is dropped, so
    // "a\n\n" still keeps its empty second line, and an empty text gives no lines at all.
    const std::pair<const char*, QStringList> Cases[] = {
        {"Hi\nthere", {"Hi", "there"}},    {"Hi\nthere\n", {"Hi", "there"}}, {"a\r\nb\rc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},        {"a\n\n", {"a", ""}},             {"", {}},
        {"one", {"one"}},
    };
    for (const auto& [Text, Lines] : Cases) EXPECT_EQ(SplitTextLines(QString::fromLatin1(Text)), Lines) << Text;
}

TEST(TextPicture, TwoCentredLinesAreFontSizePlusTheLongerLineWideAndTwoCellsHigh)
{
    const auto O = DejaVu({"Hi", "there"});
    const QFontMetrics M(PixelFont(16));
    const auto Metrics = MeasureTextPicture(O);
    EXPECT_EQ(Metrics.LineHeight, M.height());
    EXPECT_EQ(Metrics.TextWidth, M.horizontalAdvance(QStringLiteral("there")));
    const TBitmap32 P = RenderTextPicture(O, Metrics);
    // The width is the font size (16) plus the longest line's advance, and the height is one line
    // cell per line.
    ASSERT_EQ(P.Width(), 16 + M.horizontalAdvance(QStringLiteral("there")));
    ASSERT_EQ(P.Height(), 2 * M.height());

    // Each line is the line drawn alone, moved to its centred start: "there" at 8.
    const int Lh = Metrics.LineHeight;
    for (const auto& [Line, Row] : {std::pair{QStringLiteral("there"), 1}, std::pair{QStringLiteral("Hi"), 0}}) {
        auto Alone = DejaVu({Line});
        Alone.Centered = false;
        const TBitmap32 A = RenderTextPicture(Alone);
        // Centring starts a line at half the spare width. For "there" the picture is 16 + w wide,
        // so it starts at (16 + w - w) / 2 = 8.
        const int X0 = (P.Width() - M.horizontalAdvance(Line)) / 2;
        if (Line == QStringLiteral("there")) {
            EXPECT_EQ(X0, 8);
        }
        for (int Y = 0; Y < Lh; ++Y)
            for (int X = 0; X < P.Width(); ++X) {
                const int Ax = X - X0;
                // Each pixel of the row band must match the line rendered alone and moved by X0,
                // and be zero outside it. This shows that the lines are drawn independently and
                // without overlap.
                const TColor32 Want = Ax >= 0 && Ax < A.Width() ? A.Pixel(Ax, Y) : 0;
                ASSERT_EQ(P.Pixel(X, Row * Lh + Y), Want) << Line.toStdString() << " " << X << "," << Y;
            }
    }
}

TEST(TextPicture, DescendersStayInsideTheirLine)
{
    auto O = DejaVu({"gpy", "gpy"}, 20);
    O.Centered = false;
    const auto Metrics = MeasureTextPicture(O);
    const TBitmap32 P = RenderTextPicture(O, Metrics);
    // Rows from Ascent + 2 down to the end of the first line cell lie below the baseline. Ink
    // there shows that the descenders of g, p and y are drawn.
    const int Ascent = QFontMetrics(PixelFont(20)).ascent();
    // Ink below the baseline of the first line, still above the second line's cell.
    EXPECT_GE(FirstInkColumn(P, Ascent + 2, Metrics.LineHeight), 0);
    // The second line is the first one again: nothing of the first spills into it.
    for (int Y = 0; Y < Metrics.LineHeight; ++Y)
        for (int X = 0; X < P.Width(); ++X) ASSERT_EQ(P.Pixel(X, Y), P.Pixel(X, Y + Metrics.LineHeight)) << X << "," << Y;
}

TEST(TextPicture, AntialiasedMeasuresAtFourTimesTheSizeDividedByFour)
{
    auto O = DejaVu({"Hello", "x"}, 13);
    O.Antialiased = true;
    const QFontMetrics M4(PixelFont(52));
    const auto Metrics = MeasureTextPicture(O);
    // With antialiasing, measuring is done at 4 times the size (13 * 4 = 52), and each value is
    // divided by 4 with integer truncation.
    EXPECT_EQ(Metrics.LineHeight, M4.height() / 4);
    EXPECT_EQ(Metrics.LineWidths, (std::vector<int>{M4.horizontalAdvance(QStringLiteral("Hello")) / 4,
                                                    M4.horizontalAdvance(QStringLiteral("x")) / 4}));
    O.AntialiasedWidthExtra = 1;
    // AntialiasedWidthExtra is added to TextWidth only while Antialiased is on.
    EXPECT_EQ(MeasureTextPicture(O).TextWidth, M4.horizontalAdvance(QStringLiteral("Hello")) / 4 + 1);
    // Without antialiasing the width is the plain one, whatever the extra.
    O.Antialiased = false;
    EXPECT_EQ(MeasureTextPicture(O).TextWidth, QFontMetrics(PixelFont(13)).horizontalAdvance(QStringLiteral("Hello")));
}

TEST(TextPicture, SupersampledTextHasSoftEdgesInTheTextColour)
{
    auto O = DejaVu({"W"}, 24);
    O.Antialiased = true;
    O.Color = Color32(200, 10, 30);
    const TBitmap32 P = RenderTextPicture(O);
    int Partial = 0, Full = 0;
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X) {
            const TColor32 C = P.Pixel(X, Y);
            const int A = AlphaComponent(C);
            if (A == 0)
                continue;
            // Every inked pixel keeps the exact text colour in its RGB, so supersampling shows up
            // only in alpha. The counts that follow need both full and partial alpha.
            ASSERT_EQ(C & 0x00FFFFFF, O.Color & 0x00FFFFFF) << X << "," << Y;
            (A == 255 ? Full : Partial)++;
        }
    EXPECT_GT(Full, 0);
    EXPECT_GT(Partial, 0);
}

TEST(TextPicture, PadAndBackgroundFillTheWholePicture)
{
    auto O = DejaVu({"Hi"}, 16);
    O.Pad = 2;
    O.Background = Color32(0, 128, 0);
    O.Color = clWhite32;
    const auto Metrics = MeasureTextPicture(O);
    // With Pad 2 the width is 16 + TextWidth + 2 and the height is LineHeight + 2.
    EXPECT_EQ(Metrics.Width, 16 + Metrics.TextWidth + 2);
    EXPECT_EQ(Metrics.Height, Metrics.LineHeight + 2);
    const TBitmap32 P = RenderTextPicture(O, Metrics);
    ASSERT_EQ(P.Width(), Metrics.Width);
    int White = 0;
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X) {
            ASSERT_EQ(AlphaComponent(P.Pixel(X, Y)), 255) << X << "," << Y;
            White += P.Pixel(X, Y) == clWhite32;
        }
    EXPECT_GT(White, 0);
    // The bottom-right pixel is padding, so it must be exactly the opaque background.
    EXPECT_EQ(P.Pixel(P.Width() - 1, P.Height() - 1), O.Background);

    // A transparent background of the text's own colour: uncovered pixels keep it.
    O.Background = O.Color & 0x00FFFFFF;
    // The background has the text's own RGB with alpha 0, so every pixel keeps white RGB and
    // partly covered pixels vary only in alpha.
    const TBitmap32 T = RenderTextPicture(O);
    for (int Y = 0; Y < T.Height(); ++Y)
        for (int X = 0; X < T.Width(); ++X) ASSERT_EQ(T.Pixel(X, Y) & 0x00FFFFFF, 0x00FFFFFFu) << X << "," << Y;
}

TEST(TextCoverage, EachPixelIsTheMeanOfItsSamplesRoundedAsAsked)
{
    // Pixel 0 has one column of its 4 x 4 samples covered (4 of 16: 63.75), pixel 1 all of them,
    // pixel 2 none.
    const auto Paint = [](QPainter& P) {
        P.fillRect(QRect(0, 0, 1, 4), Qt::white);
        P.fillRect(QRect(4, 0, 4, 4), Qt::white);
    };
    // The arguments here are 3 pixels wide, 1 high, at scale 4, so painting is done on 12 x 4
    // samples. Pixel 0 has 4 of its 16 samples covered: 255 * 4 / 16 = 63.75, which gives 63
    // truncated or 64 rounded. Pixel 1 is fully covered and pixel 2 not at all.
    EXPECT_EQ(TextCoverage(3, 1, 4, false, Paint), (std::vector<std::uint8_t>{63, 255, 0}));
    EXPECT_EQ(TextCoverage(3, 1, 4, true, Paint), (std::vector<std::uint8_t>{64, 255, 0}));
    // A width of zero gives an empty vector, whatever the painter draws.
    EXPECT_TRUE(TextCoverage(0, 5, 4, true, Paint).empty());
}

}  // namespace
}  // namespace loomstep
