/*
 * Tests TMainForm's frame commands: deleting, moving, reversing, duplicating and inserting frames,
 * inserting pictures and GIFs, and copying and pasting through the clipboard's frame records,
 * together with the frame list's thumbnails. It also checks the properties panel's loop, delay,
 * comment and transparency controls and the preview player's timing. MakeFrames builds frames
 * whose red channel is their index, and Ids reads that back, so a test can compare frame order as
 * a list of numbers before and after a command and after undo and redo. Modal dialogs are answered
 * through TModalAnswers set up before the command runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "app_fixture.h"
#include "editor_view.h"
#include "frame_clipboard.h"
#include "frame_dialogs.h"
#include "frame_list.h"
#include "preview_player.h"

namespace loomstep {
namespace {

using test::Q;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;

// Frame i is 6 x 4, its pixels all (i, 100, 200), its delay (i + 1) x 100 ms.
TColor32 FrameColor(int I)
{
    // The index goes into a byte, so it tells frames apart only for counts up to 256; MakeFrames
    // is called with at most 60 here.
    return Color32(std::uint8_t(I), 100, 200);
}

void MakeFrames(TMainForm& Form, int Count)
{
    TEditableImage& Img = Form.Img();
    for (int I = 0; I < Count; ++I) {
        TBitmap32 B(6, 4, FrameColor(I));
        Img.AddFrame32(B);
        // Delays run 100, 200, 300 ms and so on, so frames can be told apart by delay as well.
        Img.Frames[std::size_t(I)].AnimateInterval = (I + 1) * 100;
    }
    Form.RefreshAll();
    // Frame 0 starts as the current frame.
    Form.SelectFrame(0, true);
}

// The frames by their number: the red of their first pixel (-1 for a frame of another colour).
std::vector<int> Ids(const TEditableImage& Img)
{
    std::vector<int> Out;
    for (const auto& F : Img.Frames) {
        const TColor32 C = F.B.Pixel(0, 0);
        // The mask compares the low two bytes, green and blue, with the values every MakeFrames
        // frame shares, so a white blank frame maps to -1.
        Out.push_back((C & 0xFFFF) == (FrameColor(0) & 0xFFFF) ? int(RedComponent(C)) : -1);
    }
    return Out;
}

void Select(TMainForm& Form, int Current, const std::vector<int>& Others)
{
    // The current frame is set first, and the other frames are then added to the list's selection.
    Form.SelectFrame(Current, true);
    for (int I : Others) Form.FrameList()->SetSelected(I, true);
}

// One table row: the frames to build, the current and extra selected frames, the command, and the
// expected order, current frame and selection afterwards.
struct TCommandCase {
    const char* Name;
    int Frames;
    int Current;
    std::vector<int> Selected;
    std::function<void(TMainForm&)> Run;
    std::vector<int> Ids;
    int NewCurrent;
    std::vector<int> NewSelected;
};

TEST(FrameCommands, EachCommandChangesDocumentListAndSelectionAndUndoesAndRedoes)
{
    TSettingsSandbox Sandbox;
    // In move up 0 and 2 frame 0 cannot rise, so only frame 2 swaps with 1 and the selection
    // follows to 0 and 1; in reverse 1, 3, 6 the selected frames swap among themselves, 1 with 6
    // while 3 stays; delete all leaves FrameIndex at -1.
    const std::vector<TCommandCase> Cases = {
        {"delete 2 and 4 of 6", 6, 2, {4}, [](TMainForm& F) { F.CmdDelete(); }, {0, 1, 3, 5}, 1, {1}},
        {"delete all", 3, 0, {1, 2}, [](TMainForm& F) { F.CmdDelete(); }, {}, -1, {}},
        {"move up 0 and 2", 6, 2, {0}, [](TMainForm& F) { F.CmdUp(); }, {0, 2, 1, 3, 4, 5}, 1, {0, 1}},
        {"move down 1 and 5", 6, 1, {5}, [](TMainForm& F) { F.CmdDown(); }, {0, 2, 1, 3, 4, 5}, 2, {2, 5}},
        {"reverse 1, 3, 6", 7, 1, {3, 6}, [](TMainForm& F) { F.CmdReverseFrames(); }, {0, 6, 2, 3, 4, 5, 1}, 1, {1, 3, 6}},
        {"reverse animation", 4, 2, {}, [](TMainForm& F) { F.CmdReverseAnimation(); }, {3, 2, 1, 0}, 0, {0}},
        {"duplicate", 4, 2, {}, [](TMainForm& F) { F.CmdDuplicate(); }, {0, 1, 2, 2, 3}, 3, {3}},
        {"insert blank", 3, 1, {}, [](TMainForm& F) { F.CmdInsertBlank(); }, {0, 1, -1, 2}, 2, {2}},
        {"select all frames", 4, 2, {}, [](TMainForm& F) { F.CmdSelectAll(); }, {0, 1, 2, 3}, 0, {0, 1, 2, 3}},
        {"via the shortcut of delete", 3, 1, {}, [](TMainForm& F) { F.Actions()["CmdDelete"]->trigger(); }, {0, 2}, 0, {0}},
    };
    for (const TCommandCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWindow W;
        TMainForm& F = *W.Form;
        MakeFrames(F, C.Frames);
        Select(F, C.Current, C.Selected);
        const std::vector<int> Before = Ids(F.Img());
        F.SetModified(false);
        C.Run(F);
        EXPECT_EQ(Ids(F.Img()), C.Ids);
        EXPECT_EQ(F.Img().FrameIndex, C.NewCurrent);
        EXPECT_EQ(F.SelectedFrames(), C.NewSelected);
        // The list's row count must follow the document after the command and again after undo.
        EXPECT_EQ(F.FrameList()->model()->rowCount(), F.Img().Count);
        EXPECT_EQ(F.StatusText(TMainForm::spFrames), QStringLiteral("%1 frames").arg(C.Ids.size()));
        // A command that leaves the order unchanged, such as selecting all frames, must not mark
        // the document modified, and its undo is not checked.
        const bool Changes = C.Ids != Before;
        EXPECT_EQ(F.Modified(), Changes);
        if (!Changes) continue;
        ASSERT_TRUE(F.Actions()["CmdUndo"]->isEnabled());
        F.Actions()["CmdUndo"]->trigger();
        EXPECT_EQ(Ids(F.Img()), Before);
        EXPECT_EQ(F.FrameList()->model()->rowCount(), F.Img().Count);
        F.Actions()["CmdRedo"]->trigger();
        EXPECT_EQ(Ids(F.Img()), C.Ids);
    }
}

TEST(FrameCommands, InsertBlankIntoAnEmptyAnimationAsksForSizeAndColour)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TModalAnswers Answers;
    Answers.Then([](QWidget* Dialog) {
        auto* Form = static_cast<TBlankFrameForm*>(Dialog);
        EXPECT_EQ(Form->seWidth->value(), 200);  // the settings' defaults
        Form->seWidth->setValue(30);
        Form->seHeight->setValue(20);
        Form->accept();
    });
    W.Form->CmdInsertBlank();
    ASSERT_EQ(W.Form->Img().Count, 1);
    EXPECT_EQ(W.Form->Img().ScreenWidth, 30);
    // The blank frame is white and takes the 500 ms default delay.
    EXPECT_EQ(W.Form->Img().Frames[0].B.Pixel(5, 5), clWhite32);
    EXPECT_EQ(W.Form->Img().Frames[0].AnimateInterval, 500);
    // The height chosen is kept in the settings.
    EXPECT_EQ(W.Form->Settings().BlankFrameHeight, 20);
    // Inserting into an empty animation shows the editor view.
    EXPECT_FALSE(W.Form->EditView()->isHidden());
}

TEST(FrameCommands, InsertingPicturesAddsFramesWithTheDefaultDelayAndAMultiFrameGifAsks)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    QStringList Files;
    for (int I = 0; I < 3; ++I) {
        QImage Image(5, 5, QImage::Format_ARGB32);
        Image.fill(QColor(10 * I, 0, 0));
        const QString Path = Q(Dir / ("p" + std::to_string(I) + ".png"));
        ASSERT_TRUE(Image.save(Path));
        Files << Path;
    }
    test::WriteGif(Dir / "three.gif", 3);
    TWindow W;
    // Each picture becomes one frame with the default delay, and the last one inserted ends up
    // current and alone selected.
    W.Form->InsertFiles(Files, false);
    ASSERT_EQ(W.Form->Img().Count, 3);
    for (const auto& F : W.Form->Img().Frames) EXPECT_EQ(F.AnimateInterval, 500);
    EXPECT_EQ(W.Form->Img().FrameIndex, 2);
    EXPECT_EQ(W.Form->SelectedFrames(), (std::vector<int>{2}));
    EXPECT_EQ(W.Form->Img().Frames[1].B.Pixel(2, 2), Color32(10, 0, 0));

    TModalAnswers Answers;
    // A GIF with several frames asks whether to take the first or all; the first is preselected
    // and the test picks all.
    Answers.Then([](QWidget* Dialog) {
        auto* Form = static_cast<TNewFrameForm*>(Dialog);
        EXPECT_TRUE(Form->rbFirst->isChecked());
        Form->rbAll->setChecked(true);
        Form->accept();
    });
    W.Form->InsertFiles({Q(Dir / "three.gif")}, false);
    EXPECT_EQ(W.Form->Img().Count, 6);
    EXPECT_EQ(W.Form->Img().Frames[5].AnimateInterval, 100);  // the GIF's own delays
    // One undo removes all three frames inserted from the GIF.
    W.Form->Actions()["CmdUndo"]->trigger();
    EXPECT_EQ(W.Form->Img().Count, 3);

    W.Form->DropFiles(Files.mid(0, 2));  // two files at once: nothing
    EXPECT_EQ(W.Form->Img().Count, 3);
    W.Form->DropFiles({Files[0]});
    EXPECT_EQ(W.Form->Img().Count, 4);
}

TEST(FrameClipboard, CopyAndPasteKeepPicturesDelaysAndTransparencyAndStretchToTheCanvas)
{
    TSettingsSandbox Sandbox;
    TWindow Source;
    TEditableImage& S = Source.Form->Img();
    for (int I = 0; I < 3; ++I) {
        TBitmap32 B(100, 50, Color32(std::uint8_t(50 * I), 20, 30));
        B.SetPixel(0, 0, 0x80123456);  // half transparent
        S.AddFrame32(B);
        // 70000 and up do not fit the record's delay, so the paste below sees them less 65536,
        // that is 4464 and up.
        S.Frames[std::size_t(I)].AnimateInterval = 70000 + I;
        S.Frames[std::size_t(I)].TransparentColor = TSysColor(0x00FF00 + I);
    }
    Source.Form->RefreshAll();
    // All three frames are selected and copied.
    Select(*Source.Form, 0, {1, 2});
    Source.Form->CmdCopy();
    ASSERT_TRUE(Source.Form->Actions()["CmdPaste"]->isEnabled());

    struct TCase {
        const char* Name;
        int Existing;  // frames of 200 x 200 already there
        int Current;
        int FirstPasted;
        int Width;
    };
    // Into an empty animation the frames keep their 100 x 50 size; after frame 1 of three 200 x
    // 200 frames they go in at index 2 and are stretched to the canvas width.
    for (const TCase& C : {TCase{"into an empty animation", 0, -1, 0, 100}, TCase{"after frame 1 of 3", 3, 1, 2, 200}}) {
        SCOPED_TRACE(C.Name);
        TWindow Target;
        TEditableImage& T = Target.Form->Img();
        for (int I = 0; I < C.Existing; ++I) T.AddFrame32(TBitmap32(200, 200, clWhite32));
        Target.Form->RefreshAll();
        if (C.Current >= 0) Target.Form->SelectFrame(C.Current, true);
        Target.Form->CmdPaste(false);
        ASSERT_EQ(T.Count, C.Existing + 3);
        for (int I = 0; I < 3; ++I) {
            const TEditableFrame& F = T.Frames[std::size_t(C.FirstPasted + I)];
            EXPECT_EQ(F.AnimateInterval, 70000 + I - 65536);  // the record's delay has 16 bits
            EXPECT_EQ(F.TransparentColor, TSysColor(0x00FF00 + I));
            EXPECT_EQ(F.B.Width(), C.Width);
            // The sample point half way across and 30 rows down lies inside the picture at either
            // width, so it must show the frame's colour.
            EXPECT_EQ(F.B.Pixel(C.Width / 2, 30), Color32(std::uint8_t(50 * I), 20, 30));
            if (C.Existing == 0) {
                EXPECT_EQ(F.B.Pixel(0, 0), 0x80123456u);  // alpha kept
            }
        }
        // The last pasted frame becomes current.
        EXPECT_EQ(T.FrameIndex, C.FirstPasted + 2);
        Target.Form->Actions()["CmdUndo"]->trigger();
        EXPECT_EQ(T.Count, C.Existing);
    }
}

TEST(FrameClipboard, DamagedRecordsAreRefusedWithAMessage)
{
    TEditableImage Img;
    Img.AddFrame32(TBitmap32(3, 2, clWhite32));
    const QByteArray Good = EncodeFrameRecords(Img, {0});
    // The size of one 3 x 2 frame's record is pinned here, so the offsets patched below stay on
    // the fields each case names.
    ASSERT_EQ(Good.size(), 8 + 54 + 24 + 14);
    EXPECT_EQ(DecodeFrameRecords(Good).size(), 1u);

    // Overwrites the bytes starting at At in a copy of the good record.
    auto Patched = [&](int At, std::initializer_list<std::uint8_t> Bytes) {
        QByteArray B = Good;
        for (std::uint8_t V : Bytes) B[At++] = char(V);
        return B;
    };
    // Each damaged copy changes one thing the decoder must check: the overall length, the length
    // field, the bitmap header, its width, its bits per pixel, its size field, or trailing data.
    const std::pair<const char*, QByteArray> Bad[] = {
        {"truncated", Good.left(Good.size() - 1)},
        {"length past the end", Patched(0, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"negative length", Patched(7, {0x80})},
        {"not a bitmap", Patched(8, {'X'})},
        {"width too large", Patched(8 + 18, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"16 bits a pixel", Patched(8 + 28, {16})},
        {"file size disagrees", Patched(8 + 2, {0xFF})},
        {"a stray byte", Good + QByteArray(1, 'x')},
    };
    for (const auto& [Name, Bytes] : Bad) {
        SCOPED_TRACE(Name);
        EXPECT_THROW(DecodeFrameRecords(Bytes), EClipboardFormat);
    }

    TSettingsSandbox Sandbox;
    TWindow W;
    // The clipboard takes ownership of the MIME data; the record whose length points past the end
    // is offered under the program's own format.
    auto* Data = new QMimeData;
    Data->setData(QString::fromLatin1(MultipleBitmapsMime), Bad[1].second);
    QApplication::clipboard()->setMimeData(Data);
    TModalAnswers Answers;
    Answers.Press(QMessageBox::Ok);
    // The paste must add no frames and show one box with BadFramesMessage.
    W.Form->CmdPaste(false);
    EXPECT_EQ(W.Form->Img().Count, 0);
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_EQ(Answers.Texts[0], BadFramesMessage);
}

TEST(FrameList, ThumbnailsFollowTheAspectRatioWithinBoundsAndAreMadeOnDemand)
{
    struct TCase {
        int Width, Height, Expected;
    };
    // 52 + round((item width - 38 + 1) x H / W), at least 50, the box at most three times as high as wide.
    for (const TCase& C : {TCase{100, 100, 52 + 163}, TCase{200, 100, 52 + 82}, TCase{1000, 10, 54},
                           TCase{1, 65535, 52 + 3 * 163}, TCase{0, 0, 50}}) {
        // For 100 x 100 at item width 200: 200 - 38 + 1 = 163, times 100 / 100, plus 52 gives 215;
        // 1000 x 10 gives 52 + round(1.63) = 54; 1 x 65535 is held at three times the width; 0 x 0
        // falls to the minimum of 50.
        EXPECT_EQ(TFrameDelegate::ItemHeight(200, C.Width, C.Height, 1.0), C.Expected) << C.Width << "x" << C.Height;
    }

    TEditableImage Img;
    Img.AddFrame32(TBitmap32(1, 5, Color32(200, 10, 10)));
    TFrameListModel Model(Img);
    Model.Sync();
    // A frame one pixel wide, scaled to 20 x 40, must keep its colour out to the far corner.
    const QImage Thumb = Model.Thumbnail(0, QSize(20, 40));
    EXPECT_EQ(Thumb.pixel(19, 39), QColor(200, 10, 10).rgb());  // one pixel wide: nearest neighbour

    TSettingsSandbox Sandbox;
    TWindow W;
    // Sixty frames are more than a 600-pixel-high window can show at once.
    MakeFrames(*W.Form, 60);
    W.Form->resize(900, 600);
    W.Form->show();
    // A short wait lets the shown list paint its rows.
    QTest::qWait(30);
    const int Made = W.Form->FrameList()->Model().ThumbnailsMade();
    EXPECT_GT(Made, 0);
    EXPECT_LT(Made, 20);  // only the rows on screen
}

TEST(FrameProperties, LoopDelayCommentAndTransparencyGoBackIntoTheDocument)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& F = *W.Form;
    MakeFrames(F, 3);
    TEditableImage& Img = F.Img();

    struct TLoop {
        bool Looping;
        int Repeat;
        bool Forever;
        int Shown;
    };
    // Looping with RepeatCount 0 shows as forever; not looping shows Play with 1; looping with
    // RepeatCount 2 shows 3, one more than stored.
    for (const TLoop& L : {TLoop{true, 0, true, 1}, TLoop{false, 0, false, 1}, TLoop{true, 2, false, 3}}) {
        Img.Looping = L.Looping;
        Img.RepeatCount = L.Repeat;
        F.ShowProperties();
        EXPECT_EQ(F.rbForever->isChecked(), L.Forever);
        EXPECT_EQ(F.seRepeat->value(), L.Shown);
    }
    F.rbPlay->click();
    // Two plays are stored as looping with one repeat, while one play means no looping at all.
    F.seRepeat->setValue(2);
    EXPECT_TRUE(Img.Looping);
    EXPECT_EQ(Img.RepeatCount, 1);
    F.seRepeat->setValue(1);
    EXPECT_FALSE(Img.Looping);
    EXPECT_EQ(Img.RepeatCount, 0);
    F.rbForever->click();
    EXPECT_TRUE(Img.Looping);
    EXPECT_EQ(Img.RepeatCount, 0);

    Img.Frames[0].AnimateInterval = Img.Frames[1].AnimateInterval = 100;
    Img.Frames[2].AnimateInterval = 250;
    Select(F, 0, {1, 2});
    F.ShowProperties();
    // Frames with differing delays leave the delay field empty.
    EXPECT_TRUE(F.seDelay->text().isEmpty());
    F.seDelay->setFocus();
    // The field counts hundredths of a second, so typing 7 sets every selected frame to 70 ms.
    QTest::keyClicks(F.seDelay, "7");
    for (const auto& Frame : Img.Frames) EXPECT_EQ(Frame.AnimateInterval, 70);
    // Undoing the typed delay brings frame 2 back to 250 ms.
    F.Actions()["CmdUndo"]->trigger();
    EXPECT_EQ(Img.Frames[2].AnimateInterval, 250);

    F.SetModified(false);
    F.SetBackgroundColor(0xFF102030);
    EXPECT_EQ(Img.BackgroundColor, 0xFF102030u);
    EXPECT_TRUE(F.Modified());

    F.SetModified(false);
    TModalAnswers Answers;
    Answers.Then([](QWidget* Dialog) {
        static_cast<TfmComment*>(Dialog)->memComment->setPlainText(QStringLiteral("made by hand"));
        static_cast<QDialog*>(Dialog)->accept();
    });
    // The test expects the comment on the last frame.
    F.CmdImageComment();
    EXPECT_EQ(Img.Frames[2].Comment, "made by hand");
    EXPECT_TRUE(F.Modified());

    // Frame 1 gets one exactly white pixel and one that differs from white only in the lowest
    // byte.
    Img.Frames[1].B.Modify([&](TBitmap32& P) { P.SetPixel(1, 1, clWhite32); });
    Img.Frames[1].B.Modify([&](TBitmap32& P) { P.SetPixel(2, 1, 0xFFFFFFFE); });
    Select(F, 1, {});
    // Only pixels exactly equal to the colour become 0; the near-white one stays.
    F.ApplyTransparency(clWhite32);
    EXPECT_EQ(Img.Frames[1].B.Pixel(1, 1), 0u);
    EXPECT_EQ(Img.Frames[1].B.Pixel(2, 1), 0xFFFFFFFEu);
}

TEST(FrameProperties, TheDelayShowsWhatTheSelectedFramesShareHoweverTheSelectionChanges)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& F = *W.Form;
    MakeFrames(F, 3);  // 100, 200, 300 ms
    // Delays are now 100, 200 and 100 ms, which the field shows in tens of milliseconds.
    F.Img().Frames[2].AnimateInterval = 100;
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        QString Shown;
    };
    TFrameList* List = F.FrameList();
    // The cases run in order, each starting from the selection the previous one left; Shift+Home
    // extends from frame 2 to the top, taking in the 200 ms frame, so the field empties.
    const TCase Cases[] = {
        {"Select All Frames", [&] { F.Actions()["CmdSelectAll"]->trigger(); }, QString()},
        {"a click on one frame", [&] { QTest::mouseClick(F.FrameList()->viewport(), Qt::LeftButton, {}, F.FrameList()->visualRect(F.FrameList()->model()->index(1, 0)).center()); }, QStringLiteral("20")},
        {"all frames in the list", [&] { List->selectAll(); }, QString()},
        {"the program selects one", [&] { F.SelectFrame(2, true); }, QStringLiteral("10")},
        {"Shift+Home in the list", [&] { QTest::keyClick(List, Qt::Key_Home, Qt::ShiftModifier); }, QString()},
        {"two frames that share a delay", [&] { Select(F, 0, {2}); }, QStringLiteral("10")},
    };
    for (const TCase& C : Cases) {
        C.Change();
        EXPECT_EQ(F.seDelay->text(), C.Shown) << C.Name;
    }
}

TEST(FrameProperties, TabInACommentMovesToTheButtonsAndCtrlTabTypesATab)
{
    TfmComment Form(QStringLiteral("Animation Comment"));
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Form.memComment->setFocus();
    QTest::keyClicks(Form.memComment, QStringLiteral("a"));
    // Ctrl+Tab types a tab into the text, while the plain Tab below leaves the text as it is and
    // moves focus to one of the dialog's push buttons.
    QTest::keyClick(Form.memComment, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClicks(Form.memComment, QStringLiteral("b"));
    EXPECT_EQ(Form.memComment->toPlainText(), QStringLiteral("a\tb"));
    QTest::keyClick(Form.memComment, Qt::Key_Tab);
    EXPECT_EQ(Form.memComment->toPlainText(), QStringLiteral("a\tb"));
    EXPECT_NE(QApplication::focusWidget(), Form.memComment);
    EXPECT_NE(qobject_cast<QPushButton*>(QApplication::focusWidget()), nullptr);
}

TEST(Preview, PlaysWithRealDelaysCountsPassesAndSteps)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    TMainForm& F = *W.Form;
    MakeFrames(F, 3);
    // At 20 ms a frame the whole playback ends well within the 3 s wait.
    for (auto& Frame : F.Img().Frames) Frame.AnimateInterval = 20;
    F.Img().Looping = true;
    F.Img().RepeatCount = 1;  // play 2 times
    F.RefreshAll();
    // The editor's current frame is 2, yet the preview starts at frame 0.
    F.SelectFrame(2, true);
    ASSERT_EQ(F.EditorTabs()->currentIndex(), 0);

    std::vector<int> Shown;
    F.Actions()["CmdAnimate"]->trigger();
    EXPECT_EQ(F.EditorTabs()->currentIndex(), 1);
    ASSERT_TRUE(F.Player()->Animate());
    EXPECT_EQ(F.Player()->FrameIndex(), 0);
    const auto Original = F.Player()->OnFrameChanged;
    // The hook records each frame the player moves to and still calls the form's own handler.
    F.Player()->OnFrameChanged = [&] {
        Shown.push_back(F.Player()->FrameIndex());
        Original();
    };
    EXPECT_FALSE(F.Actions()["CmdAnimate"]->isEnabled());
    EXPECT_TRUE(F.Actions()["CmdPause"]->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !F.Player()->Animate(); }, 3000));
    // Starting from 0, two passes step through 1, 2, 0 twice, and playback then stops on frame 0.
    EXPECT_EQ(Shown, (std::vector<int>{1, 2, 0, 1, 2, 0}));
    EXPECT_FALSE(F.Player()->Animate());

    F.Actions()["CmdRewind"]->trigger();
    // Previous from frame 0 wraps to the last frame, and Next from there wraps back to 0.
    F.Actions()["CmdPreviousFrame"]->trigger();
    EXPECT_EQ(F.Player()->FrameIndex(), 2);
    F.Actions()["CmdNextFrame"]->trigger();
    EXPECT_EQ(F.Player()->FrameIndex(), 0);

    // Playback is restarted so that the stop below can be seen.
    F.Player()->SetAnimate(true);
    F.Img().Frames[0].AnimateInterval = 30;  // a change to the document stops the preview
    F.RefreshAll(true);
    EXPECT_FALSE(F.Player()->Animate());

    F.EditorTabs()->setCurrentIndex(0);
    EXPECT_EQ(F.Player()->Image().Count(), 0);  // no preview copy while editing
}

}  // namespace
}  // namespace loomstep
