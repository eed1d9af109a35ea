#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <fstream>

#include "icon_file.h"
#include "icon_picker.h"
#include "picture_import.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

void Put(std::vector<std::uint8_t>& B, std::uint32_t V, int Bytes)
{
    for (int I = 0; I < Bytes; ++I) B.push_back(std::uint8_t(V >> (8 * I)));
}

// One bitmap image of an icon: header, palette for 8 bits, colour rows bottom-up, AND mask.
std::vector<std::uint8_t> BitmapEntry(int Size, int Bits)
{
    std::vector<std::uint8_t> B;
    Put(B, 40, 4);
    Put(B, std::uint32_t(Size), 4);
    Put(B, std::uint32_t(2 * Size), 4);
    Put(B, 1, 2);
    Put(B, std::uint32_t(Bits), 2);
    Put(B, 0, 4);
    Put(B, 0, 4);
    Put(B, 0, 4);
    Put(B, 0, 4);
    Put(B, Bits == 8 ? 256 : 0, 4);
    Put(B, 0, 4);
    if (Bits == 8)
        for (int I = 0; I < 256; ++I) Put(B, std::uint32_t(I) * 0x010101, 4);
    for (int Y = 0; Y < Size; ++Y)
        for (int X = 0; X < Size; ++X) {
            if (Bits == 32) Put(B, 0xFF0000FFu, 4);  // opaque blue
            else B.push_back(std::uint8_t(X));
        }
    const int MaskRow = (Size + 31) / 32 * 4;
    B.insert(B.end(), std::size_t(MaskRow * Size), 0);
    return B;
}

struct TEntry {
    int Size, Bits;
};
// An icon file of the entries in this order; Damage spoils one entry's offset.
std::vector<std::uint8_t> IconFile(const std::vector<TEntry>& Entries, int Damage = -1)
{
    std::vector<std::uint8_t> Head, Data;
    Put(Head, 0, 2);
    Put(Head, 1, 2);
    Put(Head, std::uint32_t(Entries.size()), 2);
    std::uint32_t At = std::uint32_t(6 + 16 * Entries.size());
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        const auto Image = BitmapEntry(Entries[I].Size, Entries[I].Bits);
        Head.push_back(std::uint8_t(Entries[I].Size & 0xFF));
        Head.push_back(std::uint8_t(Entries[I].Size & 0xFF));
        Head.push_back(0);
        Head.push_back(0);
        Put(Head, 1, 2);
        Put(Head, std::uint32_t(Entries[I].Bits), 2);
        Put(Head, std::uint32_t(Image.size()), 4);
        Put(Head, int(I) == Damage ? 0x7FFFFFF0u : At, 4);
        At += std::uint32_t(Image.size());
        Data.insert(Data.end(), Image.begin(), Image.end());
    }
    Head.insert(Head.end(), Data.begin(), Data.end());
    return Head;
}

std::vector<std::pair<int, int>> Rows(const std::vector<TIconImage>& Images, const std::vector<int>& Order)
{
    std::vector<std::pair<int, int>> Out;
    for (int I : Order) Out.push_back({Images[std::size_t(I)].Width(), Images[std::size_t(I)].Depth});
    return Out;
}

TEST(IconFile, OrderByDepthThenHeightDefaultSmallestAndBestFit)
{
    const auto Bytes = IconFile({{256, 8}, {48, 32}, {16, 32}, {32, 32}});
    const auto Images = LoadIconImages(Bytes);
    ASSERT_EQ(Images.size(), 4u);
    const auto Order = IconOrder(Images);
    EXPECT_EQ(Rows(Images, Order), (std::vector<std::pair<int, int>>{{16, 32}, {32, 32}, {48, 32}, {256, 8}}));
    EXPECT_EQ(Images[std::size_t(Order[DefaultIconRow(Images, Order)])].Width(), 16);
    EXPECT_EQ(Images[std::size_t(Order[BestSizeFitRow(Images, Order, 32)])].Width(), 32);
    EXPECT_EQ(Images[std::size_t(Order[BestSizeFitRow(Images, Order, 8)])].Width(), 16);  // the first row
    EXPECT_EQ(Images[std::size_t(Order[2])].Image.pixel(3, 3), 0xFF0000FFu);
}

TEST(IconFile, DamagedDirectoriesGiveNoRowsNeverAnOverRead)
{
    // An entry pointing past the end is left out; the others stay.
    const auto Bad = IconFile({{16, 32}, {32, 32}}, 1);
    const auto Entries = ReadIconDirectory(Bad);
    ASSERT_EQ(Entries.size(), 1u);
    EXPECT_EQ(LoadIconImages(Bad).size(), 1u);
    // A count larger than the directory the bytes hold, a truncated file, not an icon at all.
    // (A directory said to run over the image data leaves it no valid offset.)
    auto Long = IconFile({{16, 32}});
    Long[4] = 200;
    EXPECT_TRUE(ReadIconDirectory(Long).empty());
    const auto Whole = IconFile({{16, 32}});
    EXPECT_TRUE(ReadIconDirectory(std::span(Whole).first(30)).empty());
    const std::vector<std::uint8_t> Png = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    EXPECT_TRUE(ReadIconDirectory(Png).empty());
    EXPECT_TRUE(LoadIconImages(std::span<const std::uint8_t>()).empty());
}

TEST(IconPicker, ListsTheImagesAndReturnsTheChosenOne)
{
    test::TTempDir Dir("loomstep-icons");
    const auto Path = Dir.Path() / "four.ico";
    const auto Bytes = IconFile({{256, 8}, {48, 32}, {16, 32}, {32, 32}});
    std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    TfmIconPicker Picker;
    EXPECT_EQ(Picker.windowTitle(), QStringLiteral("Icon Picker"));
    ASSERT_TRUE(Picker.LoadIconImage(Path));
    ASSERT_EQ(Picker.DrawGrid->count(), 4);
    EXPECT_EQ(Picker.DrawGrid->item(0)->text(), QStringLiteral("16 x 16"));
    EXPECT_EQ(Picker.DrawGrid->item(3)->text(), QStringLiteral("256 x 256"));
    EXPECT_EQ(Picker.DrawGridSelRow(), 0);
    Picker.SelectBestSizeFit(32);
    EXPECT_EQ(Picker.DrawGridSelRow(), 1);
    Picker.ReturnSelectedIcon();
    EXPECT_EQ(Picker.SelectedImg.Width(), 32);
    EXPECT_EQ(Picker.SelectedImg.Pixel(0, 0), 0xFF0000FFu);

    // Each cell spans the row: the image and its size centred, the whole cell highlighted.
    Picker.DrawGrid->setCurrentRow(0);
    Picker.show();
    QApplication::processEvents();
    QWidget* Port = Picker.DrawGrid->viewport();
    const QRect Cell = Picker.DrawGrid->visualItemRect(Picker.DrawGrid->item(0));
    EXPECT_EQ(Cell.width(), Port->width());
    EXPECT_EQ(Cell.height(), 16 + QFontMetrics(Picker.DrawGrid->font()).height() + 4);
    const QImage Shot = Port->grab().toImage();
    const QColor Highlight = Picker.DrawGrid->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(QColor(Shot.pixel(Cell.left() + 1, Cell.top() + 1)), Highlight);
    EXPECT_EQ(QColor(Shot.pixel(Cell.right() - 1, Cell.bottom() - 1)), Highlight);
    int Left = -1, Right = -1;
    for (int X = 0; X < Shot.width(); ++X)
        if (Shot.pixel(X, Cell.top() + 8) == 0xFF0000FFu) {
            if (Left < 0) Left = X;
            Right = X;
        }
    EXPECT_EQ(Right - Left + 1, 16);
    EXPECT_NEAR((Left + Right + 1) / 2.0, Cell.center().x() + 0.5, 1.0);
    EXPECT_FALSE(Picker.LoadIconImage(Dir.Path() / "missing.ico"));
}

// An icon file made by ImageMagick (see data/README.md): the 8-bit 256 x 256 image comes first in
// the file and is a palette PNG, the three 32-bit ones are bitmaps with alpha.
std::filesystem::path MadeIcon()
{
    return std::filesystem::path(LOOMSTEP_TEST_DATA_DIR) / "four-sizes.ico";
}

TEST(IconFile, AnImageMagickIconOrdersDefaultsAndFits)
{
    const auto Images = LoadIconImages(MadeIcon());
    ASSERT_EQ(Images.size(), 4u);
    const auto Order = IconOrder(Images);
    EXPECT_EQ(Rows(Images, Order), (std::vector<std::pair<int, int>>{{16, 32}, {32, 32}, {48, 32}, {256, 8}}));
    const auto Width = [&](int Row) { return Images[std::size_t(Order[std::size_t(Row)])].Width(); };
    EXPECT_EQ(Width(DefaultIconRow(Images, Order)), 16);
    EXPECT_EQ(Width(BestSizeFitRow(Images, Order, 32)), 32);
    EXPECT_EQ(Width(BestSizeFitRow(Images, Order, 255)), 48);
    EXPECT_EQ(Width(BestSizeFitRow(Images, Order, 256)), 256);
    // Each image is read with its own pixels and alpha: opaque blue, yellow at 3/4, green at half.
    EXPECT_EQ(Images[std::size_t(Order[0])].Image.pixel(1, 1), 0xFF0000FFu);
    EXPECT_NEAR(qAlpha(Images[std::size_t(Order[1])].Image.pixel(1, 1)), 191, 1);
    const QImage& Large = Images[std::size_t(Order[2])].Image;
    EXPECT_EQ(Large.pixel(0, 0), 0xFFFF0000u);
    EXPECT_NEAR(qAlpha(Large.pixel(20, 20)), 128, 1);
    EXPECT_EQ(qAlpha(Images[std::size_t(Order[3])].Image.pixel(100, 100)), 255);
}

TEST(IconFile, TheLoaderAsksOnlyWhenInteractive)
{
    // Not interactive: the picker's default image, no dialog (the test would hang on one).
    TBitmap32 Quiet;
    ASSERT_TRUE(LoadPictureToBitmap32(MadeIcon(), Quiet, false));
    EXPECT_EQ(Quiet.Width(), 16);
    EXPECT_EQ(Quiet.Pixel(1, 1), 0xFF0000FFu);

    struct TCase {
        const char* Name;
        bool Accept;
        bool Result;
        int Width;  // of the target afterwards
    };
    for (const TCase& C : {TCase{"OK on the 48 x 48 row", true, true, 48}, TCase{"Cancel", false, false, 5}}) {
        SCOPED_TRACE(C.Name);
        TBitmap32 Target(5, 5, 0xFF123456);
        bool Shown = false;
        QTimer::singleShot(0, [&] {
            auto* Picker = dynamic_cast<TfmIconPicker*>(QApplication::activeModalWidget());
            if (!Picker) return;
            Shown = true;
            Picker->DrawGrid->setCurrentRow(2);
            if (C.Accept) Picker->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            else Picker->reject();
        });
        EXPECT_EQ(LoadPictureToBitmap32(MadeIcon(), Target, true), C.Result);
        EXPECT_TRUE(Shown);
        EXPECT_EQ(Target.Width(), C.Width);
    }
    // Not an icon: the plain loader, which makes a bitmap opaque.
    TBitmap32 Bmp;
    ASSERT_TRUE(LoadPictureToBitmap32(std::filesystem::path(LOOMSTEP_TEST_DATA_DIR) / "half-alpha.bmp", Bmp, true));
    EXPECT_EQ(Bmp.Pixel(0, 0), 0xFFFF0000u);
}

}  // namespace
}  // namespace loomstep
