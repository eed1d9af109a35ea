#pragma once

#include <QColor>
#include <QString>

namespace loomstep {

namespace export_msg {
// %1 is the page's path.
inline constexpr const char* NoBrowserForPreview =
    "No web browser could be started to show the preview.\n\nThe preview page was written to:\n%1\n\n"
    "Open it in a web browser, or install one and make it the default one in your desktop's settings.";
}  // namespace export_msg

class TEditableImage;

// What the HTML code of an animation on a web page is made of: the dialog's texts as they stand.
struct THtmlCodeInput {
    QString ImageName;  // the file name without folder
    QString ImageWidth;
    QString ImageHeight;
    QString Hint;
    QString Border;
    QString Address;
    QString Target;
};

// The image tag, wrapped in a link when an address other than the bare "http://" is given
// (link, image and "</a>" on lines of their own, CR LF between). Every attribute value is
// HTML-escaped and the file name percent-encoded, so no input can add markup or attributes.
QString GenerateHtmlCode(const THtmlCodeInput& In);

// Text with &, <, > and " as character references, fit for an attribute value.
QString HtmlEscape(const QString& Text);

// "#RRGGBB" in upper case.
QString HtmlColor(const QColor& Color);

// The one-line preview page: the picture at ImageUrl (an encoded URL) at W x H on Color.
QString WebPreviewPage(const QString& AppTitle, const QColor& Color, const QString& ImageUrl, int W, int H);

struct TWebPreviewFiles {
    QString Gif;
    QString Page;
};

// Saves Img with the plain GIF save and writes its preview page (UTF-8), both under new unique
// names in Folder. Raises an error with the system's message when either cannot be written;
// nothing is left behind then.
TWebPreviewFiles WriteWebPreview(const TEditableImage& Img, const QColor& Color, const QString& Folder,
                                 const QString& AppTitle);

// A folder of this user's own for files handed to other programs (a browser, a mail client):
// Name under the user's cache folder, made private to the user when it is created. Empty
// when it cannot be made.
QString ExportWorkFolder(const QString& Name);
// Removes what an earlier run left there; the other program has long read it.
void ClearExportWorkFolder(const QString& Name);

}  // namespace loomstep
