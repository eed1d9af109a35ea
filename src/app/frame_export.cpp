/*
 * Writes frames of the document to picture files: it maps the save dialog's filter choice to a
 * format and an extension, builds file names, and writes each frame. Every write goes through
 * QSaveFile, so the target is replaced only on commit. Each failure throws std::runtime_error with
 * a translated message plus the device or writer error. ExportFrames loops over the frames, names
 * each one with NumberedExportName, and calls ExportFrame.
 */
#include "frame_export.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

#include "app_texts.h"
#include "editable_image.h"
#include "preview_animation.h"

namespace loomstep {

namespace {

[[noreturn]] void CannotWrite(const QString& Path, const QString& Why)
{
    // The reason is appended after a blank line only when there is one, so an empty errorString
    // yields just the translated message.
    throw std::runtime_error(TrFormat(msgkey::strCouldNotSave, Path).toStdString() +
                             (Why.isEmpty() ? "" : "\n\n" + Why.toStdString()));
}

void Commit(QSaveFile& File, const QString& Path)
{
    // If this throws, or if CannotWrite throws earlier, commit is never reached, and QSaveFile
    // discards its temporary file on destruction, leaving any existing file unchanged.
    if (!File.commit()) CannotWrite(Path, File.errorString());
}

}  // namespace

QString ExportFilterText()
{
    return QStringLiteral("GIF Image (*.gif);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;"
                          "PNG Image File (*.png)");
}

QString ExportExtension(TExportFilter Filter)
{
    switch (Filter) {
    case TExportFilter::efGif: return QStringLiteral(".gif");
    case TExportFilter::efJpg: return QStringLiteral(".jpg");
    case TExportFilter::efJpeg: return QStringLiteral(".jpeg");
    case TExportFilter::efBmp: return QStringLiteral(".bmp");
    case TExportFilter::efPng: return QStringLiteral(".png");
    }
    // Reached only for values outside the five enumerators, which then get a GIF extension.
    return QStringLiteral(".gif");
}

TExportFilter ExportFilterFromIndex(int ZeroBasedIndex)
{
    // The dialog's index 0..4 maps onto efGif..efPng. Out-of-range indexes clamp: -1 gives efGif
    // and 7 gives efPng.
    return TExportFilter(std::clamp(ZeroBasedIndex + 1, 1, 5));
}

QString SingleExportName(const QString& Name, TExportFilter Filter)
{
    return QFileInfo(Name).suffix().isEmpty() ? Name + ExportExtension(Filter) : Name;
}

QString NumberedExportName(const QString& Base, int Index, int Count, TExportFilter Filter)
{
    // The padding width is the digit count of the last index: Count 12 gives "11", width 2, so
    // index 3 becomes "03". Count 0 or 1 gives width 1.
    const int Width = int(QString::number(std::max(Count - 1, 0)).size());
    return Base + QStringLiteral("%1").arg(Index, Width, 10, QLatin1Char('0')) + ExportExtension(Filter);
}

void ExportFrame(const TEditableImage& Img, int I, const QString& Path, TExportFilter Filter)
{
    QSaveFile File(Path);
    if (!File.open(QIODevice::WriteOnly)) CannotWrite(Path, File.errorString());
    // PNG writes the stored frame itself, so its alpha is kept and the background is not applied.
    if (Filter == TExportFilter::efPng) {
        QImageWriter Writer(&File, "PNG");
        const TPictureRef Frame = Img.Frames[std::size_t(I)].B.Read();
        if (!Writer.write(Frame->ToQImage())) CannotWrite(Path, Writer.errorString());
        Commit(File, Path);
        return;
    }
    // Every other format starts from the frame drawn over the background colour.
    const std::unique_ptr<TBitmap32> Over = Img.ReturnBackroundedFrame(I);
    if (Filter == TExportFilter::efGif) {
        TPreviewAnimation Gif;
        TPreviewFrame& Frame = Gif.Frames.emplace_back();
        // The backgrounded bitmap is moved into the document's store and wrapped as a one-frame
        // animation that keeps the frame's delay.
        Frame.Picture = Img.Store()->Add(std::move(*Over));
        Frame.Delay = Img.Frames[std::size_t(I)].AnimateInterval;
        const std::vector<std::uint8_t> Bytes = Gif.WriteGif();
        // A short write counts as a failure.
        if (File.write(reinterpret_cast<const char*>(Bytes.data()), qint64(Bytes.size())) != qint64(Bytes.size()))
            CannotWrite(Path, File.errorString());
        Commit(File, Path);
        return;
    }
    // JPEG and BMP get an RGB32 copy, so no alpha reaches the file. efJpg and efJpeg both write
    // JPEG and differ only in extension.
    const QImage Opaque = Over->ToQImage().convertToFormat(QImage::Format_RGB32);
    QImageWriter Writer(&File, Filter == TExportFilter::efBmp ? "BMP" : "JPEG");
    if (!Writer.write(Opaque)) CannotWrite(Path, Writer.errorString());
    Commit(File, Path);
}

QStringList ExportFrames(const TEditableImage& Img, const QString& Base, TExportFilter Filter, const std::vector<int>* Only)
{
    QStringList Written;
    for (int I = 0; I < Img.Count; ++I) {
        // A linear search per frame. Files are written in ascending frame order whatever the order
        // of Only, and each is numbered by its frame index against the total Count, not by its
        // position in Only.
        if (Only && std::find(Only->begin(), Only->end(), I) == Only->end()) continue;
        const QString Name = NumberedExportName(Base, I, Img.Count, Filter);
        // A throw stops the loop; files already written stay on disk, and the names gathered so
        // far are not returned.
        ExportFrame(Img, I, Name, Filter);
        Written << Name;
    }
    return Written;
}

}  // namespace loomstep
