/*
 * Holds the main window's command table and turns it into QActions. MainActionTable builds one
 * static table, on first use, with a name, caption, hint, shortcut and icon name for each command.
 * TActionSet walks that table to create one disabled QAction per row, indexed by the row's name.
 * Retranslate walks the table again, using each row's English text as the fallback for the current
 * language. Each hint holds a short part and a long part separated by '|'; HintShort and HintLong
 * split it into the tooltip and the status tip. Looking up a name that is not in the table throws
 * std::logic_error.
 */
#include "main_actions.h"

#include <QFile>
#include <QIcon>

#include <stdexcept>

#include "app_texts.h"

namespace loomstep {

namespace {
// Wraps a key combination so that a row can write Key(Ctrl | Qt::Key_N). Rows without a shortcut
// pass {}, an empty QKeySequence, which the TActionSet constructor skips.
QKeySequence Key(QKeyCombination K) { return QKeySequence(K); }
// Shorthand for the Control modifier used by the rows. OR-ed with a key, it gives the
// QKeyCombination that Key expects.
constexpr auto Ctrl = Qt::ControlModifier;
}  // namespace

// Returns the same table on every call. The function-local static is built on first use, and the
// language guarantees that this happens once, even if several threads call at the same time.
const std::vector<TActionInfo>& MainActionTable()
{
    // Row order sets the order of TActionSet::All and of Retranslate's pass. Menus and the ribbon
    // pick actions by name instead. Names must be unique: a repeated name would replace the first
    // action in the name hash while both actions stay in All. A caption writes '&&' to show one
    // literal ampersand in a menu. A hint without '|', such as the tool rows' hints, gives the
    // same text to the tooltip and the status tip. The tool rows carry no shortcut.
    static const std::vector<TActionInfo> Table = {
        // File
        {"CmdNew", "New", "New|Creates new, blank animation", Key(Ctrl | Qt::Key_N), "document-new"},
        {"CmdNewWizard", "New Animation Wizard", "New Animation Wizard|Creates an animation from a set of still images", {}, "tools-wizard"},
        {"CmdOpen", "Open", "Open|Opens saved animation", Key(Ctrl | Qt::Key_O), "document-open"},
        {"CmdSave", "Save", "Save|Saves changes to the current animation", Key(Ctrl | Qt::Key_S), "document-save"},
        {"CmdSaveAs", "Save As", "Save As|Saves current animation with a new name", {}, "document-save-as"},
        {"CmdOptimize", "Save Optimized...", "Save Optimized|Saves the animation with chosen colours, dithering and merging", {}, "document-save-all"},
        {"CmdExportFrame", "Export Selected Frames", "Export Selected Frames|Saves selected frames as separate images", {}, "document-export"},
        {"CmdExportAllFrames", "Export All Frames", "Export All Frames|Saves all frames as separate image files", {}, "document-export"},
        {"CmdExportAVI", "Export To AVI", "Export To AVI|Save animation as AVI video", {}, "video-x-generic"},
        {"CmdExportToFlash", "Export to Flash", "Export To Flash|Save animation as Flash file", {}, "application-x-shockwave-flash"},
        {"CmdSend", "Send via E-mail...", "Send via E-mail|Sends the current animation as an e-mail attachment", {}, "mail-send"},
        {"CmdOptions", "Options", "Options|Changes the program's options", {}, "configure"},
        {"CmdExit", "Exit", "Exit|Exits this application", {}, "application-exit"},
        // Edit and clipboard
        {"CmdUndo", "Undo", "Undo|Undoes the last change", Key(Ctrl | Qt::Key_Z), "edit-undo"},
        {"CmdRedo", "Redo", "Redo|Redoes the last undone change", Key(Ctrl | Qt::Key_Y), "edit-redo"},
        {"CmdCut", "Cut", "Cut|Moves the selection to the clipboard", Key(Ctrl | Qt::Key_X), "edit-cut"},
        {"CmdCopy", "Copy", "Copy|Copies the selected frames to the clipboard", {}, "edit-copy"},
        {"CmdCopySel", "Copy Frame", "Copy Frame|Copies the selection or the current frame to the clipboard", Key(Ctrl | Qt::Key_C), "edit-copy"},
        {"CmdPaste", "Paste", "Paste|Inserts the clipboard's contents", Key(Ctrl | Qt::Key_V), "edit-paste"},
        // Frames
        {"CmdInsert", "Insert Frame", "Insert Frame|Inserts frames from picture files", Key(Qt::Key_F3), "insert-image"},
        {"CmdInsertBlank", "Insert Blank Frame", "Insert Blank Frame|Inserts an empty frame", Key(Qt::Key_F4), "document-new-from-template"},
        {"CmdDuplicate", "Duplicate Frame", "Duplicate Frame|Inserts a copy of the current frame", Key(Qt::Key_F5), "edit-duplicate"},
        {"CmdDelete", "Delete Frame", "Delete Frame|Deletes the selected frames", Key(Ctrl | Qt::Key_Delete), "edit-delete"},
        {"CmdUp", "Move Up", "Move Up|Moves the selected frames one place up", Key(Ctrl | Qt::Key_U), "go-up"},
        {"CmdDown", "Move Down", "Move Down|Moves the selected frames one place down", Key(Ctrl | Qt::Key_D), "go-down"},
        {"CmdEditFrame", "Edit Frame", "Edit Frame|Opens the selected frame in external image editor", {}, "document-edit"},
        {"CmdSelectAll", "Select All Frames", "Select All Frames|Selects every frame", Key(Ctrl | Qt::ShiftModifier | Qt::Key_A), "edit-select-all"},
        {"CmdReverseFrames", "Reverse Selected Frames", "Reverse Selected Frames|Reverses the order of the selected frames", {}, "view-sort-descending"},
        {"CmdReverseAnimation", "Reverse Animation", "Reverse Animation|Reverses the order of all frames", {}, "media-playlist-shuffle"},
        // Editor tools: their letter keys go through the editor's key receiver, not shortcuts
        {"CmdToolArrow", "Cursor", "Cursor Tool (D)", {}, "transform-browse"},
        {"CmdToolSelect", "Select", "Selection Tool (S)", {}, "select-rectangular"},
        {"CmdToolFill", "Fill", "Fill Tool (F)", {}, "color-fill"},
        {"CmdToolSpecialFill", "Gradient Fill", "Gradient Tool (G)", {}, "color-gradient"},
        {"CmdToolLine", "Line", "Line Tool (L)", {}, "draw-line"},
        {"CmdToolBrush", "Brush", "Brush Tool (B)", {}, "draw-brush"},
        {"CmdToolRect", "Rectangle", "Rectangle Tool (R)", {}, "draw-rectangle"},
        {"CmdToolText", "Text", "Text Tool (T)", {}, "draw-text"},
        {"CmdToolEllipse", "Ellipse", "Ellipse Tool (I)", {}, "draw-ellipse"},
        {"CmdToolRoundRect", "Round Rectangle", "Round Rectangle Tool (O)", {}, "draw-rectangle"},
        {"CmdToolPipete", "Color Picker", "Color Picker (P)", {}, "color-picker"},
        {"CmdToolEraser", "Eraser", "Eraser Tool (E)", {}, "draw-eraser"},
        {"CmdToolReplacer", "Color Replacer", "Color Replacer (C)", {}, "color-management"},
        {"CmdToolAirbrush", "Airbrush", "Airbrush (A)", {}, "draw-freehand"},
        {"CmdToolZoom", "Zoom In", "Zoom In (Z)", {}, "zoom-in"},
        {"CmdToolZoomOut", "Zoom Out", "Zoom Out (U)", {}, "zoom-out"},
        // Properties
        {"CmdComment", "Animation Comment", "Animation Comment|Edits the comment of the animation", {}, "view-pim-notes"},
        {"CmdImageComment", "Image Comment", "Image Comment|Edits the comment of the current frame", {}, "view-pim-notes"},
        {"CmdTransparency", "Set Transparency", "Set Transparency|Select transparent color for the frame", {}, "color-picker"},
        // Preview
        {"CmdAnimate", "Preview", "Preview|Plays the animation", Key(Qt::Key_F7), "media-playback-start"},
        {"CmdPause", "Pause", "Pause|Stops playing the animation", {}, "media-playback-pause"},
        {"CmdRewind", "Rewind", "Rewind|Shows the first frame", {}, "media-skip-backward"},
        {"CmdPreviousFrame", "Backward One Frame", "Backward One Frame|Shows the previous frame", {}, "media-seek-backward"},
        {"CmdNextFrame", "Forward One Frame", "Forward One Frame|Shows the next frame", {}, "media-seek-forward"},
        {"CmdForward", "Forward", "Forward|Shows the last frame", {}, "media-skip-forward"},
        {"CmdWebPreview", "Preview in Browser", "Preview in Browser|Opens current animation in a web browser", Key(Qt::Key_F8), "internet-web-browser"},
        {"CmdHTML", "Generate HTML Code", "Generate HTML Code|Creates HTML code for inserting the animation into a web page", {}, "text-html"},
        // Selection
        {"CmdSelectWhole", "Select All", "Select All|Selects the whole current frame", Key(Ctrl | Qt::Key_A), "select-rectangular"},
        {"CmdCenterInFrame", "Center in Frame", "Center in Frame|Moves the selection to the centre of the frame", {}, "align-horizontal-center"},
        {"CmdCopyToAll", "Copy to All Frames", "Copy to All Frames|Copies the selection into every frame", {}, "edit-copy"},
        {"CmdRotateSelection", "Rotate Selection", "Rotate Selection|Rotates the selection", {}, "object-rotate-right"},
        // Adjustments and transformations
        {"CmdResizeAnimation", "Resize Animation", "Resize Animation|Changes the size of the animation", {}, "transform-scale"},
        {"CmdCanvasSize", "Canvas Size", "Canvas Size|Allows to change animation canvas size without changing size of contents", {}, "zoom-fit-best"},
        {"CmdCropEdges", "Crop Edges", "Crop Edges|Allows to crop the animation", {}, "transform-crop"},
        {"CmdGray", "Convert To Grayscale", "Convert To Grayscale|Converts all frames to black and white", Key(Ctrl | Qt::Key_G), "color-mode-black-white"},
        {"CmdGrayscale", "Grayscale", "Grayscale|Turns the selection grey", {}, "color-mode-black-white"},
        {"CmdInvert", "Invert", "Invert|Inverts the colours of the selection", {}, "color-mode-invert-image"},
        {"CmdHorizFlip", "Horizontal Flip", "Horizontal Flip|Mirrors the selection left to right", {}, "object-flip-horizontal"},
        {"CmdVertFlip", "Vertical Flip", "Vertical Flip|Mirrors the selection top to bottom", {}, "object-flip-vertical"},
        {"CmdHSL", "Hue && Saturation", "Hue & Saturation|Changes hue, saturation and lightness", {}, "color-management"},
        {"CmdShadow", "Shadow", "Shadow|Adds a drop shadow", {}, "shadow"},
        // Frame timing and the onion skin
        {"CmdRemoveDuplicates", "Remove Duplicates", "Remove Duplicate Frames|Makes consecutive frames that show the same picture one frame", {}, "view-filter"},
        {"CmdChangeSpeed", "Change Speed", "Change Speed|Makes the selected frames or all frames play faster or slower", {}, "speedometer"},
        {"CmdReduceFrameRate", "Reduce Frame Rate", "Reduce Frame Rate|Keeps every Nth frame, or as many as a frame rate needs, and keeps the length", {}, "chronometer"},
        {"CmdPingPong", "Ping-Pong", "Ping-Pong|Appends the frames in reverse order, so the animation plays forward and back", {}, "media-playlist-repeat"},
        {"CmdOnionSkin", "Onion Skin", "Onion Skin (F6)|Shows the frames before and after the current one while you edit", Key(Qt::Key_F6), "tool-animator"},
        {"CmdOnionSkinOptions", "Onion Skin Options", "Onion Skin Options|How many neighbouring frames the onion skin shows, and how", {}, "configure"},
        // Generators and import
        {"CmdEffect", "Transition Effect", "Create Image Effect|Creates transition effect between frames", {}, "transform-move"},
        {"CmdTextEffect", "Animated Text", "Create Animated Text|Creates animated text", {}, "draw-text"},
        {"CmdBanWizard", "Banner Wizard", "Banner Wizard|Creates an animated banner", {}, "view-media-visualization"},
        {"CmdBtnWizard", "Button Wizard", "Button Wizard|Creates an animated button", {}, "view-media-equalizer"},
        {"CmdInsertPicture", "Insert Picture", "Insert Picture|Inserts an image from a file", {}, "insert-image"},
        {"CmdInsertClipart", "Insert from Clipart", "Insert from Clipart|Inserts an image from clipart", {}, "folder-pictures"},
        {"CmdWebSearch", "Add Images from the Web", "Search Images on the Web|Searches the web for images", Key(Ctrl | Qt::Key_F), "edit-find"},
        {"CmdRecordScreen", "Record Screen", "Record Screen|Records the screen, a window or a rectangle of it into the animation", Key(Ctrl | Qt::Key_R), "media-record"},
        {"CmdImportAVI", "Create from Video", "Import From Video|Creates an animation from a video file", {}, "video-x-generic"},
        // Help
        {"CmdHelp", "Help Topics", "Help Topics|Opens the help", Key(Qt::Key_F1), "help-contents"},
        {"CmdTutorial", "Tutorial", "Tutorial|Opens the quick start tutorial", {}, "help-hint"},
        {"CmdDemo", "View Demonstration", "View Demonstration|Opens the demonstration page", {}, "media-playback-start"},
        {"CmdAbout", "About", "About|Shows the program's version and licence", {}, "help-about"},
    };
    // The reference stays valid for the rest of the program, because the table is a function-local
    // static.
    return Table;
}

// Creates one action per table row with Owner as its QObject parent, so destroying Owner deletes
// them all; the set itself keeps only raw pointers. No action carries the "available" property
// yet. Until Bind gives an action its handler, TActionSet::SetEnabled keeps it disabled whatever
// its rule says.
TActionSet::TActionSet(QObject* Owner)
{
    for (const TActionInfo& Info : MainActionTable()) {
        auto* A = new QAction(Owner);
        // The object name is the key for operator[], for FByName and for the translation keys
        // built in Retranslate.
        A->setObjectName(QString::fromLatin1(Info.Name));
        // An empty sequence leaves the action without a shortcut instead of assigning an empty
        // one.
        if (!Info.Shortcut.isEmpty()) A->setShortcut(Info.Shortcut);
        // The theme's picture, else our own of the same name.
        const QString IconName = QString::fromLatin1(Info.Icon);
        // Our own icon path inside the Qt resources. For example, the icon name "document-new"
        // gives ":/icons/actions/document-new.svg".
        const QString Own = QStringLiteral(":/icons/actions/") + IconName + QStringLiteral(".svg");
        // fromTheme returns the fallback when the current theme lacks the name. The fallback is
        // itself an empty QIcon when no resource file exists, so Icon can be null here.
        const QIcon Icon = QIcon::fromTheme(IconName, QFile::exists(Own) ? QIcon(Own) : QIcon());
        // A null icon leaves the action with no icon at all. The empty-document hint then shows an
        // empty label in its place.
        if (!Icon.isNull()) A->setIcon(Icon);
        // Starts disabled. UpdateActions later applies the enable rules, and SetEnabled keeps the
        // action off until it is bound.
        A->setEnabled(false);
        // QHash::insert replaces any earlier entry with the same name, so a duplicate row name
        // would hide the first action from lookups.
        FByName.insert(A->objectName(), A);
        FAll << A;
    }
    // Captions, tooltips and status tips are set only in Retranslate, so it has to run once before
    // any action is shown.
    Retranslate();
}

// Looks the action up by its object name. An unknown name throws instead of returning null. A
// misspelled name in the menu, ribbon, enable-rule or Bind lists therefore fails on its first use
// rather than crashing later on a null pointer.
QAction* TActionSet::operator[](const QString& Name) const
{
    QAction* A = FByName.value(Name);
    if (!A) throw std::logic_error("unknown action " + Name.toStdString());
    return A;
}

// Walks the table rather than FAll, so each row's English caption and hint are at hand as defaults
// for Tr.
void TActionSet::Retranslate()
{
    for (const TActionInfo& Info : MainActionTable()) {
        // The constructor inserted every row's name, so this lookup always finds an action. A is
        // never null here.
        QAction* A = FByName.value(QString::fromLatin1(Info.Name));
        // The translation key is the name plus ".Caption": for example "CmdNew.Caption", which
        // falls back to "New" when the language has no entry.
        A->setText(Tr(A->objectName() + QStringLiteral(".Caption"), QString::fromUtf8(Info.Caption)));
        // One translated hint feeds both tips. A translation must therefore keep the '|' for the
        // tooltip and the status tip to differ.
        const QString Hint = Tr(A->objectName() + QStringLiteral(".Hint"), QString::fromUtf8(Info.Hint));
        // For "Open|Opens saved animation", the tooltip is "Open" and the status tip is "Opens
        // saved animation". The main window shows the status tip in its message panel.
        A->setToolTip(HintShort(Hint));
        A->setStatusTip(HintLong(Hint));
    }
}

QString HintShort(const QString& Hint)
{
    // section(u'|', 0, 0) returns the text before the first bar, or the whole hint when there is
    // no bar: "Fill Tool (F)" stays as it is. An empty hint gives an empty string.
    return Hint.section(u'|', 0, 0);
}

QString HintLong(const QString& Hint)
{
    // Only the first bar splits the hint; any later bars stay in the long part.
    const qsizetype Bar = Hint.indexOf(u'|');
    // "Save As|Saves current animation with a new name" has its bar at index 7, so the long part
    // starts at index 8. Without a bar the whole hint comes back, so hovering and the status panel
    // show the same text.
    return Bar < 0 ? Hint : Hint.mid(Bar + 1);
}

}  // namespace loomstep
