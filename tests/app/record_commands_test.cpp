// Record Screen in the main window: the recorder window records a real X server (started by the
// test), Ctrl+R stops it, the frames join the animation as one undo step, and a recording too
// large for memory is offered at 50 % or with fewer frames instead of failing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

#include "app_fixture.h"
#include "memory_budget.h"
#include "record_screen_form.h"
#include "xvfb_server.h"

namespace loomstep {
namespace {

using namespace test;

// Processes events for Ms milliseconds.
void ProcessEventsFor(int Ms)
{
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// N frames of 8 x 6, frame I filled with colour I + 1, 100 ms apart.
std::unique_ptr<TCompactFrames> Recording(int N)
{
    auto Frames = std::make_unique<TCompactFrames>(8, 6);
    for (int I = 0; I < N; ++I) {
        const std::vector<std::uint32_t> P(48, std::uint32_t(0x010101 * (I + 1)));
        Frames->Add(P.data(), 8, I * 100'000);
    }
    Frames->Finish(N * 100'000);
    return Frames;
}

class RecordCommands : public ::testing::Test {
protected:
    void TearDown() override { SetMemoryBudgetForTesting(std::nullopt); }
    TSettingsSandbox FSettings;
};

TEST_F(RecordCommands, CtrlRStopsAndTheFramesJoinAfterTheCurrentFrameAsOneUndoStep)
{
    TXvfb Server(120, 90);
    ASSERT_TRUE(Server.Running());
    setenv("DISPLAY", Server.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    Server.MovePointer(119, 89);
    Server.FillRoot(0x3366CC);

    TWindow W;
    ShowEditing(*W.Form, [](TEditableImage& Img) {
        for (std::uint32_t C : {0xFFFF0000u, 0xFF00FF00u}) Img.AddFrame32(TBitmap32(40, 30, C));
    });
    W.Form->Actions()["CmdRecordScreen"]->trigger();
    TfmRecordScreen* Form = W.Form->RecordForm();
    ASSERT_TRUE(Form->isVisible());
    TRecorderSettings S;
    S.Countdown = 0;
    S.Fps = 10;
    S.Pointer = false;
    S.Backend = QStringLiteral("x11");
    Form->SetSettings(S);
    Form->SetArea(QRect(10, 10, 40, 30));
    Form->btnRecordClick();
    ASSERT_TRUE(Form->Recording());
    ProcessEventsFor(350);
    Server.FillRoot(0xCC9933);
    ProcessEventsFor(350);
    // A second Ctrl+R stops the recording.
    W.Form->Actions()["CmdRecordScreen"]->trigger();
    EXPECT_FALSE(Form->Recording());
    EXPECT_FALSE(Form->HasPendingFrames());

    TEditableImage& Img = W.Form->Img();
    ASSERT_EQ(Img.Count, 4);
    EXPECT_EQ(Img.Frames[0].B.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(Img.Frames[1].B.Pixel(5, 5), 0xFF3366CCu);
    EXPECT_EQ(Img.Frames[2].B.Pixel(5, 5), 0xFFCC9933u);
    EXPECT_EQ(Img.Frames[3].B.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_NEAR(Img.Frames[1].AnimateInterval, 350, 100);
    EXPECT_EQ(Img.FrameIndex, 1);
    EXPECT_TRUE(W.Form->Modified());

    W.Form->Actions()["CmdUndo"]->trigger();
    EXPECT_EQ(Img.Count, 2);

    // The choices are remembered.
    W.Form.reset();
    TWindow Again;
    const TRecorderSettings Kept = Again.Form->RecordForm()->Settings();
    EXPECT_EQ(Kept.Area, QRect(10, 10, 40, 30));
    EXPECT_EQ(Kept.Fps, 10);
    EXPECT_FALSE(Kept.Pointer);
    EXPECT_EQ(Kept.Countdown, 0);
}

TEST_F(RecordCommands, TooLargeForMemoryOffersHalfSizeOrFewerFramesAndKeepsTheRecording)
{
    TWindow W;
    ShowEditing(*W.Form, [](TEditableImage&) {});
    const auto Frames = Recording(6);
    // Room for three frames of 8 x 6: half size fits them all, full size every second one.
    SetMemoryBudgetForTesting(3 * 8 * 6 * 4);
    struct TCase {
        QString Button;  // empty: Cancel
        bool Taken;
        int Count, Width;
    };
    const std::vector<TCase> Cases = {
        {QString(), false, 0, 0},
        {QStringLiteral("Scale to 50 %"), true, 6, 4},
        {QStringLiteral("Keep one frame in 2"), true, 3, 8},
    };
    for (const TCase& C : Cases) {
        TEditableImage& Img = W.Form->Img();
        Img.Clear();
        W.Form->RefreshAll();
        TModalAnswers Answers;
        QStringList Offered;
        Answers.Then([&](QWidget* Widget) {
            auto* Box = qobject_cast<QMessageBox*>(Widget);
            ASSERT_NE(Box, nullptr);
            EXPECT_TRUE(Box->text().contains(QStringLiteral("6 frames of 8 x 6")));
            for (QAbstractButton* B : Box->buttons()) {
                Offered << B->text();
                if (!C.Button.isEmpty() && B->text() == C.Button) B->click();
            }
            if (C.Button.isEmpty()) Box->button(QMessageBox::Cancel)->click();
        });
        EXPECT_EQ(W.Form->AddRecording(*Frames, true), C.Taken);
        EXPECT_TRUE(Answers.AllUsed());
        EXPECT_TRUE(Offered.contains(QStringLiteral("Scale to 50 %"))) << Offered.join(u'|').toStdString();
        EXPECT_TRUE(Offered.contains(QStringLiteral("Keep one frame in 2"))) << Offered.join(u'|').toStdString();
        EXPECT_EQ(Img.Count, C.Count);
        if (C.Count) {
            EXPECT_EQ(Img.ScreenWidth, C.Width);
            EXPECT_EQ(Img.GetAnimationDuration(), 600);
        }
    }
    // Nothing was lost: the frames are still whole.
    EXPECT_EQ(Frames->Count(), 6);
}

}  // namespace
}  // namespace loomstep
