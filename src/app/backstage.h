#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace loomstep {

class TActionSet;

// The application page shown in place of the editor: its own buttons (Open, Save, Save As, Save
// Optimized, Options, Exit) and the tabs "Welcome" and "Export & Send".
class TBackstage : public QWidget {
public:
    enum TPage { bpWelcome = 0, bpExportSend = 1 };

    TBackstage(TActionSet& Actions, QWidget* Parent = nullptr);

    void ShowPage(TPage Page);
    TPage Page() const;
    // Rebuilds the list of recent files: one entry per path, showing the file name as plain text.
    void SetRecentFiles(const QStringList& Paths);
    // The state of "Don't show this Welcome Screen on startup".
    void SetDontShow(bool Checked);
    QCheckBox* DontShowBox() const { return FDontShow; }

    std::function<void()> OnClose;
    std::function<void(const QString&)> OnOpenRecent;
    std::function<void(bool)> OnDontShowClicked;
    std::function<void()> OnNewBlank;
    std::function<void()> OnNewWithWizard;

private:
    QWidget* MakeWelcome(TActionSet& Actions);
    QWidget* MakeExportSend(TActionSet& Actions);

    QStackedWidget* FPages;
    QToolButton* FWelcomeTab;
    QToolButton* FExportTab;
    QVBoxLayout* FRecentList;
    QCheckBox* FDontShow;
};

}  // namespace loomstep
