/*
 * Checks the application's file commands end to end: exporting frames as pictures, opening GIFs
 * and pictures, reporting broken files, Save As in several formats, New with its loop defaults,
 * editing a frame in an outside program, and saving an optimized copy. Most tests build a TWindow
 * inside a TSettingsSandbox and a TTempDir, then drive TMainForm through its actions or direct
 * calls. Modal boxes and file dialogs are answered through TModalAnswers and ChooseFile, whose
 * answers are set before the command that raises the dialog. Results are read back from the
 * document, the form's widgets and the bytes written to disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "animation_file.h"
#include "app_fixture.h"
#include "file_io.h"
#include "format_options_form.h"
#include "frame_export.h"
#include "frame_list.h"
#include "optimize_form.h"

namespace loomstep {
namespace {

using test::ChooseFile;
using test::Q;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;
using test::WriteGif;

// Returns the first N bytes of the file, or an empty array when it cannot be opened, so a missing
// file fails the comparison instead of throwing.
QByteArray Head(const QString& Path, int N)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.read(N) : QByteArray();
}

TEST(FrameExport, NamesFollowTheFilterAndTheFrameCount)
{
    using enum TExportFilter;
    // The digits come from the frame count: with 10 frames the last index is 9, so one digit; with
    // 11 the last is 10, so every index is padded to two, giving f00.
    EXPECT_EQ(NumberedExportName("f", 0, 10, efPng), "f0.png");
    EXPECT_EQ(NumberedExportName("f", 9, 10, efPng), "f9.png");
    EXPECT_EQ(NumberedExportName("f", 0, 11, efPng), "f00.png");
    EXPECT_EQ(NumberedExportName("f", 10, 11, efPng), "f10.png");
    // An extension already in the name is not stripped: f.gif gets the number 01 and then .gif
    // again.
    EXPECT_EQ(NumberedExportName("f.gif", 1, 11, efGif), "f.gif01.gif");
    EXPECT_EQ(NumberedExportName("f", 0, 1, efJpeg), "f0.jpeg");
    EXPECT_EQ(SingleExportName("pic", efJpg), "pic.jpg");
    // SingleExportName adds the filter's extension only when the name has none, so pic.png stays
    // as it is even for the BMP filter.
    EXPECT_EQ(SingleExportName("pic.png", efBmp), "pic.png");
    EXPECT_EQ(ExportFilterFromIndex(3), efBmp);
}

TEST(FrameExport, EachFilterWritesItsFormatAndOnlyPngKeepsAlpha)
{
    TTempDir Dir;
    TEditableImage Img;
    // Every pixel but the corner is opaque; the background colour is what formats without alpha
    // are expected to show in place of the transparent corner.
    TBitmap32 B(4, 4, 0xFF00FF00);
    B.SetPixel(0, 0, 0);  // transparent
    Img.AddFrame32(B);
    Img.BackgroundColor = 0xFF0000FF;
    struct TCase {
        TExportFilter Filter;
        QByteArray Magic;
        QRgb Corner;
    };
    using enum TExportFilter;
    // Each case pairs a filter with the leading bytes its file must start with and the colour the
    // corner must read back as: the blue background for GIF and BMP, full transparency only for
    // PNG.
    for (const TCase& C : {TCase{efGif, "GIF89a", qRgb(0, 0, 255)}, TCase{efJpg, "\xFF\xD8", 0},
                           TCase{efBmp, "BM", qRgb(0, 0, 255)}, TCase{efPng, "\x89PNG", qRgba(0, 0, 0, 0)}}) {
        const QString Path = Q(Dir / "out") + ExportExtension(C.Filter);
        ExportFrame(Img, 0, Path, C.Filter);
        EXPECT_EQ(Head(Path, C.Magic.size()), C.Magic) << Path.toStdString();
        const QImage Back(Path);
        ASSERT_FALSE(Back.isNull());
        // JPEG is lossy, so its corner colour is not compared.
        if (C.Filter != efJpg) {
            EXPECT_EQ(Back.pixel(0, 0), C.Corner) << Path.toStdString();
        }
    }
    // A path inside a folder that does not exist makes ExportFrame throw rather than create the
    // folder.
    EXPECT_THROW(ExportFrame(Img, 0, Q(Dir / "missing" / "x.png"), efPng), std::runtime_error);
}

TEST(FileCommands, ExportSelectedOrAllFramesThroughTheWindow)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 11);
    TWindow W;
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "a.gif"), false, {}, true, false));
    // Exporting all 11 frames uses two-digit numbers, so the first and last files are all00.png
    // and all10.png.
    W.Form->ExportFramesTo(Q(Dir / "all"), TExportFilter::efPng, false);
    EXPECT_TRUE(std::filesystem::exists(Dir / "all00.png"));
    EXPECT_TRUE(std::filesystem::exists(Dir / "all10.png"));
    W.Form->SelectFrame(3, true);
    // With one frame selected only that frame is written, under the plain name plus the extension
    // and no number.
    W.Form->ExportFramesTo(Q(Dir / "one"), TExportFilter::efBmp, true);
    EXPECT_EQ(Head(Q(Dir / "one.bmp"), 2), "BM");
    W.Form->FrameList()->SetSelected(5, true);
    // Two selected frames get numbered names that keep their own frame index and the digit count
    // of the whole animation, so frames 3 and 5 become sel03 and sel05 and nothing is written for
    // frame 4.
    W.Form->ExportFramesTo(Q(Dir / "sel"), TExportFilter::efGif, true);
    EXPECT_TRUE(std::filesystem::exists(Dir / "sel03.gif"));
    EXPECT_TRUE(std::filesystem::exists(Dir / "sel05.gif"));
    EXPECT_FALSE(std::filesystem::exists(Dir / "sel04.gif"));

    // The failing export must raise exactly one message box, answered with OK, whose text reports
    // the failure.
    TModalAnswers Answers;
    Answers.Press(QMessageBox::Ok);
    W.Form->ExportFramesTo(Q(Dir / "no such folder" / "x"), TExportFilter::efPng, false);
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_NE(Answers.Texts[0].find("Could not save file"), std::string::npos);
}

TEST(FileCommands, OpenTakesOneGifAsTheDocumentAndPicturesAsANewAnimation)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    // The upper-case name and extension check that such a GIF still opens as the document.
    WriteGif(Dir / "UPPER.GIF", 4);
    QStringList Pngs;
    for (int I = 0; I < 3; ++I) {
        QImage Image(8, 6, QImage::Format_ARGB32);
        Image.fill(Qt::red);
        Pngs << Q(Dir / ("p" + std::to_string(I) + ".png"));
        ASSERT_TRUE(Image.save(Pngs.back()));
    }
    TWindow W;
    // On an empty window Open is Insert Frame's dialog: one GIF opens as the document.
    TModalAnswers Answers;
    // The file dialog's answer is set before the trigger that shows the dialog.
    ChooseFile(Answers, Q(Dir / "UPPER.GIF"));
    W.Form->Actions()["CmdOpen"]->trigger();
    EXPECT_EQ(W.Form->Img().Count, 4);
    EXPECT_EQ(W.Form->FileName(), Q(Dir / "UPPER.GIF"));

    // Several pictures replace the document with a new animation that has no file name, each frame
    // taking the 500 ms default delay.
    W.Form->OpenFiles(Pngs);
    EXPECT_EQ(W.Form->Img().Count, 3);
    EXPECT_TRUE(W.Form->FileName().isEmpty());
    EXPECT_EQ(W.Form->Img().Frames[2].AnimateInterval, 500);

    // A single GIF passed to OpenFiles replaces that animation again with the GIF's four frames.
    W.Form->OpenFiles({Q(Dir / "UPPER.GIF")});
    EXPECT_EQ(W.Form->Img().Count, 4);
}

TEST(FileCommands, ABrokenFileIsReportedAndTheDocumentStaysAsItWas)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "good.gif", 3);
    {
        QFile Bad(Q(Dir / "bad.gif"));
        ASSERT_TRUE(Bad.open(QIODevice::WriteOnly));
        // A GIF header followed by garbage, which the reader must reject.
        Bad.write("GIF89a\x10\x00\x10\x00\x80\x00\x00garbage");
    }
    TWindow W;
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "good.gif"), false, {}, true, false));
    W.Form->CmdDelete();  // something to undo
    TModalAnswers Answers;
    Answers.Press(QMessageBox::Ok);
    // The failed open must show one message with the exact text and leave the earlier document
    // alone: two frames after the delete, the old name, and an undo history that is still there.
    W.Form->OpenFiles({Q(Dir / "bad.gif")});
    ASSERT_EQ(Answers.Texts.size(), 1u);
    EXPECT_EQ(Answers.Texts[0], "The file " + (Dir / "bad.gif").string() + " is not a valid GIF animation.");
    EXPECT_EQ(W.Form->Img().Count, 2);
    EXPECT_EQ(W.Form->FileName(), Q(Dir / "good.gif"));
    EXPECT_TRUE(W.Form->Actions()["CmdUndo"]->isEnabled());
}

TEST(FileCommands, SaveAsWritesTheFileWithThePanelsChoiceAndAFailureKeepsEverything)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 3);
    // The original bytes are kept to prove that a failed Save As never touches the open file.
    const auto Before = ReadFileBytes(Dir / "a.gif");
    {
        // An empty plain file, later used as if it were a folder, so any save beneath it fails.
        QFile Blocker(Q(Dir / "blocker"));
        ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    }
    TWindow W;
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "a.gif"), false, {}, true, false));
    W.Form->CmdDelete();
    ASSERT_TRUE(W.Form->Modified());

    // A folder that is a file: the save fails, the message says so, nothing changes.
    TModalAnswers Fail;
    ChooseFile(Fail, Q(Dir / "blocker" / "b.gif"));
    Fail.Press(QMessageBox::Ok);
    W.Form->Actions()["CmdSaveAs"]->trigger();
    ASSERT_EQ(Fail.Texts.size(), 1u);
    EXPECT_NE(Fail.Texts[0].find("Could not save file"), std::string::npos);
    EXPECT_TRUE(W.Form->Modified());
    EXPECT_EQ(W.Form->FileName(), Q(Dir / "a.gif"));
    EXPECT_EQ(ReadFileBytes(Dir / "a.gif"), Before);

    TModalAnswers Answers;
    // The lambda runs on the file dialog before it is accepted and flips the multi-palette box
    // that Save As places in it.
    ChooseFile(Answers, Q(Dir / "b.gif"), [](QFileDialog* D) {
        auto* Box = D->findChild<QCheckBox*>(QStringLiteral("cbMultiPalettes2"));
        ASSERT_NE(Box, nullptr);
        Box->setChecked(!Box->isChecked());
    });
    // The flip is measured against whatever the document held before, so the test holds for either
    // default.
    const bool Multi = W.Form->Img().MultiPalettes;
    W.Form->Actions()["CmdSaveAs"]->trigger();
    // The choice reaches both the document and the main form's own checkbox.
    EXPECT_EQ(W.Form->Img().MultiPalettes, !Multi);
    EXPECT_EQ(W.Form->cbMultiPalettes->isChecked(), !Multi);
    EXPECT_FALSE(W.Form->Modified());
    EXPECT_EQ(W.Form->FileName(), Q(Dir / "b.gif"));
    EXPECT_EQ(W.Form->windowTitle(), QStringLiteral("Loomstep - b.gif"));
    TEditableImage Back;
    Back.LoadFromFile(Dir / "b.gif");
    // The written file holds the two frames left after the delete.
    EXPECT_EQ(Back.Count, 2);
}

TEST(FileCommands, NewTakesTheLoopDefaultsAndAOneFrameGifGetsTheDefaultDelay)
{
    TSettingsSandbox Sandbox;
    Sandbox.Open()->setValue("DefaultForever", false);
    // The settings count plays while the document stores one fewer, so 3 here becomes RepeatCount
    // 2 and shows again as 3 in seRepeat.
    Sandbox.Open()->setValue("DefaultRepeatCnt", 3);
    Sandbox.Open()->setValue("UseWizard", false);  // New alone, without the animation wizard
    TTempDir Dir;
    {
        // A one-frame GIF written by TEditableImage itself, to see which delay opening gives it.
        TEditableImage One;
        One.AddFrame32(TBitmap32(3, 3, clWhite32));
        One.SaveToFile(Dir / "one.gif");
    }
    TWindow W;
    W.Form->Actions()["CmdNew"]->trigger();
    EXPECT_TRUE(W.Form->Img().Looping);
    EXPECT_EQ(W.Form->Img().RepeatCount, 2);
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "one.gif"), false, {}, true, false));
    // Opening it gives its only frame the 500 ms default delay.
    EXPECT_EQ(W.Form->Img().Frames[0].AnimateInterval, 500);
    // The play-a-number-of-times choice stays selected both after the open and after a second New.
    EXPECT_TRUE(W.Form->rbPlay->isChecked());
    W.Form->Actions()["CmdNew"]->trigger();
    EXPECT_TRUE(W.Form->rbPlay->isChecked());
    EXPECT_EQ(W.Form->seRepeat->value(), 3);
}

TEST(FileCommands, EditFrameRoundTripsThroughTheExternalEditor)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    // The "editor" paints the picture it is given blue, or spoils it, and notes its name.
    // Half the frame's height: the picture comes back into the top half, which then floats.
    QImage Blue(5, 2, QImage::Format_ARGB32);
    Blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(Blue.save(Q(Dir / "blue.bmp")));
    // Writes a shell script that records its first argument, the scratch picture's path, in
    // edited.txt and then runs Command on it; owner_all makes the script executable.
    const auto Editor = [&](const char* Name, const std::string& Command) {
        const auto Path = Dir / Name;
        QFile Script(Q(Path));
        EXPECT_TRUE(Script.open(QIODevice::WriteOnly));
        Script.write(("#!/bin/sh\necho \"$1\" > '" + (Dir / "edited.txt").string() + "'\n" + Command + "\n").c_str());
        Script.close();
        std::filesystem::permissions(Path, std::filesystem::perms::owner_all);
        return Q(Path);
    };
    // Paint overwrites the scratch picture with the 5 x 2 blue bitmap; Spoil replaces it with text
    // that no image reader accepts.
    const QString Paint = Editor("paint.sh", "cp '" + (Dir / "blue.bmp").string() + "' \"$1\"");
    const QString Spoil = Editor("spoil.sh", "echo broken > \"$1\"");
    // Returns the path the script recorded, or an empty string until the script has run.
    auto EditedFile = [&] {
        QFile F(Q(Dir / "edited.txt"));
        return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()).trimmed() : QString();
    };

    struct TCase {
        const char* Name;
        QString Program;
        QMessageBox::StandardButton Answer;
        bool Changed;
        bool FileKept;
        int Messages;
    };
    // ok applies the edit, cancel discards it, and unreadable keeps the scratch file for the user;
    // Changed covers the pixel, the selection, the modified flag and undo, and FileKept says
    // whether the scratch file survives.
    for (const TCase& C : {TCase{"ok", Paint, QMessageBox::Ok, true, false, 1},
                           TCase{"cancel", Paint, QMessageBox::Cancel, false, false, 1},
                           TCase{"unreadable", Spoil, QMessageBox::Ok, false, true, 2}}) {
        SCOPED_TRACE(C.Name);
        // Removed before each case so the wait below cannot see the previous case's path.
        std::filesystem::remove(Dir / "edited.txt");
        TWindow W;
        W.Form->Settings().ImageEditor = C.Program;
        W.Form->Settings().ShowFrameEditingMsg = false;
        W.Form->Img().AddFrame32(TBitmap32(5, 4, clWhite32));
        W.Form->RefreshAll();
        W.Form->SelectFrame(0, true);
        W.Form->SetModified(false);
        TModalAnswers Answers;
        // The first box, shown while the editor runs, is answered only once the script has
        // recorded the path; the extra 100 ms lets the command that follows the echo finish too.
        Answers.Then([&](QWidget* Box) {
            // The editor runs on its own; wait until it has done its work.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !EditedFile().isEmpty(); }, 5000));
            QTest::qWait(100);
            qobject_cast<QMessageBox*>(Box)->button(C.Answer)->click();
        });
        // A further OK is queued for the box that the unreadable case shows.
        Answers.Press(QMessageBox::Ok);
        W.Form->Actions()["CmdEditFrame"]->trigger();
        const QString File = EditedFile();
        EXPECT_TRUE(File.startsWith(QDir::tempPath() + "/loomstep-frame-")) << File.toStdString();
        // Pixel (2, 1) lies in the top two rows the blue picture covers, so only an accepted edit
        // turns it blue.
        EXPECT_EQ(W.Form->Img().Frames[0].B.Pixel(2, 1), C.Changed ? 0xFF0000FFu : clWhite32);
        const TEditorSelectionRecord& Sel = W.Form->Img().FEditor.Selection;
        EXPECT_EQ(Sel.IsSelected, C.Changed);
        if (C.Changed) {
            // The selection rectangle is exactly the returned picture's size at the origin, 5 wide
            // and 2 high.
            EXPECT_EQ(Sel.SelRect, (TRect{0, 0, 5, 2}));
            EXPECT_FALSE(Sel.HasBG);
        }
        EXPECT_EQ(W.Form->Modified(), C.Changed);
        EXPECT_EQ(W.Form->Actions()["CmdUndo"]->isEnabled(), C.Changed);
        EXPECT_EQ(QFile::exists(File), C.FileKept);
        if (C.FileKept) {
            ASSERT_EQ(Answers.Texts.size(), 1u);
            EXPECT_NE(Answers.Texts[0].find(File.toStdString()), std::string::npos);  // the user is told where it is
            // Removed here because the program leaves it for the user.
            QFile::remove(File);
        }
    }
}

TEST(FileCommands, EditFrameSaysSoWhenNoPictureEditorCanBeStarted)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    // The desktop's opener is missing, or finds no program for the picture (its code 3).
    const auto Opener = Dir / "xdg-open";
    // An xdg-open script in the temporary folder that only exits with code 3.
    std::ofstream(Opener) << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(Opener, std::filesystem::perms::owner_all);
    // PATH and TMPDIR are saved so they can be restored after both cases.
    const QByteArray OldPath = qgetenv("PATH"), OldTemp = qgetenv("TMPDIR");
    std::filesystem::create_directories(Dir / "tmp");
    qputenv("TMPDIR", QByteArray::fromStdString((Dir / "tmp").string()));  // the scratch pictures of this test only
    // First PATH holds only the failing opener, then only a folder that does not exist, so no
    // opener is found at all; both must give the same message.
    for (const std::string& Path : {Dir.Path().string(), (Dir / "nothing-here").string()}) {
        SCOPED_TRACE(Path);
        qputenv("PATH", QByteArray::fromStdString(Path));
        TWindow W;
        W.Form->Settings().ImageEditor.clear();
        W.Form->Settings().ShowFrameEditingMsg = false;
        W.Form->Img().AddFrame32(TBitmap32(5, 4, clWhite32));
        W.Form->RefreshAll();
        W.Form->SelectFrame(0, true);
        TModalAnswers Answers;
        Answers.Press(QMessageBox::Ok);
        W.Form->Actions()["CmdEditFrame"]->trigger();
        // AllUsed confirms the single queued OK was consumed, so the message really appeared.
        EXPECT_TRUE(Answers.AllUsed());
        ASSERT_EQ(Answers.Texts.size(), 1u);  // no "being edited" box follows
        EXPECT_EQ(Answers.Texts[0], QString::fromLatin1(file_msg::NoPictureEditor).arg(1).toStdString());
        EXPECT_TRUE(QDir::temp().entryList({"loomstep-frame-*"}).isEmpty());  // the scratch picture is gone
    }
    qputenv("PATH", OldPath);
    // TMPDIR is unset again when it was not set before, instead of being left set to an empty
    // value.
    if (OldTemp.isNull()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", OldTemp);
}

TEST(FileCommands, SaveOptimizedWritesWhatTheDialogShowed)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    TWindow W;
    for (int I = 0; I < 4; ++I) {
        TBitmap32 B(40, 30);
        // Each frame is a gradient, red along X in steps of 6 and green along Y in steps of 8,
        // with a blue that differs per frame; the largest values, 39 x 6 = 234 and 29 x 8 = 232,
        // still fit in a byte.
        for (int Y = 0; Y < 30; ++Y)
            for (int X = 0; X < 40; ++X) B.SetPixel(X, Y, Color32(std::uint8_t(X * 6), std::uint8_t(Y * 8), std::uint8_t(I * 60)));
        W.Form->Img().AddFrame32(B);
    }
    W.Form->RefreshAll();
    std::vector<std::uint8_t> Shown;
    TModalAnswers Answers;
    ChooseFile(Answers, Q(Dir / "small.gif"));
    Answers.Then([&](QWidget* Dialog) {
        auto* Form = static_cast<TfmOptimize*>(Dialog);
        Form->cmbColors->setCurrentIndex(3);  // 32
        Form->cmbDither->setCurrentIndex(2);  // Stucki
        // The dialog computes in the background; its bytes are read only once it is no longer
        // busy, waiting up to 20 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->Busy(); }, 20000));
        Shown = Form->OptimizedBytes();
        Form->accept();
    });
    W.Form->Actions()["CmdOptimize"]->trigger();
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(ReadFileBytes(Dir / "small.gif"), Shown);
    // Recomputing with the same colour and dither choice must give the same bytes, so the saved
    // file depends only on the document and that choice.
    EXPECT_EQ(Shown, OptimizedGifBytes(W.Form->Img(), OptimizeChoiceFor(3, 2, true, false)));
    EXPECT_FALSE(W.Form->Modified());
    EXPECT_TRUE(W.Form->FileName().isEmpty());  // the document keeps its name and state
}

}  // namespace
}  // namespace loomstep

namespace loomstep {
namespace {

TEST(FileCommands, SaveAsWritesTheChosenFormatAndOpenReadsItBack)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 3);
    TWindow W;
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "a.gif"), false, {}, true, false));
    // StatusPanel0 is the status bar label that shows the document's format.
    auto* FormatPanel = W.Form->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    ASSERT_NE(FormatPanel, nullptr);
    EXPECT_EQ(FormatPanel->text(), QStringLiteral("GIF 89a"));

    // The WebP filter with a name typed without extension; the options dialog shows its
    // prediction, which OK writes.
    TModalAnswers Answers;
    // A name typed without an extension, saved with the WebP filter, must come out as b.webp.
    ChooseFile(Answers, Q(Dir / "b"), [](QFileDialog* D) {
        ASSERT_EQ(D->nameFilters().size(), 7);  // the six formats and the project file
        auto* Types = D->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(Types, nullptr);
        // Index 1 of the filter list is the WebP filter.
        D->selectNameFilter(D->nameFilters()[1]);
        EXPECT_EQ(Types->currentText(), QStringLiteral("Animated WebP (*.webp)"));
    });
    std::int64_t Predicted = -1;
    // The second modal is the format options dialog; its size prediction is read once it has
    // finished computing, and then OK saves.
    Answers.Then([&Predicted](QWidget* Widget) {
        auto* Form = dynamic_cast<TfmFormatOptions*>(Widget);
        ASSERT_NE(Form, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([Form] { return !Form->Busy(); }, 60000));
        Predicted = Form->PredictedBytes();
        Form->btnOk->click();
    });
    W.Form->Actions()["CmdSaveAs"]->trigger();
    const auto Written = Dir / "b.webp";
    ASSERT_TRUE(std::filesystem::exists(Written));
    EXPECT_EQ(Predicted, std::int64_t(std::filesystem::file_size(Written)));  // three frames: exact
    EXPECT_EQ(W.Form->FileName(), Q(Written));
    EXPECT_FALSE(W.Form->Modified());
    EXPECT_EQ(FormatPanel->text(), QStringLiteral("WebP"));

    // Save writes the same format again, with the remembered options and no dialog.
    std::filesystem::remove(Written);
    W.Form->Actions()["CmdSave"]->trigger();
    EXPECT_TRUE(HoldsAnimation(ReadFileBytes(Written)));

    // A second window opens the WebP file to show it reads back with its frame count, delays and
    // name.
    TWindow Other;
    Other.Form->OpenFiles({Q(Written)});
    ASSERT_EQ(Other.Form->Img().Count, 3);
    EXPECT_EQ(Other.Form->Img().Frames[2].AnimateInterval, 100);
    EXPECT_EQ(Other.Form->FileName(), Q(Written));
}

TEST(FileCommands, TheStatusBarShowsTheFormatOfTheFileOpened)
{
    TSettingsSandbox Sandbox;
    Sandbox.Open()->setValue("UseWizard", false);  // New alone, without the animation wizard
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 2);
    TEditableImage Doc;
    Doc.LoadFromFile(Dir / "a.gif");
    // One file under a name that says another format: its bytes decide.
    const struct {
        const char* Name;
        TSaveFormat Format;
        const char* Shown;
    } Cases[] = {{"b.webp", TSaveFormat::sfWebP, "WebP"}, {"c.png", TSaveFormat::sfApng, "APNG"},
                 {"d.avif", TSaveFormat::sfAvif, "AVIF"}, {"e.gif", TSaveFormat::sfWebP, "WebP"}};
    TWindow W;
    auto* FormatPanel = W.Form->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    ASSERT_NE(FormatPanel, nullptr);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each file is written with the format's default options and then opened into the same
        // window.
        SaveAnimation(Doc, Dir / C.Name, C.Format, DefaultFormatOptions(C.Format));
        W.Form->OpenFiles({Q(Dir / C.Name)});
        ASSERT_EQ(W.Form->Img().Count, 2);
        EXPECT_EQ(FormatPanel->text(), QString::fromLatin1(C.Shown));
    }
    // A new animation is a GIF until it is saved as something else.
    W.Form->Actions()["CmdNew"]->trigger();
    EXPECT_EQ(FormatPanel->text(), QStringLiteral("GIF 89a"));
}

}  // namespace
}  // namespace loomstep
