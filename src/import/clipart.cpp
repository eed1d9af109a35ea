/*
 * Reads a clipart collection from disk and works out its display figures. Category folders and
 * picture files come from directory listings sorted by name. A folder's licence note comes from
 * its "_copyright.txt", read by section and key. The thumbnail size, the thumbnail surface and the
 * grid shape come from plain arithmetic. The functions share no state; the browser calls them one
 * after another as a category is chosen.
 */
#include "clipart.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

#include "mem_data_file.h"

namespace loomstep {

QStringList ClipartCategories(const QString& Home)
{
    QStringList Out;
    const QDir Dir(Home);
    for (const QString& Name : Dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!Name.startsWith(u'.')) Out << Dir.filePath(Name);
    return Out;
}

QStringList ClipartFiles(const QString& Folder)
{
    QStringList Out;
    const QDir Dir(Folder);
    for (const QFileInfo& F : Dir.entryInfoList(QDir::Files, QDir::Name)) {
        const QString Ext = F.suffix().toLower();
        if (Ext == QStringLiteral("png") || Ext == QStringLiteral("ico")) Out << F.absoluteFilePath();
    }
    return Out;
}

TClipartLicence ReadClipartLicence(const QString& Folder)
{
    TClipartLicence L;
    const QString Path = QDir(Folder).filePath(QStringLiteral("_copyright.txt"));
    if (!QFileInfo::exists(Path)) return L;
    const TMemDataFile F(Path);
    const QString G = QStringLiteral("General");
    L.Author = F.ReadString(G, QStringLiteral("Author"), L.Author);
    L.UrlText = F.ReadString(G, QStringLiteral("URL"), QString());
    // The link falls back to the URL text just read, so a note that has only URL still gets a
    // link.
    L.UrlLink = F.ReadString(G, QStringLiteral("URL2"), L.UrlText);
    L.License = F.ReadString(G, QStringLiteral("License"), QString());
    return L;
}

bool IsOpenableLink(const QString& Link)
{
    const QUrl Url(Link.trimmed());
    const QString Scheme = Url.scheme().toLower();
    return Url.isValid() && (Scheme == QStringLiteral("http") || Scheme == QStringLiteral("https") ||
                             Scheme == QStringLiteral("file"));
}

int GrownIconSize(int IconSize, int MinW, int MinH)
{
    const int M = std::min(MinW, MinH);
    // The steps run in order, so one call can climb several sizes: 16 with M = 70 goes to 32, then
    // 48, then 64, and stops short of 128.
    if (IconSize == 16 && M >= 32) IconSize = 32;
    if (IconSize == 32 && M >= 48) IconSize = 48;
    if (IconSize == 48 && M >= 64) IconSize = 64;
    if (IconSize == 64 && M >= 128) IconSize = 128;
    return IconSize;
}

TBitmap32 ClipartThumbnail(const TBitmap32& Picture, int Size)
{
    TBitmap32 T(Size, Size, 0x00FFFFFF);
    // A side longer than Size starts at 0, so the picture is cut at the right or the bottom.
    const int X = Picture.Width() < Size ? (Size - Picture.Width()) / 2 : 0;
    const int Y = Picture.Height() < Size ? (Size - Picture.Height()) / 2 : 0;
    Picture.DrawTo(T, X, Y, TDrawOptions::Opaque());
    return T;
}

TClipartGrid ClipartGrid(int Files, int GridWidth, int IconSize)
{
    TClipartGrid G;
    // The margin is IconSize / 2 on each side: an IconSize of 32 gives a 64-pixel cell.
    G.Cell = IconSize + 2 * (IconSize / 2);
    G.Columns = std::max(1, G.Cell > 0 ? GridWidth / G.Cell : 1);
    // Rows round up: 10 files in 3 columns give 3 + 1 = 4 rows.
    G.Rows = Files / G.Columns + (Files % G.Columns ? 1 : 0);
    return G;
}

}  // namespace loomstep
