#pragma once

#include <QDialog>
#include <QString>

#include <vector>

#include "web_search.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace loomstep {

// "Search Images": keywords, a grid of results twelve at a time, and the picture chosen from them
// downloaded for the main window. OK (Execute true) means a picture was downloaded: ExecutedCommand
// and ImageFile say what to do with which file.
class TfmWebSearch : public QDialog {
public:
    TfmWebSearch(const QString& Server, const QString& Key, const QString& WorkFolder, QWidget* Parent = nullptr);

    bool Execute();

    QString ExecutedCommand;  // "insert", "frame" or "open"
    QString ImageFile;
    QString MessageCaption = QStringLiteral("Loomstep");

    TWebSearch& Search() { return *FSearch; }
    const std::vector<TSearchHit>& Hits() const { return FHits; }
    // Runs an action on the result Row: "insert", "frame", "open", "view" or "web".
    void RunAction(const QString& Action, int Row);

    QLineEdit* edSearch;
    QPushButton* btnSearch;
    QProgressBar* pbBusy;
    QPushButton* btnCancel;
    QStackedWidget* FStack;
    QLabel* lblMessage;
    QListWidget* lstResults;
    QPushButton* btnInsert;
    QPushButton* btnFrame;
    QPushButton* btnOpen;
    QPushButton* btnView;
    QPushButton* btnWeb;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QLabel* lblPage;
    QPushButton* btnOk;

    void btnSearchClick();
    void btnNextClick();
    void btnPrevClick();

private:
    void ShowResults(const TResultsPage& Page);
    void ShowMessage(const QString& Text);
    void SetBusy(bool Busy);
    void UpdateButtons();
    QWidget* MakeCell(int Row);
    void ShowFullSize(const QString& File);

    TWebSearch* FSearch;
    std::vector<TSearchHit> FHits;
    bool FBusy = false;
};

}  // namespace loomstep
