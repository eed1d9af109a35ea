#pragma once

#include <QDialog>

#include <functional>

#include "animation_wizard.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace loomstep {

// What the wizards' pages share: the large title of the current page, a word-wrapped text.
QLabel* WizardTitleLabel(QWidget* Parent);
QLabel* WizardText(const QString& Text, QWidget* Parent);

// "Animation Wizard": the pictures, loop and delay, placement of smaller pictures, then Finish.
// One is made for each run.
class TWizardForm : public QDialog {
public:
    enum TPage { wpFiles = 0, wpLoop = 1, wpPosition = 2, wpFinish = 3 };

    explicit TWizardForm(QWidget* Parent = nullptr);

    // Shows the wizard with the program's defaults (DefaultDelay in milliseconds); true on Finish.
    bool Execute(bool UseWizard, bool DefaultForever, int DefaultRepeatCnt, int DefaultDelay);
    // What the pages hold now.
    TWizardValues Values() const;
    int Page() const;

    // "Use this Wizard for new animations" was clicked: the setting changes at once.
    std::function<void(bool)> OnUseWizardChanged;

    QLabel* lbTitle = nullptr;
    QStackedWidget* nbPages = nullptr;
    QListWidget* lbFiles = nullptr;
    QPushButton* btnAddImage = nullptr;
    QPushButton* btnRemoveImage = nullptr;
    QPushButton* btnImageUp = nullptr;
    QPushButton* btnImageDown = nullptr;
    QRadioButton* rbForever = nullptr;
    QRadioButton* rbRepeat = nullptr;
    QSpinBox* RepeatCnt = nullptr;
    QSpinBox* DelayTime = nullptr;
    QLabel* lbSeconds = nullptr;
    QRadioButton* rbTopLeft = nullptr;
    QRadioButton* rbCenter = nullptr;
    QRadioButton* rbResizeFit = nullptr;
    QCheckBox* cbUseWizard = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnCancel = nullptr;

    // Appends the files in order and selects the last one.
    void AddFiles(const QStringList& Files);
    void btnAddImageClick();
    void btnRemoveImageClick();
    void btnImageUpClick();
    void btnImageDownClick();
    void btnNextClick();
    void btnBackClick();

private:
    void ShowPage(int P);
    void UpdateButtons();
    void DelayTimeChange();
    void SwapFiles(int A, int B);
};

}  // namespace loomstep
