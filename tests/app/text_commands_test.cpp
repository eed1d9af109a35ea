/*
 * Runs the paint window's Text tool, Shadow command and both dialogs end to end, with every modal
 * dialog answered by queued callbacks in a TModalAnswers. TEditing opens a window on a settings
 * sandbox with a given picture, and its Text helper queues the text-dialog answer, and optionally
 * a shadow-dialog answer, before triggering the action. Expected pictures come from the same
 * renderer the tool uses (RenderTextPicture, MeasureTextPicture, ApplyShadow), so the tests check
 * placement, padding, undo steps and settings rather than exact glyph pixels. TShadowing adds a
 * mouse-drawn rectangle selection and a one-answer Shadow command.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "color_picker.h"
#include "editor_tools.h"
#include "editor_view.h"
#include "floating_selection.h"
#include "shadow_effect.h"
#include "shadow_form.h"
#include "text_form.h"

namespace loomstep {
namespace {

using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TWindow;

// Green is set as the background colour in TEditing, so an opaque text picture can be told apart
// from a white or transparent frame.
constexpr TColor32 White = clWhite32, Green = 0xFF00A000;

// What a test does in the "Insert Text" dialog before it presses OK (or Cancel).
struct TTextChoice {
    // The defaults give two lines at size 16, centred in the picture and on the image,
    // transparent, with no shadow, confirmed with OK; each test changes only the fields it checks.
    QString Text = QStringLiteral("Hi\nthere");
    QString Size = QStringLiteral("16");
    QString Face = QStringLiteral("DejaVu Sans");
    bool Transparent = true;
    bool Antialias = false;
    bool Centered = true;
    bool CenteredImg = true;
    // When true, the tool opens the shadow dialog after the text dialog closes, so a second answer
    // must be queued.
    bool Shadow = false;
    bool Ok = true;
};

void Fill(QWidget* Dialog, const TTextChoice& C)
{
    // setCurrentIndex(-1) would clear the combo if the face is not installed, so the ASSERT stops
    // Fill there; a fatal failure in a helper returns only from the helper, not from the test.
    auto* Font = Dialog->findChild<QComboBox*>("cbxFont");
    Font->setCurrentIndex(Font->findText(C.Face));
    ASSERT_EQ(Font->currentText(), C.Face);
    // The size goes in as free text, so strings such as "abc" or "-40" reach the dialog's own
    // parsing.
    Dialog->findChild<QComboBox*>("cbxFontSize")->setCurrentText(C.Size);
    Dialog->findChild<QPlainTextEdit*>("edText")->setPlainText(C.Text);
    Dialog->findChild<QCheckBox*>("cbTransparent")->setChecked(C.Transparent);
    Dialog->findChild<QCheckBox*>("cbAntialias")->setChecked(C.Antialias);
    Dialog->findChild<QCheckBox*>("cbCentered")->setChecked(C.Centered);
    Dialog->findChild<QCheckBox*>("cbCenteredImg")->setChecked(C.CenteredImg);
    Dialog->findChild<QCheckBox*>("cbShadow")->setChecked(C.Shadow);
}

void Press(QWidget* Dialog, bool Ok)
{
    // Clicking the real buttons runs the dialog's own OK handling, including the too-large check.
    Dialog->findChild<QPushButton*>(Ok ? "btnOk" : "btnCancel")->click();
}

// The text picture the dialog should make for a choice, from the renderer itself.
TTextPictureOptions Expected(const TTextChoice& C, int Size = -1)
{
    // Mirrors the dialog's choices in renderer options; the colour is black because TEditing sets
    // the foreground to black, and Size overrides the parsed text, as in Expected(C, 16) for
    // invalid sizes.
    TTextPictureOptions O;
    O.Lines = SplitTextLines(C.Text);
    O.Font = QFont(C.Face);
    O.FontSize = Size > 0 ? Size : ParseFontSize(C.Size);
    O.Color = clBlack32;
    O.Antialiased = C.Antialias;
    O.Centered = C.Centered;
    return O;
}

// A shown window editing frames of the given picture, foreground black, background green.
struct TEditing {
    // Declared first, so by member order the sandbox is built before the window and destroyed
    // after it.
    TSettingsSandbox Sandbox;
    TWindow W;
    TModalAnswers Answers;
    explicit TEditing(const TBitmap32& Picture, int Frames = 1)
    {
        test::ShowEditing(*W.Form, [&](TEditableImage& Img) {
            for (int I = 0; I < Frames; ++I) Img.AddFrame32(Picture);
        });
        W.Form->Tools().SetForeground(clBlack32);
        W.Form->Tools().SetBackground(Green);
        // Lets the events queued by showing the window and changing colours run before a test
        // acts.
        QApplication::processEvents();
    }
    TMainForm& Form() { return *W.Form; }
    TEditorSelectionRecord& Sel() { return Form().Img().FEditor.Selection; }
    // Returns a copy so a value taken before an undo is not changed by it.
    TBitmap32 Frame(int I = 0) { return Form().Img().Frames[std::size_t(I)].B.Copy(); }
    TEditTool Tool() { return Form().Tools().Tool(); }
    void Undo() { Form().Actions()["CmdUndo"]->trigger(); }
    // Runs the Text tool with the choice; the shadow dialog, if asked for, gets Shadow.
    void Text(const TTextChoice& C, std::function<void(QWidget*)> Shadow = {})
    {
        // C is captured by value because the callback runs later, when the action opens the dialog
        // modally.
        Answers.Then([C](QWidget* D) {
            ASSERT_NE(dynamic_cast<TfmText*>(D), nullptr);
            Fill(D, C);
            Press(D, C.Ok);
        });
        // Queued second, so it answers the dialog that opens after the text dialog closes.
        if (Shadow) Answers.Then(Shadow);
        Form().Actions()["CmdToolText"]->trigger();
        // Fails if an answer was left over, such as a shadow answer queued while C.Shadow is
        // false.
        EXPECT_TRUE(Answers.AllUsed());
    }
};

// Answers the shadow dialog with these values, or Cancel.
std::function<void(QWidget*)> ShadowAnswer(std::optional<TShadowParams> P, TShadowParams* Seen = nullptr)
{
    // Seen records the parameters the dialog showed on opening; an empty P cancels the dialog.
    return [P, Seen](QWidget* D) {
        auto* Form = dynamic_cast<TfmShadow*>(D);
        ASSERT_NE(Form, nullptr);
        if (Seen) *Seen = Form->Params();
        if (!P) {
            Form->reject();
            return;
        }
        Form->SetParams(*P);
        Form->accept();
    };
}

TEST(TextTool, TwoLinesCentredMakeTheRenderersPictureCentredOnTheFrame)
{
    TEditing E(TBitmap32(300, 120, White));
    const TTextChoice C;
    E.Text(C);
    const TBitmap32 Want = RenderTextPicture(Expected(C));
    const QFontMetrics M(TextPictureFont(Expected(C)));
    ASSERT_EQ(E.Sel().SelPic, Want);
    // The wider line, "there", sets the width, plus 16; two line heights set the height.
    EXPECT_EQ(Want.Width(), 16 + M.horizontalAdvance(QStringLiteral("there")));
    EXPECT_EQ(Want.Height(), 2 * M.height());
    // Integer division; for example, a picture 51 wide gives X = (300 - 51) / 2 = 124.
    const int X = (300 - Want.Width()) / 2, Y = (120 - Want.Height()) / 2;
    EXPECT_EQ(E.Sel().SelRect, (TRect{X, Y, X + Want.Width(), Y + Want.Height()}));
    EXPECT_TRUE(E.Sel().IsSelected);
    EXPECT_EQ(E.Tool(), TEditTool::etSelect);
    // The frame took the text, and it is one undo action.
    EXPECT_NE(E.Frame(), TBitmap32(300, 120, White));
    E.Undo();
    EXPECT_EQ(E.Frame(), TBitmap32(300, 120, White));
    EXPECT_FALSE(E.Form().Undo().CanUndo());
}

TEST(TextTool, AddShadowPadsByATenthOfTheSizeRoundedHalfToEven)
{
    // A tenth of each size, rounded half to even: 1.6 gives 2, 0.8 gives 1, 2.5 gives 2.
    for (const auto& [Size, Pad] : {std::pair{16, 2}, std::pair{8, 1}, std::pair{25, 2}}) {
        TEditing E(TBitmap32(300, 120, White));
        TTextChoice C;
        C.Size = QString::number(Size);
        C.Shadow = true;
        TShadowParams Seen;
        // The shadow dialog is cancelled, yet the picture keeps the padding.
        E.Text(C, ShadowAnswer(std::nullopt, &Seen));
        const TTextPictureMetrics M = MeasureTextPicture(Expected(C));
        EXPECT_EQ(E.Sel().SelPic.Width(), M.Width + Pad) << Size;
        EXPECT_EQ(E.Sel().SelPic.Height(), M.Height + Pad) << Size;
        // The shadow dialog started with the text tool's presets.
        EXPECT_EQ(Seen, TShadowParams::TextPreset()) << Size;
    }
}

TEST(TextTool, AnOpaquePictureTakesTheBackgroundColourOrSilverUnderWhiteText)
{
    // An all-zero frame, so the green corners can only come from the picture itself.
    TEditing E(TBitmap32(200, 80, 0));
    TTextChoice C;
    C.Transparent = false;
    E.Text(C);
    const TBitmap32& P = E.Sel().SelPic;
    EXPECT_EQ(P.Pixel(0, 0), Green);
    EXPECT_EQ(P.Pixel(P.Width() - 1, P.Height() - 1), Green);

    // White through the colour picker: the memo shows silver, and so does the picture.
    // Queued: the picker runs its own loop, and the answers come from outside this one.
    E.Answers.Then([C](QWidget* D) {
        Fill(D, C);
        QTimer::singleShot(0, D, [D] {
            D->findChild<QPushButton*>("btnFontColor")->click();
            Press(D, true);
        });
    });
    E.Answers.Then([](QWidget* D) {
        auto* Picker = dynamic_cast<TfmColorPickerEx*>(D);
        ASSERT_NE(Picker, nullptr);
        Picker->SetNewColor(clWhite32);
        Picker->accept();
    });
    E.Form().Actions()["CmdToolText"]->trigger();
    ASSERT_TRUE(E.Answers.AllUsed());
    const TBitmap32& Q = E.Sel().SelPic;
    // Under white text the picture's background is this silver, not the green background colour.
    EXPECT_EQ(Q.Pixel(0, 0), 0xFFC0C0C0u);
    // Counting white pixels confirms the text itself was drawn in white.
    int WhitePixels = 0;
    for (int Y = 0; Y < Q.Height(); ++Y)
        for (int X = 0; X < Q.Width(); ++X) WhitePixels += Q.Pixel(X, Y) == clWhite32;
    EXPECT_GT(WhitePixels, 0);
}

TEST(TextTool, SizesThatAreNotWholeNumbersFromOneToFiveHundredRenderAtSixteen)
{
    // Not a number, below one and above five hundred: each falls back to size 16.
    for (const char* Size : {"abc", "-40", "50000"}) {
        TEditing E(TBitmap32(300, 120, White));
        TTextChoice C;
        C.Size = QString::fromLatin1(Size);
        E.Text(C);
        EXPECT_EQ(E.Sel().SelPic, RenderTextPicture(Expected(C, 16))) << Size;
    }
}

TEST(TextTool, NotCentredOnTheImagePlacesAtTheTopLeftAndWideTextStartsLeftOfTheFrame)
{
    TEditing E(TBitmap32(300, 120, White));
    TTextChoice C;
    C.CenteredImg = false;
    E.Text(C);
    EXPECT_EQ(E.Sel().SelRect.Left, 0);
    EXPECT_EQ(E.Sel().SelRect.Top, 0);

    // The frame is smaller than the picture, so centring gives a negative position; C++ division
    // truncates, so a picture 101 wide gives (20 - 101) / 2 = -40.
    TEditing Small(TBitmap32(20, 10, White));
    TTextChoice Wide;
    Wide.Text = QStringLiteral("A rather wide line");
    Small.Text(Wide);
    const TBitmap32 Want = RenderTextPicture(Expected(Wide));
    EXPECT_EQ(Small.Sel().SelRect.Left, (20 - Want.Width()) / 2);
    EXPECT_LT(Small.Sel().SelRect.Left, 0);
    EXPECT_LT(Small.Sel().SelRect.Top, 0);
    EXPECT_EQ(Small.Sel().SelPic, Want);  // the selection keeps the whole picture
    // The frame keeps its size; only the part of the picture inside it shows.
    EXPECT_EQ(Small.Frame().Width(), 20);
    EXPECT_NE(Small.Frame(), TBitmap32(20, 10, White));
}

TEST(TextTool, CancelMakesTheCursorCurrentAndStillWritesTheSettings)
{
    TEditing E(TBitmap32(100, 50, White));
    // Brush is chosen first, so the test shows that Cancel switches to the arrow rather than
    // keeping the previous tool.
    E.Form().Tools().SelectTool(TEditTool::etBrush);
    TTextChoice C;
    C.Face = QStringLiteral("DejaVu Serif");
    C.Text = QStringLiteral("kept");
    C.Size = QStringLiteral("22");
    C.Antialias = true;
    C.Ok = false;
    E.Text(C);
    EXPECT_EQ(E.Tool(), TEditTool::etArrow);
    EXPECT_FALSE(E.Sel().IsSelected);
    EXPECT_EQ(E.Frame(), TBitmap32(100, 50, White));
    // Reads the sandboxed settings that the cancelled dialog wrote.
    const auto S = E.Sandbox.Open();
    EXPECT_EQ(S->value("TextFontName").toString(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(S->value("TextTextW").toString(), QStringLiteral("kept"));
    EXPECT_EQ(S->value("TextFontSize").toString(), QStringLiteral("22"));
    EXPECT_TRUE(S->value("TextAntialias").toBool());

    // The next opening shows them again.
    E.Answers.Then([](QWidget* D) {
        EXPECT_EQ(D->findChild<QComboBox*>("cbxFont")->currentText(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(D->findChild<QComboBox*>("cbxFontSize")->currentText(), QStringLiteral("22"));
        EXPECT_EQ(D->findChild<QPlainTextEdit*>("edText")->toPlainText(), QStringLiteral("kept"));
        EXPECT_TRUE(D->findChild<QCheckBox*>("cbAntialias")->isChecked());
        Press(D, false);
    });
    E.Form().Actions()["CmdToolText"]->trigger();
    EXPECT_TRUE(E.Answers.AllUsed());
}

TEST(TextTool, TooLargeTextIsRefusedAndTheDialogStaysOpenWithItsText)
{
    TEditing E(TBitmap32(100, 50, White));
    TTextChoice C;
    C.Size = QStringLiteral("500");
    // A very wide line at the largest accepted size, enough to be refused.
    C.Text = QString(300, u'W');
    E.Answers.Then([C](QWidget* D) {
        Fill(D, C);
        // Deferred so OK is pressed inside the dialog's own loop, where the refusal message box
        // can open and be answered next.
        QTimer::singleShot(0, D, [D] { Press(D, true); });
    });
    // Answers the refusal message; the third answer then finds the same text dialog still open.
    E.Answers.Press(QMessageBox::Ok);
    E.Answers.Then([C](QWidget* D) {
        ASSERT_NE(dynamic_cast<TfmText*>(D), nullptr);
        EXPECT_EQ(D->findChild<QPlainTextEdit*>("edText")->toPlainText(), C.Text);
        Press(D, false);
    });
    E.Form().Actions()["CmdToolText"]->trigger();
    ASSERT_TRUE(E.Answers.AllUsed());
    // Texts records each message box shown, so exactly one refusal was shown.
    EXPECT_EQ(E.Answers.Texts, (std::vector<std::string>{TextTooLargeMessage}));
    EXPECT_FALSE(E.Sel().IsSelected);
}

TEST(TextTool, TextWithAShadowIsTwoUndoActionsThatBothUndo)
{
    TEditing E(TBitmap32(200, 100, White));
    TTextChoice C;
    C.Shadow = true;
    E.Text(C, ShadowAnswer(TShadowParams::TextPreset()));
    // A pad of 2 is a tenth of size 16, as in the padding test.
    const TBitmap32 Text = RenderTextPicture([&] {
        auto O = Expected(C);
        O.Pad = 2;
        return O;
    }());
    // Grown by distance 2 + blur 1 on each side, the shadow under the text.
    EXPECT_EQ(E.Sel().SelPic.Width(), Text.Width() + 6);
    // The text sits 3 in from each side before the shadow is applied, matching the growth of 6.
    TBitmap32 Shadowed(Text.Width() + 6, Text.Height() + 6, 0);
    Text.DrawTo(Shadowed, 3, 3);
    ApplyShadow(Shadowed, TShadowParams::TextPreset());
    EXPECT_EQ(E.Sel().SelPic, Shadowed);
    const TBitmap32 WithShadow = E.Frame();

    // The first undo removes only the shadow and leaves the plain text selection; the second
    // removes the text.
    E.Undo();
    EXPECT_NE(E.Frame(), WithShadow);
    EXPECT_NE(E.Frame(), TBitmap32(200, 100, White));
    EXPECT_EQ(E.Sel().SelPic, Text);
    E.Undo();
    EXPECT_EQ(E.Frame(), TBitmap32(200, 100, White));
    EXPECT_FALSE(E.Form().Undo().CanUndo());
}

TEST(TextTool, TheDialogWorksFromTheKeyboard)
{
    TEditing E(TBitmap32(300, 120, White));
    E.Answers.Then([](QWidget* D) {
        // Captions keep unique mnemonics.
        QStringList Keys;
        // Captures the character after each ampersand in a caption, lower-cased below so Alt+A and
        // Alt+a count as one key.
        static const QRegularExpression Mnemonic(QStringLiteral("&([^&])"));
        for (QWidget* W : D->findChildren<QWidget*>()) {
            QString Caption;
            if (auto* L = qobject_cast<QLabel*>(W)) Caption = L->text();
            else if (auto* B = qobject_cast<QAbstractButton*>(W)) Caption = B->text();
            const auto M = Mnemonic.match(Caption);
            if (M.hasMatch()) Keys << M.captured(1).toLower();
        }
        // At least nine captions carry mnemonics, and the set having the same size as the list
        // means none repeats; the keys are printed on failure.
        EXPECT_GE(Keys.size(), 9);
        EXPECT_EQ(Keys.size(), QSet<QString>(Keys.begin(), Keys.end()).size()) << Keys.join(u',').toStdString();
        EXPECT_TRUE(D->findChild<QPushButton*>("btnOk")->isDefault());
        auto* Memo = D->findChild<QPlainTextEdit*>("edText");
        Memo->setPlainText(QStringLiteral("Text"));
        D->findChild<QComboBox*>("cbxFont")->setCurrentText(QStringLiteral("DejaVu Sans"));
        // Queued so the keys are sent after the dialog's exec loop has started and given the memo
        // focus.
        QMetaObject::invokeMethod(D, [D, Memo] {
            EXPECT_TRUE(QTest::qWaitFor([Memo] { return Memo->hasFocus(); }, 2000));
            Memo->selectAll();
            // Typing replaces the selected text; Return adds a line; Ctrl+Return confirms.
            QTest::keyClicks(Memo, QStringLiteral("Hi"));
            QTest::keyClick(Memo, Qt::Key_Return);
            QTest::keyClicks(Memo, QStringLiteral("there"));
            // A plain Return only added a line; the dialog closes only on Ctrl+Return.
            EXPECT_TRUE(D->isVisible());
            QTest::keyClick(Memo, Qt::Key_Return, Qt::ControlModifier);
        }, Qt::QueuedConnection);
    });
    E.Form().Actions()["CmdToolText"]->trigger();
    ASSERT_TRUE(E.Answers.AllUsed());
    ASSERT_TRUE(E.Sel().IsSelected);
    // Two lines were typed, so the picture is two line heights tall.
    EXPECT_EQ(E.Sel().SelPic.Height(), 2 * QFontMetrics(TextPictureFont(Expected(TTextChoice{}))).height());
}

TEST(TextDialog, MemoTakesTheFocusWithItsTextSelected)
{
    // The dialog alone, with no main window; the empty sandbox gives the defaults "Text" and 16.
    TSettingsSandbox Sandbox;
    TfmText Form;
    Form.show();
    auto* Memo = Form.findChild<QPlainTextEdit*>("edText");
    ASSERT_TRUE(QTest::qWaitFor([Memo] { return Memo->hasFocus(); }, 2000));
    EXPECT_EQ(Memo->textCursor().selectedText(), QStringLiteral("Text"));
    // Arial, or what the font system shows in its place.
    EXPECT_EQ(Form.findChild<QComboBox*>("cbxFont")->currentText(), TfmText::AvailableFace(QStringLiteral("Arial")));
    EXPECT_FALSE(Form.findChild<QComboBox*>("cbxFont")->currentText().isEmpty());
    EXPECT_EQ(Form.findChild<QComboBox*>("cbxFontSize")->currentText(), QStringLiteral("16"));
    // The memo shows the text's font as it changes.
    Form.findChild<QComboBox*>("cbxFontSize")->setCurrentText(QStringLiteral("30"));
    Form.findChild<QToolButton*>("btnBold")->setChecked(true);
    EXPECT_EQ(Memo->font().pixelSize(), 30);
    EXPECT_TRUE(Memo->font().bold());
    // An invalid size sets the memo back to 16 pixels.
    Form.findChild<QComboBox*>("cbxFontSize")->setCurrentText(QStringLiteral("-40"));
    EXPECT_EQ(Memo->font().pixelSize(), 16);
}

// A shown window with a rectangle selected by the Select tool.
struct TShadowing : TEditing {
    using TEditing::TEditing;
    void SelectRect(int X0, int Y0, int X1, int Y1)
    {
        auto& View = *Form().EditView();
        Form().Tools().SelectTool(TEditTool::etSelect);
        // At zoom 3 each picture pixel covers several screen pixels, so At maps picture
        // coordinates through the view's origin and scale.
        View.SetZoomer(3);
        QApplication::processEvents();
        auto At = [&View](int X, int Y) {
            const QPointF O = View.PictureOrigin();
            return QPoint(int(O.x() + X * View.Scale()), int(O.y() + Y * View.Scale()));
        };
        QWidget* Port = View.viewport();
        QTest::mousePress(Port, Qt::LeftButton, Qt::NoModifier, At(X0, Y0));
        // Built by hand so the move carries the held left button, which QTest::mouseMove does not
        // send.
        QMouseEvent Move(QEvent::MouseMove, At(X1, Y1), Port->mapToGlobal(At(X1, Y1)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Port, &Move);
        QTest::mouseRelease(Port, Qt::LeftButton, Qt::NoModifier, At(X1, Y1));
    }
    void Shadow(std::optional<TShadowParams> P)
    {
        Answers.Then(ShadowAnswer(P));
        Form().Actions()["CmdShadow"]->trigger();
        EXPECT_TRUE(Answers.AllUsed());
    }
};

TEST(ShadowCommand, TheSelectionGrowsByDistancePlusBlurAndItsShadowShowsInTheBorder)
{
    TShadowing E(TBitmap32(40, 30, White));
    E.SelectRect(10, 10, 19, 19);
    // Dragging from 10 to 19 selects pixels up to 19, so the exclusive right edge is 20.
    ASSERT_EQ(E.Sel().SelRect, (TRect{10, 10, 20, 20}));
    E.Shadow(TShadowParams{255, 0, 4, 0, clBlack32});
    // Grown by 4 on every side: 10 - 4 = 6 and 20 + 4 = 24.
    EXPECT_EQ(E.Sel().SelRect, (TRect{6, 6, 24, 24}));
    // The opaque block's hard shadow, 4 to the right, shows right of it.
    EXPECT_EQ(E.Frame().Pixel(21, 12), clBlack32);
    EXPECT_EQ(E.Frame().Pixel(23, 19), clBlack32);
    EXPECT_EQ(E.Frame().Pixel(12, 12), White);
    // Column 24 lies outside the grown rectangle, and (12, 21) is below the block where a shadow
    // moved only sideways cannot reach.
    EXPECT_EQ(E.Frame().Pixel(24, 12), White);
    EXPECT_EQ(E.Frame().Pixel(12, 21), White);
    E.Undo();
    EXPECT_EQ(E.Frame(), TBitmap32(40, 30, White));
    EXPECT_EQ(E.Sel().SelRect, (TRect{10, 10, 20, 20}));
}

TEST(ShadowCommand, WithoutASelectionTheWholeFrameAndTheOtherSelectedFramesTakeIt)
{
    // An opaque block on a fully transparent picture, used for both frames.
    TBitmap32 Dot(12, 12, 0);
    Dot.FillRectS(4, 4, 6, 6, 0xFFFF0000);
    TShadowing E(Dot, 2);
    E.Form().SelectFrame(1, false);  // both frames selected, the second one current
    ASSERT_EQ(E.Form().Img().FrameIndex, 1);
    const TShadowParams P{200, 1, 3, 90, 0xFF0000FF};
    E.Shadow(P);
    TBitmap32 Want = Dot;
    ApplyShadow(Want, P);
    // ApplyShadow on the whole picture in place, so the size stays 12.
    EXPECT_EQ(E.Frame(0), Want);  // the other frame: its whole picture, not grown
    EXPECT_EQ(E.Frame(0).Width(), 12);
    // The current frame floated whole, grown by 4, and shows the same inside its bounds.
    EXPECT_EQ(E.Sel().SelRect, (TRect{-4, -4, 16, 16}));
    TBitmap32 Grown(20, 20, 0);
    Dot.DrawTo(Grown, 4, 4);
    ApplyShadow(Grown, P);
    EXPECT_EQ(E.Sel().SelPic, Grown);
    // Laid on the frame by the selection's combine, which keeps transparent pixels transparent.
    TBitmap32 OnFrame = Dot;
    Grown.DrawTo(OnFrame, -4, -4, SelectionDrawOptions());
    EXPECT_EQ(E.Frame(1), OnFrame);
    E.Undo();
    EXPECT_EQ(E.Frame(0), Dot);
    EXPECT_EQ(E.Frame(1), Dot);
}

TEST(ShadowCommand, CancelChangesNothing)
{
    TShadowing E(TBitmap32(20, 20, White));
    E.SelectRect(2, 2, 5, 5);
    E.Shadow(std::nullopt);
    EXPECT_EQ(E.Frame(), TBitmap32(20, 20, White));
    EXPECT_EQ(E.Sel().SelRect, (TRect{2, 2, 6, 6}));
    EXPECT_FALSE(E.Form().Undo().CanUndo());
}

TEST(ShadowDialog, SlidersAndEditsStayInStepAndThePreviewHasRoomForTheShadow)
{
    TfmShadow Form;
    EXPECT_EQ(Form.minimumSize(), QSize(340, 400));
    EXPECT_EQ(Form.Params(), TShadowParams{});
    auto* Track = Form.findChild<QSlider*>("trackIntensity");
    auto* Edit = Form.findChild<QLineEdit*>("edIntensity");
    EXPECT_EQ(Edit->text(), QStringLiteral("128"));
    Track->setValue(40);
    EXPECT_EQ(Edit->text(), QStringLiteral("40"));
    // Typing: a number within the range moves the slider; others wait; leaving shows the slider.
    for (const auto& [Typed, Slider] : {std::pair{"77", 77}, std::pair{"300", 77}, std::pair{"x", 77}, std::pair{"0", 0}}) {
        Edit->setText(QString::fromLatin1(Typed));
        emit Edit->textEdited(Edit->text());
        EXPECT_EQ(Track->value(), Slider) << Typed;
    }
    Edit->setText(QStringLiteral("300"));
    emit Edit->editingFinished();
    // Leaving an invalid edit shows the slider's value, 0, from the last valid typing.
    EXPECT_EQ(Edit->text(), QStringLiteral("0"));

    TBitmap32 Pic(6, 4, 0xFFFF0000);
    Form.SetParams({255, 0, 3, 90, clBlack32});
    TModalAnswers Answers;
    TBitmap32 Preview;
    // Takes the preview while the dialog is open, then cancels it, so SelectShadowParameters
    // returns false.
    Answers.Then([&Preview, &Form](QWidget*) {
        Preview = Form.PreviewPicture();
        Form.reject();
    });
    EXPECT_FALSE(Form.SelectShadowParameters(Pic));
    // The test expects 3 of room on each side plus 5: 6 + 6 + 5 = 17.
    ASSERT_EQ(Preview.Width(), 6 + 2 * 3 + 5);
    ASSERT_EQ(Preview.Height(), 4 + 2 * 3 + 5);
    // The picture is drawn 3 in from the top-left corner of the preview.
    EXPECT_EQ(Preview.Pixel(3, 3), 0xFFFF0000u);
    // The picture covers rows 3 to 6, so row 9 is 3 below its last row, where only the shadow can
    // be.
    EXPECT_EQ(Preview.Pixel(3, 3 + 4 + 2), clBlack32);  // the shadow 3 below the picture
}

}  // namespace
}  // namespace loomstep
