#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "combine.h"
#include "data_folder.h"
#include "picture_loader.h"
#include "transition_effects.h"

namespace loomstep {
namespace {

using TE = TTransitionEffect;

// An 8 x 6 start picture: a warm gradient with one transparent pixel.
TBitmap32 StartPicture()
{
    TBitmap32 B(8, 6);
    for (int Y = 0; Y < 6; ++Y)
        for (int X = 0; X < 8; ++X)
            B.SetPixel(X, Y, Color32(std::uint8_t(200 + X * 7), std::uint8_t(Y * 40), 30));
    B.SetPixel(7, 5, 0x00FF0000);
    return B;
}

// An 8 x 6 end picture as the dialog prepares it: a cool gradient, a transparent pixel and black.
TBitmap32 EndPicture()
{
    TBitmap32 B(8, 6);
    for (int Y = 0; Y < 6; ++Y)
        for (int X = 0; X < 8; ++X)
            B.SetPixel(X, Y, Color32(20, std::uint8_t(X * 30), std::uint8_t(150 + Y * 20)));
    B.SetPixel(0, 0, 0x0012AB34);
    B.SetPixel(3, 2, clBlack32);
    return PrepareEndFrame(B);
}

// A 4 x 4 sparkle: a bright centre, half-transparent ring, transparent corners.
TBitmap32 SparklePicture()
{
    TBitmap32 B(4, 4, 0x80FFFF80);
    B.FillRectS(1, 1, 3, 3, clWhite32);
    for (int C : {0, 3}) {
        B.SetPixel(C, 0, 0);
        B.SetPixel(C, 3, 0);
    }
    return B;
}

struct TFixture {
    TBitmap32 S = StartPicture(), E = EndPicture(), Sparkle = SparklePicture();
    TRandomSource Random{17};

    TEditableImage Run(int Effect, int N, TEffectParams Params = {}, int Delay = 64)
    {
        TTransitionInput In;
        In.S = &S;
        In.E = &E;
        In.N = N;
        In.Params = Params;
        In.Sparkle = &Sparkle;
        In.Random = &Random;
        return GenerateTransition(Effect, In, Delay);
    }
};

// The default options of each effect's page.
TEffectParams Defaults(int Effect)
{
    switch (TE(Effect)) {
    case TE::teIris: return {0, 1, 0};
    case TE::teZoom: return {0, 1, 0};
    case TE::teRotate: return {90, 0, 1};
    case TE::teSparkles: return {40, 25, 0};
    case TE::teZoomAndRotate: return {1, 1, 1};
    case TE::teEllipse: return {1, 0, 0};
    case TE::teClock: return {1, 0, 0};
    default: return {0, 0, 0};
    }
}

TEST(TransitionFrames, CountsAndDelaysPerEffect)
{
    struct TCase {
        int Effect;
        int Counts[4];  // for N = 2, 9, 10, 36
    };
    const int Ns[4] = {2, 9, 10, 36};
    const TCase Cases[] = {
        {1, {2, 9, 10, 36}}, {2, {2, 9, 10, 36}}, {3, {2, 9, 10, 36}},  {4, {2, 9, 10, 36}},
        {5, {2, 10, 10, 36}}, {6, {1, 8, 9, 35}}, {7, {2, 9, 10, 36}},  {8, {2, 2, 3, 9}},
        {9, {2, 9, 10, 36}}, {10, {2, 9, 10, 36}}, {11, {2, 9, 10, 36}},
    };
    TFixture F;
    for (const TCase& C : Cases) {
        for (int I = 0; I < 4; ++I) {
            const int P = 3 + I;  // speeds 3 to 6: 36, 64, 100, 144 ms
            const TEditableImage Out = F.Run(C.Effect, Ns[I], Defaults(C.Effect), 4 * P * P);
            EXPECT_EQ(Out.Count, C.Counts[I]) << "effect " << C.Effect << " N " << Ns[I];
            EXPECT_EQ(TransitionFrameCount(C.Effect, Ns[I]), C.Counts[I]);
            for (const auto& Frame : Out.Frames) {
                EXPECT_EQ(Frame.AnimateInterval, 4 * P * P);
                EXPECT_EQ(Frame.B.Width(), 8);
                EXPECT_EQ(Frame.B.Height(), 6);
            }
        }
    }
    for (int Unknown : {0, 12, -1})
        EXPECT_EQ(F.Run(Unknown, 10).Count, 0);
}

// FNV-1a over every pixel of every frame.
std::uint64_t Checksum(const TEditableImage& Img)
{
    std::uint64_t H = 1469598103934665603ull;
    for (const auto& F : Img.Frames) {
        const TPictureRef P = F.B.Read();
        for (int I = 0; I < P->Width() * P->Height(); ++I) {
            H ^= P->Bits()[I];
            H *= 1099511628211ull;
        }
    }
    return H;
}

// With LOOMSTEP_DUMP_EFFECTS set to a folder, each case's frames are written there side by side,
// enlarged, to be looked at when the checksums are regenerated on purpose.
void Dump(const std::string& Name, const TEditableImage& Img)
{
    const char* Dir = std::getenv("LOOMSTEP_DUMP_EFFECTS");
    if (!Dir)
        return;
    QImage Strip(Img.Count * 9 * 8, 6 * 8, QImage::Format_ARGB32);
    Strip.fill(0xFF808080);
    for (int I = 0; I < Img.Count; ++I)
        for (int Y = 0; Y < 6 * 8; ++Y)
            for (int X = 0; X < 8 * 8; ++X)
                Strip.setPixel(I * 72 + X, Y, Img.Frames[std::size_t(I)].B.Pixel(X / 8, Y / 8));
    Strip.save(QString::fromStdString(std::string(Dir) + "/" + Name + ".png"));
}

TEST(TransitionFrames, GoldenChecksumsOfEveryEffect)
{
    struct TCase {
        const char* Name;
        int Effect;
        TEffectParams Params;
        std::uint64_t Sum;
    };
    const TCase Cases[] = {
        {"slide-left-old", 1, {0, 0, 0}, 9637509533891926011ull},
        {"slide-down-new", 1, {3, 1, 0}, 10802074695292923427ull},
        {"slide-right-both", 1, {1, 2, 0}, 15386336286656587389ull},
        {"corners-rightdown-new", 2, {2, 1, 0}, 162365577485030921ull},
        {"corners-leftup-old", 2, {0, 0, 0}, 5322582844218870735ull},
        {"iris-corners-new", 3, {0, 1, 0}, 12902751254117700343ull},
        {"iris-iris-old", 3, {1, 0, 0}, 2372617048913200067ull},
        {"zoom-scaled-new", 4, {0, 1, 0}, 5785991240435941766ull},
        {"zoom-part-old", 4, {1, 0, 0}, 9202272909328484795ull},
        {"spin-vertical", 5, {0, 0, 0}, 12188520493557367371ull},
        {"spin-horizontal-red", 5, {1, int(0xFFFF0000u), 0}, 16286864271953513394ull},
        {"fade", 6, {0, 0, 0}, 9884651641803224015ull},
        {"rotate-90-topleft", 7, {90, 0, 1}, 17055364175290038351ull},
        {"rotate-180-center-ccw", 7, {180, 1, 0}, 2784239823536318442ull},
        {"sparkles", 8, {40, 25, 0}, 7695482167256363347ull},
        {"sparkles-big-noise", 8, {100, 60, 1}, 10908883344417898060ull},
        {"zoomrotate-new-in", 9, {1, 1, 1}, 2623132078973600395ull},
        {"zoomrotate-old-out", 9, {0, 0, 0}, 16356215318876748137ull},
        {"ellipse-out", 10, {1, 0, 0}, 15084583581809656919ull},
        {"ellipse-in-circle", 10, {0, 1, 0}, 10543600084336956359ull},
        {"clock-cw", 11, {1, 0, 0}, 886100204484050090ull},
        {"clock-ccw", 11, {0, 0, 0}, 7815459756432293619ull},
    };
    for (const TCase& C : Cases) {
        TFixture F;
        const TEditableImage Out = F.Run(C.Effect, 4, C.Params);
        Dump(C.Name, Out);
        EXPECT_EQ(Checksum(Out), C.Sum) << C.Name;
    }
}

TEST(TransitionFrames, GeometryOfTheMainCases)
{
    TFixture F;
    // Slide left, old frame moving, 4 steps over 8 pixels: 1.6 px a step, rounded halves to even.
    {
        const TEditableImage Out = F.Run(1, 4, {0, 0, 0});
        const int Shift[4] = {2, 3, 5, 6};
        for (int K = 0; K < 4; ++K) {
            const TBitmap32& D = Out.Frames[std::size_t(K)].B.Copy();
            EXPECT_EQ(D.Pixel(0, 1), F.S.Pixel(Shift[K], 1)) << K;
            EXPECT_EQ(D.Pixel(7, 1), F.E.Pixel(7, 1)) << K;  // uncovered: the end picture
        }
    }
    // Fade: the middle frame of 4 steps is the end picture over the start at alpha 127.
    {
        const TEditableImage Out = F.Run(6, 4);
        const TColor32 Got = Out.Frames[1].B.Pixel(4, 3);
        const TColor32 Want = MergeReg((F.E.Pixel(4, 3) & 0x00FFFFFF) | 0x7F000000, F.S.Pixel(4, 3));
        EXPECT_EQ(Got, Want);
    }
    // Clock, Ellipse out and the old frame zoomed out by Zoom and Rotate end on the end picture.
    for (const auto& [Effect, Params] : {std::pair{11, TEffectParams{1, 0, 0}}, std::pair{11, TEffectParams{0, 0, 0}},
                                         std::pair{9, TEffectParams{0, 0, 1}}}) {
        const TEditableImage Out = F.Run(Effect, 6, Params);
        EXPECT_EQ(Out.Frames.back().B.Copy(), F.E) << Effect;
    }
    // The first Clock step shows the end picture only right of twelve o'clock when clockwise.
    {
        const TEditableImage Cw = F.Run(11, 4, {1, 0, 0});
        EXPECT_EQ(Cw.Frames[0].B.Pixel(6, 1), F.E.Pixel(6, 1));
        EXPECT_EQ(Cw.Frames[0].B.Pixel(1, 1), F.S.Pixel(1, 1));
        const TEditableImage Ccw = F.Run(11, 4, {0, 0, 0});
        EXPECT_EQ(Ccw.Frames[0].B.Pixel(1, 1), F.E.Pixel(1, 1));
        EXPECT_EQ(Ccw.Frames[0].B.Pixel(6, 1), F.S.Pixel(6, 1));
    }
    // Spin without a background colour: the strips beside the narrowing picture are transparent.
    {
        const TEditableImage Out = F.Run(5, 4, {0, 0, 0});
        EXPECT_EQ(Out.Frames[0].B.Pixel(0, 2), 0u);
        EXPECT_EQ(Out.Frames[1].B.Pixel(0, 2), 0u);
    }
}

TEST(TransitionFrames, SparklesFollowTheSeedAndNeedAPicture)
{
    TFixture A, B, C;
    C.Random.Seed(99);
    const TEffectParams P{60, 50, 1};
    EXPECT_EQ(Checksum(A.Run(8, 10, P)), Checksum(B.Run(8, 10, P)));
    EXPECT_NE(Checksum(A.Run(8, 10, P)), Checksum(C.Run(8, 10, P)));
    // Without a readable picture nothing is made.
    A.Sparkle = TBitmap32();
    EXPECT_EQ(A.Run(8, 10, P).Count, 0);
    // A sparkle scaled to nothing still leaves the frames (noise only).
    B.Sparkle = TBitmap32(1, 1, clWhite32);
    EXPECT_EQ(B.Run(8, 10, {1, 25, 0}).Count, 3);
}

TEST(TransitionFrames, TheShippedSparklesAreReadable)
{
    const auto Folder = ProgramDataFolder() / "clipart" / "sparkles";
    TBitmap32 P;
    ASSERT_TRUE(LoadPictureToBitmap32(Folder / "sparkle2.png", P));
    EXPECT_GE(P.Width(), 16);
    // Transparent at the corners, opaque in the middle: the radial falloff.
    EXPECT_EQ(AlphaComponent(P.Pixel(0, 0)), 0);
    EXPECT_GT(AlphaComponent(P.Pixel(P.Width() / 2, P.Height() / 2)), 200);
    int Count = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder))
        Count += Entry.path().extension() == ".png";
    EXPECT_GE(Count, 5);
}

TEST(TransitionEndFrame, PreparedPixelsAndWrapping)
{
    TBitmap32 End(4, 1);
    End.SetPixel(0, 0, 0x00FFFFFF);  // transparent white
    End.SetPixel(1, 0, clBlack32);
    End.SetPixel(2, 0, 0xFF102030);
    End.SetPixel(3, 0, 0x80405060);
    const TBitmap32 E = PrepareEndFrame(End);
    EXPECT_EQ(E.Pixel(0, 0), 0u);
    EXPECT_EQ(E.Pixel(1, 0), 0xFF000001u);
    EXPECT_EQ(E.Pixel(2, 0), 0xFF102030u);
    EXPECT_EQ(E.Pixel(3, 0), 0x80405060u);

    EXPECT_EQ(TransitionEndFrame(0, 3), 1);
    EXPECT_EQ(TransitionEndFrame(2, 3), 0);  // from the last frame to the first
    EXPECT_EQ(TransitionEndFrame(0, 1), 0);  // a single frame leads to itself
}

TEditableImage Document(int Frames)
{
    TEditableImage Doc;
    for (int I = 0; I < Frames; ++I) {
        Doc.AddFrame32(TBitmap32(2, 2, Color32(std::uint8_t(I * 50), 0, 0)));
        Doc.Frames[std::size_t(I)].AnimateInterval = 1000 + I;
    }
    Doc.Looping = false;
    Doc.RepeatCount = 3;
    return Doc;
}

TEditableImage Generated(int Frames)
{
    TEditableImage G;
    for (int I = 0; I < Frames; ++I) {
        G.AddFrame32(TBitmap32(2, 2, Color32(0, 0, std::uint8_t(100 + I))));
        G.Frames[std::size_t(I)].AnimateInterval = 36;
    }
    return G;
}

std::vector<TColor32> FirstPixels(const TEditableImage& Doc)
{
    std::vector<TColor32> P;
    for (const auto& F : Doc.Frames)
        P.push_back(F.B.Pixel(0, 0));
    return P;
}

TEST(TransitionInsert, FramesFollowTheStartFrame)
{
    struct TCase {
        int Frames, Start;
        bool Sparkles;
        std::vector<TColor32> Want;
        bool Loops;
    };
    const TColor32 F0 = Color32(0, 0, 0), F1 = Color32(50, 0, 0), F2 = Color32(100, 0, 0);
    const TColor32 G0 = Color32(0, 0, 100), G1 = Color32(0, 0, 101);
    const TCase Cases[] = {
        {3, 0, false, {F0, G0, G1, F1, F2}, false},
        {3, 2, false, {F0, F1, F2, G0, G1}, false},  // after the last frame
        {3, 1, true, {F0, G0, G1, F2}, false},       // Sparkles replaces the start frame
        {1, 0, true, {G0, G1}, true},                // only generated frames left: loops forever
        {1, 0, false, {F0, G0, G1}, false},
    };
    for (const TCase& C : Cases) {
        TEditableImage Doc = Document(C.Frames);
        InsertTransitionFrames(Doc, C.Start, Generated(2), TransitionInsertFor(C.Sparkles ? 8 : 1));
        EXPECT_EQ(FirstPixels(Doc), C.Want) << C.Frames << "/" << C.Start;
        EXPECT_EQ(Doc.Looping, C.Loops);
        EXPECT_EQ(Doc.RepeatCount, C.Loops ? 0 : 3);
        for (const auto& F : Doc.Frames) {
            if (BlueComponent(F.B.Pixel(0, 0)) >= 100) {
                EXPECT_EQ(F.AnimateInterval, 36);
            }
        }
    }
    // Nothing generated: nothing inserted, and the start frame stays.
    TEditableImage One = Document(1);
    InsertTransitionFrames(One, 0, Generated(0), TransitionInsertFor(8));
    EXPECT_EQ(One.Count, 1);
}

TEST(CombineForegroundOnBackground, AlphaRule)
{
    struct TCase {
        TColor32 F, B, Want;
    };
    const TCase Cases[] = {
        {0xFF112233, 0x80445566, 0xFF112233},  // opaque replaces, alpha included
        {0x00112233, 0x80445566, 0x80445566},  // transparent leaves the background
        {0x80FF0000, 0x000000FF, 0x4080007F},  // on transparent: colours mixed, alpha 128 * 128 / 255
        // On an opaque background the mixed alpha (191) is lower: the old 255 is OR-ed in.
        {0x80FF0000, 0xFF0000FF, 0xFF80007F},
        // 0xC0 mixes to 0xA0 with 0x40 over it; 0xA0 | 0xC0 = 0xE0.
        {0x40FFFFFF, 0xC0000000, 0xE0404040},
    };
    for (const TCase& C : Cases) {
        TColor32 B = C.B;
        TBitmap32Helper::CombineForegroundOnBackground(C.F, B, 0);
        EXPECT_EQ(B, C.Want) << std::hex << C.F << " on " << C.B;
    }
}

}  // namespace
}  // namespace loomstep
