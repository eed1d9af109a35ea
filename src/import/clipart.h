#pragma once

#include <QString>
#include <QStringList>

#include "bitmap32.h"

namespace loomstep {

// The clipart browser's data: category folders, their pictures, licence notes and the grid.

// Sub-folders of Home (names starting with "." left out), sorted by name.
QStringList ClipartCategories(const QString& Home);
// The ".png" and ".ico" files of a folder (any letter case), sorted by name, as full paths.
QStringList ClipartFiles(const QString& Folder);

// A folder's "_copyright.txt" ("General": Author, URL, URL2, License); without the file the
// designer is "Unknown" and the rest empty. Link is URL2, else URL.
struct TClipartLicence {
    QString Author = QStringLiteral("Unknown");
    QString UrlText;
    QString UrlLink;
    QString License;
};
TClipartLicence ReadClipartLicence(const QString& Folder);
// Only web and local-file addresses are opened from a licence note.
bool IsOpenableLink(const QString& Link);

// The thumbnail size after a category whose smallest picture is MinW x MinH: 16 -> 32 -> 48 -> 64
// -> 128, each step only when both sides reach the next size.
int GrownIconSize(int IconSize, int MinW, int MinH);
// A Size x Size transparent white surface with Picture copied on it: centred when smaller, from
// its top-left corner when larger.
TBitmap32 ClipartThumbnail(const TBitmap32& Picture, int Size);

// Cells of (IconSize + 2 x margin) square, margin IconSize div 2, as many columns as fit (at least one).
struct TClipartGrid {
    int Cell = 0, Columns = 1, Rows = 0;
};
TClipartGrid ClipartGrid(int Files, int GridWidth, int IconSize);

}  // namespace loomstep
