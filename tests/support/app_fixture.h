#pragma once

// Helpers for tests that drive the main window: settings kept in a folder of the test's own,
// small GIF files, and answers to the modal boxes a command shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "editable_image.h"
#include "main_form.h"
#include "progress_form.h"
#include "settings_sandbox.h"
#include "temp_dir.h"

// Test failures print Qt strings as text.
inline void PrintTo(const QString& S, std::ostream* Out) { *Out << '"' << S.toStdString() << '"'; }
inline void PrintTo(const QStringList& L, std::ostream* Out) { *Out << L.join(u'|').toStdString(); }

namespace loomstep::test {

// Answers the modal dialogs that appear, in order: each answer gets the dialog.
class TModalAnswers {
public:
    TModalAnswers()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }
    void Then(std::function<void(QWidget*)> Answer) { FAnswers.push_back(std::move(Answer)); }
    // Presses a standard button of the next message box and records its text.
    void Press(QMessageBox::StandardButton Button)
    {
        Then([this, Button](QWidget* W) {
            auto* Box = qobject_cast<QMessageBox*>(W);
            if (!Box) return;
            Texts.push_back(Box->text().toStdString());
            Box->button(Button)->click();
        });
    }
    bool AllUsed() const { return FAnswers.empty(); }
    std::vector<std::string> Texts;

private:
    // A dialog no answer is left for is failed and closed after this long, so that no test hangs.
    static constexpr int UnansweredMs = 5000;

    void Poll()
    {
        QWidget* W = QApplication::activeModalWidget();
        if (!W || std::find(FBusy.begin(), FBusy.end(), W) != FBusy.end()) return;
        if (FAnswers.empty()) {
            CloseUnanswered(W);
            return;
        }
        FUnanswered = nullptr;
        auto Answer = std::move(FAnswers.front());
        FAnswers.pop_front();
        // Qt holds a timer back while its slot runs: a dialog the answer opens in turn (a nested
        // modal loop) is polled by a timer of its own.
        QTimer Nested;
        Nested.setInterval(5);
        QObject::connect(&Nested, &QTimer::timeout, [this] { Poll(); });
        Nested.start();
        FBusy.push_back(W);
        Answer(W);
        FBusy.erase(std::find(FBusy.begin(), FBusy.end(), W));
    }
    void CloseUnanswered(QWidget* W)
    {
        if (W != FUnanswered) {
            FUnanswered = W;
            FSince.start();
            return;
        }
        if (FSince.elapsed() < UnansweredMs) return;
        ADD_FAILURE() << "a modal " << W->metaObject()->className() << " (\"" << W->windowTitle().toStdString()
                      << "\") got no answer";
        FUnanswered = nullptr;
        if (auto* D = qobject_cast<QDialog*>(W))
            D->reject();
        else
            W->close();
    }

    QTimer FTimer;
    std::deque<std::function<void(QWidget*)>> FAnswers;
    std::vector<QWidget*> FBusy;  // dialogs whose answers are running
    QWidget* FUnanswered = nullptr;
    QElapsedTimer FSince;
};

// A modal widget an answer gets, as the dialog class the test expects (a failure when it is not).
template <class T>
T* Dialog(QWidget* W)
{
    auto* D = dynamic_cast<T*>(W);
    EXPECT_NE(D, nullptr);
    return D;
}

// Puts Path into a file dialog as the user would type it. selectFile leaves the name box alone
// while it has the focus, as it has once the dialog is active.
inline void TypeFileName(QFileDialog* Dialog, const QString& Path)
{
    Dialog->selectFile(Path);
    if (auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        Name->setText(QFileInfo(Path).fileName());
}

// Chooses Path in the next file dialog.
inline void ChooseFile(TModalAnswers& Answers, const QString& Path, std::function<void(QFileDialog*)> Also = {})
{
    Answers.Then([Path, Also](QWidget* W) {
        auto* Dialog = qobject_cast<QFileDialog*>(W);
        ASSERT_NE(Dialog, nullptr);
        if (Also) Also(Dialog);
        TypeFileName(Dialog, Path);
        static_cast<QDialog*>(Dialog)->accept();
    });
}

inline QString Q(const std::filesystem::path& P)
{
    return QString::fromStdString(P.string());
}

// A small animation of Frames frames written to Path.
inline void WriteGif(const std::filesystem::path& Path, int Frames = 2)
{
    TEditableImage Doc;
    for (int I = 0; I < Frames; ++I) {
        TBitmap32 B;
        B.SetSize(4, 3);
        B.Clear(Color32(std::uint8_t(40 * I), 100, 200));
        Doc.AddFrame32(B);
        Doc.Frames[std::size_t(I)].AnimateInterval = 100;
    }
    Doc.SaveToFile(Path);
}

// The main window with its progress window.
// Shows the window as a user edits in it: working size, no backstage, the frames Add puts into
// the document, the first frame selected on the Edit tab.
inline void ShowEditing(TMainForm& Form, const std::function<void(TEditableImage&)>& Add)
{
    Form.resize(1100, 720);
    Form.show();
    Form.ShowBackstage(false);
    Add(Form.Img());
    Form.RefreshAll();
    Form.SelectFrame(0, true);
    Form.EditorTabs()->setCurrentIndex(0);
}

struct TWindow {
    TProgressForm Progress;
    std::unique_ptr<TMainForm> Form;
    explicit TWindow(const QStringList& Args = {}) : Form(std::make_unique<TMainForm>(Progress, Args)) {}
};

}  // namespace loomstep::test
