// Reading picture files into a surface without asking anything.

#include <gtest/gtest.h>

#include <QImage>
#include <QImageWriter>

#include <filesystem>
#include <fstream>
#include <random>

#include "editable_image.h"
#include "gif_bytes.h"
#include "picture_loader.h"
#include "temp_dir.h"

using namespace loomstep;

namespace {

class PictureLoader : public ::testing::Test {
protected:

    // The file is written with QImageWriter in the format given, and the test fails if the write
    // fails. It returns the path so a case can load it back.
    std::filesystem::path Save(const QImage& Image, const char* Name, const char* Format)
    {
        const auto P = Dir / Name;
        QImageWriter W(QString::fromStdString(P.string()), Format);
        EXPECT_TRUE(W.write(Image)) << W.errorString().toStdString();
        return P;
    }

    test::TTempDir Temp{"loomstep-pictures"};
    // This member refers into Temp, so it has to be declared after Temp to be initialized after
    // it.
    const std::filesystem::path& Dir = Temp.Path();
};

// Every pixel is pure red at alpha 128, which packs to 0x80FF0000 in ARGB.
QImage HalfTransparent(int W, int H)
{
    QImage I(W, H, QImage::Format_ARGB32);
    I.fill(QColor(255, 0, 0, 128));
    return I;
}

}  // namespace

TEST_F(PictureLoader, AlphaByFileType)
{
    struct TCase {
        const char* Name;
        const char* Format;
        TColor32 Expected;
    };
    // An Expected of 0 means only the alpha is checked, because JPEG changes the colour.
    const TCase Cases[] = {
        {"a.png", "png", 0x80FF0000},  // keeps its alpha
        {"a.bmp", "bmp", 0xFFFF0000},  // bitmaps are opaque
        {"a.jpg", "jpeg", 0},          // opaque, colour approximate
    };
    for (const auto& C : Cases) {
        // Each format gets a fresh 3 × 2 picture, and pixel (1, 1) is the one checked.
        const auto Path = Save(HalfTransparent(3, 2), C.Name, C.Format);
        TBitmap32 B;
        ASSERT_TRUE(LoadPictureToBitmap32(Path, B)) << C.Name;
        ASSERT_EQ(B.Width(), 3) << C.Name;
        ASSERT_EQ(B.Height(), 2) << C.Name;
        if (C.Expected != 0)
            EXPECT_EQ(B.Pixel(1, 1), C.Expected) << C.Name;
        else
            EXPECT_EQ(AlphaComponent(B.Pixel(1, 1)), 255) << C.Name;
    }
}

TEST_F(PictureLoader, GifGivesItsFirstFrame)
{
    test::TGifBuilder G;
    G.Header().Screen(2, 1, 4);
    // The file holds two images, but only the first image's pixels are expected in the result.
    G.GraphicControl(1, 5, 0).SimpleImage(2, 1, {0, 3});
    G.SimpleImage(2, 1, {2, 2}).Trailer();
    const auto Path = Dir / "a.gif";
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(G.Bytes().data()), std::streamsize(G.Bytes().size()));
    TBitmap32 B;
    ASSERT_TRUE(LoadPictureToBitmap32(Path, B));
    EXPECT_EQ(B.Pixel(0, 0), 0u);  // transparent index
    EXPECT_EQ(B.Pixel(1, 0), 0xFF1E1E1Eu);
}

TEST_F(PictureLoader, IconGivesItsSmallestFullColourImage)
{
    // The test skips when Qt cannot write .ico files, since it then has nothing to load.
    if (!QImageWriter::supportedImageFormats().contains("ico"))
        GTEST_SKIP() << "Qt's icon plugin is not installed";
    // Qt writes one image an icon file; the reader's first image is then the one taken.
    const auto Path = Save(HalfTransparent(16, 16), "a.ico", "ico");
    TBitmap32 B;
    ASSERT_TRUE(LoadPictureToBitmap32(Path, B));
    EXPECT_EQ(B.Width(), 16);
    EXPECT_EQ(AlphaComponent(B.Pixel(3, 3)), 128);
}

TEST_F(PictureLoader, UnreadableFilesRaise)
{
    const auto Junk = Dir / "junk.png";
    std::ofstream(Junk) << "not a picture";
    // The bitmap starts as a 1 × 1 filled with 7, so the last check can see whether a failed load
    // wrote to it.
    TBitmap32 B(1, 1, 7);
    // Both a file of text and a missing file must raise EDocumentError, not return false.
    EXPECT_THROW(LoadPictureToBitmap32(Junk, B), EDocumentError);
    EXPECT_THROW(LoadPictureToBitmap32(Dir / "missing.png", B), EDocumentError);
    EXPECT_EQ(B.Pixel(0, 0), 7u);  // left as it was
}
