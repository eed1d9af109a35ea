/*
 * Tests the banner wizard from the size check through to the finished animation. Sizes are checked
 * against a table of accepted and refused inputs. Backgrounds are compared pixel by pixel with
 * directly drawn gradients or with known texture pixels. Settings from one message tab are
 * inherited by the next. The preview and the built frames are checked for frame counts, delays and
 * looping. The placement of text is measured with `InkOf`, which returns the box of pixels that
 * differ from a white background.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "banner_wizard.h"
#include "gradient.h"
#include "preview_animation.h"
#include "random_source.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

using test::TTempDir;

// Each row pairs a size choice and its inputs with the expected verdict, message and size. A
// single loop runs every row through `EvaluateBannerSize`.
TEST(BannerSizeTest, SizesAreAcceptedOrRefusedWithTheirMessage)
{
    using C = TBannerSizeChoice;
    // `Standard` is the text read for standard sizes, the `Custom` pair the typed edits and the
    // `Image` pair the picture's size. `W` and `H` only matter when `Accepted` is true.
    struct TCase {
        C Choice;
        const char* Standard;
        int CustomW, CustomH, ImageW, ImageH;
        bool Accepted;
        int W, H;
        const char* Message;
    };
    // The rows bound a custom or picture size at 600 on each side: 600 x 600 passes while 601 x
    // 600, 800 x 600 and 1000 x 1000 fail with `TooBig`. A picture size needs both sides, so 300 x
    // 0 still asks for a background image. A zero custom width is accepted.
    const TCase Cases[] = {
        {C::bsStandard, "468 x 60", 0, 0, 0, 0, true, 468, 60, ""},
        {C::bsStandard, "728 x 90", 0, 0, 0, 0, true, 728, 90, ""},
        {C::bsStandard, "88 x 31", 800, 600, 0, 0, true, 88, 31, ""},  // the custom edits do not count
        {C::bsCustom, "", 800, 600, 0, 0, false, 0, 0, banner_msg::TooBig},
        {C::bsCustom, "", 600, 600, 0, 0, true, 600, 600, ""},  // exactly the limit
        {C::bsCustom, "", 601, 600, 0, 0, false, 0, 0, banner_msg::TooBig},
        {C::bsCustom, "", 0, 60, 0, 0, true, 0, 60, ""},
        {C::bsFromPicture, "", 468, 60, 0, 0, false, 0, 0, banner_msg::SelectBackgroundImage},
        {C::bsFromPicture, "", 468, 60, 300, 0, false, 0, 0, banner_msg::SelectBackgroundImage},
        {C::bsFromPicture, "", 468, 60, 300, 200, true, 300, 200, ""},
        {C::bsFromPicture, "", 468, 60, 1000, 1000, false, 0, 0, banner_msg::TooBig},
    };
    for (const TCase& T : Cases) {
        TBannerSizeInput In;
        In.Choice = T.Choice;
        In.StandardText = T.Standard;
        In.CustomWidth = T.CustomW;
        In.CustomHeight = T.CustomH;
        In.ImageWidth = T.ImageW;
        In.ImageHeight = T.ImageH;
        const TBannerSizeResult R = EvaluateBannerSize(In);
        // The label names the choice, the standard text and the custom width, so a failure can be
        // traced back to its row.
        const std::string Label = std::to_string(int(T.Choice)) + " " + T.Standard + " " + std::to_string(T.CustomW);
        EXPECT_EQ(R.Accepted, T.Accepted) << Label;
        EXPECT_EQ(R.Message, T.Message) << Label;
        // Refused rows carry 0 x 0 placeholders, so the width and height are compared only for
        // accepted results.
        if (T.Accepted) {
            EXPECT_EQ(R.Width, T.W) << Label;
            EXPECT_EQ(R.Height, T.H) << Label;
        }
    }
    // Every listed standard size must be accepted when only `StandardText` is set on an otherwise
    // default input.
    for (const char* S : BannerStandardSizes) {
        TBannerSizeInput In;
        In.StandardText = S;
        EXPECT_TRUE(EvaluateBannerSize(In).Accepted) << S;
    }
}

TEST(BannerBackgroundTest, GradientSwatchesFollowTheStyleOrder)
{
    // Swatch numbers start at 1 and pick `GradientSwatchStyles[GradNum - 1]`, so swatch 1 draws
    // style 1, swatch 2 style 0 and swatch 7 style 10.
    EXPECT_EQ(std::vector<int>(std::begin(GradientSwatchStyles), std::end(GradientSwatchStyles)),
              (std::vector<int>{1, 0, 2, 3, 4, 5, 10, 12}));
    TBannerBackground B;
    B.Fill = TBannerFill::bfGradient;
    B.Color1 = Color32(255, 0, 0);
    B.Color2 = Color32(0, 0, 255);
    // Each of the eight swatches must match, exactly, a white bitmap with that swatch's style
    // drawn over the whole 40 x 20 rect from `Color1` to `Color2`.
    for (int GradNum = 1; GradNum <= 8; ++GradNum) {
        B.GradNum = GradNum;
        const TBitmap32 Bg = BuildBannerBackground(40, 20, B);
        TBitmap32 Expected(40, 20);
        Expected.Clear(clWhite32);
        DrawGradient(Expected, GradientSwatchStyles[GradNum - 1], B.Color1, {0, 0, 40, 20}, B.Color2);
        EXPECT_TRUE(Bg == Expected) << GradNum;
    }
    // Swatch 1 runs top to bottom, swatch 2 left to right.
    B.GradNum = 1;
    // Equal colours across the top row but different colours down the left column show a vertical
    // run. Swatch 2 is checked the other way round.
    TBitmap32 Bg = BuildBannerBackground(40, 20, B);
    EXPECT_EQ(Bg.Pixel(0, 0), Bg.Pixel(39, 0));
    EXPECT_NE(Bg.Pixel(0, 0), Bg.Pixel(0, 19));
    B.GradNum = 2;
    Bg = BuildBannerBackground(40, 20, B);
    EXPECT_EQ(Bg.Pixel(0, 0), Bg.Pixel(0, 19));
    EXPECT_NE(Bg.Pixel(0, 0), Bg.Pixel(39, 0));

    // A banner one pixel high with every swatch still builds.
    for (int GradNum = 1; GradNum <= 8; ++GradNum) {
        B.GradNum = GradNum;
        Bg = BuildBannerBackground(468, 1, B);
        EXPECT_EQ(Bg.Width(), 468);
        EXPECT_EQ(Bg.Height(), 1);
    }
}

// Builds 7 x 5 backgrounds from a 3 x 2 texture saved to a temporary PNG and checks single pixels
// for each picture mode.
TEST(BannerBackgroundTest, PictureIsCentredStretchedOrTiled)
{
    TTempDir Dir("banner-bg");
    // A 3 x 2 texture with six different opaque pixels.
    QImage Texture(3, 2, QImage::Format_ARGB32);
    // The colours are indexed `T[row][column]` so that each case below can name the texture pixel
    // it expects.
    const QRgb T[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF}};
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X) Texture.setPixel(X, Y, T[Y][X]);
    const auto File = Dir / "texture.png";
    // Every later case reads this file, so the test stops if saving fails.
    ASSERT_TRUE(Texture.save(QString::fromStdString(File.string()), "PNG"));

    TBannerBackground B;
    B.Fill = TBannerFill::bfPicture;
    // `Color` is the simple colour that shows wherever the picture does not cover the banner.
    B.Color = Color32(10, 20, 30);
    B.Picture = File;
    struct TCase {
        TBannerPictureMode Mode;
        int X, Y;
        QRgb Expected;
    };
    // `Simple` is `Color32(10, 20, 30)` as an opaque ARGB value: 0x0A, 0x14, 0x1E.
    const QRgb Simple = 0xFF0A141E;
    // Centred, the picture covers x 2 to 4 and y 1 to 2, so (4, 2) is texture (2, 1) and (1, 1),
    // (5, 1) and (2, 3) fall just outside it. Tiled, (5, 3) maps to (5 mod 3, 3 mod 2) = (2, 1)
    // and (6, 4) maps to (0, 0). Stretched, each banner corner takes the matching texture corner.
    const TCase Cases[] = {
        // Centred at ((7 - 3) div 2, (5 - 2) div 2) = (2, 1) on the simple colour.
        {TBannerPictureMode::pmCenter, 2, 1, T[0][0]}, {TBannerPictureMode::pmCenter, 4, 2, T[1][2]},
        {TBannerPictureMode::pmCenter, 1, 1, Simple},  {TBannerPictureMode::pmCenter, 5, 1, Simple},
        {TBannerPictureMode::pmCenter, 2, 3, Simple},
        // Tiled from the top-left corner, cut at the right and bottom edges.
        {TBannerPictureMode::pmTile, 0, 0, T[0][0]},   {TBannerPictureMode::pmTile, 3, 0, T[0][0]},
        {TBannerPictureMode::pmTile, 5, 3, T[1][2]},   {TBannerPictureMode::pmTile, 6, 4, T[0][0]},
        {TBannerPictureMode::pmTile, 4, 1, T[1][1]},
        // Stretched over the whole banner.
        {TBannerPictureMode::pmStretch, 0, 0, T[0][0]}, {TBannerPictureMode::pmStretch, 6, 4, T[1][2]},
        {TBannerPictureMode::pmStretch, 6, 0, T[0][2]}, {TBannerPictureMode::pmStretch, 0, 4, T[1][0]},
    };
    for (const TCase& C : Cases) {
        B.PictureMode = C.Mode;
        const TBitmap32 Bg = BuildBannerBackground(7, 5, B);
        EXPECT_EQ(Bg.Pixel(C.X, C.Y), TColor32(C.Expected)) << int(C.Mode) << " at " << C.X << "," << C.Y;
    }

    // A missing picture leaves the simple colour.
    B.Picture = Dir / "gone.png";
    const TBitmap32 Bg = BuildBannerBackground(7, 5, B);
    EXPECT_EQ(Bg.Pixel(3, 2), TColor32(Simple));
}

TEST(BannerMessageTest, NeverEditedTabInheritsTheLookButNotTheText)
{
    TTextSettings First;
    First.FontName = "DejaVu Sans";
    First.FontSize = 30;
    First.Bold = true;
    First.Color = Color32(200, 10, 10);
    First.Effect = 1;
    First.AfterEffect = 2;
    First.Duration = 3;
    First.Alignment = TTextAlignment::taRight;
    First.Text = "Hello";
    First.EverChanged = true;
    // With `false` every look field is copied and the text is left empty. The last check shows
    // that `true` also keeps "Hello".
    const TTextSettings Second = InheritTextSettings(First, false);
    EXPECT_EQ(Second.Text, "");
    EXPECT_EQ(Second.FontName, "DejaVu Sans");
    EXPECT_EQ(Second.FontSize, 30);
    EXPECT_TRUE(Second.Bold);
    EXPECT_EQ(Second.Color, First.Color);
    EXPECT_EQ(Second.Effect, 1);
    EXPECT_EQ(Second.AfterEffect, 2);
    EXPECT_EQ(Second.Duration, 3);
    EXPECT_EQ(Second.Alignment, TTextAlignment::taRight);
    EXPECT_EQ(InheritTextSettings(First, true).Text, "Hello");
}

TEST(BannerPreviewTest, BackgroundFrameOfTenMillisecondsComesFirstAndLoops)
{
    TBitmap32 Background(6, 4);
    Background.Clear(Color32(1, 2, 3));
    TEditableImage Frames;
    TBitmap32 F(6, 4);
    F.Clear(Color32(200, 0, 0));
    Frames.AddFrame32(F);
    Frames.Frames[0].AnimateInterval = 5000;
    // `BannerPreview` puts the background first as its own 10 ms frame, then the given frames with
    // their own intervals. The result loops forever (`RepeatCount` 0).
    const auto Preview = BannerPreview(Background, Frames);
    ASSERT_EQ(Preview->Count(), 2);
    EXPECT_EQ(Preview->Frames[0].Delay, 10);
    EXPECT_EQ(Preview->Frames[0].Picture.Pixel(0, 0), Color32(1, 2, 3));
    EXPECT_EQ(Preview->Frames[1].Delay, 5000);
    EXPECT_TRUE(Preview->Looping);
    EXPECT_EQ(Preview->RepeatCount, 0);
    // Without any frames only the background frame is left.
    EXPECT_EQ(BannerPreview(Background, TEditableImage())->Count(), 1);
}

// The columns and rows where a frame differs from the plain white banner.
struct TInk {
    // -1 in all four edges means no ink was found, which is what `Any` tests through `Left`.
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    bool Any() const { return Left >= 0; }
};
// Scans row by row. The first differing pixel sets all four edges, so the min and max that follow
// start from a real pixel and not from -1.
TInk InkOf(const TBitmap32& B, TColor32 Background = clWhite32)
{
    TInk I;
    for (int Y = 0; Y < B.Height(); ++Y)
        for (int X = 0; X < B.Width(); ++X)
            if (B.Pixel(X, Y) != Background) {
                if (!I.Any()) I = {X, Y, X, Y};
                I.Left = std::min(I.Left, X);
                I.Right = std::max(I.Right, X);
                I.Top = std::min(I.Top, Y);
                I.Bottom = std::max(I.Bottom, Y);
            }
    return I;
}

TEST(BannerBuildTest, DefaultBannerIsOneCentredFrameOfFiveSeconds)
{
    const TBannerSettings S;
    EXPECT_EQ(S.Width, 468);
    EXPECT_EQ(S.Height, 60);
    EXPECT_EQ(S.Texts[0].Text, "Your Text Goes Here");
    EXPECT_EQ(S.Texts[1].Text, "");
    const TEditableImage Banner = BuildBannerFrames(S);
    ASSERT_EQ(Banner.Count, 1);
    EXPECT_EQ(Banner.ScreenWidth, 468);
    EXPECT_EQ(Banner.ScreenHeight, 60);
    EXPECT_EQ(Banner.Frames[0].AnimateInterval, 5000);
    EXPECT_TRUE(Banner.Looping);
    EXPECT_EQ(Banner.RepeatCount, 0);
    // The frame's bitmap is copied out so that its pixels can be read.
    const TBitmap32& F = Banner.Frames[0].B.Copy();
    EXPECT_EQ(F.Pixel(0, 0), clWhite32);
    EXPECT_EQ(F.Pixel(467, 59), clWhite32);
    const TInk Ink = InkOf(F);
    ASSERT_TRUE(Ink.Any());
    // The left and right margins may differ by at most 3 px. The top and bottom margins are
    // allowed 8 px, since glyph ascent and descent are uneven.
    EXPECT_NEAR(Ink.Left, 467 - Ink.Right, 3);  // centred across
    EXPECT_NEAR(Ink.Top, 59 - Ink.Bottom, 8);   // and about the middle
    // Ink wider than 150 px shows that the default text was really drawn.
    EXPECT_GT(Ink.Right - Ink.Left, 150);
}

TEST(BannerBuildTest, AlignmentPlacesTheTextAtTheEdges)
{
    TBannerSettings S;
    S.Texts[0].FontName = "DejaVu Sans";
    S.Texts[0].Alignment = TTextAlignment::taLeft;
    const TInk Left = InkOf(BuildBannerFrames(S).Frames[0].B.Copy());
    // Left-aligned ink starts within 3 px of the left edge and right-aligned ink ends within 4 px
    // of x = 467. Equal ink widths show that only the position changes.
    EXPECT_LE(Left.Left, 3);
    S.Texts[0].Alignment = TTextAlignment::taRight;
    const TInk Right = InkOf(BuildBannerFrames(S).Frames[0].B.Copy());
    EXPECT_GE(Right.Right, 467 - 4);
    EXPECT_EQ(Right.Right - Right.Left, Left.Right - Left.Left);
}

TEST(BannerBuildTest, EffectsGiveTheirFramesAndTheEntrysLastCarriesTheDuration)
{
    // `Frames` is the expected count, `HoldFrame` the one frame whose interval is `HoldMs`; every
    // other frame runs 64 ms. The rows pair duration choices with times: 0 gives 500 ms, 1 to 5
    // give 1000 to 5000 ms, and 11 gives 15000 ms.
    struct TCase {
        int Effect, AfterEffect, Duration;
        int Frames;
        int HoldFrame;  // index of the frame with the duration
        int HoldMs;
    };
    const TCase Cases[] = {
        {1, 2, 5, 12, 5, 5000},   // slide in from left, out to right
        {0, 0, 0, 1, 0, 500},     // at once, "0.5 sec."
        {5, 5, 11, 12, 5, 15000}, // fade
        {6, 6, 1, 4, 1, 1000},    // type "Hi": H, Hi, Hi, H
        {8, 9, 2, 12, 5, 2000},   // zoom
        {10, 11, 3, 12, 5, 3000}, // zoom and rotate
        {12, 13, 4, 12, 5, 4000}, // merge
        {0, 7, 5, 1 + 6, 0, 5000},
    };
    for (const TCase& C : Cases) {
        TBannerSettings S;
        S.Texts[0].FontName = "DejaVu Sans";
        S.Texts[0].Text = "Hi";
        S.Texts[0].Effect = C.Effect;
        S.Texts[0].AfterEffect = C.AfterEffect;
        S.Texts[0].Duration = C.Duration;
        // A fixed seed makes the random drop-out repeatable from run to run.
        TRandomSource Random(7);
        const TEditableImage B = BuildBannerFrames(S, &Random);
        const std::string Label = std::to_string(C.Effect) + "/" + std::to_string(C.AfterEffect);
        // Drop-out ends after a varying number of rounds, so only a range of frame counts can be
        // checked.
        if (C.AfterEffect == 7) {  // drop out: at most six rounds
            EXPECT_GE(B.Count, 2) << Label;
            EXPECT_LE(B.Count, C.Frames) << Label;
        } else {
            ASSERT_EQ(B.Count, C.Frames) << Label;
        }
        for (int I = 0; I < B.Count; ++I)
            EXPECT_EQ(B.Frames[std::size_t(I)].AnimateInterval, I == C.HoldFrame ? C.HoldMs : 64) << Label << " " << I;
    }
}

TEST(BannerBuildTest, SlidesEndAtRestAndLeaveTheBanner)
{
    TBannerSettings S;
    S.Texts[0].FontName = "DejaVu Sans";
    // The default settings give a single frame with the text at rest, the reference for the slide
    // frames.
    const TBitmap32 Rest = BuildBannerFrames(S).Frames[0].B.Copy();
    S.Texts[0].Effect = 1;       // "Slide in from Left"
    S.Texts[0].AfterEffect = 2;  // "Slide out to Right"
    const TEditableImage B = BuildBannerFrames(S);
    ASSERT_EQ(B.Count, 12);
    // The first frame has its ink further left than at rest, frame 5 is the rest picture exactly,
    // and the last frame has no ink at all.
    EXPECT_LT(InkOf(B.Frames[0].B.Copy()).Left, InkOf(Rest).Left);  // coming in from the left
    EXPECT_TRUE(B.Frames[5].B.Copy() == Rest);
    EXPECT_GT(InkOf(B.Frames[7].B.Copy()).Left, InkOf(Rest).Left);  // leaving to the right
    EXPECT_FALSE(InkOf(B.Frames[11].B.Copy()).Any());               // gone
}

TEST(BannerBuildTest, MessagesFollowInTabOrderAndEmptyOnesAddNothing)
{
    TBannerSettings S;
    S.Texts[0].FontName = "DejaVu Sans";
    S.Texts[1] = InheritTextSettings(S.Texts[0], false);
    // An inherited second tab has empty text, so it adds no frame.
    EXPECT_EQ(BuildBannerFrames(S).Count, 1);  // the inherited, empty second tab
    S.Texts[1].Text = "Second";
    S.Texts[1].Duration = 1;
    // Text made only of blanks and line breaks counts as empty.
    S.Texts[2].Text = "  \r\n ";  // blanks only
    const TEditableImage B = BuildBannerFrames(S);
    ASSERT_EQ(B.Count, 2);
    // The first tab keeps the default 5000 ms, while `Duration` 1 gives the second tab 1000 ms.
    EXPECT_EQ(B.Frames[0].AnimateInterval, 5000);
    EXPECT_EQ(B.Frames[1].AnimateInterval, 1000);
    EXPECT_FALSE(B.Frames[0].B.Copy() == B.Frames[1].B.Copy());

    S.Texts[0].Text.clear();
    S.Texts[1].Text.clear();
    // `Texts[2]` still holds only blanks, so no tab has text and the banner is empty.
    EXPECT_TRUE(BuildBannerFrames(S).Empty);
}

TEST(BannerBuildTest, BackgroundUnderTheTextAndSmallSizes)
{
    TBannerSettings S;
    S.Texts[0].FontName = "DejaVu Sans";
    S.Background.Fill = TBannerFill::bfGradient;
    S.Background.GradNum = 5;
    // A banner one pixel high still builds its single frame at full width.
    S.Height = 1;
    const TEditableImage Thin = BuildBannerFrames(S);
    ASSERT_EQ(Thin.Count, 1);
    EXPECT_EQ(Thin.ScreenHeight, 1);
    EXPECT_EQ(Thin.ScreenWidth, 468);

    S.Height = 60;
    // At (0, 0) and (467, 30), where the centred text does not reach, the frame shows the gradient
    // background unchanged.
    const TBitmap32 Bg = BuildBannerBackground(468, 60, S.Background);
    const TEditableImage B = BuildBannerFrames(S);
    EXPECT_EQ(B.Frames[0].B.Pixel(0, 0), Bg.Pixel(0, 0));
    EXPECT_EQ(B.Frames[0].B.Pixel(467, 30), Bg.Pixel(467, 30));

    // A zero width leaves nothing to build.
    S.Width = 0;
    EXPECT_TRUE(BuildBannerFrames(S).Empty);
}

}  // namespace
}  // namespace loomstep
