#pragma once

#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace loomstep {

// A recovery copy as the dialog lists it.
struct TRecoveryEntry {
    QString Name;    // the document's file name, or "Untitled"
    QString Folder;  // where the document's file is; empty for a new document
    QDateTime Saved;
    int Frames = 0;
    int Width = 0;
    int Height = 0;
    QImage FirstFrame;
};

// "Recover Work": the copies of unsaved work that editors which ended without closing left
// behind, each with its file name, time and first frame. Recover opens one as the document,
// Save As writes one to a file of the user's choice, Discard deletes one; Close leaves the rest
// for the next start.
class TfmRecover : public QDialog {
public:
    TfmRecover(std::vector<TRecoveryEntry> Entries, const QStringList& PutAside, QWidget* Parent = nullptr);

    // What became of a copy after a button's action.
    enum class TOutcome { Kept, Gone, Opened };
    // Each gets the entry's index. A copy gone leaves the list (the dialog closes when none is
    // left); a copy opened closes the dialog.
    std::function<TOutcome(int)> OnRecover;
    std::function<TOutcome(int)> OnSaveAs;
    std::function<TOutcome(int)> OnDiscard;

    QListWidget* lstCopies;
    QLabel* lblDamaged;
    QPushButton* btnRecover;
    QPushButton* btnSaveAs;
    QPushButton* btnDiscard;
    QPushButton* btnClose;

private:
    void Act(const std::function<TOutcome(int)>& Action);
    void UpdateButtons();

    std::vector<int> FIndex;  // entry of each row still listed
};

}  // namespace loomstep
