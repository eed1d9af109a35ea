#pragma once

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <random>

#include "editable_image.h"

class QKeyEvent;
class QMouseEvent;

namespace loomstep {

class TEditorView;
class TGifUndo;

// The option page shown above the view for a tool.
enum class TOptionPage : std::uint8_t { opNone, opShape, opBrush, opLine, opReplacer, opAirbrush, opSelection, opFill };
TOptionPage OptionPageFor(TEditTool Tool);

// The tool a letter key chooses (upper or lower case); false for other characters.
bool ToolForKey(QChar Key, TEditTool& Tool);

// What the floating selection does with the editor's events; the selection tools fill these in.
// An empty hook does nothing.
struct TSelectionHooks {
    // A left press with the Select tool while a selection floats; true when it was taken (moving
    // or resizing starts).
    std::function<bool(QPoint PicturePos, Qt::KeyboardModifiers)> Press;
    // The pointer moves with the left button held under a selection tool.
    std::function<void(QPoint PicturePos, Qt::KeyboardModifiers)> Drag;
    // The pointer moves without a button under the Select tool (cursor over handles).
    std::function<void(QPoint PicturePos)> Hover;
    // The floating selection is put down into the picture.
    std::function<void()> Drop;
    // Del and Esc with a floating selection; the arrow keys move it by (Dx, Dy).
    std::function<void()> Delete;
    std::function<void()> Cancel;
    std::function<void(int Dx, int Dy)> Nudge;
};

// The editor's tool dispatch: it turns the view's mouse and the editor's keys into tool actions
// on the working picture (the view's picture) and commits every finished stroke to the current
// frame as one undo action. The window supplies the hooks.
class TEditorTools : public QObject {
public:
    TEditorTools(TEditableImage& Img, TGifUndo& Undo, TEditorView& View, QObject* Parent = nullptr);

    // After a commit: the frame list and the preview follow, the document is marked modified.
    std::function<void()> OnCommitted;
    // Status panel text and its current value (to put back after the replacer's tip).
    std::function<void(const QString&)> OnStatus;
    std::function<QString()> StatusText;
    // The tool changed (check its action, show its option page).
    std::function<void()> OnToolChanged;
    // A letter key asked for a tool; by default it is selected.
    std::function<void(TEditTool)> OnToolRequested;
    // Colours or tool options changed here (keys, pipette): the swatches and lists follow.
    std::function<void()> OnColorsChanged;
    std::function<void()> OnOptionsChanged;
    // Gradient Fill: paints the fill into BgImg (already sized to the area); false on Cancel.
    std::function<bool(TBitmap32& BgImg)> OnSpecialFill;
    // The keyboard focus goes back to the editor's key receiver.
    std::function<void()> OnFocusKeys;
    TSelectionHooks Selection;

    TEditorRecord& Editor() { return FImg.FEditor; }
    TEditTool Tool() const { return FImg.FEditor.CurrentTool; }
    void SelectTool(TEditTool Tool, bool KeepFocus = false);
    void SwapColors();
    // Opaque foreground (and the replacer's "With"); background (and its "Replace").
    void SetForeground(TColor32 Color);
    void SetBackground(TColor32 Color);
    // One zoom step about the viewport point Anchor (kept under the pointer); without one, about
    // the middle of the view.
    void ZoomIn(std::optional<QPoint> Anchor = std::nullopt);
    void ZoomOut(std::optional<QPoint> Anchor = std::nullopt);
    // A key released in the key receiver or the frame list; true when it was used.
    bool KeyReleased(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text);
    // The airbrush's random source, for repeatable tests.
    void SeedRandom(unsigned Seed) { FRandom.seed(Seed); }
    static QCursor CursorFor(TEditTool Tool);
    // The floating selection as it was at the last press, for the commit's selection step.
    const TEditorSelectionRecord& RememberedSelection() const { return FRemembered; }
    // Keeps the selection as it is now for the next commit's selection step.
    void Remember() { FRemembered = FImg.FEditor.Selection; }
    // The viewport's cursor for the current tool (the hover cursor put back).
    void UpdateCursor();
    // Where the pointer last moved, in viewport coordinates.
    QPoint LastViewPos() const { return FLastViewPos; }
    // Commits the working picture to the current frame as one undo action.
    void Commit();

    // The mouse, in viewport coordinates (the view's events arrive here through a filter).
    void MousePress(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint ViewPos);
    void MouseMove(Qt::KeyboardModifiers Modifiers, QPoint ViewPos);
    void MouseRelease();
    void DoubleClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPoint ToPicture(QPoint ViewPos) const;
    TBitmap32& Work();
    void Changed();
    void PickColor(int X, int Y);
    void Dab(int X, int Y);
    void StrokeTo(int X, int Y);
    void DrawShape(Qt::KeyboardModifiers Modifiers);
    void Spray();
    void ShowStatus(bool Dragging);
    void Status(const QString& Text);
    TColor32 PaintColor() const;
    TColor32 OtherColor() const;
    // The size field of the active option page; null when the page has none.
    std::int32_t* ActiveSize();

    TEditableImage& FImg;
    TGifUndo& FUndo;
    TEditorView& FView;
    QWidget* FViewport;  // the event filter compares with it, never asking the view again
    TEditorSelectionRecord FRemembered;
    QPoint FLastViewPos;
    QTimer FAirbrushTimer;
    std::mt19937 FRandom{std::random_device{}()};
};

}  // namespace loomstep
