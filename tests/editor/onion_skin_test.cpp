#include <gtest/gtest.h>

#include "onion_skin.h"

namespace loomstep {
namespace {

// Count transparent 5 x 1 frames, frame i with one black pixel at (i, 0).
TEditableImage Dots(int Count)
{
    TEditableImage Img;
    for (int I = 0; I < Count; ++I) {
        TBitmap32 B(5, 1, 0);
        B.SetPixel(I, 0, clBlack32);
        Img.AddFrame32(B);
    }
    return Img;
}

TEST(OnionSkinPicture, TintKeepsLightnessDarkInTheTintLightTowardsWhite)
{
    const TColor32 Red = 0xFFE0301E;
    EXPECT_EQ(OnionTint(clBlack32, Red), Red);
    EXPECT_EQ(OnionTint(clWhite32, Red), clWhite32);
    EXPECT_EQ(OnionTint(0x80000000, Red), (Red & 0x00FFFFFF) | 0x80000000);  // alpha kept
    const TColor32 Grey = OnionTint(0xFF808080, Red);
    EXPECT_GT(RedComponent(Grey), RedComponent(Red));
    EXPECT_LT(RedComponent(Grey), 255);
}

TEST(OnionSkinPicture, FartherFramesFadeInSteps)
{
    struct TCase {
        int Opacity, Distance, Count, Expected;
    };
    for (const TCase& C : {TCase{30, 1, 3, 30}, TCase{30, 2, 3, 20}, TCase{30, 3, 3, 10}, TCase{90, 1, 1, 90},
                           TCase{50, 2, 2, 25}, TCase{30, 4, 3, 0}, TCase{30, 0, 3, 0}, TCase{30, 1, 0, 0}})
        EXPECT_EQ(OnionOpacityAt(C.Opacity, C.Distance, C.Count), C.Expected)
            << C.Distance << " of " << C.Count;
}

TEST(OnionSkinPicture, UnderTheFrameNeighboursLieTintedAtTheirOpacityOnTransparency)
{
    const TEditableImage Img = Dots(5);
    TOnionSkinOptions O;
    O.Previous = 2;
    O.Next = 1;
    O.Opacity = 40;
    O.PreviousTint = 0xFFFF0000;
    O.NextTint = 0xFF0000FF;
    const TBitmap32 Skin = ComposeOnionSkin(Img, 2, O);
    ASSERT_EQ(Skin.Width(), 5);
    EXPECT_EQ(Skin.Pixel(1, 0), 0x66FF0000u);  // the frame before: 40 %
    EXPECT_EQ(Skin.Pixel(0, 0), 0x33FF0000u);  // two before: 20 %
    EXPECT_EQ(Skin.Pixel(3, 0), 0x660000FFu);  // the frame after
    EXPECT_EQ(Skin.Pixel(4, 0), 0u);           // two after: beyond Next
    EXPECT_EQ(Skin.Pixel(2, 0), 0u);           // the frame itself is not in it

    // At the ends only the side that exists; with no neighbour, no picture.
    EXPECT_EQ(ComposeOnionSkin(Img, 0, O).Pixel(1, 0), 0x660000FFu);
    EXPECT_TRUE(ComposeOnionSkin(Dots(1), 0, O).Empty());
    O.Previous = O.Next = 0;
    EXPECT_TRUE(ComposeOnionSkin(Img, 2, O).Empty());
}

TEST(OnionSkinPicture, OverTheFrameNeighboursMultiplyIntoWhite)
{
    TEditableImage Img;
    for (int I = 0; I < 3; ++I) {
        TBitmap32 B(3, 1, clWhite32);  // opaque paper, a black line in its own place
        B.SetPixel(I, 0, clBlack32);
        Img.AddFrame32(B);
    }
    TOnionSkinOptions O;
    O.Opacity = 50;
    O.PreviousTint = 0xFFFF0000;
    O.NextTint = 0xFF00FF00;
    O.OverFrame = true;
    const TBitmap32 Skin = ComposeOnionSkin(Img, 1, O);
    EXPECT_EQ(Skin.Pixel(1, 0), clWhite32);    // paper leaves the frame as it is
    EXPECT_EQ(Skin.Pixel(0, 0), 0xFFFF8080u);  // white moved half way to red
    EXPECT_EQ(Skin.Pixel(2, 0), 0xFF80FF80u);
}

}  // namespace
}  // namespace loomstep
