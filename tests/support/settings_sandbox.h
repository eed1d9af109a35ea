#pragma once

// The program's settings in a folder of the test's own.

#include <QSettings>

#include <memory>

#include "temp_dir.h"

namespace loomstep::test {

// Points the program's settings at a fresh folder for the life of the object.
class TSettingsSandbox {
public:
    TSettingsSandbox() : FDir("loomstep-settings")
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(FDir.Path().string()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(FDir.Path().string()));
    }
    // The settings file as the program writes it, opened on the program's group.
    std::unique_ptr<QSettings> Open() const
    {
        auto S = std::make_unique<QSettings>(QStringLiteral("Pellandor"), QStringLiteral("Loomstep"));
        S->beginGroup(QStringLiteral("5.0"));
        return S;
    }

private:
    TTempDir FDir;
};

}  // namespace loomstep::test
