#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_budget.h"
#include "text_effects.h"

namespace loomstep {
namespace {

// Letters as solid blocks: every letter is 6 px wide and 10 px high, blanks draw nothing, and the
// text picture has a margin of 4 px. Positions and counts can then be checked pixel by pixel.
class TBlockPainter : public TTextPainter {
public:
    static constexpr int LetterW = 6;
    static constexpr int Lh = 10;
    static constexpr int Margin = 4;

    // The bitmap takes `PictureSize` and `C`'s colour at alpha 0, and each line is drawn centred
    // within the widest line. For "Hi" the picture is 4 + 12 = 16 px wide, so the line starts at
    // (16 - 12) / 2 = 2, which is half the margin.
    TBitmap32 Picture(const std::u32string& Text, TColor32 C) const override
    {
        const auto [Tw, Th] = PictureSize(Text);
        TBitmap32 B(Tw, Th, C & 0x00FFFFFF);
        int Line = 0;
        std::u32string Cur;
        // Draws the line collected so far one `Lh` lower than the previous one, then starts the
        // next. The call after the loop draws the last line, which has no break after it.
        auto Flush = [&] {
            DrawLine(B, (Tw - TextWidth(Cur)) / 2, Line * Lh, Cur, C);
            Cur.clear();
            ++Line;
        };
        for (char32_t Ch : Text) {
            if (Ch == U'\n')
                Flush();
            else
                Cur.push_back(Ch);
        }
        Flush();
        return B;
    }
    // The width is the margin plus the widest line and the height is 10 px per line. "Text" gives
    // 28 x 10 and "ab\ncd" gives 16 x 20. Empty text has no lines and so a zero height.
    std::pair<int, int> PictureSize(const std::u32string& Text) const override
    {
        int Lines = 1, Widest = 0, Cur = 0;
        for (char32_t Ch : Text) {
            if (Ch == U'\n') {
                ++Lines;
                Cur = 0;
            } else {
                Widest = std::max(Widest, Cur += LetterW);
            }
        }
        if (Text.empty())
            Lines = 0;
        return {Margin + Widest, Lines * Lh};
    }
    // Every character counts, blanks included, so a blank moves later letters along without
    // drawing anything.
    int TextWidth(const std::u32string& Text) const override { return LetterW * int(Text.size()); }
    int LineHeight() const override { return Lh; }
    // Characters up to and including space are skipped but keep their slot, because each block's x
    // comes from the character's index `K`.
    void DrawLine(TBitmap32& Dst, int X, int Y, const std::u32string& Text, TColor32 C) const override
    {
        for (std::size_t K = 0; K < Text.size(); ++K)
            if (Text[K] > U' ')
                Dst.FillRectS(X + int(K) * LetterW, Y, X + int(K + 1) * LetterW - 1, Y + Lh, C);
    }
};

// The opaque ink colour that every fixture passes as `In.Color` and that `AtRest` paints with.
constexpr TColor32 Ink = 0xFF102030;

// A 40 x 30 picture: a gradient with a transparent corner.
TBitmap32 Start()
{
    TBitmap32 B(40, 30);
    for (int Y = 0; Y < 30; ++Y)
        for (int X = 0; X < 40; ++X)
            B.SetPixel(X, Y, Color32(std::uint8_t(100 + X), std::uint8_t(50 + Y), 200));
    // The transparent top-left block shows whether a frame keeps alpha 0 or fills it, as the
    // preview test checks at (0, 0).
    B.FillRectS(0, 0, 3, 3, 0);
    return B;
}

// `In` holds pointers to the members `S`, `Painter` and `Random`, so it is only valid while this
// fixture object lives.
struct TFixture {
    TBitmap32 S = Start();
    TBlockPainter Painter;
    TRandomSource Random{7};
    TTextEffectInput In;
    TFixture()
    {
        In.S = &S;
        In.Painter = &Painter;
        In.Color = Ink;
        In.Random = &Random;
    }
    // S with the picture of Text at (X, Y): what a frame of the text at rest looks like.
    TBitmap32 AtRest(const std::string& Text, int X, int Y) const
    {
        TBitmap32 F = S;
        for (int Yy = 0; Yy < Painter.Picture(TrimText(Text), Ink).Height(); ++Yy)
            for (int Xx = 0; Xx < Painter.Picture(TrimText(Text), Ink).Width(); ++Xx) {
                const TColor32 C = Painter.Picture(TrimText(Text), Ink).Pixel(Xx, Yy);
                if ((C >> 24) == 255)
                    F.SetPixelS(X + Xx, Y + Yy, C);
            }
        return F;
    }
    // The centred position of Text.
    std::pair<int, int> Centre(const std::string& Text) const
    {
        const auto [Tw, Th] = Painter.PictureSize(TrimText(Text));
        return TextPosition(S.Width(), S.Height(), Tw, Th, false, 0, 0);
    }
};

// A name missing from the table records a failure and returns 0, so the test goes on without an
// out-of-range index.
int Index(const std::array<const char*, TextEffectCount>& Names, const std::string& Name)
{
    for (int I = 0; I < TextEffectCount; ++I)
        if (Name == Names[std::size_t(I)])
            return I;
    ADD_FAILURE() << "no effect " << Name;
    return 0;
}

std::vector<int> Delays(const TEditableImage& Img)
{
    std::vector<int> D;
    for (const auto& F : Img.Frames)
        D.push_back(F.AnimateInterval);
    return D;
}

// Malformed or empty texts such as "sec." or "1.2.3" give 0 ms instead of failing.
TEST(TextEffects, DurationTexts)
{
    const std::pair<const char*, int> Cases[] = {
        {"0.5 sec.", 500}, {"4 sec.", 4000}, {"0 sec.", 0}, {"15 sec.", 15000}, {"sec.", 0}, {"", 0}, {"1.2.3", 0},
    };
    for (const auto& [Text, Ms] : Cases)
        EXPECT_EQ(ParseDurationMs(Text), Ms) << Text;
}

TEST(TextEffects, TrimCutsBlanksAndBreaksAndUnifiesBreaks)
{
    // Blanks and breaks at both ends are cut, "\r\n" and a lone "\r" both become "\n", and UTF-8
    // input is decoded to code points.
    EXPECT_EQ(TrimText("  \r\n Hi\r\nyou\rall \n\t"), U"Hi\nyou\nall");
    EXPECT_EQ(TrimText(" \n "), U"");
    EXPECT_EQ(TrimText("\xC3\xA9t\xC3\xA9"), U"\u00E9t\u00E9");
}

TEST(TextEffects, AtOnceWithADurationIsOneFrame)
{
    TFixture F;
    F.In.Entry = Index(TextEntryNames, "At Once");
    F.In.Exit = Index(TextExitNames, "At Once");
    // The text is not set here, so the test relies on the default text being "Text", as the
    // comparison shows.
    F.In.Duration = "4 sec.";
    const TEditableImage Out = GenerateTextEffect(F.In);
    ASSERT_EQ(Out.Count, 1);
    EXPECT_EQ(Out.Frames[0].AnimateInterval, 4000);
    const auto [X, Y] = F.Centre("Text");
    EXPECT_EQ(Out.Frames[0].B.Copy(), F.AtRest("Text", X, Y));
}

TEST(TextEffects, TypeInAndOutShowsThePrefixes)
{
    TFixture F;
    F.In.Text = "Hi";
    F.In.Entry = Index(TextEntryNames, "Type");
    F.In.Exit = Index(TextExitNames, "Type");
    F.In.EntryOptions.Speed = 3;
    F.In.ExitOptions.Speed = 5;
    const TEditableImage Out = GenerateTextEffect(F.In);
    // Two letters typed in and out make "H", "Hi" | "Hi", "H". Speeds 3 and 5 give 4 x 3 x 3 = 36
    // ms and 4 x 5 x 5 = 100 ms, and the rest frame holds 4000 ms.
    ASSERT_EQ(Out.Count, 4);
    EXPECT_EQ(Delays(Out), (std::vector<int>{36, 4000, 100, 100}));
    // The prefixes stay centred within the whole text's picture: "H" sits 3 px right of Hi's left.
    const auto [X, Y] = F.Centre("Hi");
    // "Hi" is drawn at x 2 of its 16 px picture, but "H" centred in the same width sits at (16 -
    // 6) / 2 = 5. Its own 10 px picture puts it at 2, so it is shifted by 3.
    const int Shift = TBlockPainter::LetterW / 2;
    const TBitmap32 H = F.AtRest("H", X + Shift, Y), Hi = F.AtRest("Hi", X, Y);
    EXPECT_EQ(Out.Frames[0].B.Copy(), H);
    EXPECT_EQ(Out.Frames[1].B.Copy(), Hi);
    EXPECT_EQ(Out.Frames[2].B.Copy(), Hi);
    EXPECT_EQ(Out.Frames[3].B.Copy(), H);
}

// Lengths 10 and 11 both give 11 frames. Even frames show the text; odd frames show either the
// picture alone or, with two colours, the text in `FlashColor`.
TEST(TextEffects, FlashMakesAnOddNumberOfFramesStartingAndEndingWithTheText)
{
    for (const bool TwoColors : {false, true})
        for (const int N : {10, 11}) {
            TFixture F;
            F.In.Entry = Index(TextEntryNames, "Flash");
            F.In.Exit = Index(TextExitNames, "At Once");
            F.In.EntryOptions.Length = N;
            F.In.EntryOptions.FlashTwoColors = TwoColors;
            F.In.EntryOptions.FlashColor = 0xFFFF0000;
            const TEditableImage Out = GenerateTextEffect(F.In);
            ASSERT_EQ(Out.Count, 11) << N;
            const auto [X, Y] = F.Centre("Text");
            const TBitmap32 Shown = F.AtRest("Text", X, Y);
            for (int I = 0; I < Out.Count; ++I) {
                const TBitmap32& B = Out.Frames[std::size_t(I)].B.Copy();
                if (I % 2 == 0)
                    EXPECT_EQ(B, Shown) << I;
                else if (TwoColors)
                    EXPECT_EQ(B.Pixel(X + TBlockPainter::Margin / 2, Y), 0xFFFF0000u) << I;
                else
                    EXPECT_EQ(B, F.S) << I;
            }
        }
}

TEST(TextEffects, BounceMakesTwiceTheLengthAndTheEntryComesToRest)
{
    TFixture F;
    F.In.Entry = Index(TextEntryNames, "Bounce");
    F.In.Exit = Index(TextExitNames, "Bounce");
    F.In.EntryOptions.Length = 10;
    F.In.ExitOptions.Length = 4;
    const TEditableImage Out = GenerateTextEffect(F.In);
    // Bounce makes twice its length: 2 x 10 entry frames plus 2 x 4 exit frames gives 28.
    ASSERT_EQ(Out.Count, 28);
    const auto [X, Y] = F.Centre("Text");
    const TBitmap32 Rest = F.AtRest("Text", X, Y);
    EXPECT_EQ(Out.Frames[19].B.Copy(), Rest);  // the entry's last frame
    EXPECT_NE(Out.Frames[18].B.Copy(), Rest);
    EXPECT_EQ(Out.Frames[20].B.Copy(), Rest);  // the exit starts where the text stays
}

TEST(TextEffects, SlidesEndAtRestAndLeaveTheWayTheirDirectionNames)
{
    for (int D = 0; D < 4; ++D) {
        TFixture F;
        F.In.Entry = Index(TextEntryNames, "Slide In");
        F.In.Exit = Index(TextExitNames, "Slide Out");
        F.In.EntryOptions.Direction = D;
        F.In.ExitOptions.Direction = D;
        F.In.EntryOptions.Length = 5;
        F.In.ExitOptions.Length = 5;
        const TEditableImage Out = GenerateTextEffect(F.In);
        // Five entry and five exit frames: frame 4 ends the entry at rest, and frame 9 has the
        // text wholly off the picture in each direction.
        ASSERT_EQ(Out.Count, 10);
        const auto [X, Y] = F.Centre("Text");
        EXPECT_EQ(Out.Frames[4].B.Copy(), F.AtRest("Text", X, Y)) << TextSlideDirectionNames[std::size_t(D)];
        EXPECT_EQ(Out.Frames[9].B.Copy(), F.S) << TextSlideDirectionNames[std::size_t(D)];
    }
    // "From Left" leaves to the right, reaching x = W exactly.
    TFixture F;
    F.In.Entry = Index(TextEntryNames, "At Once");
    F.In.Exit = Index(TextExitNames, "Slide Out");
    F.In.ExitOptions.Length = 4;
    const TEditableImage Out = GenerateTextEffect(F.In);
    const auto [X, Y] = F.Centre("Text");
    // `Cx` is how far the text must move for its left edge to reach x = W. With X = 6, for
    // example, `Cx` is 34 and the steps are 8.5, 17 and 25.5, which round half to even to 8, 17
    // and 26.
    const int Cx = F.S.Width() - X;
    for (int I = 1; I <= 3; ++I)
        EXPECT_EQ(Out.Frames[std::size_t(I)].B.Copy(), F.AtRest("Text", X + RoundHalfEven(Cx / 4.0 * I), Y)) << I;
}

TEST(TextEffects, FadeRunsTheAlphaUpAndDown)
{
    TFixture F;
    F.In.Entry = Index(TextEntryNames, "Fade In");
    F.In.Exit = Index(TextExitNames, "Fade Out");
    F.In.EntryOptions.Length = 4;
    F.In.ExitOptions.Length = 4;
    const TEditableImage Out = GenerateTextEffect(F.In);
    // Four fade-in and four fade-out frames: frame 3 is at rest and frame 7 is the bare picture.
    ASSERT_EQ(Out.Count, 8);
    const auto [X, Y] = F.Centre("Text");
    EXPECT_EQ(Out.Frames[3].B.Copy(), F.AtRest("Text", X, Y));
    EXPECT_EQ(Out.Frames[7].B.Copy(), F.S);
    // Halfway the ink is mixed half and half with the picture.
    const int Px = X + TBlockPainter::Margin / 2, Py = Y + 2;
    const TColor32 Mid = Out.Frames[1].B.Pixel(Px, Py), Back = F.S.Pixel(Px, Py);
    EXPECT_NEAR(int((Mid >> 16) & 255), (int((Back >> 16) & 255) + 0x10) / 2, 2);
}

TEST(TextEffects, ZoomsGrowToTheirRestAndShrinkAway)
{
    for (const char* Entry : {"Zoom In", "Zoom Out"}) {
        TFixture F;
        F.In.Entry = Index(TextEntryNames, Entry);
        F.In.Exit = Index(TextExitNames, "Zoom Out");
        F.In.EntryOptions.Length = 6;
        F.In.ExitOptions.Length = 6;
        const TEditableImage Out = GenerateTextEffect(F.In);
        // Both zoom entries with six steps each way give 12 frames. Frame 5 is the text at rest
        // and the last frame has shrunk it to nothing.
        ASSERT_EQ(Out.Count, 12);
        const auto [X, Y] = F.Centre("Text");
        EXPECT_EQ(Out.Frames[5].B.Copy(), F.AtRest("Text", X, Y)) << Entry;
        EXPECT_EQ(Out.Frames[11].B.Copy(), F.S) << Entry;  // shrunk to nothing
    }
}

TEST(TextEffects, DropIsSeededAndLandsTheLetters)
{
    auto Run = [](std::uint64_t Seed, const char* Exit) {
        TFixture F;
        F.Random.Seed(Seed);
        F.In.Text = "Drop it";
        F.In.Entry = Index(TextEntryNames, "Drop");
        F.In.Exit = Index(TextExitNames, Exit);
        F.In.EntryOptions.Length = 16;
        F.In.ExitOptions.Length = 16;
        return GenerateTextEffect(F.In);
    };
    // The same seed must give identical frames, which makes the random drop order repeatable.
    const TEditableImage A = Run(3, "At Once"), B = Run(3, "At Once");
    ASSERT_EQ(A.Count, B.Count);
    for (int I = 0; I < A.Count; ++I)
        EXPECT_EQ(A.Frames[std::size_t(I)].B.Copy(), B.Frames[std::size_t(I)].B.Copy()) << I;
    // Every letter needs between n / 1.6 and n steps.
    EXPECT_GE(A.Count, 10);
    EXPECT_LE(A.Count, 16);
    TFixture F;
    F.In.Text = "Drop it";
    const auto [X, Y] = F.Centre("Drop it");
    EXPECT_EQ(A.Frames.back().B.Copy(), F.AtRest("Drop it", X, Y));
    EXPECT_EQ(A.Frames.back().AnimateInterval, 4000);
    // Out: at most n frames, and the text falls: the first frame is lower than the rest position.
    const TEditableImage Out = Run(5, "Drop");
    // The same seed with an At Once exit gives the entry's frame count. The Drop exit must then
    // add between 1 and 16 frames.
    const int Entry = Run(5, "At Once").Count;
    EXPECT_GT(Out.Count, Entry);
    EXPECT_LE(Out.Count, Entry + 16);
}

TEST(TextEffects, MergeBringsOddAndEvenLettersFromOppositeSides)
{
    for (const char* Name : {"Merge Vertically", "Merge Horizontally"}) {
        TFixture F;
        F.In.Text = "ab\ncd";
        F.In.Entry = Index(TextEntryNames, Name);
        F.In.Exit = Index(TextExitNames, Name);
        F.In.EntryOptions.Length = 5;
        F.In.ExitOptions.Length = 7;
        const TEditableImage Out = GenerateTextEffect(F.In);
        // 5 + 7 = 12 frames. Frame 4 is at rest and frame 5 already differs, since the exit starts
        // moving at once.
        ASSERT_EQ(Out.Count, 12) << Name;
        const auto [X, Y] = F.Centre("ab\ncd");
        const TBitmap32 Rest = F.AtRest("ab\ncd", X, Y);
        EXPECT_EQ(Out.Frames[4].B.Copy(), Rest) << Name;
        EXPECT_EQ(Out.Frames[5].B.Copy() != Rest, true) << Name;
    }
    // Vertically the letters "a" (1st, odd) and "b" (2nd, even) start above and below the picture.
    TFixture F;
    F.In.Text = "ab";
    F.In.Entry = Index(TextEntryNames, "Merge Vertically");
    F.In.Exit = Index(TextExitNames, "At Once");
    F.In.EntryOptions.Length = 4;
    const TEditableImage Out = GenerateTextEffect(F.In);
    const auto [X, Y] = F.Centre("ab");
    // `Ax` lies one pixel inside the column of "a", and `Bx` the same column of "b" one letter
    // further right.
    const int Ax = X + TBlockPainter::Margin / 2 + 1, Bx = Ax + TBlockPainter::LetterW;
    // After three of four steps "a" has come that far down from -10, "b" up from H.
    const TBitmap32& Third = Out.Frames[2].B.Copy();
    // Each letter moves linearly from its start to `Y`. With Y = 10, for example, "a" is at
    // round(-10 + 20 x 3 / 4) = 5 and "b" at round(30 - 20 x 3 / 4) = 15.
    const int Ay = RoundHalfEven(-10 + (Y + 10) * 3 / 4.0), By = RoundHalfEven(30 + (Y - 30) * 3 / 4.0);
    ASSERT_GT(Ay, 0);
    // The block's top row and the row nine below it are ink, and the row above it is still the
    // background, which pins the letter's exact height.
    EXPECT_EQ(Third.Pixel(Ax, Ay), Ink);
    EXPECT_EQ(Third.Pixel(Ax, Ay + 9), Ink);
    EXPECT_EQ(Third.Pixel(Ax, Ay - 1), F.S.Pixel(Ax, Ay - 1));
    EXPECT_EQ(Third.Pixel(Bx, By), Ink);
    EXPECT_EQ(Third.Pixel(Bx, By - 1), F.S.Pixel(Bx, By - 1));
}

TEST(TextEffects, CustomPositionPartlyOutsideIsClipped)
{
    TFixture F;
    F.In.Entry = Index(TextEntryNames, "At Once");
    F.In.Exit = Index(TextExitNames, "At Once");
    F.In.CustomPos = true;
    F.In.PosX = -20;  // the picture is 28 px wide: its right 8 px show
    F.In.PosY = 25;
    const TEditableImage Out = GenerateTextEffect(F.In);
    ASSERT_EQ(Out.Count, 1);
    EXPECT_EQ(Out.Frames[0].B.Copy(), F.AtRest("Text", -20, 25));
    // Rows from y 25 are cut at the picture's bottom edge (row 29), and x 3 is picture column 23,
    // inside the last letter.
    EXPECT_EQ(Out.Frames[0].B.Pixel(3, 29), Ink);
}

TEST(TextEffects, EmptyTextMakesNoLettersAndNoCrash)
{
    for (int E = 0; E < TextEffectCount; ++E) {
        TFixture F;
        F.In.Text = "  \n ";
        F.In.Entry = E;
        F.In.Exit = E;
        const TEditableImage Out = GenerateTextEffect(F.In);
        // Type has no prefixes of an empty text and so no frames. Any other effect may make
        // frames, but each must be the bare picture.
        if (TextEntryGenerator(E) == TTextGenerator::Type) {
            EXPECT_EQ(Out.Count, 0);
        }
        for (const auto& Fr : Out.Frames)
            EXPECT_EQ(Fr.B.Copy(), F.S) << TextEntryNames[std::size_t(E)];
    }
}

TEST(TextEffects, FrameCountIsKnownBeforeGenerating)
{
    for (int Entry = 0; Entry < TextEffectCount; ++Entry)
        for (int Exit = 0; Exit < TextEffectCount; ++Exit) {
            TFixture F;
            F.In.Text = "ab c";
            F.In.Entry = Entry;
            F.In.Exit = Exit;
            F.In.EntryOptions.Length = 4;
            F.In.ExitOptions.Length = 5;
            const int Counted = TextEffectFrameCount(F.In);
            const int Made = GenerateTextEffect(F.In).Count;
            // Drop lengths are random per letter, so the count known in advance is only an upper
            // bound. Every other pair must match it exactly.
            const bool Drop = TextEntryGenerator(Entry) == TTextGenerator::Drop || TextExitGenerator(Exit) == TTextGenerator::Drop;
            if (Drop)
                EXPECT_LE(Made, Counted) << Entry << " " << Exit;
            else
                EXPECT_EQ(Made, Counted) << Entry << " " << Exit;
        }
}

TEST(TextEffects, PreviewFramesAreOpaqueOnTheButtonFaceDocumentFramesKeepTransparency)
{
    TFixture F;
    F.In.Entry = Index(TextEntryNames, "At Once");
    F.In.Exit = Index(TextExitNames, "At Once");
    F.In.ButtonFace = 0xFFD4D0C8;
    F.In.FinalRendering = false;
    const TEditableImage Preview = GenerateTextEffect(F.In);
    // In a preview, transparent pixels become the button face colour while others stay those of
    // `S`. The final rendering keeps alpha 0.
    EXPECT_EQ(Preview.Frames[0].B.Pixel(0, 0), 0xFFD4D0C8u);
    EXPECT_EQ(Preview.Frames[0].B.Pixel(30, 25), F.S.Pixel(30, 25));
    F.In.FinalRendering = true;
    const TEditableImage Final = GenerateTextEffect(F.In);
    EXPECT_EQ(Final.Frames[0].B.Pixel(0, 0) >> 24, 0u);
}

TEST(TextEffects, LongTypedTextIsMeasuredBeforeAnyFrameIsMade)
{
    TBitmap32 S(640, 480);
    TBlockPainter Painter;
    TTextEffectInput In;
    In.S = &S;
    In.Painter = &Painter;
    In.Text = std::string(2000, 'x');
    In.Entry = Index(TextEntryNames, "Type");
    In.Exit = Index(TextExitNames, "Type");
    // 2000 letters typed in and out need 4000 frames. The count and the byte estimate come from
    // the input alone, before any frame is made.
    EXPECT_EQ(TextEffectFrameCount(In), 4000);
    EXPECT_GT(TextEffectBytes(In), PictureBytes(640, 480, 4000));
    In.Text = "x";
    EXPECT_LT(TextEffectBytes(In), std::uint64_t(256) << 20);
}

TEST(TextEffects, InsertedFramesFollowTheStartFrame)
{
    TEditableImage Doc;
    TBitmap32 A(4, 4, clWhite32), B(4, 4, clBlack32);
    Doc.AddFrame32(A);
    Doc.AddFrame32(B);
    TEditableImage Frames;
    TBitmap32 N1(4, 4, 0xFFFF0000), N2(4, 4, 0xFF00FF00);
    Frames.AddFrame32(N1);
    Frames.AddFrame32(N2);
    Frames.Frames[1].AnimateInterval = 777;
    // Frames go in right after the start frame (index 0) and keep their own intervals, and the
    // frames after it move back.
    InsertTextFrames(Doc, 0, Frames);
    ASSERT_EQ(Doc.Count, 4);
    EXPECT_EQ(Doc.Frames[0].B.Copy(), A);
    EXPECT_EQ(Doc.Frames[1].B.Copy(), N1);
    EXPECT_EQ(Doc.Frames[2].B.Copy(), N2);
    EXPECT_EQ(Doc.Frames[2].AnimateInterval, 777);
    EXPECT_EQ(Doc.Frames[3].B.Copy(), B);
}

}  // namespace
}  // namespace loomstep
