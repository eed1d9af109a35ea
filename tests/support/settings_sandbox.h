#pragma once

// The program's settings in a folder of the test's own.

#include <QSettings>

#include <memory>

#include "temp_dir.h"

namespace loomstep::test {

// Points the program's settings and its state folder (the recovery copies) at a fresh folder for
// the life of the object.
class TSettingsSandbox {
public:
    TSettingsSandbox() : FDir("loomstep-settings"), FOldState(qgetenv("XDG_STATE_HOME"))
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(FDir.Path().string()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(FDir.Path().string()));
        qputenv("XDG_STATE_HOME", QByteArray::fromStdString((FDir.Path() / "state").string()));
    }
    ~TSettingsSandbox() { qputenv("XDG_STATE_HOME", FOldState); }
    TSettingsSandbox(const TSettingsSandbox&) = delete;
    TSettingsSandbox& operator=(const TSettingsSandbox&) = delete;
    // The settings file as the program writes it, opened on the program's group.
    std::unique_ptr<QSettings> Open() const
    {
        auto S = std::make_unique<QSettings>(QStringLiteral("Pellandor"), QStringLiteral("Loomstep"));
        S->beginGroup(QStringLiteral("5.0"));
        return S;
    }

private:
    TTempDir FDir;
    QByteArray FOldState;
};

}  // namespace loomstep::test
