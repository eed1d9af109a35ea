#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace loomstep {

class TEditableImage;

// The export dialog's filters, in order; the chosen one decides the format.
enum class TExportFilter : int { efGif = 1, efJpg = 2, efJpeg = 3, efBmp = 4, efPng = 5 };
QString ExportFilterText();
QString ExportExtension(TExportFilter Filter);
TExportFilter ExportFilterFromIndex(int ZeroBasedIndex);

// Writes frame I as a picture file in the filter's format: GIF, JPEG and BMP show the frame over
// the background colour, PNG keeps the frame's own alpha. The file is replaced only when the
// whole picture was written. Raises std::runtime_error when it cannot be written.
void ExportFrame(const TEditableImage& Img, int I, const QString& Path, TExportFilter Filter);

// The name of one exported frame: with fewer than two frames chosen, Name as typed, with the
// filter's extension added when it has none.
QString SingleExportName(const QString& Name, TExportFilter Filter);
// The names of a numbered export: Base, then the frame number padded to the digits of the last
// index, then the filter's extension (Base keeps any extension typed into it).
QString NumberedExportName(const QString& Base, int Index, int Count, TExportFilter Filter);

// Exports the frames (every frame, or those listed) under numbered names; returns the names.
QStringList ExportFrames(const TEditableImage& Img, const QString& Base, TExportFilter Filter,
                         const std::vector<int>* Only);

}  // namespace loomstep
