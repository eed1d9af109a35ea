// Recovery copies: written every few minutes while the document has unsaved changes, removed when
// it is saved or the window closes, and offered back at the next start when an editor ended
// without closing.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimeZone>
#include <QTimer>

#include "app_texts.h"
#include "main_form.h"
#include "progress_form.h"
#include "project_file.h"
#include "recover_form.h"
#include "recovery_writer.h"

namespace loomstep {

namespace {

// Converts a filesystem path to a QString using the file-system encoding.
QString Q(const std::filesystem::path& P)
{
    return QFile::decodeName(P.c_str());
}

// Turns a project summary into a dialog entry. An empty source file gives "Untitled" with no
// folder, and SavedAt is read as UTC milliseconds since the epoch. copy() gives the thumbnail its
// own pixel data, independent of the summary.
TRecoveryEntry EntryOf(const TProjectSummary& S)
{
    TRecoveryEntry E;
    const QString Source = QString::fromStdString(S.Info.SourceFile);
    E.Name = Source.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(Source).fileName();
    E.Folder = Source.isEmpty() ? QString() : QDir::toNativeSeparators(QFileInfo(Source).absolutePath());
    E.Saved = QDateTime::fromMSecsSinceEpoch(S.Info.SavedAt, Qt::UTC);
    E.Frames = S.Frames;
    E.Width = S.Width;
    E.Height = S.Height;
    E.FirstFrame = S.First.ToQImage().copy();
    return E;
}

}  // namespace

// Creates the writer for the recovery folder and connects the timer before ApplyRecoverySettings
// may start it.
void TMainForm::InitRecovery()
{
    FRecovery = std::make_unique<TRecoveryWriter>(RecoveryFolder());
    connect(&FRecoveryTimer, &QTimer::timeout, this, [this] { WriteRecoveryCopy(); });
    ApplyRecoverySettings();
}

void TMainForm::ApplyRecoverySettings()
{
    const double Minutes = FSettings.RecoveryMinutes;
    if (Minutes <= 0) {
        FRecoveryTimer.stop();
        return;
    }
    // Minutes become milliseconds with a one-second floor: 2.5 gives 150000 and 0.001 gives 1000.
    // The timer restarts only when it is stopped or the interval changed, so repeated calls keep
    // the running countdown.
    const int Interval = int(std::max(1000.0, Minutes * 60000.0));
    if (!FRecoveryTimer.isActive() || FRecoveryTimer.interval() != Interval) FRecoveryTimer.start(Interval);
}

void TMainForm::WriteRecoveryCopy()
{
    // An unmodified or empty document needs no copy, so any earlier one is removed.
    if (!FModified || FImg.Empty) {
        ForgetRecoveryCopy();
        return;
    }
    if (FRecovery->Busy()) return;  // the next tick writes the newer state
    TProjectInfo Info;
    Info.SourceFile = QFile::encodeName(FFileName).toStdString();
    Info.SavedAt = QDateTime::currentMSecsSinceEpoch();
    // Taking the snapshot shares the pictures; the worker thread writes them.
    FRecovery->Start(SnapshotOf(FImg, std::move(Info)), [this](const std::string& Error) {
        // The callback may run on the worker thread; the queued call makes RecoveryCopyWritten run
        // in this form's thread.
        QMetaObject::invokeMethod(this, [this, E = QString::fromStdString(Error)] { RecoveryCopyWritten(E); },
                                  Qt::QueuedConnection);
    });
}

void TMainForm::RecoveryCopyWritten(const QString& Error)
{
    if (Error.isEmpty()) {
        FRecoveryWarned = false;
        if (!FModified) ForgetRecoveryCopy();  // saved while the copy was being written
        return;
    }
    // The copy before stays; the warning is given once until a copy succeeds again.
    if (!FRecoveryWarned) SetStatusMessage(QStringLiteral("The recovery copy could not be written: ") + Error);
    FRecoveryWarned = true;
}

void TMainForm::ForgetRecoveryCopy()
{
    // A copy being written is removed once it is done (see RecoveryCopyWritten).
    if (FRecovery && !FRecovery->Busy()) FRecovery->Remove();
}

void TMainForm::OfferRecovery()
{
    std::vector<TLockedCopy> Copies;
    try {
        Copies = LeftCopies(RecoveryFolder());
    } catch (const std::exception& E) {
        SetStatusMessage(QString::fromUtf8(E.what()));
        return;
    }
    std::vector<TRecoveryEntry> Entries;
    std::vector<TLockedCopy> Readable;
    QStringList Aside;
    for (auto& Copy : Copies) {
        try {
            Entries.push_back(EntryOf(ReadProjectSummary(Copy.Path())));
            Readable.push_back(std::move(Copy));
        } catch (const std::exception&) {
            try {
                Aside << Q(Copy.PutAside());
            } catch (const std::exception&) {
                Aside << Q(Copy.Path());
            }
        }
    }
    // With nothing readable the dialog is skipped, and any put-aside paths are reported in a
    // warning.
    if (Entries.empty()) {
        if (!Aside.isEmpty())
            QMessageBox::warning(this, Tr(msgkey::strAppTitle),
                                 QStringLiteral("Work left by an earlier run could not be read. It was kept aside in:\n") +
                                     Aside.join(u'\n'));
        return;
    }
    using TOutcome = TfmRecover::TOutcome;
    TfmRecover Form(Entries, Aside, this);
    // A copy that fails to open still leaves the list, since RecoverCopy has tried to put it
    // aside.
    Form.OnRecover = [&](int I) { return RecoverCopy(Readable[std::size_t(I)]) ? TOutcome::Opened : TOutcome::Gone; };
    // Save As keeps the row when no name is chosen or reading or saving fails.
    Form.OnSaveAs = [&](int I) { return SaveRecoveredCopy(Readable[std::size_t(I)]) ? TOutcome::Gone : TOutcome::Kept; };
    // Discard deletes the copy only when the user answers Yes.
    Form.OnDiscard = [&](int I) {
        const auto Answer = QMessageBox::question(
            &Form, Tr(msgkey::strAppTitle),
            QStringLiteral("Discard the unsaved work in %1? This cannot be undone.").arg(Entries[std::size_t(I)].Name));
        if (Answer != QMessageBox::Yes) return TOutcome::Kept;
        Readable[std::size_t(I)].Remove();
        return TOutcome::Gone;
    };
    Form.exec();
    // Copies left alone are offered again at the next start (their locks go with Readable).
}

// Reads the copy straight into the document; on failure the copy is put aside where possible and
// the error names where it is. On success the undo history and selection are cleared and the
// original file name is restored. The document is marked modified, and the writer takes over the
// locked copy.
bool TMainForm::RecoverCopy(TLockedCopy& Copy)
{
    TProjectInfo Info;
    try {
        // The busy cursor lasts only for the read; its destructor restores the cursor even when
        // ReadProjectFile throws.
        TBusyCursor Busy;
        ReadProjectFile(Copy.Path(), FImg, &Info);
    } catch (const std::exception& E) {
        QString Where = Q(Copy.Path());
        try {
            Where = Q(Copy.PutAside());
        } catch (const std::exception&) {
        }
        ShowError(QStringLiteral("The recovered work could not be read: %1\nIt was kept aside in %2.")
                      .arg(QString::fromUtf8(E.what()), Where));
        return false;
    }
    StopPreview();
    FUndo.Clear();
    FImg.FEditor.Selection = {};
    FFileName = QFile::decodeName(Info.SourceFile.c_str());
    FModified = true;  // the work was never saved
    FRecovery->Adopt(std::move(Copy));
    RefreshAll();
    // A frame index of -1 is raised to 0.
    SelectFrame(std::max(FImg.FrameIndex, 0), true);
    ShowBackstage(false);
    SetStatusMessage(QStringLiteral("Recovered work: not saved yet"));
    return true;
}

// Reads into a separate document so the open one is untouched, and asks for a name starting from
// the copy's original file. The copy is removed only after the save succeeds; a cancelled name or
// a failed save keeps it and returns false.
bool TMainForm::SaveRecoveredCopy(TLockedCopy& Copy)
{
    TEditableImage Doc;
    TProjectInfo Info;
    try {
        ReadProjectFile(Copy.Path(), Doc, &Info);
    } catch (const std::exception& E) {
        ShowError(QStringLiteral("The recovered work could not be read: %1").arg(QString::fromUtf8(E.what())));
        return false;
    }
    const QString Path = AskSaveName(true, nullptr, QFile::decodeName(Info.SourceFile.c_str()));
    if (Path.isEmpty()) return false;
    if (!SaveDocument(Doc, Path)) return false;
    Copy.Remove();
    return true;
}

}  // namespace loomstep
