#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include "onion_skin.h"
#include "quantize.h"

namespace loomstep {

struct TEditorRecord;

// Where the program keeps its settings: organisation, application and the group of this version.
inline constexpr const char* SettingsOrganization = "Pellandor";
inline constexpr const char* SettingsApplication = "Loomstep";
inline constexpr const char* SettingsGroup = "5.0";
// The longest time between recovery copies that Options offers; minutes.
inline constexpr double MaxRecoveryMinutes = 120;

// The program's settings, read when the main window is made and written when it goes.
// A missing value keeps the default given here.
struct TProgramSettings {
    bool WelcomeScreen = true;
    bool UseWizard = true;
    TColorReduction ColorReduction = TColorReduction::rmQuantizeWindows;
    TDitherMode Dithering = TDitherMode::dmFloydSteinberg;
    int TipNumber = 0;
    QString ImageEditor;
    bool DefaultForever = true;
    int DefaultRepeatCnt = 1;
    int DefaultDelay = 500;  // milliseconds
    bool ShowFrameEditingMsg = true;
    int BlankFrameWidth = 200;
    int BlankFrameHeight = 200;
    int BrushSize = 1;
    bool BrushSmooth = true;
    int BrushStyle = 0;  // 0 round, 1 rectangular
    int ShapeWidth = 1;
    bool ShapeSmooth = true;
    int ShapeFill = 0;  // 0 empty, 1 background colour, 2 solid
    int LineWidth = 1;
    bool LineSmooth = true;
    QString InterfaceLanguage = QStringLiteral("English");
    // The image search service: scheme, host and optional port; its access key has no default.
    QString WebSearchServer = QStringLiteral("https://pixabay.com");
    QString WebSearchKey;
    // Saving a GIF writes frames unchanged since they were read as the file encoded them.
    bool KeepOriginalImages = true;
    // Minutes between recovery copies of a changed document; 0 writes none.
    double RecoveryMinutes = 2;
    // The editor view's onion skin: shown or not, and how.
    bool ShowOnionSkin = false;
    TOnionSkinOptions OnionSkin;
    // How the screen recorder captures: "x11", "portal", or empty for what the session calls for.
    QString RecordBackend;

    bool operator==(const TProgramSettings&) const = default;

    // Reads the values present in the settings' current group.
    void Read(QSettings& S);
    // Writes every value into the settings' current group.
    void Write(QSettings& S) const;
    // The tool values of the editor state, so that the last tool settings persist.
    void TakeToolValues(const TEditorRecord& Editor);
    // The tool values into the editor state, at start.
    void GiveToolValues(TEditorRecord& Editor) const;
};

// Stored numbers of the palette and dithering settings.
int ColorReductionToSetting(TColorReduction Reduction);
int DitheringToSetting(TDitherMode Mode);

// The four most recently opened or saved files, newest first, kept in the sub-group "MRU" as
// "MRU1".."MRU4".
class TRecentFiles {
public:
    static constexpr int MaxCount = 4;

    // Puts Path first; a path already listed moves there.
    void Add(const QString& Path);
    const QStringList& Items() const { return FItems; }

    void Read(QSettings& S);
    // Writes the list and removes the slots beyond it.
    void Write(QSettings& S) const;

private:
    QStringList FItems;
};

// Settings opened on the program's group. Tests point QSettings at a folder of their own.
class TSettingsKey {
public:
    TSettingsKey() : FSettings(SettingsOrganization, SettingsApplication) { FSettings.beginGroup(SettingsGroup); }
    QSettings& operator*() { return FSettings; }
    QSettings* operator->() { return &FSettings; }

private:
    QSettings FSettings;
};

}  // namespace loomstep
