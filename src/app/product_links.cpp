/*
 * Reads the about-box link addresses from the data folder, and an entry replaces its built-in
 * default only when IsWebAddress accepts it. It then shows the about box with those links as rich
 * text whose clicks go to OpenInBrowser instead of Qt's own link opening.
 */
#include "product_links.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include "help_links.h"
#include "mem_data_file.h"

namespace loomstep {

namespace {

// The file lies beside the program but anyone with write access there can edit it: only a web
// address becomes a link, never a local program or a script.
bool IsWebAddress(const QString& Text)
{
    // Strict parsing, a non-empty host and an http or https scheme together reject relative text,
    // local files and other schemes.
    const QUrl Url(Text, QUrl::StrictMode);
    const QString Scheme = Url.scheme().toLower();
    return Url.isValid() && !Url.host().isEmpty() && (Scheme == QStringLiteral("http") || Scheme == QStringLiteral("https"));
}

QString Link(const QString& Address, const QString& Caption)
{
    // The address is HTML-escaped so a quote cannot end the href; the captions passed here are
    // fixed texts.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(Address.toHtmlEscaped(), Caption);
}

}  // namespace

TProductLinks ReadProductLinks(const QString& DataFolder)
{
    TProductLinks Links;
    const TMemDataFile Data(DataFolder + QStringLiteral("/product.dat"));
    // Each key name is paired with the field it fills. The field's default is passed as the
    // fallback, so a missing key yields the built-in address, which then passes the check.
    for (auto [Name, Value] : {std::pair{"strURLGeneral", &Links.General}, std::pair{"strURLSupport", &Links.Support},
                               std::pair{"strURLForum", &Links.Forum}}) {
        const QString Address = Data.ReadString(QStringLiteral("URL"), QString::fromLatin1(Name), *Value).trimmed();
        if (IsWebAddress(Address)) *Value = Address;
    }
    return Links;
}

void ShowAboutBox(QWidget* Parent, const TProductLinks& Links)
{
    QMessageBox Box(Parent);
    Box.setObjectName(QStringLiteral("fmAbout"));
    Box.setWindowTitle(QStringLiteral("About Loomstep"));
    if (Parent && !Parent->windowIcon().isNull()) Box.setIconPixmap(Parent->windowIcon().pixmap(64));
    Box.setTextFormat(Qt::RichText);
    Box.setText(QStringLiteral("<h3>Loomstep %1</h3><p>An editor for animated GIF images.</p>"
                               "<p>Free software under the GNU General Public License, version 3.</p><p>%2 &middot; %3 &middot; %4</p>")
                    .arg(QCoreApplication::applicationVersion().toHtmlEscaped(), Link(Links.General, QStringLiteral("Web site")),
                         Link(Links.Support, QStringLiteral("Support")), Link(Links.Forum, QStringLiteral("Forum"))));
    Box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The links go through our own opener, which says so when no browser can be started.
    for (QLabel* Label : Box.findChildren<QLabel*>())
        if (Label->text() == Box.text()) {
            Label->setOpenExternalLinks(false);
            QObject::connect(Label, &QLabel::linkActivated, &Box,
                             [Parent](const QString& Address) { OpenInBrowser(Parent, QUrl(Address)); });
        }
    Box.setStandardButtons(QMessageBox::Ok);
    Box.exec();
}

}  // namespace loomstep
