#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editable_image.h"

namespace loomstep {

enum class TGifUndoStepType : std::uint8_t {
    gustWhole, gustFrame, gustFrameBmp, gustRect, gustAddFrame, gustDeleteFrame, gustMoveFrame, gustChangeSelection,
    gustDelays, gustArrange,
};

// One recorded piece of the document: enough to put it back. Pictures are the frame store's,
// shared with the document while it still shows them, never copied.
struct TGifUndoStep {
    TGifUndoStepType StepType = TGifUndoStepType::gustWhole;
    std::int64_t StepMemPoints = 0;
    int Index = 0;
    int DestIndex = 0;
    TRect Rect;
    TFramePicture FrameBmp;               // a frame's picture, or a part of it
    std::unique_ptr<TEditableImage> Img;  // the whole document, or one frame of it
    TEditorSelectionRecord Selection;     // without its pictures, which are these:
    TFramePicture SelPic, SelBg;
    std::vector<std::int32_t> Delays;  // every frame's delay, milliseconds
    std::vector<int> Order;            // the arrangement that puts the frames back
    std::vector<int> Back;             // the arrangement that undoes Order again
};

using TGifUndoChange = std::vector<TGifUndoStep>;

// The undo and redo history of one document. A command starts an action and records, before it
// changes anything, the pieces it will change; undoing puts them back and records what it
// replaces as the redo. Committed actions are kept within about 100 memory points (2.5 million
// pixels of stored pictures, counted expanded though they are held compact and shared); the
// newest action can always be undone.
class TGifUndo {
public:
    static constexpr std::int64_t MaxMemPoints = 100;

    void StartUndoAction();
    void AddStepChangeImage(const TEditableImage& Img);
    void AddStepChangeFrame(const TEditableImage& Img, int Index);
    void AddStepChangeFrameBmp(const TEditableImage& Img, int Index);
    void AddStepChangeFrameBmpRect(const TEditableImage& Img, int Index, const TRect& R);
    void AddStepAddFrame(const TEditableImage& Img, int Index);
    void AddStepDeleteFrame(const TEditableImage& Img, int Index);
    void AddStepMoveFrame(const TEditableImage& Img, int Index, int DestIndex);
    void AddStepChangeSelection(const TEditorSelectionRecord& Selection, int Index);
    // The delays of every frame, for a change of timing only: no picture is copied.
    void AddStepChangeDelays(const TEditableImage& Img);
    // Frames about to be arranged by Order (TEditableImage::ArrangeFrames, every frame named at
    // least once): only the indices are kept, since the copies it makes can be dropped again.
    void AddStepArrangeFrames(const TEditableImage& Img, const std::vector<int>& Order);
    // Deletes frame Index, handing its picture to the history instead of copying it: the same
    // step as AddStepDeleteFrame followed by DeleteFrame.
    void DeleteFrameRecorded(TEditableImage& Img, int Index);
    void AddStepClearSelection();

    bool CanUndo() const { return !WorkChange.empty() || !Changes.empty(); }
    // An action is being recorded (steps go into it until the next StartUndoAction).
    bool ActionUnderWay() const { return !WorkChange.empty(); }
    void Undo(TEditableImage& Img);
    bool CanRedo() const { return !RedoChanges.empty() && !RedoChanges.back().empty(); }
    void Redo(TEditableImage& Img);
    void Clear();

    // Memory points of the committed actions.
    std::int64_t CommittedMemPoints() const;
    int CommittedActions() const { return int(Changes.size()); }

private:
    TGifUndoStep& NewStep(TGifUndoStepType Type, std::int64_t Points);
    // Applies Action to the document, last step first; the inverse steps are returned.
    TGifUndoChange Apply(TGifUndoChange& Action, TEditableImage& Img);
    void Trim();

    std::vector<TGifUndoChange> Changes;  // oldest first
    TGifUndoChange WorkChange;
    std::vector<TGifUndoChange> RedoChanges;  // the next one to redo last
    TGifUndoChange RedoWorkChange;
    TGifUndoChange* FTarget = &WorkChange;  // where new steps go
};

}  // namespace loomstep
