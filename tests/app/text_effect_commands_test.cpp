/*
 * Drives the text effect dialog and the text position dialog through their widgets and checks what
 * reaches the document. Each command test fills a window in a settings sandbox through MakeFrames
 * and queues a TModalAnswers callback that runs while the dialog is modal. It then starts the
 * command and afterwards compares frames and delays against a snapshot, and checks undo and the
 * modified flag. Preview checks first wait until the dialog's generation counter has risen and no
 * preview is pending, and only then read the drawn animation. The position tests build
 * TfmTextPosition directly over a small frame and text picture, and move the text with buttons,
 * spin boxes and hand-made mouse events.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "memory_budget.h"
#include "preview_player.h"
#include "text_effect_form.h"
#include "text_position_form.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TWindow;

// Frames of W x H, frame i a colour of its own with a transparent top-left corner, 500 ms each.
void MakeFrames(TMainForm& Form, int Count, int W = 40, int H = 30)
{
    // Frame i gets red 60 * i + 20, so frames 0, 1 and 2 get 20, 80 and 140. The 4 x 4 corner is
    // filled with 0, which later checks read as alpha 0.
    TEditableImage& Img = Form.Img();
    for (int I = 0; I < Count; ++I) {
        TBitmap32 B(W, H, Color32(std::uint8_t(60 * I + 20), 120, 200));
        B.FillRectS(0, 0, 4, 4, 0);
        Img.AddFrame32(B);
        Img.Frames[std::size_t(I)].AnimateInterval = 500;
    }
    // Refreshes the window after frames were added straight into the image, then makes frame 0
    // current so the commands have a frame to work from.
    Form.RefreshAll();
    Form.SelectFrame(0, true);
}

// Picture and delay of one frame. They are compared by value, so a whole document can be checked
// against a snapshot taken before a command.
struct TFrameCopy {
    TBitmap32 Picture;
    int Delay;
    friend bool operator==(const TFrameCopy&, const TFrameCopy&) = default;
};

// Snapshot of every frame's picture and delay, in document order.
std::vector<TFrameCopy> Copies(const TEditableImage& Img)
{
    std::vector<TFrameCopy> Out;
    for (const auto& F : Img.Frames)
        Out.push_back({F.B.Copy(), F.AnimateInterval});
    return Out;
}

// Closes the dialog when an answer ends early on a failed assertion, so the test cannot hang.
struct TCloseAtEnd {
    QDialog& Dialog;
    ~TCloseAtEnd()
    {
        if (Dialog.isVisible())
            Dialog.reject();
    }
};

// Polls for up to 5000 ms until at least one generation past Before has finished and no timed
// preview is waiting. A false result lets callers ASSERT instead of reading a half-built preview.
bool WaitGeneration(const TfmTextEffect& Form, int Before)
{
    return QTest::qWaitFor([&] { return Form.Generations() > Before && !Form.PreviewPending(); }, 5000);
}

// Picks the entry effect, the exit effect and the duration by their shown texts. The duration
// defaults to "4 sec.".
void Choose(TfmTextEffect& D, const char* Entry, const char* Exit, const char* Duration = "4 sec.")
{
    D.cbxTextEffect->setCurrentText(QString::fromUtf8(Entry));
    D.cbxHideEffect->setCurrentText(QString::fromUtf8(Exit));
    D.cbxDuration->setCurrentText(QString::fromUtf8(Duration));
}

TEST(TextEffectCommand, EditingTheTextPreviewsAfterThePause)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    MakeFrames(Form, 1);
    TfmTextEffect& D = *Form.TextEffectForm();
    TModalAnswers Answers;
    Answers.Then([&](QWidget* Modal) {
        // Declared first, so it rejects the dialog whenever an ASSERT below returns from the
        // callback early.
        const TCloseAtEnd Close{D};
        ASSERT_EQ(Modal, &D);
        ASSERT_TRUE(WaitGeneration(D, 0));  // showing the dialog previews at once
        Choose(D, "Type", "At Once");
        const int Seen = D.Generations();
        // Two edits in a row stand for typing. The preview waits for a pause, so both edits land
        // before it runs.
        D.edText->setPlainText(QStringLiteral("abc"));
        D.edText->setPlainText(QStringLiteral("abcd"));
        EXPECT_TRUE(D.PreviewPending());
        EXPECT_EQ(D.Generations(), Seen);  // nothing yet: typing goes on
        ASSERT_TRUE(WaitGeneration(D, Seen));
        EXPECT_EQ(D.Generations(), Seen + 1);  // one generation for the burst of changes
        // "Type" over "abcd" gives four frames, one per character, and "At Once" adds none to that
        // count.
        EXPECT_EQ(D.FImage().Count, 4);
        ASSERT_NE(D.Player(), nullptr);
        const TPreviewAnimation& A = D.Player()->Image();
        ASSERT_EQ(A.Count(), 4);
        // The preview is set to loop, with repeat count 0, and is already playing.
        EXPECT_TRUE(A.Looping);
        EXPECT_EQ(A.RepeatCount, 0);
        EXPECT_TRUE(D.Player()->Animate());
        // The transparent corner shows the button face.
        const QColor Face = D.palette().color(QPalette::Button);
        // The alpha byte is masked off on both sides, so only the colour is compared.
        EXPECT_EQ(A.Frames[0].Picture.Pixel(1, 1) & 0xFFFFFF, TColor32(Face.rgb()) & 0xFFFFFF);
        D.btnCancel->click();
    });
    // The call runs the dialog modally. The queued answer runs inside it and must close the
    // dialog, or the call would not return.
    Form.CmdTextEffect();
    EXPECT_TRUE(Answers.AllUsed());
}

TEST(TextEffectCommand, OkInsertsAfterTheCurrentFrameInOneUndoStep)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    MakeFrames(Form, 3);
    // Frame 1 is current, so the new frames go between frames 1 and 2.
    Form.SelectFrame(1, true);
    const auto Original = Copies(Form.Img());
    TfmTextEffect& D = *Form.TextEffectForm();
    TModalAnswers Answers;
    Answers.Then([&](QWidget*) {
        // An entry of 4 frames and an exit of 5 give the 9 inserted frames. Entry takes places
        // 2..5 and exit 6..10, and the old frame 2 moves to 11.
        Choose(D, "Fade In", "Fade Out", "0.5 sec.");
        D.edSmoothness->setValue(4);
        D.edSmoothness2->setValue(5);
        D.btnOk->click();
    });
    // Triggering the action, not calling CmdTextEffect, also checks that the action is wired to
    // the command.
    Form.Actions()["CmdTextEffect"]->trigger();
    ASSERT_TRUE(Answers.AllUsed());
    const auto Now = Copies(Form.Img());
    ASSERT_EQ(Now.size(), 3u + 9u);
    EXPECT_EQ(Now[0], Original[0]);
    EXPECT_EQ(Now[1], Original[1]);
    EXPECT_EQ(Now[11], Original[2]);
    EXPECT_EQ(Now[5].Delay, 500);  // the entry's last frame stays for the duration
    EXPECT_EQ(Now[6].Delay, 64);
    // Document frames keep their transparency.
    EXPECT_EQ(Now[2].Picture.Pixel(1, 1) >> 24, 0u);
    // The selection stays on frame 1, not on the inserted frames.
    EXPECT_EQ(Form.SelectedFrames(), std::vector<int>{1});
    EXPECT_TRUE(Form.Modified());

    // One undo restores the whole snapshot and leaves nothing more to undo, so the insertion was a
    // single step.
    Form.Actions()["CmdUndo"]->trigger();
    EXPECT_EQ(Copies(Form.Img()), Original);
    EXPECT_FALSE(Form.Undo().CanUndo());
}

TEST(TextEffectCommand, CancelChangesNothing)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    MakeFrames(Form, 2);
    const auto Original = Copies(Form.Img());
    TfmTextEffect& D = *Form.TextEffectForm();
    TModalAnswers Answers;
    Answers.Then([&](QWidget*) {
        // Showing the dialog previewed at once.
        EXPECT_GT(D.Generations(), 0);
        EXPECT_GT(D.FImage().Count, 0);
        D.btnCancel->click();
    });
    Form.CmdTextEffect();
    EXPECT_TRUE(Answers.AllUsed());
    // The preview drew frames of its own, yet after Cancel the snapshot, the undo stack and the
    // modified flag are as before.
    EXPECT_EQ(Copies(Form.Img()), Original);
    EXPECT_FALSE(Form.Undo().CanUndo());
    EXPECT_FALSE(Form.Modified());
}

TEST(TextEffectCommand, LongTypedTextSkipsThePreviewAndOkOverTheBudgetRefuses)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& Form = *W.Form;
    // A 640 x 480 frame has 307,200 pixels, so every generated picture is large and a long text
    // over it can pass the budget set below.
    MakeFrames(Form, 1, 640, 480);
    const auto Original = Copies(Form.Img());
    TfmTextEffect& D = *Form.TextEffectForm();
    std::vector<QString> Errors;
    // OnError takes the place of the message box so the text can be collected. It is reset to
    // nullptr after the command, so no later call writes into this test's vector.
    D.OnError = [&](QWidget*, const QString& Text) { Errors.push_back(Text); };
    TModalAnswers Answers;
    Answers.Then([&](QWidget*) {
        const TCloseAtEnd Close{D};
        Choose(D, "Type", "Type");
        const int Seen = D.Generations();
        // 2000 characters go over the preview's limit. The generation then completes without
        // drawing anything, and the note label is shown instead.
        D.edText->setPlainText(QString(2000, u'x'));
        ASSERT_TRUE(WaitGeneration(D, Seen));
        EXPECT_TRUE(D.PreviewSkipped());
        EXPECT_FALSE(D.lblPreviewNote->isHidden());
        EXPECT_EQ(D.FImage().Count, 0);  // nothing was drawn
        EXPECT_EQ(D.Player(), nullptr);

        // 64 << 20 is 67,108,864 bytes. The budget is restored with nullopt right after the click,
        // so no later test runs under it.
        SetMemoryBudgetForTesting(std::uint64_t(64) << 20);
        D.btnOk->click();
        SetMemoryBudgetForTesting(std::nullopt);
        EXPECT_TRUE(D.isVisible());  // still open, to shorten the text
        D.btnCancel->click();
    });
    Form.CmdTextEffect();
    D.OnError = nullptr;
    ASSERT_TRUE(Answers.AllUsed());
    ASSERT_EQ(Errors.size(), 1u);
    // Exactly one error came from the OK click, and it is the TooLarge text.
    EXPECT_EQ(Errors[0].toStdString(), text_msg::TooLarge);
    EXPECT_EQ(Copies(Form.Img()), Original);
    EXPECT_FALSE(Form.Undo().CanUndo());
}

TEST(TextEffectCommand, FontTextAndAntialiasingSurviveARestart)
{
    // The sandbox outlives both windows, so the settings the first window stores are the ones the
    // second reads.
    TSettingsSandbox Sandbox;
    {
        TWindow W;
        TfmTextEffect& D = *W.Form->TextEffectForm();
        // A fresh sandbox starts with "Text" in the memo.
        EXPECT_EQ(D.edText->toPlainText(), QStringLiteral("Text"));
        D.cbxFont->setCurrentText(QStringLiteral("DejaVu Serif"));
        D.cbxFontSize->setCurrentText(QStringLiteral("28"));
        D.btnBold->setChecked(true);
        D.btnUnderline->setChecked(true);
        D.cbAntialias->setChecked(true);
        D.edText->setPlainText(QStringLiteral("Two\nlines"));
    }
    // A second window stands for a restart: everything set in the first window must come back from
    // the settings.
    TWindow W;
    TfmTextEffect& D = *W.Form->TextEffectForm();
    EXPECT_EQ(D.cbxFont->currentText(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(D.cbxFontSize->currentText(), QStringLiteral("28"));
    EXPECT_TRUE(D.btnBold->isChecked());
    // Italic was never set, so it must come back off.
    EXPECT_FALSE(D.btnItalic->isChecked());
    EXPECT_TRUE(D.btnUnderline->isChecked());
    EXPECT_TRUE(D.cbAntialias->isChecked());
    EXPECT_EQ(D.edText->toPlainText(), QStringLiteral("Two\nlines"));
    const TTextFont F = D.CurrentFont();
    EXPECT_EQ(F.Size, 28);
    EXPECT_TRUE(F.Bold && F.Underline && F.Antialias && !F.Italic);
    // The memo itself shows the chosen family and weight.
    EXPECT_EQ(D.edText->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(D.edText->font().bold());
}

TEST(TextEffectForm, UnreadableOrOutOfRangeSizesCountAsSixteen)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TfmTextEffect& D = *W.Form->TextEffectForm();
    // Sizes from 1 to 500 are taken as typed. Text, negatives, zero and 50000 fall back to 16.
    for (const auto& [Text, Size] : std::initializer_list<std::pair<const char*, int>>{
             {"36", 36}, {"abc", 16}, {"-40", 16}, {"0", 16}, {"50000", 16}, {"500", 500}, {"1", 1}}) {
        D.cbxFontSize->setCurrentText(QString::fromUtf8(Text));
        EXPECT_EQ(D.CurrentFont().Size, Size) << Text;
    }
}

TEST(TextEffectForm, WhiteTextTurnsTheMemoSilver)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TfmTextEffect& D = *W.Form->TextEffectForm();
    // OnChooseColor answers the colour request with white without showing a dialog.
    D.OnChooseColor = [](QWidget*, TColor32) { return std::optional<TColor32>(clWhite32); };
    D.btnFontColor->click();
    EXPECT_EQ(D.FontColor() & 0xFFFFFF, 0xFFFFFFu);
    // White text on a white base could not be read, so the memo's base turns silver, 0xC0C0C0.
    EXPECT_EQ(D.edText->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    D.OnChooseColor = [](QWidget*, TColor32) { return std::optional<TColor32>(0xFF0000FF); };
    // The colour panel opens the same chooser. The returned 0xFF0000FF shows as text colour (0, 0,
    // 255), and a colour that is not white takes the silver base away.
    D.FontColorPanel->click();
    EXPECT_NE(D.edText->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(D.edText->palette().color(QPalette::Text), QColor(0, 0, 0xFF));
}

// A 40 x 30 frame, opaque but for its transparent top-left corner, and an opaque 10 x 6 text.
struct TPositionFixture {
    TBitmap32 S{40, 30, 0xFF00FF00};
    TBitmap32 T{10, 6, 0xFFFF0000};
    TfmTextPosition Dialog;
    TPositionFixture()
    {
        S.FillRectS(0, 0, 2, 2, 0);
        // Setup with the custom flag off, so the given 0, 0 is not used and the text starts
        // centred.
        Dialog.Setup(false, 0, 0, S, T);
    }
    void Mouse(QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons)
    {
        // The event carries the local point, the global point and the held buttons. It is sent
        // straight to imgView, so moves with the left button down reach the view.
        QMouseEvent E(Type, QPointF(At), QPointF(Dialog.imgView->mapToGlobal(At)), Qt::LeftButton, Buttons, Qt::NoModifier);
        QApplication::sendEvent(Dialog.imgView, &E);
    }
};

TEST(TextPositionForm, ArrowsDragAndCenter)
{
    TPositionFixture F;
    TfmTextPosition& D = F.Dialog;
    EXPECT_FALSE(D.Custom());
    // The centre is ((40 - 10) / 2, (30 - 6) / 2) = (15, 12).
    EXPECT_EQ(D.Position(), QPoint(15, 12));
    // Pixel (0, 0) lies in the frame's transparent corner, which the picture shows in the Backdrop
    // colour.
    EXPECT_EQ(D.Picture().Pixel(0, 0), TfmTextPosition::Backdrop);
    EXPECT_EQ(D.Picture().Pixel(15, 12), 0xFFFF0000u);
    // One pixel left of the text, the green frame shows.
    EXPECT_EQ(D.Picture().Pixel(14, 12), 0xFF00FF00u);

    // The first arrow turns the centred place into a chosen one, then moves by one pixel.
    D.btnRight->click();
    D.btnDown->click();
    D.btnDown->click();
    EXPECT_TRUE(D.Custom());
    // One right and two downs from (15, 12) give (16, 14).
    EXPECT_EQ(D.Position(), QPoint(16, 14));
    EXPECT_EQ(D.edX->value(), 16);
    EXPECT_EQ(D.Picture().Pixel(16, 14), 0xFFFF0000u);
    // The old top-left place shows the frame again, so the picture is drawn afresh rather than
    // painted over.
    EXPECT_EQ(D.Picture().Pixel(15, 13), 0xFF00FF00u);

    // Dragging moves by the mouse's way since the press.
    F.Mouse(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    F.Mouse(QEvent::MouseMove, {2, 9}, Qt::LeftButton);
    // The last point is (-25, -4) away from the press at (5, 5), so (16, 14) becomes (-9, 10), and
    // the text then covers x -9..0.
    F.Mouse(QEvent::MouseMove, {-20, 1}, Qt::LeftButton);
    F.Mouse(QEvent::MouseButtonRelease, {-20, 1}, Qt::NoButton);
    EXPECT_EQ(D.Position(), QPoint(-9, 10));  // partly outside is allowed
    EXPECT_EQ(D.Picture().Pixel(0, 10), 0xFFFF0000u);

    // The edits stop at -tw..W and -th..H.
    D.edX->setValue(-100);
    D.edY->setValue(100);
    // With a 10 x 6 text over a 40 x 30 frame, X stops at -10 and Y at 30.
    EXPECT_EQ(D.Position(), QPoint(-10, 30));

    D.btnCenter->click();
    EXPECT_FALSE(D.Custom());
    // Center clears the custom flag and puts the text back at (15, 12).
    EXPECT_EQ(D.Position(), QPoint(15, 12));
    EXPECT_EQ(D.Picture().Pixel(15, 12), 0xFFFF0000u);
}

TEST(TextPositionForm, OkHandsBackTheFlagAndPlaceCancelKeepsThem)
{
    TPositionFixture F;
    bool Custom = false;
    int X = 3, Y = 4;
    TModalAnswers Answers;
    Answers.Then([&](QWidget*) {
        F.Dialog.btnLeft->click();
        F.Dialog.btnOk->click();
    });
    // Custom starts false, so the dialog opens centred and X 3, Y 4 are not used. One left gives
    // (14, 12), and OK returns true and writes back both the flag and the place.
    ASSERT_TRUE(F.Dialog.ShowModalAndGetCoords(Custom, X, Y, F.S, F.T));
    EXPECT_TRUE(Custom);
    EXPECT_EQ(X, 14);
    EXPECT_EQ(Y, 12);
    Answers.Then([&](QWidget*) {
        F.Dialog.btnRight->click();
        F.Dialog.reject();
    });
    // The second run opens at the chosen (14, 12), moves right, then is rejected. It returns
    // false, and X keeps 14.
    EXPECT_FALSE(F.Dialog.ShowModalAndGetCoords(Custom, X, Y, F.S, F.T));
    EXPECT_EQ(X, 14);
}

}  // namespace
}  // namespace loomstep
