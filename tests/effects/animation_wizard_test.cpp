/*
 * Tests loading a list of picture files into an animation document through LoadWizardValues. Each
 * picture becomes a frame sized to the largest width and height among them, placed by the chosen
 * resize mode, and the wizard's loop and delay settings are copied into the document.
 * LoadWizardValues returns the paths it could not read, and the seconds label text is checked on
 * its own.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <fstream>

#include "animation_wizard.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

using test::TTempDir;
using M = TFrameResizeMode;

constexpr TColor32 Red = Color32(255, 0, 0), Green = Color32(0, 255, 0), Blue = Color32(0, 0, 255);

// Writes a W x H PNG of one colour into Dir and returns its path; a failed save fails the test but
// still returns the path.
std::filesystem::path WritePng(const TTempDir& Dir, const std::string& Name, int W, int H, QRgb Color)
{
    QImage Image(W, H, QImage::Format_ARGB32);
    Image.fill(Color);
    const auto Path = Dir / Name;
    EXPECT_TRUE(Image.save(QString::fromStdString(Path.string()), "PNG"));
    return Path;
}

// Three pictures of different sizes: 4 x 2 red, 2 x 3 green, 6 x 5 blue.
struct TThreePictures {
    // Dir is declared before Files, so it is built before the initialisers write into it.
    TTempDir Dir{"wizard"};
    std::vector<std::filesystem::path> Files{WritePng(Dir, "a.png", 4, 2, 0xFFFF0000),
                                             WritePng(Dir, "b.png", 2, 3, 0xFF00FF00),
                                             WritePng(Dir, "c.png", 6, 5, 0xFF0000FF)};
};

TEST(AnimationWizardTest, SecondsLabelShowsTheExactDelay)
{
    const std::pair<int, const char*> Cases[] = {
        {100, "= 1 second(s)"},     {50, "= 0.5 second(s)"},   {150, "= 1.5 second(s)"}, {1000, "= 10 second(s)"},
        {0, "= 0 second(s)"},       {5, "= 0.05 second(s)"},   {125, "= 1.25 second(s)"},
        {32767, "= 327.67 second(s)"},
    };
    // The delay is in hundredths of a second and printed without trailing zeros: 5 gives 0.05 and
    // 125 gives 1.25.
    for (const auto& [Delay, Text] : Cases) EXPECT_EQ(WizardSecondsText(Delay), Text) << Delay;
}

TEST(AnimationWizardTest, PicturesArePlacedInFramesOfTheLargestSize)
{
    struct TCase {
        M Mode;
        int Frame, X, Y;
        TColor32 Expected;
    };
    const TCase Cases[] = {
        // Top left: pictures unscaled at the origin, the rest transparent.
        {M::tfrmTopLeft, 0, 0, 0, Red},     {M::tfrmTopLeft, 0, 3, 1, Red},    {M::tfrmTopLeft, 0, 4, 1, 0},
        {M::tfrmTopLeft, 0, 0, 2, 0},       {M::tfrmTopLeft, 1, 1, 2, Green},  {M::tfrmTopLeft, 1, 2, 0, 0},
        {M::tfrmTopLeft, 2, 5, 4, Blue},
        // Centred: (6 - 4) div 2, (5 - 2) div 2 = (1, 1) for the red one, (2, 1) for the green one.
        {M::tfrmCenter, 0, 0, 0, 0},        {M::tfrmCenter, 0, 1, 1, Red},     {M::tfrmCenter, 0, 4, 2, Red},
        {M::tfrmCenter, 0, 5, 2, 0},        {M::tfrmCenter, 0, 1, 3, 0},       {M::tfrmCenter, 1, 1, 1, 0},
        {M::tfrmCenter, 1, 2, 1, Green},    {M::tfrmCenter, 1, 3, 3, Green},   {M::tfrmCenter, 1, 4, 3, 0},
        // Fitted with the aspect kept: red 6 x 3, green 3 x 5.
        {M::tfrmFitTopLeft, 0, 5, 2, Red},  {M::tfrmFitTopLeft, 0, 5, 3, 0},   {M::tfrmFitTopLeft, 1, 2, 4, Green},
        {M::tfrmFitTopLeft, 1, 3, 4, 0},    {M::tfrmFitTopLeft, 2, 0, 0, Blue},
    };
    // The largest width, 6, and height, 5, both come from the blue picture, so every frame in each
    // mode is 6 x 5.
    TThreePictures P;
    for (const M Mode : {M::tfrmTopLeft, M::tfrmCenter, M::tfrmFitTopLeft}) {
        TEditableImage Img;
        TWizardValues V;
        V.Files = P.Files;
        V.Placement = Mode;
        EXPECT_TRUE(LoadWizardValues(Img, V).empty());
        ASSERT_EQ(Img.Count, 3);
        EXPECT_EQ(Img.ScreenWidth, 6);
        EXPECT_EQ(Img.ScreenHeight, 5);
        for (const TEditableFrame& F : Img.Frames) {
            EXPECT_EQ(F.B.Width(), 6);
            EXPECT_EQ(F.B.Height(), 5);
        }
        for (const TCase& C : Cases) {
            if (C.Mode == Mode) {
                EXPECT_EQ(Img.Frames[std::size_t(C.Frame)].B.Pixel(C.X, C.Y), C.Expected)
                    << int(Mode) << " frame " << C.Frame << " at " << C.X << "," << C.Y;
            }
        }
    }
}

TEST(AnimationWizardTest, LoopAndDelayReachTheDocument)
{
    struct TCase {
        bool Forever;
        int Repeat;
        bool Looping;
        int RepeatCount;
    };
    // Forever loops with count 0; a repeat of 1 means play once with no looping; otherwise the
    // stored count is the repeat minus one, so 3 gives 2 and 30000 gives 29999.
    const TCase Cases[] = {{true, 7, true, 0}, {false, 1, false, 0}, {false, 3, true, 2}, {false, 30000, true, 29999}};
    TThreePictures P;
    for (const TCase& C : Cases) {
        TEditableImage Img;
        TWizardValues V;
        V.Files = P.Files;
        V.Forever = C.Forever;
        V.RepeatCnt = C.Repeat;
        // A delay of 37 becomes an AnimateInterval of 370 in every frame.
        V.DelayTime = 37;
        (void)LoadWizardValues(Img, V);
        EXPECT_EQ(Img.Looping, C.Looping) << C.Repeat;
        EXPECT_EQ(Img.RepeatCount, C.RepeatCount) << C.Repeat;
        for (const TEditableFrame& F : Img.Frames) EXPECT_EQ(F.AnimateInterval, 370);
    }
}

TEST(AnimationWizardTest, AnimatedGifGivesEveryImageAndUnreadableFilesAreSkipped)
{
    TThreePictures P;
    TEditableImage Gif;
    for (const TColor32 C : {Red, Green}) {
        TBitmap32 B(3, 3);
        B.Clear(C);
        Gif.AddFrame32(B);
    }
    const auto GifPath = P.Dir / "two.gif";
    // The two-frame GIF is written through the document itself, so it contributes both of its
    // frames.
    Gif.SaveToFile(GifPath);
    const auto Broken = P.Dir / "broken.png";
    std::ofstream(Broken) << "not a picture";
    const auto Missing = P.Dir / "gone.png";

    TEditableImage Img;
    TWizardValues V;
    // Files that fail are skipped and reported in list order. Three frames remain, the red picture
    // and then the GIF's red and green, and the screen is 4 wide from the red picture and 3 high
    // from the GIF.
    V.Files = {Missing, P.Files[0], GifPath, Broken};
    const auto Failed = LoadWizardValues(Img, V);
    EXPECT_EQ(Failed, (std::vector<std::filesystem::path>{Missing, Broken}));
    ASSERT_EQ(Img.Count, 3);
    EXPECT_EQ(Img.ScreenWidth, 4);
    EXPECT_EQ(Img.ScreenHeight, 3);
    EXPECT_EQ(Img.Frames[1].B.Pixel(2, 2), Red);
    EXPECT_EQ(Img.Frames[2].B.Pixel(0, 0), Green);

    TEditableImage None;
    V.Files = {Missing};
    // When no file loads, the one failure is returned and the document stays Empty.
    EXPECT_EQ(LoadWizardValues(None, V).size(), 1u);
    EXPECT_TRUE(None.Empty);
}

}  // namespace
}  // namespace loomstep
