// The window's side of project files and recovery: Save As offers the project file, copies of
// unsaved work are written on a worker thread and removed when saved, and copies an ended editor
// left behind are offered, recovered, saved elsewhere or discarded; a damaged one is put aside.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_fixture.h"
#include "file_io.h"
#include "gif_bytes.h"
#include "gif_origin.h"
#include "options_form.h"
#include "project_file.h"
#include "recover_form.h"
#include "recovery_folder.h"
#include "recovery_writer.h"

namespace loomstep {
namespace {

using test::ChooseFile;
using test::Q;
using test::TModalAnswers;
using test::TSettingsSandbox;
using test::TTempDir;
using test::TWindow;
using test::WriteGif;

// Waits for the copy being written and for the window to hear of it.
void AwaitCopy(TMainForm& Form)
{
    // Polls every 10 ms for at most 500 rounds, about five seconds, while the writer reports Busy;
    // a copy that takes longer lets the test go on, and its later checks fail instead of hanging.
    for (int I = 0; I < 500 && Form.Recovery().Busy(); ++I) QTest::qWait(10);
    // The extra wait lets events queued from the worker thread reach the window, so the status
    // text and copy path read afterwards show the finished write.
    QTest::qWait(20);
}

// Lists only the .loomstep files lying directly in Folder; lock files and anything in subfolders
// are not counted.
std::vector<std::filesystem::path> CopiesIn(const std::filesystem::path& Folder)
{
    std::vector<std::filesystem::path> Found;
    // The error_code form of directory_iterator yields nothing for a folder that does not exist,
    // instead of throwing, so the function can be called before any copy was ever written.
    std::error_code Ec;
    for (const auto& E : std::filesystem::directory_iterator(Folder, Ec))
        if (E.path().extension() == ".loomstep") Found.push_back(E.path());
    return Found;
}

// A copy as an editor killed after writing it leaves it: the project and a lock whose process ended.
std::filesystem::path LeaveCopy(const std::string& Session, const TEditableImage& Doc, const std::string& Source)
{
    // Writes into the same folder the window scans at start, so the copy is found there as one
    // left by another editor.
    const auto Folder = RecoveryFolder();
    PreparePrivateFolder(Folder);
    const auto Copy = Folder / (Session + ".loomstep");
    // Created with mode 0600, matching the mode the window's own copies are checked for below.
    TProjectFileWriter W(Copy, 0600);
    W.BeginNew();
    TProjectBlobs Blobs;
    // The snapshot carries Source as the document's file and a fixed time stamp in milliseconds,
    // which the recover dialog shows as the name, the folder and the time saved.
    CommitSnapshot(W, SnapshotOf(Doc, {Source, 1700000000000}), Blobs);
    // The lock must belong to another process that has already ended, so QLockFile finds a stale
    // lock; a lock held by this process would look like an editor still running.
    const pid_t Child = ::fork();
    // In the child the lock is taken and the process leaves through _exit, which skips
    // destructors, so QLockFile never unlocks and the lock file stays behind with a dead process
    // id.
    if (Child == 0) {
        QLockFile Lock(Q(Folder / (Session + ".lock")));
        ::_exit(Lock.tryLock(0) ? 0 : 1);
    }
    ::waitpid(Child, nullptr, 0);
    // The parent returns only after waitpid, so the lock file exists by the time the caller opens
    // a window.
    return Copy;
}

// Builds Count frames of 6 x 4 pixels, each with its own colour and interval, so a comparison
// notices a missing or reordered frame; for Count 3 the red parts are 0, 30 and 60 and the
// intervals 100, 101 and 102.
TEditableImage Frames(int Count)
{
    TEditableImage Doc;
    for (int I = 0; I < Count; ++I) {
        Doc.AddFrame32(TBitmap32(6, 4, Color32(std::uint8_t(30 * I), 90, 160)));
        Doc.Frames.back().AnimateInterval = 100 + I;
    }
    Doc.Changed();
    return Doc;
}

// Compares the counts first and stops there on a mismatch, then the pixels and interval of each
// frame in order.
void ExpectFramesOf(const TEditableImage& A, const TEditableImage& B)
{
    ASSERT_EQ(A.Count, B.Count);
    for (int I = 0; I < A.Count; ++I) {
        EXPECT_TRUE(A.Frames[std::size_t(I)].B.SamePixels(B.Frames[std::size_t(I)].B)) << I;
        EXPECT_EQ(A.Frames[std::size_t(I)].AnimateInterval, B.Frames[std::size_t(I)].AnimateInterval) << I;
    }
}

}  // namespace

TEST(ProjectCommands, SaveAsOffersTheProjectFileAndOpenReadsIt)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 3);
    TWindow W;
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "a.gif"), false, {}, true, false));
    // Deleting a frame leaves unsaved work, so Save As has something to write.
    W.Form->CmdDelete();
    TModalAnswers Answers;
    ChooseFile(Answers, Q(Dir / "work.loomstep"), [](QFileDialog* D) {
        ASSERT_EQ(D->nameFilters().back(), QStringLiteral("Loomstep Project (*.loomstep)"));
        D->selectNameFilter(D->nameFilters().back());
        emit D->filterSelected(D->nameFilters().back());  // as the user's choice in the list tells it
        // The GIF choices do not apply to a project.
        EXPECT_FALSE(D->findChild<QCheckBox*>(QStringLiteral("cbKeepImages"))->isEnabled());
    });
    W.Form->Actions()["CmdSaveAs"]->trigger();
    // After saving a project the title shows its name and the document counts as saved.
    EXPECT_EQ(W.Form->windowTitle(), QStringLiteral("Loomstep - work.loomstep"));
    EXPECT_FALSE(W.Form->Modified());
    ASSERT_TRUE(IsProjectFile(Dir / "work.loomstep"));

    // A second window opening the project must hold the same frames and take the project's path as
    // its file name.
    TWindow Other;
    Other.Form->OpenFiles({Q(Dir / "work.loomstep")});
    ExpectFramesOf(W.Form->Img(), Other.Form->Img());
    EXPECT_EQ(Other.Form->FileName(), Q(Dir / "work.loomstep"));
}

TEST(ProjectCommands, TheKeepBoxOfSaveAsDecidesWhetherUnchangedFramesKeepTheirImages)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    // Coded with a clear code before every pixel, as no encoder of ours writes it.
    test::TGifBuilder B;
    B.Header().Screen(4, 3, 4).Loop(0);
    B.GraphicControl(1, 10).SimpleImage(4, 3, {0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3});
    B.GraphicControl(1, 10).SimpleImage(4, 3, {3, 3, 2, 2, 1, 1, 0, 0, 3, 3, 2, 2});
    WriteFileAtomic(Dir / "a.gif", B.Trailer().Bytes());
    TWindow W;
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "a.gif"), false, {}, true, false));
    // The bytes the second frame was read with; a save that keeps unchanged images writes them as
    // they are, so finding them in the output shows which way the save went.
    const auto Image = *W.Form->Img().Frames[1].Origin->Encoded;
    for (const bool Keep : {true, false}) {
        // A new file each time: replacing one would ask first.
        const auto Target = Dir / (Keep ? "kept.gif" : "encoded.gif");
        TModalAnswers Answers;
        ChooseFile(Answers, Q(Target), [Keep](QFileDialog* D) {
            D->findChild<QCheckBox*>(QStringLiteral("cbKeepImages"))->setChecked(Keep);
        });
        W.Form->Actions()["CmdSaveAs"]->trigger();
        ASSERT_TRUE(Answers.AllUsed());
        const auto Written = ReadFileBytes(Target);
        // std::search finds the encoded image as one run of bytes anywhere in the written file.
        EXPECT_EQ(std::search(Written.begin(), Written.end(), Image.begin(), Image.end()) != Written.end(), Keep);
    }
    // Destroying the window stores its settings; the last Save As had the box unchecked, so false
    // is stored.
    W.Form.reset();
    EXPECT_FALSE(Sandbox.Open()->value("KeepOriginalImages").toBool());
    // KeepUnchangedImages is a static flag the dialog changed; it is set back to true so later
    // tests in this process start with it on.
    TEditableImage::KeepUnchangedImages = true;
}

TEST(RecoveryCommands, ACopyIsWrittenWhileThereAreUnsavedChangesAndGoesWithTheSave)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    WriteGif(Dir / "a.gif", 3);
    TWindow W;
    ASSERT_TRUE(W.Form->OpenGIF(Q(Dir / "a.gif"), false, {}, true, false));
    W.Form->WriteRecoveryCopy();  // nothing unsaved: no copy
    AwaitCopy(*W.Form);
    EXPECT_TRUE(CopiesIn(RecoveryFolder()).empty());

    // Deleting a frame makes the document modified, so the next copy is written.
    W.Form->CmdDelete();
    W.Form->WriteRecoveryCopy();
    AwaitCopy(*W.Form);
    const auto Copies = CopiesIn(RecoveryFolder());
    ASSERT_EQ(Copies.size(), 1u);
    // Copy and folder must be readable by the owner alone: 0600 for the file, 0700 for the folder.
    struct stat S {};
    ::stat(Copies[0].c_str(), &S);
    EXPECT_EQ(S.st_mode & 0777, 0600u);
    ::stat(RecoveryFolder().c_str(), &S);
    EXPECT_EQ(S.st_mode & 0777, 0700u);
    TEditableImage Copy;
    TProjectInfo Info;
    ReadProjectFile(Copies[0], Copy, &Info);
    ExpectFramesOf(W.Form->Img(), Copy);
    // The copy records the GIF the work came from, so a recovery can restore the file name.
    EXPECT_EQ(Info.SourceFile, (Dir / "a.gif").string());

    // Saving ends the unsaved state and removes the copy.
    W.Form->Actions()["CmdSave"]->trigger();
    EXPECT_FALSE(W.Form->Modified());
    EXPECT_TRUE(CopiesIn(RecoveryFolder()).empty());
}

TEST(RecoveryCommands, AFailedCopyKeepsTheLastOneAndWarnsOnce)
{
    TSettingsSandbox Sandbox;
    TWindow W;
    const TEditableImage Work = Frames(3);
    test::ShowEditing(*W.Form, [&](TEditableImage& Img) { Img.Assign(&Work, true); });
    // Marks the work unsaved, since assigning frames by hand does not.
    W.Form->SetModified(true);
    W.Form->WriteRecoveryCopy();
    AwaitCopy(*W.Form);
    // The path and bytes of the last good copy, compared again after the failed write.
    const auto Copy = W.Form->Recovery().CopyPath();
    const auto Good = ReadFileBytes(Copy);

    // The disk is full as far as this process can tell: a picture more does not fit.
    W.Form->Img().Frames[0].B.Assign(TBitmap32(6, 4, Color32(1, 2, 3)));
    // With SIGXFSZ ignored, a write beyond RLIMIT_FSIZE returns an error instead of ending the
    // process.
    const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Old{};
    getrlimit(RLIMIT_FSIZE, &Old);
    rlimit Small = Old;
    // The limit is the size of the good copy, so a write past that many bytes fails; the old
    // handler and limit are kept to be put back.
    Small.rlim_cur = Good.size();
    setrlimit(RLIMIT_FSIZE, &Small);
    W.Form->WriteRecoveryCopy();
    AwaitCopy(*W.Form);
    // Only the first 40 characters are compared, the fixed part of the message; the rest carries
    // the system's error text.
    EXPECT_EQ(W.Form->StatusText(TMainForm::spMessage).left(40), QStringLiteral("The recovery copy could not be written: "));
    // Refreshing and then sending an empty status tip resets the panel to Ready, so a second
    // warning would show if the failure were reported again.
    W.Form->RefreshAll();
    QStatusTipEvent Leave{QString()};  // the pointer leaves a control: the panel says "Ready"
    QCoreApplication::sendEvent(W.Form.get(), &Leave);
    W.Form->WriteRecoveryCopy();
    AwaitCopy(*W.Form);
    EXPECT_EQ(W.Form->StatusText(TMainForm::spMessage), QStringLiteral("Ready"));  // said once
    // The limit and handler are restored before the next write, which must succeed.
    setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, OldHandler);
    // The failed write left the last good copy as it was.
    EXPECT_EQ(ReadFileBytes(Copy), Good);

    // With room again the copy is written and holds the changed frame.
    W.Form->WriteRecoveryCopy();
    AwaitCopy(*W.Form);
    TEditableImage Read;
    ReadProjectFile(Copy, Read);
    ExpectFramesOf(W.Form->Img(), Read);
}

TEST(RecoveryCommands, ACopyLeftBehindIsOfferedAndRecoveredAsAModifiedDocument)
{
    TSettingsSandbox Sandbox;
    const TEditableImage Work = Frames(4);
    // The session name becomes the copy's file name; the source path is only text in the project,
    // no such file is read.
    const auto Copy = LeaveCopy("4242-aaaa", Work, "/home/someone/work.gif");
    TModalAnswers Answers;
    // Queued before the window exists, because the offer appears while the window starts.
    Answers.Then([](QWidget* D) {
        auto* Form = dynamic_cast<TfmRecover*>(D);
        ASSERT_NE(Form, nullptr);
        ASSERT_EQ(Form->lstCopies->count(), 1);
        // Each entry shows the file name, its folder in parentheses, then on a second line the
        // save time.
        EXPECT_TRUE(Form->lstCopies->item(0)->text().startsWith(QStringLiteral("work.gif  (/home/someone)\nSaved ")));
        EXPECT_TRUE(Form->lstCopies->item(0)->text().endsWith(QStringLiteral("4 frames, 6 x 4")));
        EXPECT_FALSE(Form->lblDamaged->isVisible());
        Form->btnRecover->click();
    });
    TWindow W;
    // Gives the window time to show its offer and take the answer.
    QTest::qWait(100);
    ASSERT_TRUE(Answers.AllUsed());
    ExpectFramesOf(Work, W.Form->Img());
    // A recovered document counts as unsaved and takes the source file's name from the copy.
    EXPECT_TRUE(W.Form->Modified());
    EXPECT_EQ(W.Form->FileName(), QStringLiteral("/home/someone/work.gif"));
    // This editor carries the copy on: it is not offered to another one, and it is its copy.
    EXPECT_EQ(W.Form->Recovery().CopyPath(), Copy);
    // LeftCopies lists only copies no running editor holds, so this one, now held by this window,
    // is absent.
    EXPECT_TRUE(LeftCopies(RecoveryFolder()).empty());
}

TEST(RecoveryCommands, ACopyCanBeSavedElsewhereOrDiscardedAndADamagedOneIsPutAside)
{
    TSettingsSandbox Sandbox;
    TTempDir Dir;
    // An empty source string is accepted, giving a copy without a file it came from.
    const auto Kept = LeaveCopy("1-save", Frames(2), "");
    const auto Dropped = LeaveCopy("2-drop", Frames(3), "");
    PreparePrivateFolder(RecoveryFolder());
    // A file holding only the project signature, too short to read, so it ends up among the
    // damaged.
    WriteFileAtomic(RecoveryFolder() / "3-bad.loomstep", std::vector<std::uint8_t>(ProjectSignature.begin(), ProjectSignature.end()));
    TModalAnswers Answers;
    Answers.Then([&](QWidget* D) {
        auto* Form = dynamic_cast<TfmRecover*>(D);
        ASSERT_NE(Form, nullptr);
        // The two readable copies are listed; the damaged one is named in the label instead.
        ASSERT_EQ(Form->lstCopies->count(), 2);
        EXPECT_TRUE(Form->lblDamaged->text().contains(QStringLiteral("3-bad.loomstep")));
        // The oldest first: the one to save.
        Form->lstCopies->setCurrentRow(0);
        // The file dialog answer is queued from inside this answer, before the button that opens
        // it.
        ChooseFile(Answers, Q(Dir / "saved.loomstep"));
        Form->btnSaveAs->click();
        // A copy saved elsewhere leaves the list.
        ASSERT_EQ(Form->lstCopies->count(), 1);
        // Discarding asks first; Yes confirms.
        Answers.Press(QMessageBox::Yes);
        Form->btnDiscard->click();
    });
    TWindow W;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Answers.AllUsed(); }, 10000));
    // Both copies are gone from the folder: one saved, one discarded.
    EXPECT_FALSE(std::filesystem::exists(Kept));
    EXPECT_FALSE(std::filesystem::exists(Dropped));
    // The damaged file is moved into the damaged subfolder, not deleted.
    EXPECT_TRUE(std::filesystem::exists(RecoveryFolder() / "damaged" / "3-bad.loomstep"));
    TEditableImage Saved;
    ReadProjectFile(Dir / "saved.loomstep", Saved);
    ExpectFramesOf(Frames(2), Saved);
    // Neither copy was recovered into the window, so its document stays empty.
    EXPECT_TRUE(W.Form->Img().Empty);
}

TEST(RecoveryCommands, CopiesFollowTheMinutesOfTheOptionsAndZeroStopsThem)
{
    TSettingsSandbox Sandbox;
    // 0.02 minutes is 1.2 seconds between copies.
    Sandbox.Open()->setValue("RecoveryMinutes", 0.02);  // about a second
    TWindow W;
    const TEditableImage Work = Frames(2);
    test::ShowEditing(*W.Form, [&](TEditableImage& Img) { Img.Assign(&Work, true); });
    W.Form->SetModified(true);
    // Waits up to three seconds for the timer's first copy.
    for (int I = 0; I < 300 && CopiesIn(RecoveryFolder()).empty(); ++I) QTest::qWait(10);
    AwaitCopy(*W.Form);
    ASSERT_EQ(CopiesIn(RecoveryFolder()).size(), 1u);

    TModalAnswers Answers;
    Answers.Then([](QWidget* D) {
        auto* Form = static_cast<TOptionsForm*>(D);
        EXPECT_DOUBLE_EQ(Form->seRecovery->value(), 0);  // shown to a tenth: "0.0 min"
        EXPECT_TRUE(Form->cbKeepImages->isChecked());
        // Zero minutes turns the timed copies off.
        Form->seRecovery->setValue(0);
        Form->accept();
    });
    W.Form->Actions()["CmdOptions"]->trigger();
    EXPECT_EQ(W.Form->Settings().RecoveryMinutes, 0);
    // A change after the timer stopped, which a running timer would copy within 1.2 seconds.
    W.Form->Img().Frames[0].B.Assign(TBitmap32(6, 4, Color32(1, 2, 3)));
    // Longer than one interval, so a copy would have been written by now if the timer still ran.
    QTest::qWait(1500);
    TEditableImage Copy;
    ReadProjectFile(CopiesIn(RecoveryFolder())[0], Copy);
    EXPECT_FALSE(Copy.Frames[0].B.SamePixels(W.Form->Img().Frames[0].B));  // no copy since
    W.Form.reset();
    // Closing the window stores the zero minutes.
    EXPECT_EQ(Sandbox.Open()->value("RecoveryMinutes").toDouble(), 0);
    EXPECT_TRUE(CopiesIn(RecoveryFolder()).empty());  // a clean end removes the copy
}

}  // namespace loomstep
