/*
 * Builds the HTML that shows an exported animation on a web page, writes a browser preview, and
 * manages a private work folder for files handed to other programs. GenerateHtmlCode and
 * WebPreviewPage put each attribute together through Attr, which escapes the value with
 * HtmlEscape. WriteWebPreview reserves two unique names in the folder through NewUniqueFile, saves
 * the GIF under the first and writes the page to the second with WriteFileAtomic. ExportWorkFolder
 * and ClearExportWorkFolder work on the same Name under the user's cache folder.
 */
#include "web_export.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include "editable_image.h"
#include "file_io.h"

namespace loomstep {

namespace {

// One attribute as the code writes it: a blank, the name, ="value".
QString Attr(const char* Name, const QString& Value)
{
    // Only the value is escaped and the name is written as given. For example Attr("alt", "a\"b")
    // gives ` alt="a&quot;b"`.
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(Name), HtmlEscape(Value));
}

std::filesystem::path FsPath(const QString& Path)
{
    // encodeName gives the local 8-bit file-name encoding, so the std::filesystem path names the
    // same file that Qt opened.
    return std::filesystem::path(QFile::encodeName(Path).toStdString());
}

// A new empty file of a unique name in Folder, kept when the object goes.
QString NewUniqueFile(const QString& Folder, const QString& Template)
{
    QTemporaryFile File(QDir(Folder).filePath(Template));
    // Keeps the file on disk after the QTemporaryFile object goes, so the name stays reserved for
    // the caller to write into later.
    File.setAutoRemove(false);
    if (!File.open())
        throw EFileError(FsPath(Folder), ("Cannot create file: " + File.errorString()).toStdString());
    return File.fileName();
}

}  // namespace

QString HtmlEscape(const QString& Text)
{
    QString Result;
    Result.reserve(Text.size());
    for (const QChar C : Text) {
        // Attr always puts values in double quotes, so only these four characters are replaced; a
        // single quote is kept as it is.
        switch (C.unicode()) {
        case u'&': Result += QLatin1String("&amp;"); break;
        case u'<': Result += QLatin1String("&lt;"); break;
        case u'>': Result += QLatin1String("&gt;"); break;
        case u'"': Result += QLatin1String("&quot;"); break;
        default: Result += C;
        }
    }
    return Result;
}

QString GenerateHtmlCode(const THtmlCodeInput& In)
{
    // The file name is percent-encoded first, so "my pic.gif" becomes "my%20pic.gif"; Attr then
    // HTML-escapes that. Width, height and border go in as the dialog's text.
    QString Image = QStringLiteral("<img") + Attr("src", QString::fromLatin1(QUrl::toPercentEncoding(In.ImageName))) +
                    Attr("width", In.ImageWidth) + Attr("height", In.ImageHeight) + Attr("border", In.Border);
    if (!In.Hint.isEmpty())
        Image += Attr("alt", In.Hint);
    Image += u'>';
    if (In.Address.isEmpty() || In.Address.toLower() == QLatin1String("http://"))
        return Image;
    QString Link = QStringLiteral("<a") + Attr("href", In.Address);
    if (!In.Target.isEmpty())
        Link += Attr("target", In.Target);
    Link += u'>';
    return Link + QStringLiteral("\r\n") + Image + QStringLiteral("\r\n</a>");
}

QString HtmlColor(const QColor& Color)
{
    // Each component becomes two hex digits padded with '0'. For example red 10, green 255, blue 0
    // gives "#0aff00", and toUpper turns that into "#0AFF00".
    return QStringLiteral("#%1%2%3")
        .arg(Color.red(), 2, 16, QLatin1Char('0'))
        .arg(Color.green(), 2, 16, QLatin1Char('0'))
        .arg(Color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString WebPreviewPage(const QString& AppTitle, const QColor& Color, const QString& ImageUrl, int W, int H)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + HtmlEscape(AppTitle) +
           QStringLiteral(" Preview Image</title></head><body") + Attr("bgcolor", HtmlColor(Color)) +
           QStringLiteral("><img") + Attr("src", ImageUrl) + Attr("width", QString::number(W)) +
           Attr("height", QString::number(H)) + QStringLiteral("></body></html>");
}

TWebPreviewFiles WriteWebPreview(const TEditableImage& Img, const QColor& Color, const QString& Folder,
                                 const QString& AppTitle)
{
    TWebPreviewFiles Files;
    // The GIF's name is reserved first, so the catch block below always has a file to remove.
    Files.Gif = NewUniqueFile(Folder, QStringLiteral("preview-XXXXXX.gif"));
    try {
        Img.SaveToFile(FsPath(Files.Gif));
        Files.Page = NewUniqueFile(Folder, QStringLiteral("preview-XXXXXX.htm"));
        // A FullyEncoded file URL, so spaces and non-ASCII characters in the folder path reach the
        // page percent-encoded.
        const QString Url = QUrl::fromLocalFile(Files.Gif).toString(QUrl::FullyEncoded);
        const QByteArray Page = WebPreviewPage(AppTitle, Color, Url, Img.ScreenWidth, Img.ScreenHeight).toUtf8();
        WriteFileAtomic(FsPath(Files.Page), std::span(reinterpret_cast<const std::uint8_t*>(Page.data()), std::size_t(Page.size())));
    } catch (...) {
        QFile::remove(Files.Gif);
        // Page is still empty when the failure came before its name was reserved.
        if (!Files.Page.isEmpty())
            QFile::remove(Files.Page);
        throw;
    }
    return Files;
}

QString ExportWorkFolder(const QString& Name)
{
    const QString Base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (Base.isEmpty())
        return {};
    const QString Path = QDir(Base).filePath(Name);
    if (!QDir(Path).exists()) {
        if (!QDir().mkpath(Path))
            return {};
        // Owner-only read, write and search rights are set only on a folder this call created; an
        // existing folder keeps its rights.
        QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return Path;
}

void ClearExportWorkFolder(const QString& Name)
{
    const QString Base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (Base.isEmpty())
        return;
    QDir Folder(QDir(Base).filePath(Name));
    // removeRecursively also removes the folder itself; the next ExportWorkFolder call creates it
    // again.
    if (Folder.exists())
        Folder.removeRecursively();
}

}  // namespace loomstep
