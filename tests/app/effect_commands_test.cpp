/*
 * Drives the effect dialog through the main window's CmdEffect command and checks what it inserts.
 * Each test builds a small animation with MakeFrames and queues callbacks on TModalAnswers that
 * run while the dialog is modal. Those callbacks change controls, then use WaitGeneration to let
 * the preview catch up before reading PImage or the player. After the command returns, snapshots
 * taken by Copies are compared with the edited image and its undo history. The last two tests
 * check the speed slider's range per effect and how OK and the note label react when no frames can
 * be made.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include "app_fixture.h"
#include "effect_form.h"
#include "frame_list.h"
#include "memory_budget.h"
#include "preview_player.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TWindow;

// Frames of 20 x 15, frame i a gradient with its own red, delays of 500 ms.
void MakeFrames(TMainForm& Form, int Count)
{
    // Frames differ only in red: 60*I+20 gives 20, 80 and 140 for three frames, so snapshots of
    // different frames never compare equal; green rises 12 per column and blue 16 per row.
    TEditableImage& Img = Form.Img();
    for (int I = 0; I < Count; ++I) {
        TBitmap32 B(20, 15);
        for (int Y = 0; Y < 15; ++Y)
            for (int X = 0; X < 20; ++X)
                B.SetPixel(X, Y, Color32(std::uint8_t(60 * I + 20), std::uint8_t(X * 12), std::uint8_t(Y * 16)));
        Img.AddFrame32(B);
        Img.Frames[std::size_t(I)].AnimateInterval = 500;
    }
    // Looping starts off so the sparkle test can see OK turn it on.
    Img.Looping = false;
    Form.RefreshAll();
    // With frame 0 selected, the first test sees the effect frames go in right after it.
    Form.SelectFrame(0, true);
}

// The defaulted == compares both picture and delay, so a check fails if either differs.
struct TFrameCopy {
    TBitmap32 Picture;
    int Delay;
    friend bool operator==(const TFrameCopy&, const TFrameCopy&) = default;
};

// A Count of -1 takes every frame from From to the end; Copies(Img, 1, 5) takes frames 1 to 5.
std::vector<TFrameCopy> Copies(const TEditableImage& Img, int From = 0, int Count = -1)
{
    std::vector<TFrameCopy> Out;
    for (int I = From; I < (Count < 0 ? Img.Count : From + Count); ++I)
        Out.push_back({Img.Frames[std::size_t(I)].B.Copy(), Img.Frames[std::size_t(I)].AnimateInterval});
    return Out;
}

// Waits until a generation newer than Before has run and none is pending.
bool WaitGeneration(const TEffectForm& Form, int Before)
{
    // Polls for up to 5000 ms and returns false on timeout; requiring both a newer count and
    // nothing pending means the latest change has been generated, not just an earlier one.
    return QTest::qWaitFor([&] { return Form.Generations() > Before && !Form.PreviewPending(); }, 5000);
}

TEST(EffectCommand, OkInsertsTheLastPreviewedFramesInOneUndoStep)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    MakeFrames(Form, 3);
    const auto Original = Copies(Form.Img());
    TEffectForm& Dialog = *Form.EffectForm();

    std::vector<TFrameCopy> Previewed;
    int PlayerFrames = 0;
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        ASSERT_EQ(Modal, &Dialog);
        // Taken before the controls change, so the wait below only ends on a generation that
        // follows these settings.
        int Seen = Dialog.Generations();
        Dialog.lstEffects->setCurrentRow(3);  // Zoom
        Dialog.rbZoomOld->setChecked(true);
        Dialog.trackSmoothness->setValue(5);
        Dialog.trackSpeed->setValue(5);
        ASSERT_TRUE(WaitGeneration(Dialog, Seen));
        Previewed = Copies(Dialog.PImage());
        PlayerFrames = Dialog.Player()->Image().Count();
        EXPECT_TRUE(Dialog.btnOk->isEnabled());
        // A change that has not been generated yet: OK takes what was shown.
        Dialog.trackSmoothness->setValue(8);
        Dialog.btnOk->click();
    });
    Form.Actions()["CmdEffect"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());

    ASSERT_EQ(Previewed.size(), 5u);
    EXPECT_EQ(PlayerFrames, 7);  // start, the five, end
    for (const auto& F : Previewed)
        EXPECT_EQ(F.Delay, 100);
    const TEditableImage& Img = Form.Img();
    // 3 frames plus the 5 previewed: they go in after frame 0, so old frames 1 and 2 move to 6 and
    // 7.
    ASSERT_EQ(Img.Count, 8);
    EXPECT_EQ(Copies(Img, 0, 1)[0], Original[0]);
    EXPECT_EQ(Copies(Img, 1, 5), Previewed);
    EXPECT_EQ(Copies(Img, 6, 2), std::vector<TFrameCopy>(Original.begin() + 1, Original.end()));
    EXPECT_EQ(Img.FrameIndex, 0);
    EXPECT_EQ(Form.SelectedFrames(), std::vector<int>{0});
    EXPECT_TRUE(Form.Modified());

    // One undo restores all three original frames and leaves nothing else to undo, so the
    // insertion was a single step.
    Form.Actions()["CmdUndo"]->trigger();
    EXPECT_EQ(Copies(Form.Img()), Original);
    EXPECT_FALSE(Form.Undo().CanUndo());
}

TEST(EffectCommand, CancelChangesNothing)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    MakeFrames(Form, 2);
    const auto Original = Copies(Form.Img());
    TEffectForm& Dialog = *Form.EffectForm();
    TModalAnswers Answers;
    Answers.Then([&](QWidget*) {
        // Passing the current count waits for the first preview after opening, so Cancel discards
        // frames that were really made.
        ASSERT_TRUE(WaitGeneration(Dialog, Dialog.Generations()));
        EXPECT_GT(Dialog.PImage().Count, 0);
        Dialog.btnCancel->click();
    });
    Form.CmdEffect();
    EXPECT_TRUE(Answers.AllUsed());
    EXPECT_EQ(Copies(Form.Img()), Original);
    EXPECT_FALSE(Form.Undo().CanUndo());
    EXPECT_FALSE(Form.Modified());
}

TEST(EffectCommand, SparklesOnOneFrameReplaceItAndLoopForever)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    MakeFrames(Form, 1);
    TEffectForm& Dialog = *Form.EffectForm();
    // A seeded source fixes the sparkle frames for this run, so the previewed frames can be
    // compared with the inserted ones.
    TRandomSource Seeded(5);
    Dialog.Random = &Seeded;
    std::vector<TFrameCopy> Previewed;
    TModalAnswers Answers;
    Answers.Then([&](QWidget*) {
        const int Seen = Dialog.Generations();
        Dialog.lstEffects->setCurrentRow(7);
        ASSERT_TRUE(WaitGeneration(Dialog, Seen));
        Previewed = Copies(Dialog.PImage());
        EXPECT_EQ(Dialog.Player()->Image().Count(), 3);  // neither start nor end frame plays
        Dialog.btnOk->click();
    });
    Form.CmdEffect();
    // Seeded is destroyed before W, so the dialog must not keep pointing at it.
    Dialog.Random = nullptr;
    // With a single source frame the three sparkle frames replace it instead of being added, and
    // the image now loops with RepeatCount 0.
    EXPECT_EQ(Copies(Form.Img()), Previewed);
    EXPECT_EQ(Form.Img().Count, 3);
    EXPECT_TRUE(Form.Img().Looping);
    EXPECT_EQ(Form.Img().RepeatCount, 0);
}

TEST(EffectForm, SpeedRangeFollowsSparkles)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TEffectForm& Dialog = *W.Form->EffectForm();
    struct TCase {
        int Row, Min, Max, Value;
    };
    // Starts at 9, the top of the 3 to 9 range. Each case sets the slider to its maximum before
    // the next switch, yet entering row 7 gives 6 and leaving it gives 4, so the value is reset on
    // each switch rather than clamped or scaled.
    Dialog.trackSpeed->setValue(9);
    for (const TCase& C : {TCase{7, 4, 14, 6}, TCase{5, 3, 9, 4}, TCase{7, 4, 14, 6}, TCase{0, 3, 9, 4}}) {
        Dialog.lstEffects->setCurrentRow(C.Row);
        EXPECT_EQ(Dialog.trackSpeed->minimum(), C.Min) << C.Row;
        EXPECT_EQ(Dialog.trackSpeed->maximum(), C.Max) << C.Row;
        EXPECT_EQ(Dialog.trackSpeed->value(), C.Value) << C.Row;
        Dialog.trackSpeed->setValue(C.Max);
    }
}

TEST(EffectForm, NothingToInsertDisablesOkAndSaysWhy)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    MakeFrames(Form, 1);
    TEffectForm& Dialog = *Form.EffectForm();
    TModalAnswers Answers;
    Answers.Then([&](QWidget*) {
        int Seen = Dialog.Generations();
        Dialog.lstEffects->setCurrentRow(7);
        // An unreadable picture leaves nothing to generate, so PImage ends up empty and the note
        // explains it.
        Dialog.edSparkleFile->setText(QStringLiteral("/nonexistent/sparkle.png"));
        Dialog.trackSmoothness->setValue(12);
        ASSERT_TRUE(WaitGeneration(Dialog, Seen));
        EXPECT_EQ(Dialog.PImage().Count, 0);
        EXPECT_FALSE(Dialog.btnOk->isEnabled());
        EXPECT_FALSE(Dialog.lblNote->isHidden());

        // Back to a readable picture, then a budget too small for the frames.
        Dialog.edSparkleFile->setText(Dialog.SparkleFolder() + QStringLiteral("/sparkle2.png"));
        Seen = Dialog.Generations();
        // Set before the change that starts the generation, and restored before the ASSERT so a
        // timeout cannot leave it in force for later tests.
        SetMemoryBudgetForTesting(1000);
        // Smoothness takes a new value each time (12, 13, 14) because a slider set to its current
        // value emits no change.
        Dialog.trackSmoothness->setValue(13);
        const bool Ran = WaitGeneration(Dialog, Seen);
        SetMemoryBudgetForTesting(std::nullopt);
        ASSERT_TRUE(Ran);
        EXPECT_EQ(Dialog.PImage().Count, 0);
        EXPECT_FALSE(Dialog.btnOk->isEnabled());
        EXPECT_EQ(Dialog.lblNote->text().toStdString(), effect_msg::TooLarge);

        Seen = Dialog.Generations();
        // With the normal budget back, the same settings produce frames again, so OK returns and
        // the note hides.
        Dialog.trackSmoothness->setValue(14);
        ASSERT_TRUE(WaitGeneration(Dialog, Seen));
        EXPECT_TRUE(Dialog.btnOk->isEnabled());
        EXPECT_TRUE(Dialog.lblNote->isHidden());
        Dialog.btnCancel->click();
    });
    Form.CmdEffect();
    EXPECT_TRUE(Answers.AllUsed());
    // Cancel leaves the single original frame.
    EXPECT_EQ(Form.Img().Count, 1);
}

}  // namespace
}  // namespace loomstep
