// Exports that leave the program: AVI video, HTML code, the browser preview and e-mail.

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include "app_texts.h"
#include "avi_writer.h"
#include "desktop_open.h"
#include "help_links.h"
#include "mail_export.h"
#include "main_form.h"
#include "progress_form.h"
#include "web_export.h"
#include "web_forms.h"

namespace loomstep {

namespace {

// Converts through QFile::encodeName, so the path reaches std::filesystem in the same local byte
// encoding that Qt's own file classes use for it.
std::filesystem::path FsPath(const QString& Path)
{
    return std::filesystem::path(QFile::encodeName(Path).toStdString());
}

}  // namespace

// Empties the work folders of the browser preview and of the mail attachment, which CmdWebPreview
// and CmdSend fill.
void TMainForm::ClearExportFolders()
{
    ClearExportWorkFolder(QLatin1String(WebPreviewFolder));
    ClearExportWorkFolder(QLatin1String(MailFolder));
}

void TMainForm::CmdExportAVI()
{
    if (FImg.Empty) return;
    QFileDialog Dialog(this);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilters({QStringLiteral("AVI Files (*.avi)"), QStringLiteral("All Files (*)")});
    Dialog.setDefaultSuffix(QStringLiteral("avi"));
    if (!FSaveFolder.isEmpty()) Dialog.setDirectory(FSaveFolder);
    // Cancel, or a dialog that returns no file, ends the command before anything is written.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
    const QString Path = Dialog.selectedFiles().front();

    // Reason holds the exception text; the warning is shown only after the inner scope ends, so
    // the busy cursor and the progress window are already gone when the box opens.
    QString Reason;
    {
        TBusyCursor Busy;
        TProgressScope Progress(FProgress, this);
        try {
            // ExportAvi reports its progress as a percentage, which goes straight to the progress
            // window.
            ExportAvi(FImg, FsPath(Path), [this](int Percent) { FProgress.DrawProgress(Percent); });
        } catch (const std::exception& E) {
            Reason = QString::fromUtf8(E.what());
        }
    }
    if (!Reason.isEmpty()) {
        // Only the file name, not the whole path, replaces the %s in the message.
        QString Text = QString::fromLatin1(avi_msg::CouldNotConvert).replace(QStringLiteral("%s"), QFileInfo(Path).fileName());
        QMessageBox::warning(this, QLatin1String(avi_msg::ErrorCaption), Text + QStringLiteral("\r\n\r\n") + Reason);
    }
}

void TMainForm::CmdHTML()
{
    if (FImg.Empty) return;
    // The HTML refers to the picture by its saved file name, so an unsaved animation cannot be
    // used. Answering Yes saves but still returns, so the user runs the command again once the
    // save succeeds.
    if (FFileName.isEmpty()) {
        const auto Answer = QMessageBox::information(
            this, Tr(msgkey::strAppTitle),
            QStringLiteral("You must save your animation first. Would you like to save it now?"),
            QMessageBox::Yes | QMessageBox::No);
        if (Answer == QMessageBox::Yes) CmdSave();
        return;
    }
    THTMLForm Form(this);
    Form.ImageName = QFileInfo(FFileName).fileName();
    Form.ImageWidth = QString::number(FImg.ScreenWidth);
    Form.ImageHeight = QString::number(FImg.ScreenHeight);
    Form.Execute();
}

void TMainForm::CmdWebPreview()
{
    if (FImg.Empty) return;
    TWebForm Form(this);
    const TColor32 Back = FImg.BackgroundColor;
    Form.SetBackColor(QColor(RedComponent(Back), GreenComponent(Back), BlueComponent(Back)));
    Form.OnHelp = [&Form] { OpenHelpPage(&Form, QStringLiteral("preview/preview_web.htm")); };
    // The document is checked again after the dialog closes, and nothing is written when the
    // dialog was cancelled.
    if (!Form.Execute() || FImg.Empty) return;

    const QString Folder = ExportWorkFolder(QLatin1String(WebPreviewFolder));
    TWebPreviewFiles Files;
    {
        TBusyCursor Busy;
        TProgressScope Progress(FProgress, this);
        try {
            // A folder that could not be made becomes an exception, so it is reported in the same
            // way as a failed write.
            if (Folder.isEmpty()) throw std::runtime_error("No folder for the preview files can be made.");
            Files = WriteWebPreview(FImg, Form.BackColor(), Folder, Tr(msgkey::strAppTitle));
        } catch (const std::exception& E) {
            // Files is reset so that a partly filled result cannot lead to opening the browser.
            Files = {};
            ShowError(QString::fromUtf8(E.what()));
        }
    }
    SetStatusMessage(QStringLiteral("Ready"));
    if (Files.Page.isEmpty()) return;
    const QString Page = Files.Page;
    // Page is captured by value because the callback can run after this function has returned. It
    // fires only when no program opens the page, and its message gives the file path.
    OpenWithDesktop(QUrl::fromLocalFile(Page), this, [this, Page] {
        ShowError(QString::fromLatin1(export_msg::NoBrowserForPreview).arg(QDir::toNativeSeparators(Page)));
    });
}

void TMainForm::CmdSend()
{
    if (FImg.Empty) return;
    const QString Folder = ExportWorkFolder(QLatin1String(MailFolder));
    if (Folder.isEmpty()) {
        // With no work folder the attachment cannot be written, so the no-program code is reported
        // through the general send error text.
        ShowError(QString::fromLatin1(mail_msg::SendError).replace(QStringLiteral("%s"), QString::number(mail_msg::NoMailProgramCode)));
        return;
    }
    // Kept until the next start: the mail client reads the attachment when the message is sent.
    const QString Path = UniqueAttachmentPath(Folder, AttachmentBaseName(FFileName));
    {
        TBusyCursor Busy;
        TProgressScope Progress(FProgress, this);
        FImg.MultiPalettes = cbMultiPalettes->isChecked();
        try {
            FImg.SaveToFile(FsPath(Path));
        } catch (const std::exception& E) {
            ShowError(QString::fromUtf8(E.what()));
            return;
        }
    }
    SetStatusMessage(QStringLiteral("Ready"));

    // SendError is copied into each process handler. Both no-program codes choose the text that
    // names the attachment path, so the user can attach the file by hand. Any other code goes into
    // the general error text in place of %s.
    auto SendError = [this, Path](int Code) {
        SetStatusMessage(QStringLiteral("Ready"));
        // The code stays in the message for whoever reads it out; what to do comes first.
        const bool NoProgram = Code == mail_msg::NoMailProgramCode || Code == mail_msg::NoMailClientCode;
        QString Text = QString::fromLatin1(NoProgram ? mail_msg::NoMailProgram : mail_msg::SendError)
                           .replace(QStringLiteral("%s"), QString::number(Code));
        if (NoProgram) Text = Text.arg(QDir::toNativeSeparators(Path));
        ShowError(Text);
    };
    // The mail program returns at once; its end is watched without holding up the window.
    auto* Mail = new QProcess(this);
    connect(Mail, &QProcess::started, this, [this, Path] {
        SetStatusMessage(QStringLiteral("Attached to a new e-mail message: %1").arg(Path));
    });
    // Only FailedToStart is handled here, because in that case the process never emits finished
    // and must be deleted here. Other errors are followed by finished, which deletes the process
    // there.
    connect(Mail, &QProcess::errorOccurred, this, [Mail, SendError](QProcess::ProcessError Error) {
        if (Error != QProcess::FailedToStart) return;
        SendError(mail_msg::NoMailProgramCode);
        Mail->deleteLater();
    });
    // A crash is reported as a missing mail program. A normal exit with a nonzero code passes that
    // code into the message.
    connect(Mail, &QProcess::finished, this, [Mail, SendError](int Code, QProcess::ExitStatus Status) {
        if (Status != QProcess::NormalExit) SendError(mail_msg::NoMailProgramCode);
        else if (Code != 0) SendError(Code);
        Mail->deleteLater();
    });
    Mail->start(QLatin1String(mail_msg::Program), MailArguments(Path));  // an argument list, no shell
}

}  // namespace loomstep
