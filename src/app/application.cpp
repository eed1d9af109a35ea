#include "application.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

#include "app_texts.h"
#include "main_form.h"
#include "progress_form.h"
#include "settings.h"

namespace loomstep {

namespace {

// Desktops without an icon theme of their own get the one we depend on.
void ChooseIconTheme()
{
    if (!QIcon::fromTheme(QStringLiteral("document-open")).isNull()) return;
    for (const char* Theme : {"breeze", "Adwaita"})
        if (QDir(QStringLiteral("/usr/share/icons/") + QLatin1String(Theme)).exists()) {
            QIcon::setThemeName(QLatin1String(Theme));
            return;
        }
}

}  // namespace

void PrepareApplication()
{
    QCoreApplication::setOrganizationName(QLatin1String(SettingsOrganization));
    QCoreApplication::setApplicationName(QLatin1String(SettingsApplication));
    QCoreApplication::setApplicationVersion(QStringLiteral(LOOMSTEP_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Loomstep"));
    ChooseIconTheme();
    // The interface language; a missing or broken language file leaves the built-in English.
    TDataMain& Data = TDataMain::Instance();
    Data.SetLanguageFolder(DataFolder() + QStringLiteral("/lang"));
    TSettingsKey Key;
    Data.SelectLanguage(Key->value("InterfaceLanguage", TDataMain::English).toString());
}

int RunLoomstep(int argc, char** argv)
{
    QApplication App(argc, argv);
    // A marker other instances can see; nothing waits on it.
    const QString Runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QLockFile Marker(QDir(Runtime.isEmpty() ? QDir::tempPath() : Runtime).filePath(QStringLiteral("Loomstep.lock")));
    Marker.setStaleLockTime(0);
    Marker.tryLock(0);
    PrepareApplication();

    TProgressForm Progress;
    auto Main = std::make_unique<TMainForm>(Progress, App.arguments().mid(1));
    Main->show();
    const int Result = QApplication::exec();
    Main.reset();
    return Result;
}

}  // namespace loomstep
