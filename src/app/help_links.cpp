#include "help_links.h"

#include <QDesktopServices>
#include <QUrl>

namespace loomstep {

void OpenHelpPage(const QString& Page)
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(HelpAddress) + Page));
}

void OpenDemoPage()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(DemoAddress)));
}

}  // namespace loomstep
