#include "application.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLockFile>
#include <QStandardPaths>

#include <cstdio>
#include <memory>
#include <string_view>

#include "app_texts.h"
#include "frame_store.h"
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
    // No display name: the platform would append it to every window title, and the caption rule
    // already names the program. The desktop file name is the application id on Wayland.
    QGuiApplication::setDesktopFileName(QStringLiteral(LOOMSTEP_APP_ID));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(LOOMSTEP_APP_ID),
                                                    QIcon(QStringLiteral(":/icons/loomstep.svg"))));
    ChooseIconTheme();
    // The interface language; a missing or broken language file leaves the built-in English.
    TDataMain& Data = TDataMain::Instance();
    Data.SetLanguageFolder(DataFolder() + QStringLiteral("/lang"));
    TSettingsKey Key;
    Data.SelectLanguage(Key->value("InterfaceLanguage", TDataMain::English).toString());
}

int RunLoomstep(int argc, char** argv)
{
    // Answered before any window system is needed, so they work in a terminal without a display.
    if (argc == 2) {
        const std::string_view Arg = argv[1];
        if (Arg == "--version") {
            std::printf("loomstep %s\n", LOOMSTEP_VERSION);
            return 0;
        }
        if (Arg == "--help") {
            std::printf("Usage: loomstep [FILE...]\n"
                        "Opens one GIF animation, or makes a new animation of several pictures.\n"
                        "  --version  prints the version\n");
            return 0;
        }
    }
    QApplication App(argc, argv);
    // Frames a run that crashed left in the temporary folder.
    TFrameStore::Default()->RemoveLeftovers();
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
