// The frame timing tools as the user runs them in the window (dialogs, frame list menu, undo), the
// status bar's timing read-out and the onion skin of the editor view.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QSlider>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

#include "app_fixture.h"
#include "editor_view.h"
#include "frame_list.h"
#include "onion_skin_form.h"
#include "timing_forms.h"

namespace loomstep {
namespace {

using test::Dialog;
using test::Q;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;

// A shown window whose frames are 6 x 4 pictures of one colour per letter of Pictures (equal
// letters, equal pictures) with the delays given.
struct TTiming {
    // The sandbox is declared before W, so settings are redirected before the window reads them,
    // and they are torn down only after the window.
    TSettingsSandbox Sandbox;
    TWindow W;
    TTiming(const std::string& Pictures, const std::vector<std::int32_t>& Delays)
    {
        test::ShowEditing(*W.Form, [&](TEditableImage& Img) {
            for (std::size_t I = 0; I < Pictures.size(); ++I) {
                // The letter's character code becomes the red channel. Equal letters therefore
                // give equal pictures, and Letters can read the letter back.
                Img.AddFrame32(TBitmap32(6, 4, Color32(std::uint8_t(Pictures[I]), 0, 0)));
                Img.Frames[I].AnimateInterval = Delays[I];
            }
        });
        // Lets the shown window handle pending events before a test acts on it.
        QApplication::processEvents();
    }
    TMainForm& Form() { return *W.Form; }
    TEditableImage& Img() { return W.Form->Img(); }
    std::string Letters()
    {
        std::string S;
        // Reads the red of pixel (0, 0) back as a character, the inverse of the constructor's
        // encoding.
        for (const auto& F : Img().Frames) S += char(RedComponent(F.B.Pixel(0, 0)));
        return S;
    }
    std::vector<std::int32_t> Delays()
    {
        std::vector<std::int32_t> D;
        for (const auto& F : Img().Frames) D.push_back(F.AnimateInterval);
        return D;
    }
};


TEST(TimingCommands, EachToolChangesFramesAndDelaysAsOneUndoStep)
{
    struct TCase {
        const char* Name;
        std::vector<int> Selected;  // besides frame 0, the current one
        std::function<void(TMainForm&, TModalAnswers&)> Run;
        std::string Letters;
        std::vector<std::int32_t> Delays;
    };
    const TCase Cases[] = {
        {"remove duplicates, time added", {},
         [](TMainForm& F, TModalAnswers& A) {
             A.Then([](QWidget* W) {
                 auto* D = Dialog<TfmRemoveDuplicates>(W);
                 // AABCCCD has 7 frames in 4 runs of equal pictures, so 3 frames go.
                 EXPECT_EQ(D->lbResult->text(), QStringLiteral("3 frames of 7 will be removed."));
                 // With time added, each kept frame takes its run's delays: A 100 + 100 = 200, B
                 // 100, C 3 x 100 = 300, D 50.
                 D->accept();
             });
             F.Actions()["CmdRemoveDuplicates"]->trigger();
         },
         "ABCD", {200, 100, 300, 50}},
        {"remove duplicates, time dropped", {},
         [](TMainForm& F, TModalAnswers& A) {
             A.Then([](QWidget* W) {
                 // Dropping time keeps each run's first delay, so A, B and C keep 100 and D keeps
                 // 50.
                 Dialog<TfmRemoveDuplicates>(W)->rbDropTime->setChecked(true);
                 Dialog<TfmRemoveDuplicates>(W)->accept();
             });
             F.Actions()["CmdRemoveDuplicates"]->trigger();
         },
         "ABCD", {100, 100, 100, 50}},
        {"change speed of the selected frames from the frame list's menu", {2, 3},
         [](TMainForm& F, TModalAnswers& A) {
             A.Then([](QWidget* W) {
                 auto* D = Dialog<TfmChangeSpeed>(W);
                 // Frames 0, 2 and 3 are selected, so the dialog opens on the selected frames.
                 EXPECT_TRUE(D->rbSelected->isChecked());
                 D->seSpeed->setValue(300);
                 // The three selected delays sum to 300 ms and become 100 ms at 300 %. The
                 // expected 30, 40 and 30 for frames 0, 2 and 3 add up to that 100.
                 EXPECT_EQ(D->lbResult->text(), QStringLiteral("Length of these frames: 0.3 sec -> 0.1 sec"));
                 D->accept();
             });
             // The frame list's menu action, found by its object name, reaches the same dialog as
             // the ribbon.
             F.findChild<QAction*>(QStringLiteral("FrameMenuChangeSpeed"))->trigger();
         },
         "AABCCCD", {30, 100, 40, 30, 100, 100, 50}},
        {"change speed of all frames from the ribbon", {},
         [](TMainForm& F, TModalAnswers& A) {
             A.Then([](QWidget* W) {
                 auto* D = Dialog<TfmChangeSpeed>(W);
                 EXPECT_TRUE(D->rbAll->isChecked());  // one frame selected: all frames are meant
                 // At 50 % each delay doubles: 100 becomes 200 and 50 becomes 100.
                 D->seSpeed->setValue(50);
                 D->accept();
             });
             F.Actions()["CmdChangeSpeed"]->trigger();
         },
         "AABCCCD", {200, 200, 200, 200, 200, 200, 100}},
        {"reduce frame rate, every third frame", {},
         [](TMainForm& F, TModalAnswers& A) {
             A.Then([](QWidget* W) {
                 auto* D = Dialog<TfmReduceFrameRate>(W);
                 D->seEvery->setValue(3);
                 // Every third frame keeps frames 0, 3 and 6 (A, C, D). Each kept frame takes the
                 // delays of the frames it replaces, 300, 300 and 50, which is 650 ms in all, and
                 // 3 / 0.65 s is about 4.6 frames a second.
                 EXPECT_EQ(D->lbResult->text(), QStringLiteral("After: 3 frames, 0.65 sec (4.6 frames per second)"));
                 D->accept();
             });
             F.Actions()["CmdReduceFrameRate"]->trigger();
         },
         "ACD", {300, 300, 50}},
        {"reduce frame rate to 4 frames a second", {},
         [](TMainForm& F, TModalAnswers& A) {
             A.Then([](QWidget* W) {
                 Dialog<TfmReduceFrameRate>(W)->seFps->setValue(4);
                 // Setting the rate value alone switches the dialog to the rate mode.
                 EXPECT_TRUE(Dialog<TfmReduceFrameRate>(W)->rbFps->isChecked());
                 Dialog<TfmReduceFrameRate>(W)->accept();
             });
             // The result, 200 + 300 + 150, keeps the 650 ms total.
             F.Actions()["CmdReduceFrameRate"]->trigger();
         },
         "ABC", {200, 300, 150}},
        {"ping-pong", {}, [](TMainForm& F, TModalAnswers&) { F.Actions()["CmdPingPong"]->trigger(); },
         "AABCCCDCCCBA", {100, 100, 100, 100, 100, 100, 50, 100, 100, 100, 100, 100}},
        {"reverse selected frames from the frame list's menu", {3, 6},
         [](TMainForm& F, TModalAnswers&) { F.Actions()["CmdReverseFrames"]->trigger(); },
         "DABCCCA", {50, 100, 100, 100, 100, 100, 100}},
    };
    // Ping-pong appends frames 5 down to 1, so neither end frame is doubled and 7 + 5 = 12 frames
    // result. Reversing frames 0, 3 and 6 swaps A and D among those places, and their delays move
    // with them.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh window for each case, so nothing carries over from the case before.
        TTiming T("AABCCCD", {100, 100, 100, 100, 100, 100, 50});
        T.Form().SelectFrame(0, true);
        for (int I : C.Selected) T.Form().FrameList()->SetSelected(I, true);
        // Cleared first, so the Modified check below shows that the command set it.
        T.Form().SetModified(false);
        TModalAnswers Answers;
        C.Run(T.Form(), Answers);
        EXPECT_TRUE(Answers.AllUsed());
        EXPECT_EQ(T.Letters(), C.Letters);
        EXPECT_EQ(T.Delays(), C.Delays);
        EXPECT_TRUE(T.Form().Modified());
        EXPECT_EQ(T.Form().FrameList()->model()->rowCount(), int(C.Letters.size()));
        // The duration panel must show the sum of the new delays.
        EXPECT_EQ(T.Form().StatusText(TMainForm::spDuration),
                  FormatSeconds(std::accumulate(C.Delays.begin(), C.Delays.end(), std::int64_t(0))));
        T.Form().Actions()["CmdUndo"]->trigger();
        EXPECT_EQ(T.Letters(), "AABCCCD");
        EXPECT_EQ(T.Delays(), (std::vector<std::int32_t>{100, 100, 100, 100, 100, 100, 50}));
        EXPECT_FALSE(T.Form().Undo().CanUndo());  // one step
        // Redo must give the same letters and delays again.
        T.Form().Actions()["CmdRedo"]->trigger();
        EXPECT_EQ(T.Letters(), C.Letters);
        EXPECT_EQ(T.Delays(), C.Delays);
    }
}

TEST(TimingCommands, CancelChangesNothingAndRecordsNoStep)
{
    TTiming T("AABB", {100, 100, 100, 100});
    for (const char* Action : {"CmdRemoveDuplicates", "CmdChangeSpeed", "CmdReduceFrameRate"}) {
        SCOPED_TRACE(Action);
        TModalAnswers Answers;
        // Rejecting each dialog must leave the frames and the undo stack as they were.
        Answers.Then([](QWidget* W) { static_cast<QDialog*>(W)->reject(); });
        T.Form().Actions()[Action]->trigger();
        EXPECT_TRUE(Answers.AllUsed());
        EXPECT_EQ(T.Letters(), "AABB");
        EXPECT_FALSE(T.Form().Undo().CanUndo());
    }
    // With fewer than three frames Ping-Pong has nothing to add.
    TTiming Two("AB", {100, 100});
    EXPECT_FALSE(Two.Form().Actions()["CmdPingPong"]->isEnabled());
}

TEST(TimingCommands, RightPressOnOneOfSeveralSelectedFramesKeepsThemForTheMenu)
{
    TTiming T("ABCD", {100, 100, 100, 100});
    TFrameList* List = T.Form().FrameList();
    T.Form().SelectFrame(1, true);
    List->SetSelected(2, true);
    auto Press = [&](int Row) {
        // Presses at the centre of the row's rectangle, in viewport coordinates.
        QTest::mousePress(List->viewport(), Qt::RightButton, {}, List->visualRect(List->model()->index(Row, 0)).center());
        // A right press may open the frame menu. Closing every menu lets the next press reach the
        // list.
        for (QMenu* M : T.Form().findChildren<QMenu*>()) M->close();
    };
    Press(2);
    // Pressing a row that is already selected keeps both rows and only moves the current frame to
    // 2.
    EXPECT_EQ(T.Form().SelectedFrames(), (std::vector<int>{1, 2}));
    EXPECT_EQ(T.Img().FrameIndex, 2);
    Press(0);
    // Pressing a row outside the selection makes it the whole selection.
    EXPECT_EQ(T.Form().SelectedFrames(), (std::vector<int>{0}));
}

TEST(TimingReadOut, StatusBarShowsTheSelectionsLengthAndWarnsAboutShortDelays)
{
    TTiming T("ABCD", {100, 250, 40, 60});
    // 100 + 250 + 40 + 60 = 450 ms.
    EXPECT_EQ(T.Form().StatusText(TMainForm::spDuration), QStringLiteral("0.45 sec"));
    EXPECT_EQ(T.Form().StatusText(TMainForm::spSelection), QStringLiteral("Frame: 0.1 sec"));
    T.Form().FrameList()->SetSelected(1, true);
    T.Form().FrameList()->SetSelected(3, true);
    // Frames 0, 1 and 3 give 100 + 250 + 60 = 410 ms.
    EXPECT_EQ(T.Form().StatusText(TMainForm::spSelection), QStringLiteral("3 selected: 0.41 sec"));
    // No delay is under the limit yet, so the warning panel's text is empty.
    EXPECT_EQ(T.Form().StatusText(TMainForm::spShortDelays), QString());

    TModalAnswers Answers;
    Answers.Then([](QWidget* W) {
        auto* D = Dialog<TfmChangeSpeed>(W);
        EXPECT_TRUE(D->rbSelected->isChecked());
        D->rbAll->setChecked(true);
        D->seSpeed->setValue(400);
        // Allowing short delays lets 400 % push two delays down to 10 ms.
        D->cbAllowShort->setChecked(true);
        D->accept();
    });
    T.Form().Actions()["CmdChangeSpeed"]->trigger();
    EXPECT_EQ(T.Delays(), (std::vector<std::int32_t>{30, 60, 10, 10}));
    const QLabel* Warning = T.Form().findChild<QLabel*>(QStringLiteral("StatusPanel6"));
    ASSERT_NE(Warning, nullptr);
    EXPECT_FALSE(Warning->isHidden());
    // The 40 ms and 60 ms frames are now 10 ms each, the two counted under 20 ms.
    EXPECT_EQ(Warning->text(), QStringLiteral("2 frames under 20 ms: web browsers show such frames for 100 ms"));
    T.Form().Actions()["CmdUndo"]->trigger();
    // Undo brings the delays back over 20 ms and hides the warning.
    EXPECT_TRUE(Warning->isHidden());
}

// Five 8 x 6 transparent frames, frame i with one black pixel at (i, 0); frame 2 current.
struct TOnion : TTiming {
    TOnion() : TTiming("", {})
    {
        for (int I = 0; I < 5; ++I) {
            TBitmap32 B(8, 6, 0);
            B.SetPixel(I, 0, clBlack32);
            Img().AddFrame32(B);
            Img().Frames[std::size_t(I)].AnimateInterval = 100;
        }
        Form().RefreshAll();
        Form().SelectFrame(2, true);
        Form().EditView()->SetZoomer(9);  // 10 screen pixels a picture pixel
        QApplication::processEvents();
    }
    // The colour the view shows at the middle of picture pixel (X, Y).
    QColor Shown(int X, int Y)
    {
        TEditorView& V = *Form().EditView();
        V.viewport()->repaint();
        const QImage Grab = V.viewport()->grab().toImage();
        // PictureToView gives a pixel's top-left corner on screen, and +5, +5 reaches the middle
        // of its 10 x 10 cell. The repaint comes first so the grab shows changes made just before.
        return Grab.pixelColor(V.PictureToView(X, Y) + QPoint(5, 5));
    }
};

TEST(OnionSkin, NeighboursShowTintedInTheViewOnlyWhileItIsOn)
{
    TOnion O;
    // Colours with the onion skin off, kept for comparison.
    const QColor Plain[5] = {O.Shown(0, 0), O.Shown(1, 0), O.Shown(2, 0), O.Shown(3, 0), O.Shown(4, 0)};
    O.Form().Actions()["CmdOnionSkin"]->trigger();  // one frame each side by default
    EXPECT_TRUE(O.Form().Settings().ShowOnionSkin);
    const QColor Previous = O.Shown(1, 0), Next = O.Shown(3, 0);
    EXPECT_TRUE(O.Form().EditView()->OnionSkinDrawn());
    // Column 1 holds only the mark of frame 1, the frame before the current one.
    EXPECT_GT(Previous.red(), Previous.green() + 20);  // red for the frame before
    EXPECT_GT(Next.green(), Next.red() + 20);          // green for the frame after
    EXPECT_EQ(O.Shown(0, 0), Plain[0]);                // two frames away: not shown
    EXPECT_EQ(O.Shown(4, 0), Plain[4]);
    EXPECT_EQ(O.Shown(2, 0), Plain[2]);                // the frame itself lies on top

    // Three each side: the farther frames too, fainter.
    O.Form().Settings().OnionSkin.Previous = 3;
    O.Form().Settings().OnionSkin.Next = 3;
    // Applies the changed counts to the view.
    O.Form().UpdateOnionSkin();
    // Frames 0 and 4 are two away, now inside the three on each side.
    EXPECT_NE(O.Shown(0, 0), Plain[0]);
    EXPECT_NE(O.Shown(4, 0), Plain[4]);

    O.Form().Actions()["CmdOnionSkin"]->trigger();
    EXPECT_EQ(O.Shown(1, 0), Plain[1]);
    // With the skin off, the view draws none and the neighbour's column looks plain again.
    EXPECT_FALSE(O.Form().EditView()->OnionSkinDrawn());
}

TEST(OnionSkin, NeverReachesTheFramesTheThumbnailsOrTheSavedFile)
{
    TOnion O;
    TTempDir Dir;
    TFrameListModel& Model = O.Form().FrameList()->Model();
    std::vector<QImage> Thumbs;
    // Thumbnails taken before any onion skin, to compare with afterwards.
    for (int I = 0; I < 5; ++I) Thumbs.push_back(Model.Thumbnail(I, QSize(40, 30)));
    for (const bool Over : {false, true}) {
        SCOPED_TRACE(Over ? "over the frame" : "under the frame");
        // Three frames each side, opacity 90, red and green tints. The first pass draws the skin
        // under the frame, the second over it.
        O.Form().Settings().OnionSkin = {3, 3, 90, 0xFFFF0000, 0xFF00FF00, Over};
        O.Form().ShowOnionSkin(true);
        // No frame marks pixel (5, 5), so it differs from (1, 0) only while the skin is drawn.
        ASSERT_NE(O.Shown(1, 0), O.Shown(5, 5));  // drawn
        // A brush stroke commits the working picture to the frame.
        O.Form().Actions()["CmdToolBrush"]->trigger();
        TEditorView& V = *O.Form().EditView();
        QTest::mousePress(V.viewport(), Qt::LeftButton, {}, V.PictureToView(6, 4));
        QTest::mouseRelease(V.viewport(), Qt::LeftButton, {}, V.PictureToView(6, 4));
        QApplication::processEvents();
        const TPictureRef Frame = O.Img().Frames[2].B.Read();
        // The stroke did reach the frame.
        EXPECT_NE(AlphaComponent(Frame->Pixel(6, 4)), 0u);
        for (int X : {0, 1, 3, 4}) {
            EXPECT_EQ(Frame->Pixel(X, 0), 0u) << X;
            // Neither the stored frame nor the working picture took the neighbours' marks in row
            // 0.
            EXPECT_EQ(V.Picture().Pixel(X, 0), 0u) << X;
        }
        // Sync brings the thumbnails up to date with the frames before they are compared.
        Model.Sync();
        for (int I : {0, 1, 3, 4}) EXPECT_EQ(Model.Thumbnail(I, QSize(40, 30)), Thumbs[std::size_t(I)]) << I;
    }
    const auto Path = Dir / "onion.gif";
    TModalAnswers Answers;
    // Queues the answer for the save dialog with this path. The file is saved after both passes.
    test::ChooseFile(Answers, Q(Path));
    O.Form().Actions()["CmdSaveAs"]->trigger();
    ASSERT_TRUE(std::filesystem::exists(Path));
    TEditableImage Saved;
    Saved.LoadFromFile(Path);
    ASSERT_EQ(Saved.Count, 5);
    // In the reloaded GIF, each frame has an opaque pixel among columns 0..4 only at its own mark.
    for (int I = 0; I < 5; ++I)
        for (int X = 0; X < 5; ++X)
            EXPECT_EQ(AlphaComponent(Saved.Frames[std::size_t(I)].B.Pixel(X, 0)) != 0, X == I) << I << ": " << X;
}

TEST(OnionSkin, OptionsDialogChoicesAreKeptInTheSettings)
{
    TSettingsSandbox Sandbox;
    {
        TWindow W;
        TModalAnswers Answers;
        Answers.Then([](QWidget* Widget) {
            auto* D = Dialog<TfmOnionSkin>(Widget);
            EXPECT_FALSE(D->cbShow->isChecked());
            D->cbShow->setChecked(true);
            // Turning Previous off is stored as 0 frames before.
            D->cbPrevious->setChecked(false);
            D->seNext->setValue(3);
            D->tbOpacity->setValue(60);
            D->rbOver->setChecked(true);
            D->accept();
        });
        W.Form->Actions()["CmdOnionSkinOptions"]->trigger();
        // Accepting with Show checked also checks the toolbar action.
        EXPECT_TRUE(W.Form->Actions()["CmdOnionSkin"]->isChecked());
    }
    // A second window, opened after the first has closed, reads every choice back. The tints keep
    // their defaults.
    TWindow Again;
    EXPECT_TRUE(Again.Form->Settings().ShowOnionSkin);
    EXPECT_TRUE(Again.Form->Actions()["CmdOnionSkin"]->isChecked());
    const TOnionSkinOptions Want{0, 3, 60, TOnionSkinOptions{}.PreviousTint, TOnionSkinOptions{}.NextTint, true};
    EXPECT_TRUE(Again.Form->Settings().OnionSkin == Want);
}

}  // namespace
}  // namespace loomstep
