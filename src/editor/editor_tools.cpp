/*
 * Turns the viewport's mouse events and the editor's released keys into tool actions on the view's
 * working picture. All tool state lives in the image's shared editor record: current tool,
 * colours, tool points, button flags and the modified flag. A press snapshots the working picture
 * and the selection. Moves either redraw shapes from that snapshot or extend strokes. A release
 * clears the button flags and commits when the record was marked modified. Commit adds a selection
 * step and a frame bitmap step as one undo action, then copies the working picture into the
 * current frame. Floating-selection behaviour goes through the Selection hooks, and window updates
 * go through the On callbacks.
 */
#include "editor_tools.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <climits>
#include <cmath>

#include "editor_cursors.h"
#include "editor_view.h"
#include "floating_selection.h"
#include "gif_undo.h"
#include "paint_tools.h"

namespace loomstep {

// The colour-pick variants share their parent tool's page, and the three selection tools share one
// page. Tools with no settings fall to opNone.
TOptionPage OptionPageFor(TEditTool Tool)
{
    switch (Tool) {
    case TEditTool::etSelect:
    case TEditTool::etMoveSelection:
    case TEditTool::etResizeSelection: return TOptionPage::opSelection;
    case TEditTool::etFill: return TOptionPage::opFill;
    case TEditTool::etLine: return TOptionPage::opLine;
    case TEditTool::etBrush:
    case TEditTool::etErase:
    case TEditTool::etBrushColorPick: return TOptionPage::opBrush;
    case TEditTool::etRectangle:
    case TEditTool::etEllipse:
    case TEditTool::etRoundRect: return TOptionPage::opShape;
    case TEditTool::etColorReplacer:
    case TEditTool::etColorReplacerColorPick: return TOptionPage::opReplacer;
    case TEditTool::etAirBrush: return TOptionPage::opAirbrush;
    default: return TOptionPage::opNone;
    }
}

// Key is upper-cased first, so 'b' and 'B' both give etBrush. Tool is left untouched when false is
// returned. 'X' is absent because KeyReleased handles it as the colour swap before calling here.
bool ToolForKey(QChar Key, TEditTool& Tool)
{
    static const std::pair<char, TEditTool> Keys[] = {
        {'D', TEditTool::etArrow},       {'S', TEditTool::etSelect},    {'F', TEditTool::etFill},
        {'G', TEditTool::etSpecialFill}, {'L', TEditTool::etLine},      {'B', TEditTool::etBrush},
        {'R', TEditTool::etRectangle},   {'T', TEditTool::etText},      {'I', TEditTool::etEllipse},
        {'O', TEditTool::etRoundRect},   {'P', TEditTool::etColorPick}, {'E', TEditTool::etErase},
        {'C', TEditTool::etColorReplacer}, {'A', TEditTool::etAirBrush}, {'Z', TEditTool::etZoomIn},
        {'U', TEditTool::etZoomOut},
    };
    const QChar Upper = Key.toUpper();
    for (const auto& [K, T] : Keys)
        if (Upper == QLatin1Char(K)) {
            Tool = T;
            return true;
        }
    return false;
}

// All three pick tools get the pipette, and the painting and shape tools get the cross. Any tool
// not listed, Select and Text included, gets the plain arrow.
QCursor TEditorTools::CursorFor(TEditTool Tool)
{
    switch (Tool) {
    case TEditTool::etFill: return ToolCursor(TToolCursor::tcFill);
    case TEditTool::etSpecialFill: return ToolCursor(TToolCursor::tcGradFill);
    case TEditTool::etLine:
    case TEditTool::etBrush:
    case TEditTool::etRectangle:
    case TEditTool::etEllipse:
    case TEditTool::etRoundRect:
    case TEditTool::etErase:
    case TEditTool::etColorReplacer: return ToolCursor(TToolCursor::tcCross);
    case TEditTool::etColorPick:
    case TEditTool::etBrushColorPick:
    case TEditTool::etColorReplacerColorPick: return ToolCursor(TToolCursor::tcPipette);
    case TEditTool::etAirBrush: return ToolCursor(TToolCursor::tcAirbrush);
    case TEditTool::etMoveSelection: return QCursor(Qt::SizeAllCursor);
    case TEditTool::etZoomIn: return ToolCursor(TToolCursor::tcZoomIn);
    case TEditTool::etZoomOut: return ToolCursor(TToolCursor::tcZoomOut);
    default: return QCursor(Qt::ArrowCursor);
    }
}

TEditorTools::TEditorTools(TEditableImage& Img, TGifUndo& Undo, TEditorView& View, QObject* Parent)
    : QObject(Parent), FImg(Img), FUndo(Undo), FView(View), FViewport(View.viewport())
{
    // The filter sits on the viewport rather than the view, so mouse events arrive here before the
    // scroll area handles them. Mouse tracking delivers moves with no button held, which hover and
    // the status line need.
    FViewport->installEventFilter(this);
    FView.viewport()->setMouseTracking(true);
    // A 1 ms precise timer sprays as often as the event loop allows while the button stays down.
    FAirbrushTimer.setInterval(1);
    FAirbrushTimer.setTimerType(Qt::PreciseTimer);
    connect(&FAirbrushTimer, &QTimer::timeout, this, [this] { Spray(); });
    // The record's zoom starts equal to the view's, and every zoom step below copies it back
    // again.
    FImg.FEditor.Zoomer = FView.Zoomer();
}

TBitmap32& TEditorTools::Work()
{
    return FView.WorkPicture();
}

// Sets the flag that MouseRelease reads to decide whether to commit, then repaints the view.
void TEditorTools::Changed()
{
    FImg.FEditor.Modified = true;
    FView.PictureChanged();
}

QPoint TEditorTools::ToPicture(QPoint ViewPos) const
{
    return FView.ViewToPicture(QPointF(ViewPos));
}

void TEditorTools::UpdateCursor()
{
    if (Tool() == TEditTool::etResizeSelection) {
        // The resize arrow of the handle held: corners diagonal, middles straight.
        static const Qt::CursorShape Shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                 Qt::SizeHorCursor};
        // Handles 1 to 8 pick an arrow modulo four, and values below 1 clamp to 1. For example,
        // handle 6 gives (6-1)%4=1, the vertical arrow, the same as handle 2.
        FView.viewport()->setCursor(Shapes[(std::max(1, FImg.FEditor.ResizePointNumber) - 1) % 4]);
        return;
    }
    FView.viewport()->setCursor(CursorFor(Tool()));
}

void TEditorTools::SelectTool(TEditTool Tool, bool KeepFocus)
{
    // The tool is stored before the cursor and callbacks run, so they all see the new tool.
    // KeepFocus skips handing the keyboard back to the key receiver.
    FImg.FEditor.CurrentTool = Tool;
    UpdateCursor();
    if (OnToolChanged) OnToolChanged();
    if (!KeepFocus && OnFocusKeys) OnFocusKeys();
}

void TEditorTools::SetForeground(TColor32 Color)
{
    // ORing in 0xFF000000 forces the top byte, the alpha, to full: 0x00336699 becomes 0xFF336699.
    FImg.FEditor.FgCol = Color | 0xFF000000;
    FImg.FEditor.ReplacerWith = FImg.FEditor.FgCol;
    if (OnColorsChanged) OnColorsChanged();
}

void TEditorTools::SetBackground(TColor32 Color)
{
    FImg.FEditor.BgCol = Color | 0xFF000000;
    FImg.FEditor.ReplacerReplace = FImg.FEditor.BgCol;
    if (OnColorsChanged) OnColorsChanged();
}

void TEditorTools::SwapColors()
{
    TEditorRecord& E = FImg.FEditor;
    std::swap(E.FgCol, E.BgCol);
    E.ReplacerWith = E.FgCol;  // the old background
    E.ReplacerReplace = E.BgCol;  // the old foreground
    if (OnColorsChanged) OnColorsChanged();
}

void TEditorTools::ZoomIn(std::optional<QPoint> Anchor)
{
    if (Anchor) FView.ZoomIn(QPointF(*Anchor));
    else FView.ZoomIn();
    // The zoomer is read back after the step, so the record holds the zoom the view actually
    // reached.
    FImg.FEditor.Zoomer = FView.Zoomer();
}

void TEditorTools::ZoomOut(std::optional<QPoint> Anchor)
{
    if (Anchor) FView.ZoomOut(QPointF(*Anchor));
    else FView.ZoomOut();
    FImg.FEditor.Zoomer = FView.Zoomer();
}

// Returns a pointer into the record so the '[' and ']' keys edit the setting in place. The option
// page chooses the field, so etBrushColorPick also adjusts BrushSize.
std::int32_t* TEditorTools::ActiveSize()
{
    TEditorRecord& E = FImg.FEditor;
    switch (OptionPageFor(Tool())) {
    case TOptionPage::opShape: return &E.ShapeWidth;
    case TOptionPage::opBrush: return &E.BrushSize;
    case TOptionPage::opLine: return &E.LineWidth;
    case TOptionPage::opReplacer: return &E.ReplacerBrushSize;
    case TOptionPage::opAirbrush: return &E.AirbrushSize;
    default: return nullptr;
    }
}

// Delete, Escape and the arrows go to a floating selection before modifiers are checked, so
// Ctrl+arrow still nudges. These keys report true whenever a selection floats, even when the hook
// is empty.
bool TEditorTools::KeyReleased(int Key, Qt::KeyboardModifiers Modifiers, const QString& Text)
{
    const bool Floating = FImg.FEditor.Selection.IsSelected;
    const bool Ctrl = Modifiers & Qt::ControlModifier;
    if (Key == Qt::Key_Delete && Floating) {
        if (Selection.Delete) Selection.Delete();
        return true;
    }
    if (Key == Qt::Key_Escape && Floating) {
        if (Selection.Cancel) Selection.Cancel();
        return true;
    }
    if (Floating && (Key == Qt::Key_Left || Key == Qt::Key_Right || Key == Qt::Key_Up || Key == Qt::Key_Down)) {
        // Ctrl makes the step 10: Ctrl+Left gives Dx=-10 and Dy=0.
        const int Step = Ctrl ? 10 : 1;
        const int Dx = Key == Qt::Key_Left ? -Step : Key == Qt::Key_Right ? Step : 0;
        const int Dy = Key == Qt::Key_Up ? -Step : Key == Qt::Key_Down ? Step : 0;
        if (Selection.Nudge) Selection.Nudge(Dx, Dy);
        return true;
    }
    if (Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;
    // Keys that produce no single character, such as F1, give empty text and are refused here.
    if (Text.size() != 1) return false;
    const QChar C = Text[0];
    if (C == u'[' || C == u']') {
        std::int32_t* Size = ActiveSize();
        if (!Size) return false;
        // The size stays within 1..INT_MAX. '[' at size 1 changes nothing but still notifies and
        // reports the key as used.
        if (C == u'[' && *Size > 1) --*Size;
        else if (C == u']' && *Size < INT_MAX) ++*Size;
        if (OnOptionsChanged) OnOptionsChanged();
        return true;
    }
    if (C.toUpper() == u'X') {
        SwapColors();
        return true;
    }
    TEditTool T;
    if (!ToolForKey(C, T)) return false;
    // The window may route the request through its own action; otherwise the tool is selected
    // directly, which also returns focus.
    if (OnToolRequested) OnToolRequested(T);
    else SelectTool(T);
    return true;
}

TColor32 TEditorTools::PaintColor() const
{
    // The right button paints with the background. OtherColor is always the opposite one, used as
    // the shapes' second colour.
    return FImg.FEditor.HadRightMouseDown ? FImg.FEditor.BgCol : FImg.FEditor.FgCol;
}

TColor32 TEditorTools::OtherColor() const
{
    return FImg.FEditor.HadRightMouseDown ? FImg.FEditor.FgCol : FImg.FEditor.BgCol;
}

void TEditorTools::Status(const QString& Text)
{
    if (OnStatus) OnStatus(Text);
}

void TEditorTools::ShowStatus(bool Dragging)
{
    const TEditorRecord& E = FImg.FEditor;
    const QString At = QStringLiteral("%1,  %2").arg(E.ToolX).arg(E.ToolY);
    switch (Tool()) {
    case TEditTool::etColorPick:
    case TEditTool::etBrushColorPick:
    case TEditTool::etColorReplacerColorPick: {
        const TColor32 C = Work().PixelS(E.ToolX, E.ToolY);
        // Opacity is shown as a percent rounded half to even: alpha 128 gives 50.196, shown as 50.
        Status(QStringLiteral("R:%1 G:%2 B:%3 O:%4%")
                   .arg(RedComponent(C))
                   .arg(GreenComponent(C))
                   .arg(BlueComponent(C))
                   .arg(RoundHalfEven(AlphaComponent(C) / 255.0 * 100.0)));
        break;
    }
    case TEditTool::etBrush:
    case TEditTool::etErase:
    case TEditTool::etFill:
    case TEditTool::etSpecialFill:
    case TEditTool::etColorReplacer:
    case TEditTool::etAirBrush: Status(At); break;
    case TEditTool::etSelect:
    case TEditTool::etRectangle:
    case TEditTool::etEllipse:
    case TEditTool::etRoundRect:
        // The size is the absolute difference per axis, so a drag from (10,20) to (4,25) shows 6 x
        // 5.
        if (Dragging)
            Status(QStringLiteral("%1,  %2 -> %3,  %4  (%5 x %6)")
                       .arg(E.ToolStartX)
                       .arg(E.ToolStartY)
                       .arg(E.ToolX)
                       .arg(E.ToolY)
                       .arg(std::abs(E.ToolX - E.ToolStartX))
                       .arg(std::abs(E.ToolY - E.ToolStartY)));
        else Status(At);
        break;
    case TEditTool::etLine:
        if (Dragging)
            Status(QStringLiteral("%1,  %2 -> %3,  %4").arg(E.ToolStartX).arg(E.ToolStartY).arg(E.ToolX).arg(E.ToolY));
        else Status(At);
        break;
    case TEditTool::etMoveSelection:
        // Moving shows the selection's top-left corner, and resizing shows its width and height.
        Status(QStringLiteral("%1,  %2").arg(E.Selection.SelRect.Left).arg(E.Selection.SelRect.Top));
        break;
    case TEditTool::etResizeSelection:
        Status(QStringLiteral("(%1,  %2)").arg(E.Selection.SelRect.Width()).arg(E.Selection.SelRect.Height()));
        break;
    default: break;
    }
}

void TEditorTools::PickColor(int X, int Y)
{
    // Outside the picture the picture's outer colour, transparent black.
    const TColor32 C = Work().PixelS(X, Y);
    TEditorRecord& E = FImg.FEditor;
    if (E.HadRightMouseDown) {
        E.BgCol = C;
        E.ReplacerReplace = C;
    } else {
        E.FgCol = C;
        E.ReplacerWith = C;
    }
    if (OnColorsChanged) OnColorsChanged();
}

// Tools without a dab return before Changed, so they never mark the picture modified. A brush
// style of 1 converts to the shape value for true, and any other style to false.
void TEditorTools::Dab(int X, int Y)
{
    const TEditorRecord& E = FImg.FEditor;
    switch (Tool()) {
    case TEditTool::etBrush:
        BrushDab(Work(), X, Y, E.BrushSize, TBrushShape(E.BrushStyle == 1), E.BrushSmooth, PaintColor());
        break;
    case TEditTool::etErase:
        // The eraser paints the image's background colour, not either button colour.
        EraserDab(Work(), X, Y, E.BrushSize, TBrushShape(E.BrushStyle == 1), E.BrushSmooth, FImg.BackgroundColor);
        break;
    case TEditTool::etColorReplacer: {
        // The right button swaps the two colours.
        const bool Right = E.HadRightMouseDown;
        ReplacerDab(Work(), X, Y, E.ReplacerBrushSize, TBrushShape(E.ReplacerBrushStyle == 1),
                    Right ? E.ReplacerWith : E.ReplacerReplace, Right ? E.ReplacerReplace : E.ReplacerWith);
        break;
    }
    default: return;
    }
    Changed();
}

// Places dabs from the last dab towards (X,Y), spaced by a step derived from the brush size.
// LastPoint moves to the last dab actually placed, so the leftover distance carries into the next
// move. When no dab fits, LastPoint stays where it was.
void TEditorTools::StrokeTo(int X, int Y)
{
    TEditorRecord& E = FImg.FEditor;
    const double Step = Tool() == TEditTool::etColorReplacer ? ReplacerStep(E.ReplacerBrushSize) : BrushStep(E.BrushSize);
    const auto Dabs = DabsAlong({double(E.LastPointX), double(E.LastPointY)}, {double(X), double(Y)}, Step);
    for (const TDabPoint& P : Dabs) Dab(int(std::lround(P.X)), int(std::lround(P.Y)));
    if (!Dabs.empty()) {
        E.LastPointX = Dabs.back().X;
        E.LastPointY = Dabs.back().Y;
    }
    E.ToolStartX = X;
    E.ToolStartY = Y;
}

void TEditorTools::DrawShape(Qt::KeyboardModifiers Modifiers)
{
    TEditorRecord& E = FImg.FEditor;
    int Dx = E.ToolX - E.ToolStartX, Dy = E.ToolY - E.ToolStartY;
    const bool Shift = Modifiers & Qt::ShiftModifier;
    // Restoring the press-time snapshot on every move erases the previous preview, so only the
    // current shape shows.
    Work() = E.StartPic;
    if (Tool() == TEditTool::etLine) {
        // Shift adjusts Dx and Dy in place, and the end point comes from the adjusted offsets, not
        // from the pointer.
        if (Shift) ConstrainLine(Dx, Dy);
        DrawToolLine(Work(), E.ToolStartX, E.ToolStartY, E.ToolStartX + Dx, E.ToolStartY + Dy, E.LineWidth,
                     E.LineSmooth, PaintColor());
    } else {
        if (Shift) ConstrainSquare(Dx, Dy);
        const TShapeStyle S = ShapeStyleFor(E.ShapeFill, PaintColor(), OtherColor(), E.ShapeWidth, E.ShapeSmooth);
        const int X1 = E.ToolStartX + Dx, Y1 = E.ToolStartY + Dy;
        if (Tool() == TEditTool::etRectangle) DrawToolRectangle(Work(), E.ToolStartX, E.ToolStartY, X1, Y1, S);
        else if (Tool() == TEditTool::etEllipse) DrawToolEllipse(Work(), E.ToolStartX, E.ToolStartY, X1, Y1, S);
        else DrawToolRoundRect(Work(), E.ToolStartX, E.ToolStartY, X1, Y1, S);
    }
    Changed();
}

void TEditorTools::Spray()
{
    const TEditorRecord& E = FImg.FEditor;
    // The timer stops itself on the first tick after the release or a tool change, so a stray tick
    // paints nothing.
    if (!E.HadMouseDown || Tool() != TEditTool::etAirBrush) {
        FAirbrushTimer.stop();
        return;
    }
    // Sprays at ToolX and ToolY, which only MouseMove updates, so a still pointer keeps spraying
    // the same spot.
    AirbrushSpray(Work(), E.ToolX, E.ToolY, E.AirbrushSize, TBrushShape(E.AirbrushStyle == 1), PaintColor(), FRandom);
    Changed();
}

void TEditorTools::MousePress(Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers, QPoint ViewPos)
{
    TEditorRecord& E = FImg.FEditor;
    // On an empty picture HadMouseDown stays false, so the filter skips MouseRelease for this
    // press.
    if (Work().Empty()) return;
    E.HadMouseDown = true;
    E.HadLeftMouseDown = Button == Qt::LeftButton;
    E.HadRightMouseDown = Button == Qt::RightButton;
    const QPoint P = ToPicture(ViewPos);
    E.ToolStartX = E.ToolX = P.x();
    E.ToolStartY = E.ToolY = P.y();
    E.StartX = ViewPos.x();
    E.StartY = ViewPos.y();
    // The selection is recorded before any hook changes it. Commit adds it as the undo action's
    // selection step.
    FRemembered = E.Selection;

    // A taken press may change the current tool, since moving or resizing starts, so the cursor is
    // updated. If the tool is still Select afterwards, the check further down puts the selection
    // down.
    if (Tool() == TEditTool::etSelect && E.HadLeftMouseDown && E.Selection.IsSelected && Selection.Press &&
        Selection.Press(P, Modifiers))
        UpdateCursor();

    // Painting tools put a floating selection down before they draw, so they paint into the
    // picture. Navigation, Select, Gradient Fill, and moving or resizing leave it floating.
    switch (Tool()) {
    case TEditTool::etArrow:
    case TEditTool::etSelect:
    case TEditTool::etZoomIn:
    case TEditTool::etZoomOut:
    case TEditTool::etSpecialFill:
    case TEditTool::etMoveSelection:
    case TEditTool::etResizeSelection: break;
    default:
        if (E.Selection.IsSelected && Selection.Drop) Selection.Drop();
    }
    if (Tool() == TEditTool::etSelect && E.HadLeftMouseDown && E.Selection.IsSelected && Selection.Drop)
        Selection.Drop();
    // This snapshot is what shape previews and selection drags redraw from on every move.
    E.StartPic = Work();
    // A drag on the selection moves over the picture without it.
    if (Tool() == TEditTool::etMoveSelection || Tool() == TEditTool::etResizeSelection)
        DrawBackground(E.Selection, E.StartPic);
    // Cleared here, so only changes made during this press lead to a commit on release.
    E.Modified = false;

    switch (Tool()) {
    case TEditTool::etZoomIn:
        if (E.HadLeftMouseDown) ZoomIn(ViewPos);
        else if (E.HadRightMouseDown) ZoomOut(ViewPos);
        break;
    case TEditTool::etZoomOut:
        if (E.HadLeftMouseDown) ZoomOut(ViewPos);
        else if (E.HadRightMouseDown) ZoomIn(ViewPos);
        break;
    case TEditTool::etColorPick:
    case TEditTool::etBrushColorPick:
    case TEditTool::etColorReplacerColorPick: PickColor(P.x(), P.y()); break;
    case TEditTool::etFill:
        // FillWithTransparent fills with 0 instead of the paint colour. Changed runs only when
        // FloodFill reports that it filled something.
        if (FloodFill(Work(), P.x(), P.y(), E.FillWithTransparent ? 0 : PaintColor(), E.FillTolerance)) Changed();
        break;
    case TEditTool::etSpecialFill: {
        // A press in the margin round the picture does nothing.
        if (!Work().Contains(P.x(), P.y())) break;
        // The fill covers the selection's rectangle, or else the whole picture. Negative sizes
        // clamp to an empty image.
        const TRect Area = E.Selection.IsSelected ? E.Selection.SelRect : Work().BoundsRect();
        TBitmap32 BgImg(std::max(0, Area.Width()), std::max(0, Area.Height()));
        const bool Ok = OnSpecialFill && OnSpecialFill(BgImg);
        // The dialog swallowed the release, which would have handed the keyboard back.
        E.HadMouseDown = E.HadLeftMouseDown = E.HadRightMouseDown = false;
        if (OnFocusKeys) OnFocusKeys();
        if (!Ok) break;
        FillRegionFromPicture(Work(), P.x(), P.y(), Area, BgImg);
        Changed();
        // The flags were cleared above, so the filter never calls MouseRelease for this press; the
        // commit has to happen here.
        Commit();
        break;
    }
    case TEditTool::etBrush:
    case TEditTool::etErase:
    case TEditTool::etColorReplacer:
        Dab(P.x(), P.y());
        // The stroke starts at the press point, so the first move dabs onward from it.
        E.LastPointX = P.x();
        E.LastPointY = P.y();
        break;
    case TEditTool::etAirBrush:
        // Sprays once at once, then the timer repeats until release.
        Spray();
        FAirbrushTimer.start();
        break;
    default: break;
    }
    ShowStatus(false);
}

void TEditorTools::MouseMove(Qt::KeyboardModifiers Modifiers, QPoint ViewPos)
{
    FLastViewPos = ViewPos;
    TEditorRecord& E = FImg.FEditor;
    const bool Ctrl = Modifiers & Qt::ControlModifier;
    const TEditTool Before = Tool();
    // Ctrl turns the brush or replacer into its pick variant. Letting go of Ctrl turns it back
    // only with no button down, so a pick started with Ctrl lasts until release.
    if (Tool() == TEditTool::etBrush && Ctrl) E.CurrentTool = TEditTool::etBrushColorPick;
    else if (Tool() == TEditTool::etBrushColorPick && !Ctrl && !E.HadMouseDown) E.CurrentTool = TEditTool::etBrush;
    else if (Tool() == TEditTool::etColorReplacer && Ctrl) E.CurrentTool = TEditTool::etColorReplacerColorPick;
    else if (Tool() == TEditTool::etColorReplacerColorPick && !Ctrl && !E.HadMouseDown)
        E.CurrentTool = TEditTool::etColorReplacer;
    if (Tool() != Before) UpdateCursor();

    // The Ctrl swap above still happens on an empty picture, so the cursor follows Ctrl even then.
    if (Work().Empty()) return;
    const QPoint P = ToPicture(ViewPos);
    E.ToolX = P.x();
    E.ToolY = P.y();
    if (E.HadMouseDown) {
        switch (Tool()) {
        case TEditTool::etBrush:
        case TEditTool::etErase:
        case TEditTool::etColorReplacer: StrokeTo(P.x(), P.y()); break;
        case TEditTool::etLine:
        case TEditTool::etRectangle:
        case TEditTool::etEllipse:
        case TEditTool::etRoundRect: DrawShape(Modifiers); break;
        default: break;
        }
    }
    if (E.HadLeftMouseDown) {
        switch (Tool()) {
        case TEditTool::etArrow: {
            QScrollBar* H = FView.horizontalScrollBar();
            QScrollBar* V = FView.verticalScrollBar();
            // Panning scrolls against the pointer's motion: moving 5 pixels right lowers the
            // horizontal value by 5. The start is reset on every move, so each delta is
            // incremental.
            H->setValue(H->value() + E.StartX - ViewPos.x());
            V->setValue(V->value() + E.StartY - ViewPos.y());
            E.StartX = ViewPos.x();
            E.StartY = ViewPos.y();
            break;
        }
        case TEditTool::etSelect:
        case TEditTool::etMoveSelection:
        case TEditTool::etResizeSelection:
            if (Selection.Drag) Selection.Drag(P, Modifiers);
            break;
        default: break;
        }
    } else if (Tool() == TEditTool::etSelect && Selection.Hover) {
        Selection.Hover(P);
    }
    if (E.HadMouseDown) {
        switch (Tool()) {
        // Picking continues while the button is held, so dragging samples colours as it goes.
        case TEditTool::etColorPick:
        case TEditTool::etBrushColorPick:
        case TEditTool::etColorReplacerColorPick: PickColor(P.x(), P.y()); break;
        default: break;
        }
    }
    ShowStatus(E.HadMouseDown);
}

void TEditorTools::MouseRelease()
{
    TEditorRecord& E = FImg.FEditor;
    // With the flags cleared, any pending airbrush tick stops and later moves do no drawing.
    E.HadMouseDown = E.HadLeftMouseDown = E.HadRightMouseDown = false;
    FAirbrushTimer.stop();
    FView.PictureChanged();
    // Moving or resizing always ends back at the Select tool.
    if (Tool() == TEditTool::etMoveSelection || Tool() == TEditTool::etResizeSelection) {
        E.CurrentTool = TEditTool::etSelect;
        if (OnToolChanged) OnToolChanged();
    }
    if (E.Modified) Commit();
    UpdateCursor();
    if (OnFocusKeys) OnFocusKeys();
}

void TEditorTools::DoubleClick()
{
    TEditorRecord& E = FImg.FEditor;
    // Replaces every ReplacerReplace pixel with ReplacerWith, in the floating selection's picture
    // when one floats and otherwise in the working picture. The result is committed at once as its
    // own undo action.
    if (Tool() != TEditTool::etColorReplacer || Work().Empty()) return;
    // Records the selection as it is now for this commit's selection step.
    FRemembered = E.Selection;
    TBitmap32& Target = E.Selection.IsSelected ? E.Selection.SelPic : Work();
    ReplaceAllColor(Target, E.ReplacerReplace, E.ReplacerWith);
    Changed();
    Commit();
}

void TEditorTools::Commit()
{
    TEditorRecord& E = FImg.FEditor;
    // Cleared before the index check, so an invalid frame index leaves no commit pending and
    // records nothing.
    E.Modified = false;
    const int I = FImg.FrameIndex;
    if (I < 0 || I >= FImg.Count) return;
    FUndo.StartUndoAction();
    FUndo.AddStepChangeSelection(FRemembered, I);
    // Both undo steps are added before Assign overwrites the frame, so they see the frame as it
    // was.
    FUndo.AddStepChangeFrameBmp(FImg, I);
    FImg.Frames[std::size_t(I)].B.Assign(Work());
    FImg.Changed();
    if (OnCommitted) OnCommitted();
}

bool TEditorTools::eventFilter(QObject* Watched, QEvent* Event)
{
    // Compared with the pointer taken at the start: the view may be going away.
    if (Watched != FViewport) return false;
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        auto* M = static_cast<QMouseEvent*>(Event);
        // Presses with other buttons are swallowed and do nothing.
        if (M->button() == Qt::LeftButton || M->button() == Qt::RightButton)
            MousePress(M->button(), M->modifiers(), M->position().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        auto* M = static_cast<QMouseEvent*>(Event);
        MouseMove(M->modifiers(), M->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonRelease:
        // A release acts only when this tool took the press, so the release after the Special Fill
        // dialog or on an empty picture does nothing.
        if (FImg.FEditor.HadMouseDown) MouseRelease();
        return true;
    case QEvent::MouseButtonDblClick:
        DoubleClick();
        return true;
    case QEvent::Enter:
        if (Tool() == TEditTool::etColorReplacer) {
            // The current status text is saved so Leave can restore it after the tip. Enter and
            // Leave return false so the view still receives them.
            FImg.FEditor.OldTip = StatusText ? StatusText().toStdString() : std::string();
            Status(QStringLiteral("Tip: Double click image to replace all"));
        }
        return false;
    case QEvent::Leave:
        if (Tool() == TEditTool::etColorReplacer || Tool() == TEditTool::etColorReplacerColorPick)
            Status(QString::fromStdString(FImg.FEditor.OldTip));
        return false;
    case QEvent::Wheel: {
        auto* W = static_cast<QWheelEvent*>(Event);
        if (!(W->modifiers() & Qt::ControlModifier)) return false;  // the view scrolls
        // Ctrl+wheel zooms about the pointer. A zero vertical delta, as from a sideways wheel, is
        // swallowed without zooming.
        if (W->angleDelta().y() > 0) ZoomIn(W->position().toPoint());
        else if (W->angleDelta().y() < 0) ZoomOut(W->position().toPoint());
        return true;
    }
    default: return false;
    }
}

}  // namespace loomstep
