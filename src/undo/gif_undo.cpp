/*
 * Keeps the undo and redo history as lists of steps, each step recorded before its change. Every
 * AddStep method goes through NewStep, which appends to whatever FTarget points at: normally
 * WorkChange, the action being recorded. StartUndoAction commits WorkChange to Changes, empties
 * the redo list and trims old actions by memory points. Apply plays an action back last step first
 * and, by pointing FTarget at RedoWorkChange, lets the same AddStep methods record each inverse
 * before each change; Undo files that inverse under RedoChanges and Redo files its inverse back
 * under Changes.
 */
#include "gif_undo.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace loomstep {

namespace {

// Points of a stored picture area. 64-bit, so that large animations cannot wrap around.
std::int64_t Points(std::int64_t Pixels)
{
    // Integer division at 25000 pixels a point: 500 x 400 = 200000 pixels give 8, while any area
    // under 25000 gives 0, which is why every caller adds 1 so that no step costs nothing.
    return Pixels / 25000;
}

std::int64_t Area(const TEditableImage& Img)
{
    // Widened before multiplying, so a large screen times a large frame count cannot overflow int.
    return std::int64_t(Img.ScreenWidth) * Img.ScreenHeight;
}

// A one-frame document holding frame Index, its picture shared.
std::unique_ptr<TEditableImage> FrameCopy(const TEditableImage& Img, int Index)
{
    // The copy uses the same frame store as the document; the frame's picture is added, then its
    // other data is copied onto frame 0. at() throws on an index outside the frames.
    auto Copy = std::make_unique<TEditableImage>(Img.Store());
    const auto& F = Img.Frames.at(std::size_t(Index));
    Copy->AddFrame32(F.B);
    Copy->AssignFrameData(0, F);
    return Copy;
}

std::int64_t ActionPoints(const TGifUndoChange& Action)
{
    return std::accumulate(Action.begin(), Action.end(), std::int64_t(0),
                           [](std::int64_t Sum, const TGifUndoStep& S) { return Sum + S.StepMemPoints; });
}

}  // namespace

TGifUndoStep& TGifUndo::NewStep(TGifUndoStepType Type, std::int64_t MemPoints)
{
    // The reference points into *FTarget and stays valid only until the next step is appended
    // there, so each caller finishes filling S before anything else calls NewStep.
    TGifUndoStep& S = FTarget->emplace_back();
    S.StepType = Type;
    S.StepMemPoints = MemPoints;
    return S;
}

void TGifUndo::StartUndoAction()
{
    // A new action makes every redo obsolete.
    RedoChanges.clear();
    // Only an action with steps is committed; trimming follows at once, so Changes is within
    // budget after each commit.
    if (!WorkChange.empty()) {
        Changes.push_back(std::move(WorkChange));
        Trim();
    }
    // Leaves the moved-from vector in a known empty state for the next action's steps.
    WorkChange.clear();
}

void TGifUndo::Trim()
{
    std::int64_t Total = 0;
    // Walks from the newest action back, adding up points; at the first action that takes the
    // total over MaxMemPoints, it and every older one are erased. Example with actions of 40, 50
    // and 30 points, newest first: totals 40, 90, 120, so the 30-point action and all before it
    // go.
    for (std::size_t I = Changes.size(); I-- > 0;) {
        Total += ActionPoints(Changes[I]);
        if (Total > MaxMemPoints) {
            Changes.erase(Changes.begin(), Changes.begin() + std::ptrdiff_t(I) + 1);
            return;
        }
    }
}

std::int64_t TGifUndo::CommittedMemPoints() const
{
    std::int64_t Total = 0;
    for (const auto& A : Changes)
        Total += ActionPoints(A);
    return Total;
}

void TGifUndo::AddStepChangeImage(const TEditableImage& Img)
{
    // The whole document costs its area times its frame count.
    auto& S = NewStep(TGifUndoStepType::gustWhole, Points(Area(Img) * Img.Count) + 1);
    S.Img = std::make_unique<TEditableImage>(Img.Store());
    S.Img->Assign(&Img, true);
}

void TGifUndo::AddStepChangeFrame(const TEditableImage& Img, int Index)
{
    auto& S = NewStep(TGifUndoStepType::gustFrame, Points(Area(Img)) + 1);
    S.Index = Index;
    S.Img = FrameCopy(Img, Index);
}

void TGifUndo::AddStepChangeFrameBmp(const TEditableImage& Img, int Index)
{
    auto& S = NewStep(TGifUndoStepType::gustFrameBmp, Points(Area(Img)) + 1);
    S.Index = Index;
    // Only the picture and the index are kept; the rest of the frame's data is left as it is.
    S.FrameBmp = Img.Frames.at(std::size_t(Index)).B;
}

void TGifUndo::AddStepChangeFrameBmpRect(const TEditableImage& Img, int Index, const TRect& R)
{
    // The absolute width and height give the area whatever order the rectangle's corners are in.
    auto& S = NewStep(TGifUndoStepType::gustRect,
                      Points(std::int64_t(std::abs(R.Width())) * std::abs(R.Height())) + 1);
    S.Index = Index;
    S.Rect = R;
    TBitmap32 Part(std::abs(R.Width()), std::abs(R.Height()));
    const TPictureRef Frame = Img.Frames.at(std::size_t(Index)).B.Read();
    // Drawing the frame shifted by minus the rectangle's top-left puts that corner at (0, 0) of
    // Part, so Part holds exactly the area about to change.
    Frame->DrawTo(Part, -R.Left, -R.Top);
    S.FrameBmp = Img.Store()->Add(std::move(Part));
}

void TGifUndo::AddStepAddFrame(const TEditableImage&, int Index)
{
    // A new frame needs no data to undo: the index is enough to delete it again.
    NewStep(TGifUndoStepType::gustAddFrame, 1).Index = Index;
}

void TGifUndo::AddStepDeleteFrame(const TEditableImage& Img, int Index)
{
    auto& S = NewStep(TGifUndoStepType::gustDeleteFrame, Points(Area(Img)) + 1);
    S.Index = Index;
    S.Img = FrameCopy(Img, Index);
}

void TGifUndo::AddStepMoveFrame(const TEditableImage&, int Index, int DestIndex)
{
    auto& S = NewStep(TGifUndoStepType::gustMoveFrame, 1);
    S.Index = Index;
    S.DestIndex = DestIndex;
}

void TGifUndo::AddStepChangeSelection(const TEditorSelectionRecord& Selection, int Index)
{
    std::int64_t MemPoints = 1;
    // The selection's pictures count only while something is selected, the background only when
    // there is one.
    if (Selection.IsSelected) {
        MemPoints += Points(std::int64_t(Selection.SelPic.Width()) * Selection.SelPic.Height());
        if (Selection.HasBG)
            MemPoints += Points(std::int64_t(Selection.SelBg.Width()) * Selection.SelBg.Height());
    }
    auto& S = NewStep(TGifUndoStepType::gustChangeSelection, MemPoints);
    S.Index = Index;
    S.Selection.IsSelected = Selection.IsSelected;
    if (Selection.IsSelected) {
        S.Selection.SelRect = Selection.SelRect;
        S.Selection.HasBG = Selection.HasBG;
        // The selection's pictures go into the default store, not the document's.
        S.SelPic = TFrameStore::Default()->Add(Selection.SelPic);
        S.SelBg = TFrameStore::Default()->Add(Selection.SelBg);
        S.Selection.SelAspect = Selection.SelAspect;
    }
}

void TGifUndo::AddStepChangeDelays(const TEditableImage& Img)
{
    auto& S = NewStep(TGifUndoStepType::gustDelays, 1);
    // One delay per frame in frame order; Apply matches them back by position.
    S.Delays.reserve(Img.Frames.size());
    for (const auto& F : Img.Frames)
        S.Delays.push_back(F.AnimateInterval);
}

void TGifUndo::AddStepArrangeFrames(const TEditableImage& Img, const std::vector<int>& Order)
{
    // Back takes each frame from its first place, which is where ArrangeFrames moved it.
    std::vector<int> Back(std::size_t(Img.Count), -1);
    // Walking Order backwards lets the lowest position win for a frame named twice. Example with 3
    // frames and Order {2, 0, 0, 1}: K = 3 sets Back[1] = 3, K = 2 and then K = 1 set Back[0] = 2
    // and then 1, K = 0 sets Back[2] = 0, giving Back {1, 3, 0}. An index of Count or more makes
    // at() throw.
    for (std::size_t K = Order.size(); K-- > 0;)
        Back.at(std::size_t(Order[K])) = int(K);
    // A frame that Order never names would leave -1; the throw comes before NewStep, so the
    // history is left untouched.
    if (std::find(Back.begin(), Back.end(), -1) != Back.end())
        throw std::invalid_argument("an arrangement that removes frames cannot be undone by indices");
    auto& S = NewStep(TGifUndoStepType::gustArrange, 1);
    // Undo arranges by Back; the original Order is kept so the redo step can arrange the frames
    // again.
    S.Order = std::move(Back);
    S.Back = Order;
}

void TGifUndo::DeleteFrameRecorded(TEditableImage& Img, int Index)
{
    auto& S = NewStep(TGifUndoStepType::gustDeleteFrame, Points(Area(Img)) + 1);
    S.Index = Index;
    // Moving the frame in, instead of FrameCopy, skips the copy; the slot left behind is then
    // removed by DeleteFrame.
    S.Img = std::make_unique<TEditableImage>();
    S.Img->Frames.push_back(std::move(Img.Frames.at(std::size_t(Index))));
    S.Img->Changed();
    Img.DeleteFrame(Index);
}

void TGifUndo::AddStepClearSelection()
{
    // No selection is kept; applying the step records the selection current at that time as its
    // inverse.
    NewStep(TGifUndoStepType::gustChangeSelection, 1).Index = -1;
}

TGifUndoChange TGifUndo::Apply(TGifUndoChange& Action, TEditableImage& Img)
{
    // Inverse steps go into RedoWorkChange while the action plays; the AddStep calls in each case
    // below record the document's present state before the line after them changes it.
    RedoWorkChange.clear();
    FTarget = &RedoWorkChange;
    try {
        // Steps were recorded in command order, each before its change, so playing them last first
        // walks the document back through those states. The inverses are recorded in that reversed
        // order, so applying them later, also reversed, replays the original order.
        for (auto It = Action.rbegin(); It != Action.rend(); ++It) {
            TGifUndoStep& S = *It;
            switch (S.StepType) {
            case TGifUndoStepType::gustWhole:
                AddStepChangeImage(Img);
                Img.Assign(S.Img.get(), true);
                break;
            case TGifUndoStepType::gustFrame:
                AddStepChangeFrame(Img, S.Index);
                Img.AssignFrame(S.Index, S.Img->Frames[0]);
                break;
            case TGifUndoStepType::gustFrameBmp:
                AddStepChangeFrameBmp(Img, S.Index);
                Img.Frames.at(std::size_t(S.Index)).B = S.FrameBmp;
                Img.Changed();
                break;
            case TGifUndoStepType::gustRect:
                AddStepChangeFrameBmpRect(Img, S.Index, S.Rect);
                Img.Frames.at(std::size_t(S.Index)).B.Modify([&](TBitmap32& Frame) {
                    const TPictureRef Part = S.FrameBmp.Read();
                    Part->DrawTo(Frame, S.Rect.Left, S.Rect.Top);
                });
                Img.Changed();
                break;
            case TGifUndoStepType::gustAddFrame:
                AddStepDeleteFrame(Img, S.Index);
                Img.DeleteFrame(S.Index);
                break;
            case TGifUndoStepType::gustDeleteFrame:
                AddStepAddFrame(Img, S.Index);
                // An empty frame is appended and moved to the step's index, giving a slot for the
                // stored frame without shifting the frames by hand.
                Img.Frames.emplace_back();
                Img.Changed();
                Img.MoveFrame(Img.Count - 1, S.Index);
                // The step is spent once applied: its frame moves back instead of being copied.
                Img.Frames.at(std::size_t(S.Index)) = std::move(S.Img->Frames[0]);
                Img.Changed();
                break;
            case TGifUndoStepType::gustMoveFrame:
                // The inverse of moving from Index to DestIndex is the move from DestIndex back to
                // Index, hence the swapped arguments in both calls.
                AddStepMoveFrame(Img, S.DestIndex, S.Index);
                Img.MoveFrame(S.DestIndex, S.Index);
                break;
            case TGifUndoStepType::gustDelays: {
                AddStepChangeDelays(Img);
                // Bounded by both sizes, so a delay list recorded with another frame count only
                // sets the frames both have.
                for (std::size_t I = 0; I < S.Delays.size() && I < Img.Frames.size(); ++I)
                    Img.Frames[I].AnimateInterval = S.Delays[I];
                break;
            }
            case TGifUndoStepType::gustArrange: {
                // The inverse is built directly by swapping the two arrangements;
                // AddStepArrangeFrames would derive them again from an order that may name a frame
                // more than once.
                auto& R = NewStep(TGifUndoStepType::gustArrange, 1);
                R.Order = S.Back;
                R.Back = S.Order;
                Img.ArrangeFrames(S.Order);
                break;
            }
            case TGifUndoStepType::gustChangeSelection: {
                AddStepChangeSelection(Img.FEditor.Selection, S.Index);
                auto& Sel = Img.FEditor.Selection;
                // A selection is restored only when its step belongs to the frame now shown;
                // otherwise the document ends up with no selection.
                Sel.IsSelected = S.Selection.IsSelected && S.Index == Img.FrameIndex;
                if (Sel.IsSelected) {
                    Sel.SelRect = S.Selection.SelRect;
                    Sel.HasBG = S.Selection.HasBG;
                    // The pictures are copied out of the store into the editor's selection.
                    Sel.SelPic = S.SelPic.Copy();
                    Sel.SelBg = S.SelBg.Copy();
                    Sel.OrigSizePic = TBitmap32();
                }
                break;
            }
            }
        }
    } catch (...) {
        FTarget = &WorkChange;
        throw;
    }
    FTarget = &WorkChange;
    return std::move(RedoWorkChange);
}

void TGifUndo::Undo(TEditableImage& Img)
{
    // An action still being recorded is undone first; only when there is none is the newest
    // committed action taken off Changes.
    if (WorkChange.empty() && !Changes.empty()) {
        WorkChange = std::move(Changes.back());
        Changes.pop_back();
    }
    if (!WorkChange.empty())
        RedoChanges.push_back(Apply(WorkChange, Img));
    WorkChange.clear();
}

void TGifUndo::Redo(TEditableImage& Img)
{
    if (RedoChanges.empty())
        return;
    // An action under way is set aside and put back afterwards, so the redone action is committed
    // as its own entry while the other stays open.
    TGifUndoChange Aside = std::move(WorkChange);
    WorkChange.clear();
    // The inverse returned undoes the redo, so it goes to Changes as an ordinary committed action.
    TGifUndoChange Inverse = Apply(RedoChanges.back(), Img);
    RedoChanges.pop_back();
    Changes.push_back(std::move(Inverse));
    WorkChange = std::move(Aside);
}

void TGifUndo::Clear()
{
    // Empties all four lists; FTarget already points at WorkChange outside Apply.
    RedoChanges.clear();
    Changes.clear();
    WorkChange.clear();
    RedoWorkChange.clear();
}

}  // namespace loomstep
