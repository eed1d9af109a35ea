// The undo history: every step type undone and redone to identical frames, the memory bound, and
// undo after a failed command.

#include <gtest/gtest.h>

#include <functional>

#include "gif_undo.h"

using namespace loomstep;

namespace {

// Everything a step can change, for comparing documents: the frames with their data, the
// animation settings, and the floating selection when there is one.
struct TSnapshot {
    // One picture per frame, in frame order, taken with Copy(); with Data this is what the
    // defaulted == compares frame by frame.
    std::vector<TBitmap32> Pictures;
    // Delay, transparent colour and comment of each frame, in frame order.
    std::vector<std::tuple<int, TSysColor, std::string>> Data;
    bool Looping;
    int RepeatCount;
    std::string Comment;
    // When nothing is selected, Snap leaves SelRect and SelPic empty, so stale selection contents
    // cannot make two unselected documents differ.
    bool Selected;
    TRect SelRect;
    TBitmap32 SelPic;
    friend bool operator==(const TSnapshot&, const TSnapshot&) = default;
};

// FrameIndex is not recorded, so the comparisons ignore which frame is current.
TSnapshot Snap(const TEditableImage& Doc)
{
    const auto& Sel = Doc.FEditor.Selection;
    TSnapshot S{{}, {}, Doc.Looping, Doc.RepeatCount, Doc.Comment, Sel.IsSelected,
                Sel.IsSelected ? Sel.SelRect : TRect{}, Sel.IsSelected ? Sel.SelPic : TBitmap32()};
    for (const auto& F : Doc.Frames) {
        S.Pictures.push_back(F.B.Copy());
        S.Data.emplace_back(F.AnimateInterval, F.TransparentColor, F.Comment);
    }
    return S;
}

// Three 4 x 3 frames: frame i is grey 10 (i + 1) with a marker pixel, delay 100 (i + 1).
void Fill(TEditableImage& Doc)
{
    for (int I = 0; I < 3; ++I) {
        TBitmap32 B(4, 3, Color32(std::uint8_t(10 * (I + 1)), 0, 0));
        B.SetPixel(I, 1, 0x80FFFFFF);
        const int K = Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
        Doc.Frames[std::size_t(K)].AnimateInterval = 100 * (I + 1);
        Doc.Frames[std::size_t(K)].Comment = "frame " + std::to_string(I);
    }
}

}  // namespace

// Each case records its step before changing the document, except the added frame; the loop then
// checks undo, redo and a second undo against the snapshots.
TEST(GifUndo, EveryStepTypeUndoesAndRedoes)
{
    struct TCase {
        const char* Name;
        std::function<void(TEditableImage&, TGifUndo&)> Command;  // records, then changes
    };
    const TCase Cases[] = {
        {"whole document",
         [](TEditableImage& D, TGifUndo& U) {
             U.AddStepChangeImage(D);
             D.MoveFrame(0, 2);
             D.Looping = true;
             D.RepeatCount = 4;
             D.Comment = "changed";
         }},
        {"one frame with its data",
         [](TEditableImage& D, TGifUndo& U) {
             U.AddStepChangeFrame(D, 1);
             D.Frames[1].AnimateInterval = 7;
             D.Frames[1].Comment = "new";
             D.Frames[1].TransparentColor = 0x00FF00;
             D.Frames[1].B.Modify([&](TBitmap32& P) { P.Clear(0); });
         }},
        {"a frame's picture",
         [](TEditableImage& D, TGifUndo& U) {
             U.AddStepChangeFrameBmp(D, 2);
             D.Frames[2].B.Modify([&](TBitmap32& P) { P.FillRectS(0, 0, 2, 2, 0xFF0000FF); });
         }},
        {"part of a picture",
         [](TEditableImage& D, TGifUndo& U) {
             U.AddStepChangeFrameBmpRect(D, 0, {1, 1, 3, 2});
             D.Frames[0].B.Modify([&](TBitmap32& P) { P.FillRectS(1, 1, 3, 2, 0x00000000); });
         }},
        {"a frame added in the middle",
         [](TEditableImage& D, TGifUndo& U) {
             const TBitmap32 B(4, 3, 0xFF00FF00);
             D.MoveFrame(D.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft), 1);
             // The add step is recorded after the frame was appended and moved, naming its final
             // index 1.
             U.AddStepAddFrame(D, 1);
         }},
        {"frames deleted, the higher index first",
         [](TEditableImage& D, TGifUndo& U) {
             // Deleting index 2 before 0 keeps each recorded index equal to the frame's original
             // position; deleting 0 first would shift the old frame 2 to index 1.
             U.AddStepDeleteFrame(D, 2);
             D.DeleteFrame(2);
             U.AddStepDeleteFrame(D, 0);
             D.DeleteFrame(0);
         }},
        {"a frame moved",
         [](TEditableImage& D, TGifUndo& U) {
             U.AddStepMoveFrame(D, 0, 2);
             D.MoveFrame(0, 2);
         }},
        {"the floating selection",
         [](TEditableImage& D, TGifUndo& U) {
             // The step is tied to FrameIndex, which the loop sets to 1 before the command runs.
             U.AddStepChangeSelection(D.FEditor.Selection, D.FrameIndex);
             D.FEditor.Selection.IsSelected = false;
             D.FEditor.Selection.SelPic = TBitmap32();
         }},
    };
    // Each case starts from a fresh document and history, with a selection in place so that every
    // snapshot includes one.
    for (const auto& C : Cases) {
        TEditableImage Doc;
        Fill(Doc);
        Doc.FrameIndex = 1;
        Doc.FEditor.Selection.IsSelected = true;
        Doc.FEditor.Selection.SelRect = {1, 0, 3, 2};
        Doc.FEditor.Selection.SelPic = TBitmap32(2, 2, 0xFF123456);
        TGifUndo Undo;
        Undo.StartUndoAction();
        const TSnapshot Before = Snap(Doc);
        C.Command(Doc, Undo);
        const TSnapshot After = Snap(Doc);
        // An unchanged document would make the undo check pass trivially, so the case stops here.
        ASSERT_FALSE(After == Before) << C.Name;
        ASSERT_TRUE(Undo.CanUndo()) << C.Name;
        Undo.Undo(Doc);
        EXPECT_TRUE(Snap(Doc) == Before) << C.Name << ": undo";
        ASSERT_TRUE(Undo.CanRedo()) << C.Name;
        Undo.Redo(Doc);
        EXPECT_TRUE(Snap(Doc) == After) << C.Name << ": redo";
        Undo.Undo(Doc);  // the redo recorded its own undo
        EXPECT_TRUE(Snap(Doc) == Before) << C.Name << ": undo again";
    }
}

TEST(GifUndo, ANewCommandEndsTheRedo)
{
    TEditableImage Doc;
    Fill(Doc);
    TGifUndo Undo;
    Undo.StartUndoAction();
    Undo.AddStepMoveFrame(Doc, 0, 1);
    Doc.MoveFrame(0, 1);
    // After undoing the only action, the history can only redo; starting a new action must drop
    // that redo.
    Undo.Undo(Doc);
    EXPECT_TRUE(Undo.CanRedo());
    EXPECT_FALSE(Undo.CanUndo());
    Undo.StartUndoAction();
    EXPECT_FALSE(Undo.CanRedo());
}

TEST(GifUndo, SelectionComesBackOnlyOnItsFrame)
{
    TEditableImage Doc;
    Fill(Doc);
    Doc.FrameIndex = 0;
    Doc.FEditor.Selection.IsSelected = true;
    Doc.FEditor.Selection.SelPic = TBitmap32(1, 1, 1);
    Doc.FEditor.Selection.OrigSizePic = TBitmap32(5, 5, 2);
    TGifUndo Undo;
    Undo.StartUndoAction();
    Undo.AddStepChangeSelection(Doc.FEditor.Selection, 0);
    Doc.FEditor.Selection.IsSelected = false;
    // The selection was recorded on frame 0, which is current at undo, so it returns with its
    // SelPic, while OrigSizePic comes back empty rather than as the 5 x 5 set before.
    Undo.Undo(Doc);
    EXPECT_TRUE(Doc.FEditor.Selection.IsSelected);
    EXPECT_EQ(Doc.FEditor.Selection.SelPic, TBitmap32(1, 1, 1));
    EXPECT_TRUE(Doc.FEditor.Selection.OrigSizePic.Empty());

    // Undone while another frame is current: no floating selection.
    Undo.StartUndoAction();
    Undo.AddStepChangeSelection(Doc.FEditor.Selection, 0);
    Doc.FEditor.Selection.IsSelected = false;
    // The current frame is now 2, not the recorded 0, so the undo leaves no floating selection.
    Doc.FrameIndex = 2;
    Undo.Undo(Doc);
    EXPECT_FALSE(Doc.FEditor.Selection.IsSelected);
}

TEST(GifUndo, TheHistoryIsBoundedByMemoryPoints)
{
    // 1000 x 1000 x 3: a whole-document step is 121 points; once the next action starts, it
    // goes, with everything older.
    TEditableImage Doc;
    for (int I = 0; I < 3; ++I) {
        const TBitmap32 B(1000, 1000, 0xFF000000);
        Doc.AddFrame(&B, TFrameResizeMode::tfrmFitTopLeft);
    }
    TGifUndo Undo;
    Undo.StartUndoAction();
    Undo.AddStepMoveFrame(Doc, 0, 1);
    Undo.StartUndoAction();
    // This 121-point step stays in the open action; the move before it is the one committed
    // action.
    Undo.AddStepChangeImage(Doc);
    EXPECT_EQ(Undo.CommittedActions(), 1);  // the move
    Undo.StartUndoAction();
    // Starting another action commits the 121-point one, which alone passes the bound of 100, so
    // it goes together with the move before it.
    EXPECT_EQ(Undo.CommittedActions(), 0);
    Undo.AddStepChangeFrameBmp(Doc, 0);  // 41 points
    Undo.StartUndoAction();
    Undo.AddStepChangeFrameBmp(Doc, 1);
    Undo.StartUndoAction();
    Undo.AddStepChangeFrameBmp(Doc, 2);
    // Committing this third picture step would make 3 x 41 = 123 points, so the oldest of the
    // three is dropped.
    Undo.StartUndoAction();
    EXPECT_EQ(Undo.CommittedActions(), 2);  // 82 points kept; a third would pass 100
    EXPECT_EQ(Undo.CommittedMemPoints(), 82);
}

TEST(GifUndo, UndoAfterAFailedCommandRestoresTheDocument)
{
    TEditableImage Doc;
    Fill(Doc);
    const TSnapshot Before = Snap(Doc);
    TGifUndo Undo;
    Undo.StartUndoAction();
    try {
        // The step is recorded before any change, so when the command throws after clearing frame
        // 0 and deleting frame 1, undoing in the handler restores the whole document.
        Undo.AddStepChangeImage(Doc);
        Doc.Frames[0].B.Modify([&](TBitmap32& P) { P.Clear(0); });
        Doc.DeleteFrame(1);
        throw std::runtime_error("the command fails half way");
    } catch (const std::runtime_error&) {
        Undo.Undo(Doc);
    }
    EXPECT_TRUE(Snap(Doc) == Before);
}

TEST(GifUndo, StepsHoldTheDocumentsPicturesAndGiveThemBack)
{
    // The history keeps the store's pictures, not copies: recording adds none, and undoing puts
    // back the very pictures (their identities) the frames had.
    const auto Store = TFrameStore::Create();
    TEditableImage Doc(Store);
    Fill(Doc);
    std::vector<TPictureId> Before;
    for (const auto& F : Doc.Frames)
        Before.push_back(F.B.Id());
    TGifUndo Undo;
    Undo.StartUndoAction();
    Undo.AddStepChangeImage(Doc);
    Undo.AddStepChangeFrameBmp(Doc, 0);
    Undo.AddStepChangeFrame(Doc, 1);
    Undo.AddStepDeleteFrame(Doc, 2);
    // Four steps over the same three frames leave the store at three pictures.
    EXPECT_EQ(Store->Stats().Pictures, 3u);
    for (auto& F : Doc.Frames)
        F.B.Modify([](TBitmap32& P) { P.Clear(0xFF00FF00); });
    Doc.DeleteFrame(2);
    // The undo puts frame 2 back and gives each frame the picture Id it had before the green fill.
    Undo.Undo(Doc);
    ASSERT_EQ(Doc.Count, 3);
    for (int I = 0; I < 3; ++I)
        EXPECT_EQ(Doc.Frames[std::size_t(I)].B.Id(), Before[std::size_t(I)]) << I;
    // Redo deletes frame 2 again and leaves frame 0 with its green picture.
    Undo.Redo(Doc);
    EXPECT_EQ(Doc.Count, 2);
    EXPECT_EQ(Doc.Frames[0].B.Pixel(1, 1), 0xFF00FF00u);
}
