#include "picture_loader.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <vector>

#include "animation_file.h"
#include "editable_image.h"
#include "file_io.h"
#include "gif_error.h"

namespace loomstep {

namespace {

std::string Lower(std::string S)
{
    std::transform(S.begin(), S.end(), S.begin(), [](unsigned char C) { return char(std::tolower(C)); });
    return S;
}

// The image of an icon file taken without asking: images ordered by colour depth (deepest
// first), then height (smallest first); starting from the reader's first image, every 32-bit
// image down the list that fits the size chosen so far is taken, so the smallest one wins.
QImage DefaultIconImage(QImageReader& Reader)
{
    std::vector<QImage> Images;
    do {
        QImage Image = Reader.read();
        if (!Image.isNull())
            Images.push_back(std::move(Image));
    } while (Reader.jumpToNextImage());
    if (Images.empty())
        return QImage();
    const QImage First = Images.front();
    std::stable_sort(Images.begin(), Images.end(), [](const QImage& A, const QImage& B) {
        if (A.depth() != B.depth())
            return A.depth() > B.depth();
        return A.height() < B.height();
    });
    QImage Chosen = First;
    int LimitW = 0, LimitH = 0;
    for (const auto& I : Images) {
        LimitW = std::max(LimitW, I.width());
        LimitH = std::max(LimitH, I.height());
    }
    for (const auto& I : Images)
        if (I.depth() == 32 && I.hasAlphaChannel() && I.width() <= LimitW && I.height() <= LimitH) {
            Chosen = I;
            LimitW = I.width();
            LimitH = I.height();
        }
    return Chosen;
}

}  // namespace

bool LoadPictureToBitmap32(const std::filesystem::path& FileName, TBitmap32& Target)
{
    const std::string Ext = Lower(FileName.extension().string());
    if (Ext == ".gif") {
        try {
            TEditableImage Doc;
            Doc.LoadFromFile(FileName);
            if (Doc.Count > 0) {
                if (!Doc.Frames[0].B.Empty())
                    Target = Doc.Frames[0].B.Copy();
                return true;
            }
        } catch (const EGIFError&) {
            // fall back to Qt's reader below
        }
    }
    if (Ext == ".webp" || Ext == ".avif") {
        // Qt reads neither without extra plugins: the animation readers give the first frame.
        const std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
        TAnimationData Data = ReadAnimation(Bytes, DefaultDocumentMemoryLimit());
        Target = std::move(Data.Frames.front().Picture);
        return true;
    }
    QImageReader Reader(QString::fromStdString(FileName.string()));
    Reader.setAutoTransform(true);
    const bool Icon = Ext == ".ico" || Ext == ".cur";
    const QImage Image = Icon ? DefaultIconImage(Reader) : Reader.read();
    if (Image.isNull()) {
        if (Reader.error() == QImageReader::FileNotFoundError)
            throw EDocumentError("Cannot open file: No such file or directory");
        throw EDocumentError(Reader.errorString().toStdString());
    }
    Target.Assign(Image, Icon ? TPictureKind::pkIcon : TPictureKind::pkBitmap);
    if (Ext == ".bmp")
        Target.ResetAlpha();
    return true;
}

}  // namespace loomstep
