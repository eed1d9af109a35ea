// The frames of the banner's messages: each message drawn by the animated-text generators over
// the opaque background, at the banner's speed and length, with its lines and its place on the
// banner following the message's alignment.

#include <QFont>
#include <QString>

#include <algorithm>

#include "banner_wizard.h"
#include "text_effects.h"
#include "text_picture.h"

namespace loomstep {

namespace {

constexpr int Speed = 4;   // each frame shows (2 x 4)^2 = 64 ms
constexpr int Length = 6;  // frames of a moving effect

QString FromUcs4(const std::u32string& Text)
{
    return QString::fromUcs4(Text.data(), qsizetype(Text.size()));
}

TTextLineAlign LineAlignOf(TTextAlignment A)
{
    return A == TTextAlignment::taLeft    ? TTextLineAlign::laLeft
           : A == TTextAlignment::taRight ? TTextLineAlign::laRight
                                          : TTextLineAlign::laCenter;
}

// The message's font, measured and drawn by the text picture renderer; lines placed by the
// message's alignment.
class TBannerTextPainter : public TTextPainter {
public:
    explicit TBannerTextPainter(const TTextSettings& T) : FAlign(LineAlignOf(T.Alignment))
    {
        QFont Font(QString::fromStdString(T.FontName));
        Font.setBold(T.Bold);
        Font.setItalic(T.Italic);
        Font.setUnderline(T.Underline);
        FOptions.Font = Font;
        FOptions.FontSize = ParseFontSize(QString::number(T.FontSize));
        FOptions.Antialiased = T.Antialias;
        FOptions.AntialiasedWidthExtra = 1;  // a quarter's remainder rounds up
    }

    TBitmap32 Picture(const std::u32string& Text, TColor32 C) const override
    {
        TTextPictureOptions O = Options(Text, C);
        const TTextPictureMetrics M = MeasureTextPicture(O);
        TBitmap32 B(std::max(0, M.Width), std::max(0, M.Height), C & 0x00FFFFFF);
        for (int I = 0; I < int(O.Lines.size()); ++I)
            DrawTextLine(B, TextLineOffset(M.Width, M.LineWidths[std::size_t(I)], FAlign), I * M.LineHeight,
                         O.Lines[I], O);
        return B;
    }
    std::pair<int, int> PictureSize(const std::u32string& Text) const override
    {
        const TTextPictureMetrics M = MeasureTextPicture(Options(Text, clBlack32));
        return {M.Width, M.Height};
    }
    int TextWidth(const std::u32string& Text) const override { return TextLineWidth(FromUcs4(Text), FOptions); }
    int LineHeight() const override { return TextLineHeight(FOptions); }
    void DrawLine(TBitmap32& Dst, int X, int Y, const std::u32string& Text, TColor32 C) const override
    {
        TTextPictureOptions O = FOptions;
        O.Color = C;
        DrawTextLine(Dst, X, Y, FromUcs4(Text), O);
    }

private:
    TTextPictureOptions Options(const std::u32string& Text, TColor32 C) const
    {
        TTextPictureOptions O = FOptions;
        O.Lines = SplitTextLines(FromUcs4(Text));
        O.Color = C;
        O.Background = C & 0x00FFFFFF;
        return O;
    }
    TTextPictureOptions FOptions;
    TTextLineAlign FAlign;
};

// The animated-text entry and exit behind each entry of "How to show?" and "How to hide?", with
// the slide's direction (From Left, From Bottom, From Right, From Top; an exit continues it).
struct TBannerEffect {
    int Effect;
    int Direction;
};
constexpr TBannerEffect ShowEffects[14] = {{0, 0}, {1, 0}, {1, 2}, {1, 3}, {1, 1},  {2, 0},  {5, 0},
                                           {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}};
constexpr TBannerEffect HideEffects[14] = {{0, 0}, {1, 2}, {1, 0}, {1, 1}, {1, 3},  {2, 0},  {5, 0},
                                           {6, 0}, {8, 0}, {7, 0}, {10, 0}, {9, 0}, {11, 0}, {12, 0}};

}  // namespace

TEditableImage BuildBannerFrames(const TBannerSettings& S, TRandomSource* Random)
{
    TEditableImage Out;
    Out.Looping = true;
    if (S.Width < 1 || S.Height < 1) return Out;
    TBitmap32 Background = BuildBannerBackground(S.Width, S.Height, S.Background);
    for (int Y = 0; Y < Background.Height(); ++Y) {
        TColor32* Row = Background.ScanLine(Y);
        for (int X = 0; X < Background.Width(); ++X) Row[X] |= 0xFF000000;
    }
    for (const TTextSettings& Msg : S.Texts) {
        const std::u32string Text = TrimText(Msg.Text);
        if (Text.empty()) continue;
        const TBannerTextPainter Painter(Msg);
        const TBannerEffect Show = ShowEffects[std::clamp(Msg.Effect, 0, 13)];
        const TBannerEffect Hide = HideEffects[std::clamp(Msg.AfterEffect, 0, 13)];
        TTextEffectInput In;
        In.S = &Background;
        In.Painter = &Painter;
        In.Text = Msg.Text;
        In.Color = Msg.Color | 0xFF000000;
        In.Entry = Show.Effect;
        In.Exit = Hide.Effect;
        In.Duration = BannerDurations[std::size_t(std::clamp(Msg.Duration, 0, 11))];
        In.EntryOptions = {Speed, Length, Show.Direction, 8, 8, false, clBlack32};
        In.ExitOptions = {Speed, Length, Hide.Direction, 4, 4, false, clBlack32};
        In.FinalRendering = true;
        In.Random = Random;
        In.LineAlign = LineAlignOf(Msg.Alignment);
        // Centred messages sit in the middle; the others at the banner's left or right edge.
        if (Msg.Alignment != TTextAlignment::taCenter) {
            const auto [Tw, Th] = Painter.PictureSize(Text);
            In.CustomPos = true;
            In.PosX = Msg.Alignment == TTextAlignment::taLeft ? 0 : S.Width - Tw;
            In.PosY = S.Height / 2 - Th / 2;
        }
        const TEditableImage Frames = GenerateTextEffect(In);
        for (const TEditableFrame& F : Frames.Frames) {
            const int At = Out.AddFrame32(F.B);
            Out.AssignFrameData(At, F);
        }
    }
    Out.Looping = true;
    Out.RepeatCount = 0;
    return Out;
}

}  // namespace loomstep
