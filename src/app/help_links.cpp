#include "help_links.h"

#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "app_texts.h"
#include "desktop_open.h"

namespace loomstep {

void OpenInBrowser(QWidget* Parent, const QUrl& Url)
{
    // The box's parent may be a dialog that is gone by the time the opener gives up.
    QPointer<QWidget> Owner(Parent);
    OpenWithDesktop(Url, Parent, [Owner, Url] {
        QMessageBox::warning(Owner, Tr(msgkey::strAppTitle),
                             QString::fromLatin1(desktop_msg::NoBrowser).arg(Url.toDisplayString(QUrl::PreferLocalFile)));
    });
}

void OpenHelpPage(QWidget* Parent, const QString& Page)
{
    OpenInBrowser(Parent, QUrl(QString::fromLatin1(HelpAddress) + Page));
}

void OpenDemoPage(QWidget* Parent)
{
    OpenInBrowser(Parent, QUrl(QString::fromLatin1(DemoAddress)));
}

}  // namespace loomstep
