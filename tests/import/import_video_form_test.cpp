// The "Import Video File" dialog, driven headless through its own controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "import_video_form.h"
#include "memory_budget.h"
#include "video_clips.h"

namespace loomstep {
namespace {

// A clip of the moving test picture, 96 x 64, in MJPEG (every frame a key frame) unless asked.
std::filesystem::path Clip(const QString& Rate, const QString& Seconds = "1", const char* Kind = "avi")
{
    // The name carries rate, seconds and container, so each variant is cached apart; Clip("25",
    // "0.5") gives form-25fps-0.5.avi.
    const std::string Name = "form-" + Rate.toStdString() + "fps-" + Seconds.toStdString() + "." + Kind;
    return test::CachedClip(Name, [&](const std::filesystem::path& P) {
        // The mp4 branch has B-frames and a key frame at most every 10 frames, so seeking by key
        // frame differs from stepping; MJPEG makes every frame a key frame.
        if (std::string(Kind) == "mp4")
            test::MakeTestClip(P, "96x64", Rate, Seconds, {"-c:v", "mpeg4", "-bf", "2", "-g", "10", "-f", "mp4"});
        else
            test::MakeTestClip(P, "96x64", Rate, Seconds, {"-c:v", "mjpeg", "-f", "avi"});
    });
}

// The path's narrow string is read as UTF-8 by fromStdString.
QString Q(const std::filesystem::path& P) { return QString::fromStdString(P.string()); }

template <class T>
T* Find(QWidget& Form, const char* Name)
{
    // A missing widget is recorded as a non-fatal failure naming it, and the test goes on with the
    // pointer that was returned.
    T* W = Form.findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(W, nullptr) << Name;
    return W;
}

struct TDialog {
    TfmImportVideo Form;
    explicit TDialog(const std::filesystem::path& File)
    {
        Form.show();
        // The form is shown and exposed before the file opens, because Keys gives focus to its
        // edits and focus only takes effect on a visible window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));
        EXPECT_TRUE(Form.OpenVideoFile(Q(File)));
    }
    // Presses Key N times on a knob's focus edit (1 the start knob, 2 the end knob).
    void Keys(int KnobNumber, Qt::Key Key, int N)
    {
        // With N of 0 this only focuses the edit, which is how the tests make that knob the active
        // one.
        auto* Edit = Find<QLineEdit>(Form, KnobNumber == 1 ? "FocusKnob1Edit" : "FocusKnob2Edit");
        Edit->setFocus();
        // Lets the focus change be handled before the first key arrives, so the keys go to the
        // knob that was just activated.
        QApplication::processEvents();
        for (int I = 0; I < N; ++I) QTest::keyClick(Edit, Key);
    }
    void SetFactor(const QString& Text, bool Checked = true)
    {
        Find<QCheckBox>(Form, "cbReduceFrames")->setChecked(Checked);
        Find<QLineEdit>(Form, "edReduceFrameRateTimes")->setText(Text);
    }
    void Ok() { Find<QPushButton>(Form, "btnOk")->click(); }
    // Both checks are needed: a cancelled or refused import leaves the dialog visible with a
    // result other than Accepted.
    bool Accepted() const { return Form.result() == QDialog::Accepted && !Form.isVisible(); }
};

// Answers the next message box with Button and keeps its text.
struct TBoxAnswer {
    std::string Text;
    QTimer Timer;
    explicit TBoxAnswer(QMessageBox::StandardButton Button)
    {
        // It polls every 5 ms instead of firing once, because the box opens at an unknown moment
        // inside the modal loop that Ok starts. Until the object leaves scope it answers every box
        // it finds.
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this, Button] {
            if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Text = Box->text().toStdString();
                Box->button(Button)->click();
            }
        });
        Timer.start();
    }
};

TEST(ImportVideoForm, DefaultReductionFollowsTheSourceInterval)
{
    struct TCase {
        const char* Rate;
        bool Checked;
        const char* Factor;
    };
    // Intervals of 100, 40, 33 and 17 ms give factors 1, 2, 3 and 4; only a factor above 1 checks
    // the box. The width percentage starts at 100.
    for (const TCase& C : {TCase{"10", false, "1"}, TCase{"25", true, "2"}, TCase{"30", true, "3"}, TCase{"60", true, "4"}}) {
        TDialog D(Clip(C.Rate, "0.5"));
        EXPECT_EQ(Find<QCheckBox>(D.Form, "cbReduceFrames")->isChecked(), C.Checked) << C.Rate;
        EXPECT_EQ(Find<QLineEdit>(D.Form, "edReduceFrameRateTimes")->text(), QString::fromLatin1(C.Factor)) << C.Rate;
        EXPECT_EQ(Find<QSpinBox>(D.Form, "edW1")->value(), 96);
        EXPECT_EQ(Find<QSpinBox>(D.Form, "edH1")->value(), 64);
        EXPECT_EQ(Find<QSpinBox>(D.Form, "edW2")->value(), 100);
    }
}

TEST(ImportVideoForm, RangeFromTheKnobsAndTheReductionFactor)
{
    struct TCase {
        int StartSteps, EndSteps;
        QString Factor;
        int Frames, Delay;
    };
    // The end knob is active first; steps are frames of 40 ms.
    const TCase Cases[] = {
        {0, 4, "2", 3, 80},
        {0, 4, "0", 5, 40},   // not a positive number: every frame
        {0, 4, "-3", 5, 40},
        {0, 4, "abc", 5, 40},
        {6, 0, "1", 7, 40},   // the start knob after the end knob: swapped
        {6, 6, "1", 1, 40},   // both on one frame
    };
    for (const TCase& C : Cases) {
        TDialog D(Clip("25"));
        // The end knob is moved first, while it is still the active one; then focusing the start
        // edit activates the start knob.
        D.Keys(2, Qt::Key_Right, C.EndSteps);
        D.Keys(1, Qt::Key_Right, C.StartSteps);
        EXPECT_EQ(D.Form.ActiveKnob(), TfmImportVideo::TActiveKnob::takBeginning);
        D.SetFactor(C.Factor);
        D.Ok();
        ASSERT_TRUE(D.Accepted()) << C.Factor.toStdString();
        // For {6, 0} the start sits at frame 6 and the end at frame 0; the ends are swapped to 0
        // to 6, which gives 7 frames.
        ASSERT_EQ(D.Form.Img().Count, C.Frames) << C.StartSteps << " " << C.EndSteps << " " << C.Factor.toStdString();
        EXPECT_EQ(D.Form.Img().Frames[0].AnimateInterval, C.Delay);
    }
}

TEST(ImportVideoForm, SizeFieldsFollowTheVideosProportions)
{
    TDialog D(Clip("25"));
    auto* W1 = Find<QSpinBox>(D.Form, "edW1");
    auto* H1 = Find<QSpinBox>(D.Form, "edH1");
    auto* W2 = Find<QSpinBox>(D.Form, "edW2");
    auto* H2 = Find<QSpinBox>(D.Form, "edH2");
    auto* Ratio = Find<QCheckBox>(D.Form, "cbRatio");
    EXPECT_TRUE(W1->isEnabled());
    EXPECT_FALSE(W2->isEnabled());
    // 48 of 96 keeps 3:2, so the height becomes 32 and both percentages become 50.
    W1->setValue(48);  // pixels, aspect kept
    EXPECT_EQ(H1->value(), 32);
    EXPECT_EQ(W2->value(), 50);
    EXPECT_EQ(H2->value(), 50);
    Ratio->setChecked(false);
    // With the ratio off, only the width and its percentage follow, giving 25 of 96 = 25 %.
    W1->setValue(24);  // the height stays
    EXPECT_EQ(H1->value(), 32);
    EXPECT_EQ(W2->value(), 25);
    EXPECT_EQ(H2->value(), 50);
    Ratio->setChecked(true);
    Find<QRadioButton>(D.Form, "rbPercent")->click();
    EXPECT_FALSE(W1->isEnabled());
    EXPECT_TRUE(H2->isEnabled());
    // 75 % of 96 x 64 gives 72 x 48.
    W2->setValue(75);  // percentages stay equal and drive the pixels
    EXPECT_EQ(H2->value(), 75);
    EXPECT_EQ(W1->value(), 72);
    EXPECT_EQ(H1->value(), 48);
    // Two steps of the end knob select frames 0 to 2, so 3 frames are imported at 72 x 48.
    D.Keys(2, Qt::Key_Right, 2);
    D.SetFactor("1");
    D.Ok();
    ASSERT_TRUE(D.Accepted());
    ASSERT_EQ(D.Form.Img().Count, 3);
    EXPECT_EQ(D.Form.Img().ScreenWidth, 72);
    EXPECT_EQ(D.Form.Img().ScreenHeight, 48);
}

TEST(ImportVideoForm, KeysActOnlyOnTheKnobFocusEditsAndButtonsStep)
{
    const auto File = Clip("25", "2", "mp4");
    const auto Probed = test::ProbeFrames(File);
    auto Time = [&](std::size_t I) { return test::Micros(Probed[I].Time); };
    // Returns the index of the next key frame after I, or Probed.size() if there is none; the
    // ASSERT below keeps K2 and its neighbours in range.
    auto KeyAfter = [&](std::size_t I) {
        while (++I < Probed.size() && !Probed[I].Key) {
        }
        return I;
    };
    const std::size_t K1 = KeyAfter(0), K2 = KeyAfter(K1);
    ASSERT_LT(K2, Probed.size());
    TDialog D(File);
    EXPECT_EQ(D.Form.CurrentPTS(), 0);
    auto* W1 = Find<QSpinBox>(D.Form, "edW1");
    W1->setFocus();
    // Arrow and page keys on a size field must not move the video.
    QTest::keyClick(W1, Qt::Key_Right);
    QTest::keyClick(W1, Qt::Key_PageUp);
    EXPECT_EQ(D.Form.CurrentPTS(), 0);
    D.Keys(2, Qt::Key_PageUp, 1);  // next key frame
    // The end knob is active, so its ending time follows the seek.
    EXPECT_EQ(D.Form.CurrentPTS(), Time(K1));
    EXPECT_EQ(D.Form.EndingPTS(), Time(K1));
    D.Keys(2, Qt::Key_Up, 3);
    // Up steps one frame like Right: from K1 three steps reach K1 + 3.
    EXPECT_EQ(D.Form.CurrentPTS(), Time(K1 + 3));
    D.Keys(2, Qt::Key_Left, 1);
    EXPECT_EQ(D.Form.CurrentPTS(), Time(K1 + 2));
    D.Keys(2, Qt::Key_PageDown, 1);  // previous key frame
    EXPECT_EQ(D.Form.CurrentPTS(), Time(K1));
    Find<QToolButton>(D.Form, "btnForward")->click();
    EXPECT_EQ(D.Form.CurrentPTS(), Time(K2));
    Find<QToolButton>(D.Form, "btnBack")->click();
    // One frame back from K2; Rewind then returns from K2 - 1 to the key frame before it, K1.
    EXPECT_EQ(D.Form.CurrentPTS(), Time(K2 - 1));
    Find<QToolButton>(D.Form, "btnRewind")->click();
    EXPECT_EQ(D.Form.CurrentPTS(), Time(K1));
    Find<QToolButton>(D.Form, "btnNext")->click();
    EXPECT_EQ(D.Form.CurrentPTS(), Time(K1 + 1));
    EXPECT_EQ(D.Form.EndingPTS(), Time(K1 + 1));
    // Activating the start knob shows its own frame again, exactly.
    D.Keys(1, Qt::Key_Right, 0);
    EXPECT_EQ(D.Form.CurrentPTS(), 0);
    EXPECT_EQ(D.Form.EndingPTS(), Time(K1 + 1));
}

// Drags a knob by Dx pixels.
void Drag(TfmImportVideo& Form, const char* Knob, int Dx)
{
    auto* K = Find<QWidget>(Form, Knob);
    QTest::mousePress(K, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent Move(QEvent::MouseMove, QPointF(5 + Dx, 5), K->mapToGlobal(QPointF(5 + Dx, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(K, &Move);
    QTest::mouseRelease(K, Qt::LeftButton, {}, QPoint(5 + Dx, 5));
}

TEST(ImportVideoForm, DraggingSeeksOnlyInVideosOfKnownDurationThatAreNoPictureSequence)
{
    {
        TDialog D(Clip("25", "2", "mp4"));
        EXPECT_TRUE(D.Form.TrackBarEnabled());
        const int Bar = Find<QWidget>(D.Form, "imgTrackBar")->width();
        // A single drag to mid-bar; the clip lasts 2 s, so the target is about 1 000 000 µs.
        Drag(D.Form, "imgKnob2", Bar / 2);
        // Half the bar is about frame 25; coarse seeking lands on a frame at or after it (the
        // next key frame at most).
        EXPECT_GE(D.Form.CurrentPTS(), 950000);
        // The upper bound allows the decoder to land on the next key frame, up to 10 frames later.
        EXPECT_LE(D.Form.CurrentPTS(), 1600000);
        EXPECT_EQ(D.Form.EndingPTS(), D.Form.CurrentPTS());
    }
    const auto Sequence = test::CachedClip("form-sequence", [](const std::filesystem::path& P) {
        // The directory must exist before the image2 muxer writes f000.png and the files after it.
        std::filesystem::create_directories(P);
        test::MakeTestClip(P / "f%03d.png", "96x64", "10", "1", {"-f", "image2"});
    });
    TDialog D(Sequence / "f%03d.png");
    // A picture sequence has no usable duration, so the drag leaves the time at 0 while single
    // steps still work.
    EXPECT_FALSE(D.Form.TrackBarEnabled());
    const int Bar = Find<QWidget>(D.Form, "imgTrackBar")->width();
    Drag(D.Form, "imgKnob2", Bar / 2);
    EXPECT_EQ(D.Form.CurrentPTS(), 0);
    Find<QToolButton>(D.Form, "btnNext")->click();
    EXPECT_EQ(D.Form.CurrentPTS(), 40000);  // the picture sequence reader's own rate, 25 a second
}

TEST(ImportVideoForm, CancelLeavesNothingAndKeepsTheDialogOpen)
{
    {
        TDialog D(Clip("25"));
        Find<QPushButton>(D.Form, "btnCancel")->click();
        EXPECT_EQ(D.Form.result(), QDialog::Rejected);
        EXPECT_TRUE(D.Form.Img().Empty);
    }
    // Cancel and Esc under the progress window stop the import.
    for (bool UseEsc : {false, true}) {
        TDialog D(Clip("25"));
        D.Keys(2, Qt::Key_Right, 20);
        D.SetFactor("1");
        // A zero delay shows the progress window at once, so the timer below finds it during the
        // import.
        D.Form.SetProgressDelay(0);
        bool Stopped = false;
        // This runs in the event loop that the blocking Ok call processes while it imports; the
        // ASSERT can only end this lambda.
        QTimer::singleShot(0, &D.Form, [&] {
            auto* Progress = D.Form.findChild<QProgressDialog*>(QStringLiteral("ImportProgress"));
            ASSERT_NE(Progress, nullptr);
            if (UseEsc) QTest::keyClick(Progress, Qt::Key_Escape);
            else Progress->cancel();
            Stopped = true;
        });
        D.Ok();
        EXPECT_TRUE(Stopped);
        EXPECT_TRUE(D.Form.isVisible()) << UseEsc;
        EXPECT_NE(D.Form.result(), QDialog::Accepted);
        EXPECT_TRUE(D.Form.Img().Empty);
    }
}

TEST(ImportVideoForm, LargeSelectionsAskAndRangesOverTheBudgetAreRefused)
{
    TDialog D(Clip("25"));
    D.Keys(2, Qt::Key_Right, 20);
    D.SetFactor("1");
    // With the ratio off, the height can be set on its own; frames 0 to 20 at 3000 x 1000 give 63
    // M pixels.
    Find<QCheckBox>(D.Form, "cbRatio")->setChecked(false);
    Find<QSpinBox>(D.Form, "edW1")->setValue(3000);
    Find<QSpinBox>(D.Form, "edH1")->setValue(1000);  // 21 frames of 3 M pixels: above the recommended size
    {
        // Answering No keeps the dialog open and imports nothing.
        TBoxAnswer Answer(QMessageBox::No);
        D.Ok();
        EXPECT_EQ(Answer.Text, video_msg::SizeQuestion);
        EXPECT_TRUE(D.Form.isVisible());
        EXPECT_TRUE(D.Form.Img().Empty);
    }
    {
        // 21 frames of 3 M pixels at 4 bytes each are far above 10 MB. The override is cleared
        // right after Ok, so the last import below uses the normal budget.
        SetMemoryBudgetForTesting(10'000'000);
        TBoxAnswer Answer(QMessageBox::Ok);
        D.Ok();
        SetMemoryBudgetForTesting(std::nullopt);
        EXPECT_EQ(Answer.Text, video_msg::TooLarge);
        EXPECT_TRUE(D.Form.isVisible());
        EXPECT_TRUE(D.Form.Img().Empty);
    }
    // 3000 x 100 x 21 = 6.3 M pixels, below the recommended size, so no box opens.
    Find<QSpinBox>(D.Form, "edH1")->setValue(100);  // 6.3 M pixels: no question
    D.Ok();
    ASSERT_TRUE(D.Accepted());
    EXPECT_EQ(D.Form.Img().Count, 21);
}

TEST(ImportVideoForm, PreviewFitsTheBoxKeepingTheAspect)
{
    // The height limits the scale (100 / 64): 150 x 100, centred at x = (300 - 150) / 2 = 75.
    EXPECT_EQ(FitPictureRect(96, 64, 300, 100), QRect(75, 0, 150, 100));
    // The width fits exactly; y = (200 - 64) / 2 = 68.
    EXPECT_EQ(FitPictureRect(96, 64, 96, 200), QRect(0, 68, 96, 64));
    EXPECT_EQ(FitPictureRect(10, 10, 40, 40), QRect(0, 0, 40, 40));  // enlarged too
}

}  // namespace
}  // namespace loomstep
