// Record Screen in the main window: the recorder window records a real X server (started by the
// test), Ctrl+R stops it, the frames join the animation as one undo step, and a recording too
// large for memory is offered at 50 % or with fewer frames instead of failing.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "app_fixture.h"
#include "memory_budget.h"
#include "options_form.h"
#include "record_screen_form.h"
#include "recorder_window.h"
#include "xvfb_server.h"

namespace loomstep {
namespace {

using namespace test;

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
    TfmRecordScreen* Form = OpenRecorder(*W.Form, QStringLiteral("x11"));
    ASSERT_NE(Form, nullptr);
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

TEST_F(RecordCommands, TheCaptureChosenInOptionsIsTheRecordersAndIsRemembered)
{
    // A Wayland session: automatic means the desktop portal.
    const QByteArray OldWayland = qgetenv("WAYLAND_DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    struct TCase {
        int Index;
        QString Stored;
        TCaptureBackend Used;
        QString Shown;  // in the recorder window's status
    };
    const std::vector<TCase> Cases = {
        {1, QStringLiteral("x11"), TCaptureBackend::cbX11, QStringLiteral("(X11)")},
        {2, QStringLiteral("portal"), TCaptureBackend::cbPortal, QStringLiteral("(desktop portal)")},
        {0, QString(), TCaptureBackend::cbPortal, QStringLiteral("(desktop portal)")},
        {1, QStringLiteral("x11"), TCaptureBackend::cbX11, QStringLiteral("(X11)")},
    };
    {
        TWindow W;
        ShowEditing(*W.Form, [](TEditableImage&) {});
        W.Form->Actions()["CmdRecordScreen"]->trigger();
        TfmRecordScreen* Form = W.Form->RecordForm();
        EXPECT_EQ(Form->Backend(), TCaptureBackend::cbPortal);
        int Shown = -1;
        for (const TCase& C : Cases) {
            SCOPED_TRACE(C.Index);
            TModalAnswers Answers;
            Answers.Then([&](QWidget* Dialog) {
                auto* Options = static_cast<TOptionsForm*>(Dialog);
                Shown = Options->cbRecordBackend->currentIndex();
                Options->cbRecordBackend->setCurrentIndex(C.Index);
                Options->accept();
            });
            const int Before = W.Form->Settings().RecordBackend == QLatin1String("x11") ? 1
                               : W.Form->Settings().RecordBackend == QLatin1String("portal") ? 2 : 0;
            W.Form->Actions()["CmdOptions"]->trigger();
            ASSERT_TRUE(Answers.AllUsed());
            EXPECT_EQ(Shown, Before);  // the dialog opens on the choice in force
            EXPECT_EQ(W.Form->Settings().RecordBackend, C.Stored);
            // The open recorder window follows at once.
            EXPECT_EQ(Form->Backend(), C.Used);
            EXPECT_TRUE(Form->findChild<QLabel*>(QStringLiteral("lblStatus"))->text().contains(C.Shown));
        }
    }
    EXPECT_EQ(FSettings.Open()->value("RecordBackend").toString(), QStringLiteral("x11"));
    // The next run starts with it, in the recorder and in Options.
    TWindow Again;
    EXPECT_EQ(Again.Form->RecordForm()->Backend(), TCaptureBackend::cbX11);
    TOptionsForm Options;
    Options.Fill(Again.Form->Settings());
    EXPECT_EQ(Options.cbRecordBackend->currentIndex(), 1);
    // A value this program does not know shows as automatic.
    TProgramSettings Unknown;
    Unknown.RecordBackend = QStringLiteral("vnc");
    Options.Fill(Unknown);
    EXPECT_EQ(Options.cbRecordBackend->currentIndex(), 0);
    if (OldWayland.isNull()) qunsetenv("WAYLAND_DISPLAY");
    else qputenv("WAYLAND_DISPLAY", OldWayland);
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
