/*
 * Tests the clipart helpers and the picture browser against folders made in a temporary directory.
 * The free functions cover category and file listing, the licence note read from _copyright.txt,
 * link checks, icon growth, grid layout and thumbnails, and the browser is then checked on real
 * PNG files written with QImage. The browser keeps shared settings in the static
 * TfmClipartBrowser::State(), which carries the icon size and the last category from one browser
 * to the next. Each browser test therefore resets it before building a window and again at its
 * end.
 */
#include <gtest/gtest.h>

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QImage>

#include "clipart.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

// ASSERT_TRUE in a void helper only returns from the helper on failure, so the calling test keeps
// running but is marked failed; the file is closed when F goes out of scope.
void Write(const QString& Path, const QByteArray& Text)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Text);
}

// Of the three folders, ".hidden" is dropped, and "actions" comes before "places", so the list is
// sorted by name.
TEST(Clipart, CategoriesSkipHiddenFoldersAndFilesArePngAndIconOnly)
{
    test::TTempDir Dir("loomstep-clipart");
    const QDir Home(QString::fromStdString(Dir.Path().string()));
    for (const char* Name : {"places", ".hidden", "actions"}) Home.mkdir(QString::fromLatin1(Name));
    const QStringList Cats = ClipartCategories(Home.path());
    ASSERT_EQ(Cats.size(), 2);
    EXPECT_TRUE(Cats[0].endsWith(QStringLiteral("/actions")));
    // Only b.PNG and a.ico are expected to be listed: the extension is matched without regard to
    // case, and GIF and text files are left out; a.ico is listed first.
    for (const char* Name : {"b.PNG", "a.ico", "c.gif", "_copyright.txt"})
        Write(Home.filePath(QStringLiteral("actions/") + QString::fromLatin1(Name)), "x");
    const QStringList Files = ClipartFiles(Cats[0]);
    ASSERT_EQ(Files.size(), 2);
    EXPECT_TRUE(Files[0].endsWith(QStringLiteral("a.ico")));
    EXPECT_TRUE(ClipartCategories(Home.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(Clipart, LicenceNoteDefaultsAndLinks)
{
    test::TTempDir Dir("loomstep-clipart");
    const QDir Home(QString::fromStdString(Dir.Path().string()));
    // Each case gives the file text and the four fields it should yield; an empty expected string
    // means the field stays empty.
    struct TCase {
        QByteArray Text;
        QString Author, UrlText, UrlLink, License;
    } Cases[] = {
        {"[General]\nAuthor=Tango\nURL=http://a.example\nLicense=Public Domain\n", "Tango", "http://a.example",
         "http://a.example", "Public Domain"},
        {"[General]\nAuthor=X\nURL=site\nURL2=https://b.example/x\n", "X", "site", "https://b.example/x", ""},
        // A space before the name makes another name: the default stays.
        {"[General]\n Author=Spaced\n", "Unknown", "", "", ""},
    };
    // N numbers the folders so that every case reads its own _copyright.txt.
    int N = 0;
    for (const TCase& C : Cases) {
        const QString Folder = Home.filePath(QString::number(N++));
        Home.mkdir(Folder);
        Write(Folder + QStringLiteral("/_copyright.txt"), C.Text);
        const TClipartLicence L = ReadClipartLicence(Folder);
        EXPECT_EQ(L.Author, C.Author) << C.Text.toStdString();
        EXPECT_EQ(L.UrlText, C.UrlText);
        EXPECT_EQ(L.UrlLink, C.UrlLink);
        EXPECT_EQ(L.License, C.License);
    }
    // A folder without a note, here one that does not exist, still gives the default author.
    EXPECT_EQ(ReadClipartLicence(Home.filePath(QStringLiteral("none"))).Author, QStringLiteral("Unknown"));
    // Only http, https and file addresses count as openable; other schemes, a bare word and the
    // empty string do not.
    for (const char* Ok : {"http://a.example", "https://b.example/x", "file:///usr/share/doc/x"})
        EXPECT_TRUE(IsOpenableLink(QString::fromLatin1(Ok))) << Ok;
    for (const char* Bad : {"javascript:alert(1)", "smb://host/share", "site", "", "mailto:a@b"})
        EXPECT_FALSE(IsOpenableLink(QString::fromLatin1(Bad))) << Bad;
}

TEST(Clipart, ThumbnailsGrowAndTheGridWraps)
{
    // The result never exceeds the smaller of MinW and MinH or 128: with 31 the size stays 16, and
    // with 40 a size of 32 stays 32 rather than growing.
    struct TCase {
        int Size, MinW, MinH, Expected;
    } Cases[] = {{16, 128, 128, 128}, {16, 31, 128, 16}, {16, 48, 48, 48}, {32, 64, 40, 32}, {48, 200, 200, 128}};
    for (const TCase& C : Cases) EXPECT_EQ(GrownIconSize(C.Size, C.MinW, C.MinH), C.Expected) << C.Size << " " << C.MinW;

    // Seven items at size 32: each cell is 64, and 266 pixels fit 4 whole cells, so 4 columns and
    // 7 / 4 rounded up gives 2 rows.
    const TClipartGrid G = ClipartGrid(7, 4 * 64 + 10, 32);
    EXPECT_EQ(G.Cell, 64);
    EXPECT_EQ(G.Columns, 4);
    EXPECT_EQ(G.Rows, 2);
    // A width narrower than one cell still gives one column.
    EXPECT_EQ(ClipartGrid(3, 10, 32).Columns, 1);

    // A 2 x 2 picture in a 6 x 6 thumbnail sits at offset (6 - 2) / 2 = 2, and the border around
    // it is transparent white.
    const TBitmap32 Small(2, 2, 0xFFFF0000);
    const TBitmap32 T = ClipartThumbnail(Small, 6);
    EXPECT_EQ(T.Pixel(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(T.Pixel(2, 2), 0xFFFF0000u);
    TBitmap32 Large(8, 8, 0xFF00FF00);
    Large.SetPixel(0, 0, 0xFF0000FF);
    // Shrinking 8 x 8 to 4 x 4 keeps the blue corner pixel unmixed with the green around it.
    EXPECT_EQ(ClipartThumbnail(Large, 4).Pixel(0, 0), 0xFF0000FFu);
}

}  // namespace
}  // namespace loomstep

#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include "clipart_browser.h"

namespace loomstep {
namespace {

TEST(ClipartBrowser, CategoryFilesLicenceAndGrowthToTheSmallestPicture)
{
    test::TTempDir Dir("loomstep-clipart");
    const QDir Home(QString::fromStdString(Dir.Path().string()));
    Home.mkdir(QStringLiteral("big"));
    Home.mkdir(QStringLiteral("empty"));
    for (int I = 0; I < 7; ++I) {
        QImage Image(128, 128, QImage::Format_ARGB32);
        Image.fill(QColor(200, 0, 0));
        ASSERT_TRUE(Image.save(Home.filePath(QStringLiteral("big/%1.png").arg(I))));
    }
    Write(Home.filePath(QStringLiteral("big/_copyright.txt")),
          "[General]\nAuthor=<b>Bold</b>\nURL=javascript:alert(1)\nLicense=Public Domain\n");
    // The icon size is set to 16 here so that the growth to 128, the size of the smallest picture,
    // shows.
    TfmClipartBrowser::State() = {};
    TfmClipartBrowser::State().IconSize = 16;
    TfmClipartBrowser B(Home.path());
    EXPECT_EQ(B.windowTitle(), QStringLiteral("Picture Browser"));
    EXPECT_TRUE(B.btnSmall->isChecked());
    // "big" sorts before "empty" and is selected first, so its seven files are loaded and the
    // first one is selected.
    ASSERT_EQ(B.lvCSSCategories->count(), 2);
    EXPECT_EQ(B.lvCSSCategories->currentRow(), 0);
    EXPECT_EQ(B.VisibleFiles.size(), 7);
    EXPECT_EQ(B.IconSize, 128);
    EXPECT_EQ(B.Images.size(), 7u);
    EXPECT_TRUE(B.SelectedFile.endsWith(QStringLiteral("0.png")));
    // Outside text stays plain, and a script address is no link.
    EXPECT_EQ(B.lbClipAuthor->textFormat(), Qt::PlainText);
    EXPECT_EQ(B.lbClipAuthor->text(), QStringLiteral("<b>Bold</b>"));
    EXPECT_TRUE(B.lbClipWebsite->property("link").toString().isEmpty());

    // Switching to the empty category clears the files and the selection, shows the default author
    // and records the category in the shared state.
    B.lvCSSCategories->setCurrentRow(1);
    EXPECT_TRUE(B.VisibleFiles.isEmpty());
    EXPECT_TRUE(B.SelectedFile.isEmpty());
    EXPECT_EQ(B.lbClipAuthor->text(), QStringLiteral("Unknown"));
    EXPECT_EQ(TfmClipartBrowser::State().Category, B.VisibleDirs[1]);

    // A file taken from elsewhere adds its folder as a category for the next browser.
    test::TTempDir Other("loomstep-other");
    const QString Outside = QString::fromStdString((Other.Path() / "x.png").string());
    // TakeFile selects the outside file, and the next browser shows its folder as a third
    // category.
    B.TakeFile(Outside);
    EXPECT_EQ(B.SelectedFile, Outside);
    TfmClipartBrowser Next(Home.path());
    EXPECT_EQ(Next.lvCSSCategories->count(), 3);
    EXPECT_EQ(Next.lvCSSCategories->currentRow(), 1);  // the category used last
    // The state is reset so that the other tests do not inherit the added category.
    TfmClipartBrowser::State() = {};
}

TEST(ClipartBrowser, CellsKeepTheirMarginAndASelectedCellIsHighlightedWhole)
{
    test::TTempDir Dir("loomstep-clipart");
    const QDir Home(QString::fromStdString(Dir.Path().string()));
    Home.mkdir(QStringLiteral("red"));
    for (int I = 0; I < 2; ++I) {
        QImage Image(32, 32, QImage::Format_ARGB32);
        Image.fill(QColor(200, 0, 0));
        ASSERT_TRUE(Image.save(Home.filePath(QStringLiteral("red/%1.png").arg(I))));
    }
    TfmClipartBrowser::State() = {};
    TfmClipartBrowser::State().IconSize = 32;
    // With icon size 32, each cell is 64 x 64 and the picture sits with a 16-pixel margin on every
    // side.
    TfmClipartBrowser B(Home.path());
    B.resize(600, 400);
    B.show();
    // Events are processed after showing and after selecting, so the grabbed viewport shows the
    // laid-out and highlighted grid.
    QApplication::processEvents();
    ASSERT_EQ(B.DrawGrid->count(), 2);
    B.DrawGrid->setCurrentRow(0);
    QApplication::processEvents();
    const QImage Shot = B.DrawGrid->viewport()->grab().toImage();
    const QColor Highlight = B.DrawGrid->palette().color(QPalette::Active, QPalette::Highlight);
    const int Margin = 16;  // half the thumbnail size, on every side
    for (int Row = 0; Row < 2; ++Row) {
        const QRect Cell = B.DrawGrid->visualItemRect(B.DrawGrid->item(Row));
        EXPECT_EQ(Cell.size(), QSize(64, 64));
        const QPoint Corner = Cell.topLeft() + QPoint(Margin, Margin);
        // The pixel at the picture's corner is the fill colour, and the one just above and to its
        // left is not, which proves the margin.
        EXPECT_EQ(QColor(Shot.pixel(Corner)), QColor(200, 0, 0)) << Row;
        EXPECT_NE(QColor(Shot.pixel(Corner - QPoint(1, 1))), QColor(200, 0, 0)) << "a margin above and left";
        // Above the picture and in the band below it: the selected cell is highlight throughout.
        for (const QPoint P : {Cell.topLeft() + QPoint(Margin, 2), Cell.bottomLeft() + QPoint(Margin, -2),
                               Cell.bottomRight() - QPoint(2, 2)})
            EXPECT_EQ(QColor(Shot.pixel(P)) == Highlight, Row == 0) << Row << ' ' << P.x() << ',' << P.y();
    }
    TfmClipartBrowser::State() = {};
}

TEST(ClipartBrowser, AMissingFolderShowsNoCategories)
{
    // The reset state leaves the default icon size, which the checked medium button shows.
    TfmClipartBrowser::State() = {};
    TfmClipartBrowser B(QStringLiteral("/nonexistent/clipart/icons"));
    EXPECT_EQ(B.lvCSSCategories->count(), 0);
    EXPECT_EQ(B.DrawGrid->count(), 0);
    EXPECT_TRUE(B.btnMedium->isChecked());
    // The open button stays enabled with no categories, so a file can still be taken from
    // elsewhere.
    EXPECT_TRUE(B.btnOpen->isEnabled());
}

}  // namespace
}  // namespace loomstep
