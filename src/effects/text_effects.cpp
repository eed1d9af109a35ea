/*
 * Generates the frames of a text effect: the text appears, holds for a set time and then leaves,
 * all over a copy of one picture. TGeneration draws the text once with the given painter, places
 * it, and then runs one generator for the entry and one for the exit. Each generator appends
 * frames through Add, which flattens preview frames onto the button face. Drop and Merge work
 * letter by letter from LayOutLetters. CountFrames and TextEffectBytes predict the output size
 * without drawing, so callers can check memory first. InsertTextFrames places the result after the
 * start frame.
 */
#include "text_effects.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "combine.h"
#include "memory_budget.h"
#include "transform32.h"

namespace loomstep {

const std::array<const char*, TextEffectCount> TextEntryNames = {
    "At Once", "Slide In", "Fade In", "Bounce", "Flash", "Type", "Drop", "Zoom In", "Zoom Out",
    "Zoom & Rotate In", "Zoom & Rotate Out", "Merge Vertically", "Merge Horizontally",
};
const std::array<const char*, TextEffectCount> TextExitNames = {
    "At Once", "Slide Out", "Fade Out", "Bounce", "Flash", "Type", "Drop", "Zoom Out", "Zoom In",
    "Zoom & Rotate Out", "Zoom & Rotate In", "Merge Vertically", "Merge Horizontally",
};
// The selected text itself is passed on and read by ParseDurationMs; for example "0.5 sec."
// becomes 500 ms.
const std::array<const char*, 13> TextDurationNames = {
    "0 sec.", "0.5 sec.", "1 sec.", "2 sec.", "3 sec.", "4 sec.", "5 sec.",
    "6 sec.", "7 sec.", "8 sec.", "9 sec.", "10 sec.", "15 sec.",
};
const std::array<const char*, 4> TextSlideDirectionNames = {"From Left", "From Bottom", "From Right", "From Top"};

// Out-of-range indices are clamped; for example -1 gives effect 0 and 99 gives the last effect.
TTextGenerator TextEntryGenerator(int Index)
{
    return TTextGenerator(std::clamp(Index, 0, TextEffectCount - 1));
}

TTextGenerator TextExitGenerator(int Index)
{
    return TTextGenerator(std::clamp(Index, 0, TextEffectCount - 1));
}

namespace {

using G = TTextGenerator;

int Round(double X)
{
    return RoundHalfEven(X);
}

// Decodes by the lead byte's high bits: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and
// 11110xxx is 4. A lead byte that fits none of these, or a sequence cut short by the end of the
// input, gives U+FFFD and moves on by one byte.
std::u32string FromUtf8(std::string_view S)
{
    std::u32string Out;
    Out.reserve(S.size());
    for (std::size_t I = 0; I < S.size();) {
        const auto C = static_cast<unsigned char>(S[I]);
        int Len = C < 0x80 ? 1 : (C >> 5) == 6 ? 2 : (C >> 4) == 14 ? 3 : (C >> 3) == 30 ? 4 : 0;
        if (Len == 0 || I + std::size_t(Len) > S.size()) {
            Out.push_back(0xFFFD);  // a broken byte stands for one unknown letter
            ++I;
            continue;
        }
        char32_t V = Len == 1 ? C : Len == 2 ? (C & 0x1F) : Len == 3 ? (C & 0x0F) : (C & 0x07);
        for (int K = 1; K < Len; ++K)
            V = (V << 6) | (static_cast<unsigned char>(S[I + std::size_t(K)]) & 0x3F);
        Out.push_back(V);
        I += std::size_t(Len);
    }
    return Out;
}

// Always returns at least one line; "a\n" gives {"a", ""} and an empty text gives {""}.
std::vector<std::u32string> SplitLines(const std::u32string& Text)
{
    std::vector<std::u32string> Lines(1);
    for (char32_t C : Text) {
        if (C == U'\n')
            Lines.emplace_back();
        else
            Lines.back().push_back(C);
    }
    return Lines;
}

// A letter of Drop and Merge: its place in the layout and the text it draws (none for breaks).
struct TLetter {
    std::u32string Glyph;
    double X = 0;
    double Y = 0;
};

// TotalHeight is the number of lines times the line height; MaxWidth is the width of the widest
// line.
struct TLetterLayout {
    std::vector<TLetter> Letters;
    int TotalHeight = 0;
    int MaxWidth = 0;
};

// Letter by letter, each line centred within the text picture's width Tw; line breaks are
// letters of no width (they count in Merge's odd/even numbering).
TLetterLayout LayOutLetters(const std::u32string& Text, const TTextPainter& P, int Tw,
                            TTextLineAlign Align = TTextLineAlign::laCenter)
{
    TLetterLayout L;
    const int Lh = P.LineHeight();
    std::u32string Full = Text;
    // The added break makes the last line shift and be counted like every other line.
    Full.push_back(U'\n');  // the end of the last line
    int Line = 0;
    int X = 0;
    std::size_t LineStart = 0;
    for (char32_t C : Full) {
        TLetter Letter;
        Letter.X = X;
        Letter.Y = double(Line) * Lh;
        if (C == U'\n') {
            // Centring moves a line of width 60 in a picture 100 wide by 50 - 30 = 20. The break
            // letter is added after the shift, so it keeps the unshifted line width as its X.
            const int Shift = Align == TTextLineAlign::laCenter ? Tw / 2 - X / 2 : TextLineOffset(Tw, X, Align);
            for (std::size_t K = LineStart; K < L.Letters.size(); ++K)
                L.Letters[K].X += Shift;
            L.MaxWidth = std::max(L.MaxWidth, X);
            L.Letters.push_back(Letter);
            ++Line;
            X = 0;
            LineStart = L.Letters.size();
            continue;
        }
        Letter.Glyph = std::u32string(1, C);
        X += P.TextWidth(Letter.Glyph);
        L.Letters.push_back(std::move(Letter));
    }
    L.Letters.pop_back();  // the appended break is no letter of the text
    L.TotalHeight = Line * Lh;
    return L;
}

// Holds references to the input, its painter and its picture, so all three must outlive Run; Out
// collects the frames in order.
class TGeneration {
public:
    explicit TGeneration(const TTextEffectInput& In) : In(In), P(*In.Painter), S(*In.S)
    {
        W = S.Width();
        H = S.Height();
        Text = TrimText(In.Text);
        T = P.Picture(Text, In.Color);
        Tw = T.Width();
        Th = T.Height();
        // Default placement centres the text; a custom place uses PosX and PosY as the top-left
        // corner as given.
        std::tie(X, Y) = TextPosition(W, H, Tw, Th, In.CustomPos, In.PosX, In.PosY);
        Random = In.Random ? In.Random : &ProgramRandom();
    }

    // The entry frames use the entry speed's delay. The last entry frame is then given the
    // duration, so the text holds that long. Exit frames use the exit speed, and an "At Once" exit
    // adds no frames.
    TEditableImage Run()
    {
        Delay = TextFrameDelay(In.EntryOptions.Speed);
        Generate(TextEntryGenerator(In.Entry), true, In.EntryOptions);
        if (Out.Count > 0)
            Out.Frames.back().AnimateInterval = ParseDurationMs(In.Duration);
        Delay = TextFrameDelay(In.ExitOptions.Speed);
        if (TextExitGenerator(In.Exit) != G::AtOnce)
            Generate(TextExitGenerator(In.Exit), false, In.ExitOptions);
        return std::move(Out);
    }

private:
    void Generate(G Gen, bool Entry, const TTextEffectOptions& O)
    {
        // A length of 0 or less is treated as 1 frame.
        const int N = std::max(O.Length, 1);
        switch (Gen) {
        case G::AtOnce:
            AddWithText(T, X, Y);
            break;
        case G::Slide:
            // Exit directions are 4..7, the same sides as entry directions 0..3, but moving away.
            Slide(Entry ? O.Direction : O.Direction + 4, N);
            break;
        case G::Fade:
            Fade(Entry, N);
            break;
        case G::Bounce:
            Bounce(Entry, N, O);
            break;
        case G::Flash:
            Flash(N, O);
            break;
        case G::Type:
            Type(Entry);
            break;
        case G::Drop:
            Drop(Entry, N);
            break;
        case G::ZoomSmall:
        case G::ZoomBig:
            Zoom(Gen == G::ZoomBig, Entry, N);
            break;
        case G::ZoomRotateSmall:
        case G::ZoomRotateBig:
            ZoomRotate(Gen == G::ZoomRotateBig, Entry, N);
            break;
        case G::MergeVertical:
        case G::MergeHorizontal:
            Merge(Gen == G::MergeVertical, Entry, N);
            break;
        }
    }

    // Built once and shared by every frame and every generation.
    static const TDrawOptions& TextCombine()
    {
        static const TDrawOptions O = TBitmap32Helper::ForegroundOnBackground(TResampler::Draft);
        return O;
    }

    // Preview frames are laid on an opaque button-face picture, while final frames keep their
    // alpha. Each frame gets the current Delay and transparent colour 0.
    void Add(TBitmap32 Frame)
    {
        if (!In.FinalRendering) {
            TBitmap32 Face(W, H, In.ButtonFace);
            Frame.DrawTo(Face, 0, 0, TextCombine());
            Face.ResetAlpha(255);
            Frame = std::move(Face);
        }
        const int I = Out.AddFrame(std::move(Frame), TFrameResizeMode::tfrmTopLeft);
        Out.Frames[std::size_t(I)].AnimateInterval = Delay;
        Out.Frames[std::size_t(I)].TransparentColor = 0;
    }

    void AddWithText(const TBitmap32& Picture, int Px, int Py)
    {
        TBitmap32 Frame = S;
        Picture.DrawTo(Frame, Px, Py, TextCombine());
        Add(std::move(Frame));
    }

    // With W=200, Tw=50, X=75 and N=5, direction 0 gives Cx=125: frame 1 puts the text at -25 and
    // frame 5 at X=75. Exit direction 4 ends at 200, just past the right edge.
    void Slide(int D, int N)
    {
        const bool Near = D == 0 || D == 3 || D == 5 || D == 6;
        const int Cy = Near ? Y + Th : H - Y;
        const int Cx = Near ? X + Tw : W - X;
        for (int I = 1; I <= N; ++I) {
            const int A = Round(double(Cx) / N * I);
            const int B = Round(double(Cy) / N * I);
            int Px = X, Py = Y;
            switch (D) {
            case 0: Px = A - Tw; break;
            case 1: Py = H - B; break;
            case 2: Px = W - A; break;
            case 3: Py = B - Th; break;
            case 4: Px = X + A; break;
            case 5: Py = Y - B; break;
            case 6: Px = X - A; break;
            default: Py = Y + B; break;
            }
            AddWithText(T, Px, Py);
        }
    }

    // Only alpha changes; a pixel of alpha 200 with N=4 fades in as 50, 100, 150, 200 and out as
    // 150, 100, 50, 0.
    void Fade(bool Entry, int N)
    {
        for (int I = 1; I <= N; ++I) {
            TBitmap32 C = T;
            TColor32* Px = C.Bits();
            const TColor32* Src = T.Bits();
            const std::size_t Count = std::size_t(Tw) * std::size_t(Th);
            for (std::size_t K = 0; K < Count; ++K) {
                const int Alpha = int(Src[K] >> 24);
                const int Part = Round(double(I) * Alpha / N);
                const int A = std::clamp(Entry ? Part : Alpha - Part, 0, 255);
                Px[K] = (Src[K] & 0x00FFFFFF) | (TColor32(A) << 24);
            }
            AddWithText(C, X, Y);
        }
    }

    // Makes 2N frames, each a step of BounceX and BounceY from the last. When a step would leave
    // the picture, the text steps back and the speed flips; for example with W-Tw=100, Px=98 and
    // Sx=4 the text lands at 94 and then moves by -4.
    void Bounce(bool Entry, int N, const TTextEffectOptions& O)
    {
        int Sx = Entry ? -O.BounceX : O.BounceX;
        int Sy = Entry ? -O.BounceY : O.BounceY;
        int Px = X, Py = Y;
        const int First = Out.Count;
        for (int K = 0; K < 2 * N; ++K) {
            AddWithText(T, Px, Py);
            Px += Sx;
            if (Px > W - Tw || Px < 0) {
                Px -= 2 * Sx;
                Sx = -Sx;
            }
            Py += Sy;
            if (Py > H - Th || Py < 0) {
                Py -= 2 * Sy;
                Sy = -Sy;
            }
        }
        // The entry is played backwards, so that it comes to rest where the text stays.
        if (Entry)
            std::reverse(Out.Frames.begin() + First, Out.Frames.end());
    }

    // The frame count is made odd, so the first and last frames show the text in its own colour;
    // N=4 gives 5 frames that alternate with the second colour or the bare picture.
    void Flash(int N, const TTextEffectOptions& O)
    {
        const TBitmap32 T2 = O.FlashTwoColors ? P.Picture(Text, O.FlashColor) : TBitmap32();
        if (N % 2 == 0)
            ++N;
        for (int I = 1; I <= N; ++I) {
            if (I % 2 == 1)
                AddWithText(T, X, Y);
            else if (O.FlashTwoColors)
                AddWithText(T2, X, Y);
            else
                Add(S);
        }
    }

    // The first Count letters of the text, lines centred in a picture of the text picture's size.
    TBitmap32 Prefix(std::size_t Count) const
    {
        // The background is fully transparent but has the text's colour, and each line is placed
        // by the line alignment within the full text width.
        TBitmap32 B(Tw, Th, In.Color & 0x00FFFFFF);
        const int Lh = P.LineHeight();
        const auto Lines = SplitLines(Text.substr(0, Count));
        for (std::size_t L = 0; L < Lines.size(); ++L) {
            if (Lines[L].empty())
                continue;
            const int Lw = P.TextWidth(Lines[L]);
            P.DrawLine(B, TextLineOffset(Tw, Lw, In.LineAlign), int(L) * Lh, Lines[L], In.Color);
        }
        return B;
    }

    // Line breaks count as letters, so "ab\ncd" makes 5 frames; the exit shows prefixes from the
    // full text down to one letter.
    void Type(bool Entry)
    {
        const std::size_t L = Text.size();
        for (std::size_t I = 1; I <= L; ++I)
            AddWithText(Prefix(Entry ? I : L - I + 1), X, Y);
    }

    // Scales Random(Scale) by 1/2^30.
    double RandomReal()
    {
        constexpr int Scale = 1 << 30;
        return Random->Random(Scale) / double(Scale);
    }

    // The letters drawn on a clear W x H picture, which is then laid on the frame.
    void AddLetters(const std::vector<TLetter>& Letters, const std::vector<std::pair<int, int>>& At)
    {
        // The layer is the full frame size, so the letter positions in At are frame coordinates.
        TBitmap32 Layer(W, H, In.Color & 0x00FFFFFF);
        for (std::size_t K = 0; K < Letters.size(); ++K)
            if (!Letters[K].Glyph.empty())
                P.DrawLine(Layer, At[K].first, At[K].second, Letters[K].Glyph, In.Color);
        AddWithText(Layer, 0, 0);
    }

    // On entry each letter starts one text height above its place, plus a random part of a line
    // height, and falls to Y plus its line offset. On exit it falls from there to its line offset
    // plus H, below the picture.
    void Drop(bool Entry, int N)
    {
        const TLetterLayout L = LayOutLetters(Text, P, Tw, In.LineAlign);
        const int Lh = P.LineHeight();
        std::vector<TLetter> Letters = L.Letters;
        std::vector<double> Target(Letters.size()), Speed(Letters.size());
        for (std::size_t K = 0; K < Letters.size(); ++K) {
            TLetter& Lt = Letters[K];
            const double Y0 = Lt.Y;
            if (Entry) {
                Target[K] = Y0 + Y;
                Lt.Y = Y0 - L.TotalHeight + Random->Random(std::max(Lh, 1));
            } else {
                Lt.Y = Y0 + Y;
                Target[K] = Y0 + H;
            }
            double V = (Target[K] - Lt.Y) / N;
            // Each speed is the even share (Target - start)/N times (1 + 0.6r), with r from
            // RandomReal, so letters usually arrive before round N and are then held at their
            // target.
            V = V + RandomReal() * 0.6 * V;
            Speed[K] = V;
        }
        std::vector<std::pair<int, int>> At(Letters.size());
        for (int Round_ = 0; Round_ < N; ++Round_) {
            bool Moving = false;
            for (std::size_t K = 0; K < Letters.size(); ++K) {
                TLetter& Lt = Letters[K];
                Lt.Y += Speed[K];
                if (Lt.Y < Target[K])
                    Moving = true;
                else
                    Lt.Y = Target[K];
                At[K] = {Round(Lt.X) + X, Round(Lt.Y)};
            }
            // On exit, once every letter has reached its target no further frame is added; on
            // entry the frame with all letters at rest is drawn and then the loop stops.
            if (!Entry && !Moving)
                break;
            AddLetters(Letters, At);
            if (!Moving)
                break;
        }
    }

    // The text is stretched into a rectangle that grows or shrinks around its place. For the big
    // zoom with K=N, Dx=-2*Tw gives a width of 5*Tw. For the small zoom with K=N, Dx=Tw/2 gives a
    // width of 0. The entry runs K from N-1 down to 0, ending at natural size.
    void Zoom(bool Big, bool Entry, int N)
    {
        for (int I = 1; I <= N; ++I) {
            const int K = Entry ? N - I : I;
            int Dx, Dy;
            if (Big) {
                Dx = -Round(K * Tw / (N / 2.0));
                Dy = -Round(K * Th / (N / 2.0));
            } else {
                Dx = Round(K * double(Tw) / (2.0 * N));
                Dy = Round(K * double(Th) / (2.0 * N));
            }
            TBitmap32 Frame = S;
            const TRect R{X + Dx, Y + Dy, X + Tw - Dx, Y + Th - Dy};
            if (!T.Empty())
                T.DrawTo(Frame, R, TextCombine());
            Add(std::move(Frame));
        }
    }

    void ZoomRotate(bool Big, bool Entry, int N)
    {
        for (int I = 1; I <= N; ++I) {
            // The big entry scale goes from (3N-2)/N down to 1 and the big exit from (N+2)/N up to
            // 3; the small entry goes I/N up to 1 and the small exit down to 0.
            const double F = Big ? (Entry ? (3.0 * N - 2.0 * I) / N : (N + 2.0 * I) / N)
                                 : (Entry ? double(I) / N : double(N - I) / N);
            TBitmap32 Frame = S;
            if (!T.Empty()) {
                TAffineTransformation A;
                A.SetSrcRect({0, 0, double(Tw), double(Th)});
                A.Rotate(Tw / 2.0, Th / 2.0, 360.0 * I / N);
                A.Scale(F, F);
                // The shift keeps the scaled text centred on its place; at F=1 it is just (X, Y).
                A.Translate((1 - F) * Tw / 2 + X, (1 - F) * Th / 2 + Y);
                Transform(Frame, T, A, TextCombine());
            }
            Add(std::move(Frame));
        }
    }

    // Letters 1, 3, 5 and so on (counting breaks) come from one side and the others from the
    // opposite side; exit swaps the sides and reverses each path. Positions move linearly,
    // reaching the path's end at I=N.
    void Merge(bool Vertical, bool Entry, int N)
    {
        const TLetterLayout L = LayOutLetters(Text, P, Tw, In.LineAlign);
        const int Max = L.MaxWidth;
        const int M = Tw - Max;
        struct TPath {
            double X1, Y1, X2, Y2;
        };
        std::vector<TPath> Paths;
        for (std::size_t K = 0; K < L.Letters.size(); ++K) {
            const bool Odd = K % 2 == 0;  // letters count from 1
            const double Lx = L.Letters[K].X, Ly = L.Letters[K].Y;
            const double Rx = Lx + X, Ry = Ly + Y;  // at rest
            double Ox, Oy;                          // where it comes from or goes to
            if (Vertical) {
                Ox = Rx;
                const bool Above = Entry ? Odd : !Odd;
                Oy = Above ? Ly - L.TotalHeight : Ly + H;
            } else {
                Oy = Ry;
                const bool Left = Entry ? Odd : !Odd;
                // With Max=80 and Tw=100, M=20, so a letter at Lx=30 starts at -50 on the left or
                // at W+10 on the right.
                Ox = Left ? Lx - Max : W + Lx - M;
            }
            Paths.push_back(Entry ? TPath{Ox, Oy, Rx, Ry} : TPath{Rx, Ry, Ox, Oy});
        }
        std::vector<std::pair<int, int>> At(Paths.size());
        for (int I = 1; I <= N; ++I) {
            for (std::size_t K = 0; K < Paths.size(); ++K) {
                const TPath& Q = Paths[K];
                At[K] = {Round(Q.X1 + (Q.X2 - Q.X1) * I / N), Round(Q.Y1 + (Q.Y2 - Q.Y1) * I / N)};
            }
            AddLetters(L.Letters, At);
        }
    }

    const TTextEffectInput& In;
    const TTextPainter& P;
    const TBitmap32& S;
    int W = 0, H = 0;
    std::u32string Text;
    TBitmap32 T;
    int Tw = 0, Th = 0;
    int X = 0, Y = 0;
    int Delay = 0;
    TRandomSource* Random = nullptr;
    TEditableImage Out;
};

// Predicts the frame counts of Generate without drawing. An "At Once" exit adds none, and Type is
// capped at 2^30 letters; Drop is counted as N, though it may stop earlier.
int CountFrames(G Gen, bool Entry, const TTextEffectOptions& O, std::size_t Letters)
{
    const int N = std::max(O.Length, 1);
    switch (Gen) {
    case G::AtOnce:
        return Entry ? 1 : 0;
    case G::Bounce:
        return 2 * N;
    case G::Flash:
        return N % 2 == 0 ? N + 1 : N;
    case G::Type:
        return int(std::min<std::size_t>(Letters, 1u << 30));
    default:
        return N;
    }
}

}  // namespace

// Carriage returns become line breaks, with CR LF counted once. Characters up to a space,
// including breaks and control codes, are then stripped from both ends, so "\r\n Hi \r\n" becomes
// "Hi".
std::u32string TrimText(std::string_view Utf8)
{
    std::u32string Raw = FromUtf8(Utf8);
    std::u32string Text;
    Text.reserve(Raw.size());
    for (std::size_t I = 0; I < Raw.size(); ++I) {
        if (Raw[I] == U'\r') {
            Text.push_back(U'\n');
            if (I + 1 < Raw.size() && Raw[I + 1] == U'\n')
                ++I;
        } else {
            Text.push_back(Raw[I]);
        }
    }
    std::size_t B = 0, E = Text.size();
    while (B < E && Text[B] <= U' ')
        ++B;
    while (E > B && Text[E - 1] <= U' ')
        --E;
    return Text.substr(B, E - B);
}

// Keeps only digits and dots, so "15 sec." becomes "15." and then "15", giving 15000. Text with no
// digits, a leading dot, two dots, or more than 2e9 ms gives 0.
int ParseDurationMs(std::string_view Text)
{
    std::string Digits;
    for (char C : Text)
        if ((C >= '0' && C <= '9') || C == '.')
            Digits.push_back(C);
    if (!Digits.empty() && Digits.back() == '.')
        Digits.pop_back();
    if (Digits.empty())
        return 0;
    // Only "digits[.digits]" is a number; "1.2.3" is unreadable.
    const auto Dot = Digits.find('.');
    if (Dot != std::string::npos && (Dot == 0 || Digits.find('.', Dot + 1) != std::string::npos))
        return 0;
    try {
        const double Seconds = std::stod(Digits);
        if (!std::isfinite(Seconds) || Seconds * 1000 > 2e9)
            return 0;
        return Round(Seconds * 1000);
    } catch (const std::exception&) {
        return 0;
    }
}

// With Tw=100 and Lw=60, left gives 0, right gives 40 and the default centre gives 20.
int TextLineOffset(int Tw, int Lw, TTextLineAlign Align)
{
    switch (Align) {
    case TTextLineAlign::laLeft: return 0;
    case TTextLineAlign::laRight: return Tw - Lw;
    default: return (Tw - Lw) / 2;
    }
}

// Centres by integer division, so with W=101 and Tw=50 the text starts at 25.
std::pair<int, int> TextPosition(int W, int H, int Tw, int Th, bool Custom, int PosX, int PosY)
{
    if (Custom)
        return {PosX, PosY};
    return {(W - Tw) / 2, (H - Th) / 2};
}

int TextEffectFrameCount(const TTextEffectInput& In)
{
    const std::size_t Letters = TrimText(In.Text).size();
    return CountFrames(TextEntryGenerator(In.Entry), true, In.EntryOptions, Letters) +
           CountFrames(TextExitGenerator(In.Exit), false, In.ExitOptions, Letters);
}

// A missing picture counts as 0x0, and the painter part is added only when one is set; the sum
// saturates at UINT64_MAX instead of wrapping.
std::uint64_t TextEffectBytes(const TTextEffectInput& In)
{
    const std::uint64_t W = In.S ? std::uint64_t(In.S->Width()) : 0;
    const std::uint64_t H = In.S ? std::uint64_t(In.S->Height()) : 0;
    const std::uint64_t Frames = std::uint64_t(TextEffectFrameCount(In));
    // The frames, their copies in the document and a few working pictures of the frame's size.
    std::uint64_t Bytes = PictureBytes(W, H, 2 * Frames + 4);
    if (In.Painter) {
        const auto [Tw, Th] = In.Painter->PictureSize(TrimText(In.Text));
        // The text pictures (two for Flash) and the big zoom's five-fold stretch of one.
        const std::uint64_t T = PictureBytes(std::uint64_t(std::max(Tw, 0)), std::uint64_t(std::max(Th, 0)), 3 + 25);
        Bytes = Bytes > UINT64_MAX - T ? UINT64_MAX : Bytes + T;
    }
    return Bytes;
}

// Both the picture and the painter must be set, or std::invalid_argument is thrown.
TEditableImage GenerateTextEffect(const TTextEffectInput& In)
{
    if (!In.S || !In.Painter)
        throw std::invalid_argument("GenerateTextEffect needs a picture and a painter");
    return TGeneration(In).Run();
}

// Each frame is appended and then moved to StartFrame+I+1, so the frames follow the start frame in
// order; with StartFrame 2, three frames land at 3, 4 and 5. An empty Frames or an invalid
// StartFrame changes nothing.
void InsertTextFrames(TEditableImage& Doc, int StartFrame, const TEditableImage& Frames)
{
    if (Frames.Count == 0 || StartFrame < 0 || StartFrame >= Doc.Count)
        return;
    for (int I = 0; I < Frames.Count; ++I) {
        const int At = Doc.AddFrame32(Frames.Frames[std::size_t(I)].B);
        Doc.AssignFrameData(At, Frames.Frames[std::size_t(I)]);
        Doc.MoveFrame(At, StartFrame + I + 1);
    }
}

}  // namespace loomstep
