/*
 * Moves the program's settings between TProgramSettings and QSettings, and keeps the recent-files
 * list. Reading changes a field only when its key is present and its value converts, and for
 * RecoveryMinutes only when it also lies in range. A fresh or damaged store therefore leaves the
 * struct's defaults, and the onion-skin counts and opacity are clamped afterwards. Enumerations
 * are stored as small numbers through the ToSetting functions and the matching switches in Read,
 * colours as "#rrggbb" text, and recent files in their own sub-group.
 */
#include "settings.h"

#include <QColor>

#include <algorithm>

#include "editable_image.h"

namespace loomstep {

namespace {

void ReadBool(QSettings& S, const char* Name, bool& Value)
{
    if (S.contains(Name)) Value = S.value(Name).toBool();
}

// A value that does not convert to an int, such as plain text, leaves Value as it was.
void ReadInt(QSettings& S, const char* Name, int& Value)
{
    if (!S.contains(Name)) return;
    bool Ok = false;
    const int V = S.value(Name).toInt(&Ok);
    if (Ok) Value = V;
}

// Low and High are inclusive; values out of range or that don't convert are ignored.
void ReadDouble(QSettings& S, const char* Name, double& Value, double Low, double High)
{
    if (!S.contains(Name)) return;
    bool Ok = false;
    const double V = S.value(Name).toDouble(&Ok);
    if (Ok && V >= Low && V <= High) Value = V;
}

void ReadString(QSettings& S, const char* Name, QString& Value)
{
    if (S.contains(Name)) Value = S.value(Name).toString();
}

// A colour kept as "#RRGGBB"; anything else keeps the value.
void ReadColor(QSettings& S, const char* Name, TColor32& Value)
{
    if (!S.contains(Name)) return;
    const QColor C = QColor::fromString(S.value(Name).toString());
    // Alpha is forced opaque: "#336699" gives 0xFF336699.
    if (C.isValid()) Value = 0xFF000000 | (C.rgb() & 0xFFFFFF);
}

// Drops the alpha and writes lowercase "#rrggbb", which ReadColor reads back as an opaque colour.
QString ColorText(TColor32 Color)
{
    return QColor::fromRgb(Color & 0xFFFFFF).name();
}

// The sub-group, under the settings' current group, that holds the recent files.
constexpr const char* RecentGroup = "MRU";

}  // namespace

// The inverse of the switch in Read. Every reduction other than the two quantizers, such as
// rmNetscape, is stored as 0.
int ColorReductionToSetting(TColorReduction Reduction)
{
    switch (Reduction) {
    case TColorReduction::rmQuantize: return 2;
    case TColorReduction::rmQuantizeWindows: return 1;
    default: return 0;
    }
}

// Nearest is stored as 1 and every other mode as 0, matching what Read accepts.
int DitheringToSetting(TDitherMode Mode)
{
    return Mode == TDitherMode::dmNearest ? 1 : 0;
}

void TProgramSettings::Read(QSettings& S)
{
    ReadBool(S, "WelcomeScreen", WelcomeScreen);
    ReadBool(S, "UseWizard", UseWizard);
    // -1 marks a missing or unconvertible key, which falls to the default branch and keeps the
    // struct's value.
    int Reduction = -1;
    ReadInt(S, "ColorReduction", Reduction);
    switch (Reduction) {
    case 0: ColorReduction = TColorReduction::rmNetscape; break;
    case 1: ColorReduction = TColorReduction::rmQuantizeWindows; break;
    case 2: ColorReduction = TColorReduction::rmQuantize; break;
    default: break;  // any other number keeps the default
    }
    int Dither = -1;
    ReadInt(S, "Dithering", Dither);
    // Any number other than 0 or 1 leaves the dithering as it was.
    if (Dither == 0) Dithering = TDitherMode::dmFloydSteinberg;
    else if (Dither == 1) Dithering = TDitherMode::dmNearest;
    ReadInt(S, "TipNumber", TipNumber);
    ReadString(S, "ImageEditor", ImageEditor);
    ReadBool(S, "DefaultForever", DefaultForever);
    ReadInt(S, "DefaultRepeatCnt", DefaultRepeatCnt);
    ReadInt(S, "DefaultDelay", DefaultDelay);
    ReadBool(S, "ShowFrameEditingMsg", ShowFrameEditingMsg);
    ReadInt(S, "BlankFrameWidth", BlankFrameWidth);
    ReadInt(S, "BlankFrameHeight", BlankFrameHeight);
    ReadInt(S, "BrushSize", BrushSize);
    ReadBool(S, "BrushSmooth", BrushSmooth);
    ReadInt(S, "BrushStyle", BrushStyle);
    ReadInt(S, "ShapeWidth", ShapeWidth);
    ReadBool(S, "ShapeSmooth", ShapeSmooth);
    ReadInt(S, "ShapeFill", ShapeFill);
    ReadInt(S, "LineWidth", LineWidth);
    ReadBool(S, "LineSmooth", LineSmooth);
    ReadString(S, "InterfaceLanguage", InterfaceLanguage);
    ReadString(S, "WebSearchServer", WebSearchServer);
    ReadString(S, "WebSearchKey", WebSearchKey);
    ReadString(S, "RecordBackend", RecordBackend);
    ReadBool(S, "KeepOriginalImages", KeepOriginalImages);
    ReadDouble(S, "RecoveryMinutes", RecoveryMinutes, 0, MaxRecoveryMinutes);
    ReadBool(S, "OnionSkin", ShowOnionSkin);
    ReadInt(S, "OnionSkinPrevious", OnionSkin.Previous);
    ReadInt(S, "OnionSkinNext", OnionSkin.Next);
    ReadInt(S, "OnionSkinOpacity", OnionSkin.Opacity);
    ReadColor(S, "OnionSkinPreviousColor", OnionSkin.PreviousTint);
    ReadColor(S, "OnionSkinNextColor", OnionSkin.NextTint);
    ReadBool(S, "OnionSkinOverFrame", OnionSkin.OverFrame);
    // The clamps run after reading, so both stored and default values end up within their ranges:
    // a stored -3 previous frames becomes 0.
    OnionSkin.Previous = std::clamp(OnionSkin.Previous, 0, MaxOnionFrames);
    OnionSkin.Next = std::clamp(OnionSkin.Next, 0, MaxOnionFrames);
    OnionSkin.Opacity = std::clamp(OnionSkin.Opacity, MinOnionOpacity, MaxOnionOpacity);
}

// Every field is written, with enumerations and colours going through the helpers above so that
// Read maps them back.
void TProgramSettings::Write(QSettings& S) const
{
    S.setValue("WelcomeScreen", WelcomeScreen);
    S.setValue("UseWizard", UseWizard);
    S.setValue("ColorReduction", ColorReductionToSetting(ColorReduction));
    S.setValue("Dithering", DitheringToSetting(Dithering));
    S.setValue("TipNumber", TipNumber);
    S.setValue("ImageEditor", ImageEditor);
    S.setValue("DefaultForever", DefaultForever);
    S.setValue("DefaultRepeatCnt", DefaultRepeatCnt);
    S.setValue("DefaultDelay", DefaultDelay);
    S.setValue("ShowFrameEditingMsg", ShowFrameEditingMsg);
    S.setValue("BlankFrameWidth", BlankFrameWidth);
    S.setValue("BlankFrameHeight", BlankFrameHeight);
    S.setValue("BrushSize", BrushSize);
    S.setValue("BrushSmooth", BrushSmooth);
    S.setValue("BrushStyle", BrushStyle);
    S.setValue("ShapeWidth", ShapeWidth);
    S.setValue("ShapeSmooth", ShapeSmooth);
    S.setValue("ShapeFill", ShapeFill);
    S.setValue("LineWidth", LineWidth);
    S.setValue("LineSmooth", LineSmooth);
    S.setValue("InterfaceLanguage", InterfaceLanguage);
    S.setValue("WebSearchServer", WebSearchServer);
    S.setValue("WebSearchKey", WebSearchKey);
    S.setValue("RecordBackend", RecordBackend);
    S.setValue("KeepOriginalImages", KeepOriginalImages);
    S.setValue("RecoveryMinutes", RecoveryMinutes);
    S.setValue("OnionSkin", ShowOnionSkin);
    S.setValue("OnionSkinPrevious", OnionSkin.Previous);
    S.setValue("OnionSkinNext", OnionSkin.Next);
    S.setValue("OnionSkinOpacity", OnionSkin.Opacity);
    S.setValue("OnionSkinPreviousColor", ColorText(OnionSkin.PreviousTint));
    S.setValue("OnionSkinNextColor", ColorText(OnionSkin.NextTint));
    S.setValue("OnionSkinOverFrame", OnionSkin.OverFrame);
}

// Takes and gives the same eight fields, so a round trip leaves the editor's tool values as they
// were.
void TProgramSettings::TakeToolValues(const TEditorRecord& Editor)
{
    BrushSize = Editor.BrushSize;
    BrushSmooth = Editor.BrushSmooth;
    BrushStyle = Editor.BrushStyle;
    ShapeWidth = Editor.ShapeWidth;
    ShapeSmooth = Editor.ShapeSmooth;
    ShapeFill = Editor.ShapeFill;
    LineWidth = Editor.LineWidth;
    LineSmooth = Editor.LineSmooth;
}

void TProgramSettings::GiveToolValues(TEditorRecord& Editor) const
{
    Editor.BrushSize = BrushSize;
    Editor.BrushSmooth = BrushSmooth;
    Editor.BrushStyle = BrushStyle;
    Editor.ShapeWidth = ShapeWidth;
    Editor.ShapeSmooth = ShapeSmooth;
    Editor.ShapeFill = ShapeFill;
    Editor.LineWidth = LineWidth;
    Editor.LineSmooth = LineSmooth;
}

void TRecentFiles::Add(const QString& Path)
{
    // Empty paths are ignored. With a,b,c,d, adding c gives c,a,b,d, and adding e then gives
    // e,c,a,b, with the oldest falling off.
    if (Path.isEmpty()) return;
    FItems.removeAll(Path);
    FItems.prepend(Path);
    while (FItems.size() > MaxCount) FItems.removeLast();
}

void TRecentFiles::Read(QSettings& S)
{
    FItems.clear();
    S.beginGroup(RecentGroup);
    for (int I = 1; I <= MaxCount; ++I) {
        const QString Path = S.value(QStringLiteral("MRU%1").arg(I)).toString();
        // Empty slots and repeats are skipped, so gaps close up: MRU1 a, MRU2 empty, MRU3 a and
        // MRU4 b read as a,b.
        if (!Path.isEmpty() && !FItems.contains(Path)) FItems << Path;
    }
    S.endGroup();
}

void TRecentFiles::Write(QSettings& S) const
{
    S.beginGroup(RecentGroup);
    for (int I = 1; I <= MaxCount; ++I) {
        const QString Name = QStringLiteral("MRU%1").arg(I);
        // Slots past the end of the list are removed, so a shorter list leaves no stale names
        // behind.
        if (I <= FItems.size()) S.setValue(Name, FItems[I - 1]);
        else S.remove(Name);
    }
    S.endGroup();
}

}  // namespace loomstep
