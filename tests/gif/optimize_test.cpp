// The optimiser: one sorted global table, merging repeated pixels, cropping, table sorting.

#include <gtest/gtest.h>

#include "gif_error.h"
#include "optimize.h"

using namespace loomstep;

namespace {

// A W x H image at (L, T) with its own table and pixels.
TGIFSubImage& AddImage(TGIFImage& Gif, int L, int T, int W, int H, const TPalette& Table,
                       const std::vector<std::uint8_t>& Pixels, int Transparent = -1, int Disposal = -1)
{
    TPaletteBitmap B{W, H, Table, Pixels};
    auto& Sub = Gif.Images(Gif.Add(B));
    Sub.SetLeft(L);
    Sub.SetTop(T);
    if (Transparent >= 0 || Disposal >= 0) {
        auto* G = Sub.AddExtension(std::make_unique<TGIFGraphicControlExtension>(&Sub));
        if (Transparent >= 0) {
            G->SetTransparent(true);
            G->SetTransparentColorIndex(Transparent);
        }
        if (Disposal >= 0)
            G->SetDisposal(TDisposalMethod(Disposal));
    }
    return Sub;
}

TGIFColor C(std::uint8_t R, std::uint8_t G, std::uint8_t B) { return {R, G, B}; }

std::vector<TGIFColor> Colors(const TGIFColorMap& M) { return {M.Entries().begin(), M.Entries().end()}; }

}  // namespace

TEST(ClassicQuickSort, OrderAmongEqualKeys)
{
    std::vector<std::pair<int, char>> Items = {{1, 'a'}, {1, 'b'}, {1, 'c'}};
    ClassicQuickSort(Items, 0, 2, [](const auto& A, const auto& B) { return A.first > B.first; });
    EXPECT_EQ(Items, (std::vector<std::pair<int, char>>{{1, 'c'}, {1, 'b'}, {1, 'a'}}));
    std::vector<std::pair<int, char>> Mixed = {{2, 'a'}, {5, 'b'}, {2, 'c'}, {9, 'd'}, {2, 'e'}};
    ClassicQuickSort(Mixed, 0, 4, [](const auto& A, const auto& B) { return A.first > B.first; });
    EXPECT_EQ(Mixed, (std::vector<std::pair<int, char>>{{9, 'd'}, {5, 'b'}, {2, 'e'}, {2, 'a'}, {2, 'c'}}));
}

TEST(OptimizeColorMap, EqualColoursOfTwoTablesBecomeOneEntry)
{
    TGIFImage Gif;
    Gif.SetScreenSize(2, 1);
    Gif.GlobalColorMap().Add(0);
    AddImage(Gif, 0, 0, 2, 1, {C(255, 0, 0), C(0, 0, 255)}, {0, 1});
    AddImage(Gif, 0, 0, 2, 1, {C(0, 0, 255), C(255, 0, 0), C(9, 9, 9)}, {0, 0});
    OptimizeColorMap(Gif);
    // Blue is used three times, red once; the unused grey is gone.
    EXPECT_EQ(Colors(Gif.GlobalColorMap()), (std::vector<TGIFColor>{C(0, 0, 255), C(255, 0, 0)}));
    EXPECT_TRUE(Gif.GlobalColorMap().Optimized());
    EXPECT_EQ(Gif.Images(0).ColorMap().Count(), 0);
    EXPECT_EQ(Gif.Images(0).Data(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(Gif.Images(1).Data(), (std::vector<std::uint8_t>{0, 0}));
}

TEST(OptimizeColorMap, ManyColoursWithTransparency)
{
    // 300 colours in two images, image 0 transparent: 255 kept by use, black at 255 for transparency.
    TGIFImage Gif;
    Gif.SetScreenSize(300, 2);
    Gif.GlobalColorMap().Add(0x00FFFFFF);
    for (int K = 0; K < 2; ++K) {
        TPalette Table;
        std::vector<std::uint8_t> Pixels;
        for (int I = 0; I < 150; ++I) {
            const int Color = K * 150 + I;  // red = colour / 2, green = colour % 2 * 100
            Table.push_back(C(std::uint8_t(Color / 2), std::uint8_t(Color % 2 * 100), 7));
            // Colour c is used 300 - c times in all (row of 150 pixels, repeated).
        }
        for (int Row = 0; Row < 2; ++Row)
            for (int I = 0; I < 150; ++I)
                Pixels.push_back(std::uint8_t(I));
        Pixels.push_back(0);  // one more use of the first colour of each table
        Pixels.resize(300);
        AddImage(Gif, 0, 0, 150, 2, Table, Pixels, K == 0 ? 149 : -1);
    }
    OptimizeColorMap(Gif);
    const auto& Global = Gif.GlobalColorMap();
    ASSERT_EQ(Global.Count(), 256);
    EXPECT_EQ(Global.Entries()[255], C(0, 0, 0));
    EXPECT_EQ(Gif.Images(0).GraphicControlExtension()->TransparentColorIndex(), 255);
    // Transparent pixels of image 0 (its old index 149) now hold 255; nothing else does.
    for (int I = 0; I < 300; ++I)
        EXPECT_EQ(Gif.Images(0).Data()[std::size_t(I)] == 255, I % 150 == 149) << I;
    for (const auto P : Gif.Images(1).Data())
        EXPECT_LT(P, 255);
    // The white background is nearest to the lightest kept colour.
    const auto Bg = Global.Entries()[std::size_t(Gif.BackgroundColorIndex())];
    EXPECT_EQ(Bg.Red, 149);
}

TEST(MergeAndCrop, RepeatedPixelsBecomeTransparentAndAreCut)
{
    TGIFImage Gif;
    Gif.SetScreenSize(3, 2);
    Gif.GlobalColorMap().Add(0);
    const TPalette Table = {C(1, 1, 1), C(2, 2, 2), C(3, 3, 3)};
    AddImage(Gif, 0, 0, 3, 2, Table, {0, 1, 2, 2, 1, 0}, -1, 1);
    AddImage(Gif, 0, 0, 3, 2, {C(3, 3, 3), C(2, 2, 2), C(1, 1, 1), C(9, 9, 9)}, {2, 1, 0, 3, 1, 2}, -1, 1);
    AddImage(Gif, 0, 0, 3, 2, {C(3, 3, 3), C(2, 2, 2), C(1, 1, 1)}, {2, 1, 0, 0, 1, 2}, -1, 1);
    Optimize(Gif, TGIFOptimizeOptions(TGIFOptimizeOption::ooMerge) | TGIFOptimizeOptions(TGIFOptimizeOption::ooCrop));
    // Image 1 differs from image 0 in one pixel (index 3 at (0, 1)): everything else became a
    // new transparent entry (index 4, black) and the image shrank to that pixel.
    const auto& One = Gif.Images(1);
    ASSERT_TRUE(One.Transparent());
    EXPECT_EQ(One.GraphicControlExtension()->TransparentColorIndex(), 4);
    EXPECT_EQ(One.ColorMap().Entries()[4], C(0, 0, 0));
    EXPECT_EQ(One.BoundsRect(), (TGIFRect{0, 1, 1, 2}));
    EXPECT_EQ(One.Data(), (std::vector<std::uint8_t>{3}));
    // Image 2 is merged first (the pass runs backwards), with image 1 as it was: only (0, 1)
    // differs there, and a new entry 3 is its transparent index.
    const auto& Two = Gif.Images(2);
    EXPECT_EQ(Two.GraphicControlExtension()->TransparentColorIndex(), 3);
    EXPECT_EQ(Two.BoundsRect(), (TGIFRect{0, 1, 1, 2}));
    EXPECT_EQ(Two.Data(), (std::vector<std::uint8_t>{0}));
    // The first image is never cropped.
    EXPECT_EQ(Gif.Images(0).Width(), 3);
}

TEST(MergeAndCrop, TheRulesThatHoldThemBack)
{
    const TPalette Table = {C(1, 1, 1), C(2, 2, 2)};
    {
        // No merge after an image restored to the background.
        TGIFImage Gif;
        AddImage(Gif, 0, 0, 2, 1, Table, {0, 1}, -1, 2);
        auto& Next = AddImage(Gif, 0, 0, 2, 1, Table, {0, 1}, -1, 1);
        MergeSubImage(Next, &Gif.Images(0));
        EXPECT_FALSE(Next.Transparent());
        EXPECT_EQ(Next.Data(), (std::vector<std::uint8_t>{0, 1}));
    }
    {
        // A full local table leaves no room for a transparent entry.
        TGIFImage Gif;
        TPalette Full(256, C(5, 5, 5));
        AddImage(Gif, 0, 0, 1, 1, Full, {0});
        auto& Next = AddImage(Gif, 0, 0, 1, 1, Full, {0});
        MergeSubImage(Next, &Gif.Images(0));
        EXPECT_FALSE(Next.Transparent());
    }
    {
        // A transparent image restored to the background after one kept is not cropped.
        TGIFImage Gif;
        AddImage(Gif, 0, 0, 3, 1, Table, {0, 0, 0}, -1, 1);
        AddImage(Gif, 0, 0, 3, 1, Table, {1, 0, 1}, 1, 2);
        Optimize(Gif, TGIFOptimizeOptions(TGIFOptimizeOption::ooCrop));
        EXPECT_EQ(Gif.Images(1).Width(), 3);
        Gif.Images(1).GraphicControlExtension()->SetDisposal(TDisposalMethod::dmNoDisposal);
        Optimize(Gif, TGIFOptimizeOptions(TGIFOptimizeOption::ooCrop));
        EXPECT_EQ(Gif.Images(1).BoundsRect(), (TGIFRect{1, 0, 2, 1}));
    }
}

TEST(OptimizeColorTable, SortsByUseAndTrims)
{
    TGIFImage Gif;
    auto& Sub = AddImage(Gif, 0, 0, 4, 1, {C(1, 1, 1), C(2, 2, 2), C(3, 3, 3), C(4, 4, 4)}, {2, 2, 1, 2}, 1);
    EXPECT_TRUE(OptimizeColorTable(Gif, Sub.ColorMap(), &Sub));
    EXPECT_EQ(Colors(Sub.ColorMap()), (std::vector<TGIFColor>{C(3, 3, 3), C(2, 2, 2)}));
    EXPECT_EQ(Sub.Data(), (std::vector<std::uint8_t>{0, 0, 1, 0}));
    EXPECT_EQ(Sub.GraphicControlExtension()->TransparentColorIndex(), 1);
    EXPECT_TRUE(Sub.ColorMap().Optimized());

    // Already in order of use: entries without uses stay.
    auto& Sorted = AddImage(Gif, 0, 0, 3, 1, {C(1, 1, 1), C(2, 2, 2), C(3, 3, 3)}, {0, 0, 1});
    EXPECT_TRUE(OptimizeColorTable(Gif, Sorted.ColorMap(), &Sorted));
    EXPECT_EQ(Sorted.ColorMap().Count(), 3);
    auto& Tiny = AddImage(Gif, 0, 0, 1, 1, {C(1, 1, 1)}, {0});
    EXPECT_FALSE(OptimizeColorTable(Gif, Tiny.ColorMap(), &Tiny));
}

TEST(KeepBackgroundColor, TheTableNamesTheColourExactly)
{
    // One image on the global table: Entries colours, pixel I uses entry Uses[I].
    struct TCase {
        const char* Name;
        int Entries;
        TColor Wanted;
        int Transparent;
        int BackgroundIndex;  // expected
        bool TableChanged;
        bool MayGiveUp = true;
    };
    auto Entry = [](int I) { return C(std::uint8_t(I), std::uint8_t(255 - I), 40); };
    const TCase Cases[] = {
        {"held, pointed at", 5, ColorValue(Entry(3)), -1, 3, false},
        {"held elsewhere", 5, ColorValue(Entry(1)), -1, 1, false},
        {"room left", 5, 0x00FF8000, -1, 5, true},
        {"full: the least-used entry goes", 256, 0x00FF8000, -1, 200, true},
        {"full: transparency stays", 256, 0x00FF8000, 200, 201, true},
        {"full, every entry to keep", 256, 0x00FF8000, -1, 3, false, false},
    };
    for (const TCase& K : Cases) {
        TGIFImage Gif;
        Gif.SetScreenSize(K.Entries, 2);
        for (int I = 0; I < K.Entries; ++I)
            Gif.GlobalColorMap().Add(ColorValue(Entry(I)));
        // Every entry is used twice, except 200 and 201 (once each).
        std::vector<std::uint8_t> Pixels;
        for (int I = 0; I < K.Entries; ++I)
            for (int N = (I == 200 || I == 201) ? 1 : 2; N > 0; --N)
                Pixels.push_back(std::uint8_t(I));
        Pixels.resize(std::size_t(K.Entries) * 2, 0);
        auto& Sub = AddImage(Gif, 0, 0, K.Entries, 2, {}, Pixels, K.Transparent);
        Sub.ColorMap().Clear();
        Gif.SetBackgroundColorIndex(3);
        const std::vector<TGIFColor> Before = Colors(Gif.GlobalColorMap());

        KeepBackgroundColor(Gif, K.Wanted, K.MayGiveUp);
        const std::vector<TGIFColor> After = Colors(Gif.GlobalColorMap());
        EXPECT_EQ(Gif.BackgroundColorIndex(), K.BackgroundIndex) << K.Name;
        EXPECT_EQ(After != Before, K.TableChanged) << K.Name;
        if (!K.TableChanged && !K.MayGiveUp)
            continue;  // nothing given up: the nearest colour stays the background
        EXPECT_EQ(ColorValue(After[std::size_t(Gif.BackgroundColorIndex())]), K.Wanted) << K.Name;
        if (K.Entries < 256)
            continue;
        ASSERT_EQ(After.size(), 256u) << K.Name;
        // The freed entry's pixels show the nearest colour left; the others are as they were.
        const int Freed = K.BackgroundIndex;
        for (std::size_t I = 0; I < Pixels.size(); ++I) {
            const int Was = Pixels[I], Now = Gif.Images(0).Data()[I];
            if (Was == Freed)
                EXPECT_EQ(Now, Freed == 200 ? 199 : 200) << K.Name << ' ' << I;
            else
                EXPECT_EQ(Now, Was) << K.Name << ' ' << I;
        }
    }
}
