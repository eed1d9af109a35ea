#pragma once

#include <QDialog>
#include <QTimer>

#include <array>

#include "banner_wizard.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace loomstep {

class TGradientSwatchBox;
class TPreviewPlayer;


// "Banner Wizard": size, background, up to three messages and a closing page, with a player
// below the pages that plays the banner as it will be. One is made for each run.
class TfmBanWiz : public QDialog {
public:
    enum TPage { bpSize = 0, bpBackground = 1, bpMessages = 2, bpFinish = 3 };
    // What asked for the size: the last two never show a message.
    enum TSizeTrigger { stNext, stBrowse, stStandardChosen, stChoiceSwitched, stCustomEdited };

    explicit TfmBanWiz(QWidget* Parent = nullptr);
    ~TfmBanWiz() override;

    // Runs the wizard; true on Finish.
    bool Execute();

    int Page() const;
    // The settings as the pages hold them, with the banner size last accepted.
    const TBannerSettings& Settings() const { return FSettings; }
    // The banner frames the last build made (without the preview's background frame).
    const TEditableImage& BanImg() const { return FBanImg; }
    // "Save Banner to File..." was pressed.
    bool MustSave() const { return FMustSave; }
    bool DrawTexts() const { return FDrawTexts; }
    bool PreviewPending() const { return FTimer.isActive(); }
    int Builds() const { return FBuilds; }
    TPreviewPlayer* Player() const { return FPlayer; }
    // Colours as the colour buttons would set them.
    void SetBackgroundColor(int Which, TColor32 Color);  // 0 simple, 1 and 2 the gradient's
    void SetTextColor(TColor32 Color);
    // A picture chosen with the size page's "&Browse...".
    void SetSizePicture(const QString& File);

    QLabel* lbTitle = nullptr;
    QStackedWidget* nbPages = nullptr;
    // Size.
    QRadioButton* rbStandard = nullptr;
    QListWidget* lstSizes = nullptr;
    QRadioButton* rbCustom = nullptr;
    QSpinBox* seWidth = nullptr;
    QSpinBox* seHeight = nullptr;
    QRadioButton* rbFromPicture = nullptr;
    QPushButton* btnBrowseSize = nullptr;
    QLabel* lbPicture = nullptr;
    // Background.
    QRadioButton* rbColor = nullptr;
    QRadioButton* rbGradient = nullptr;
    QRadioButton* rbPicture = nullptr;
    QGroupBox* gbColor = nullptr;
    QGroupBox* gbGradient = nullptr;
    QGroupBox* gbPicture = nullptr;
    QPushButton* btnColor = nullptr;
    QPushButton* btnColor1 = nullptr;
    QPushButton* btnColor2 = nullptr;
    QPushButton* btnSwap = nullptr;
    TGradientSwatchBox* Swatches = nullptr;
    // The chosen gradient swatch, 1 to 8, as a click would choose it.
    void SetGradNum(int GradNum);
    QLineEdit* edPicture = nullptr;
    QPushButton* btnBrowsePicture = nullptr;
    QRadioButton* rbTile = nullptr;
    QRadioButton* rbStretch = nullptr;
    QRadioButton* rbCenter = nullptr;
    // Messages.
    QTabBar* tabTexts = nullptr;
    QFontComboBox* cbxFont = nullptr;
    QComboBox* cbxSize = nullptr;
    QPushButton* btnTextColor = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderline = nullptr;
    QToolButton* btnLeft = nullptr;
    QToolButton* btnCenter = nullptr;
    QToolButton* btnRight = nullptr;
    QPlainTextEdit* memText = nullptr;
    QCheckBox* cbAntialias = nullptr;
    QComboBox* cbxShow = nullptr;
    QComboBox* cbxDuration = nullptr;
    QComboBox* cbxHide = nullptr;
    // Finish.
    QPushButton* btnSave = nullptr;
    // Buttons.
    QPushButton* btnCancel = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnFinish = nullptr;

    void btnNextClick();
    void btnBackClick();
    void btnFinishClick();
    void btnSaveClick();
    void btnBrowseSizeClick();
    void btnBrowsePictureClick();
    // Evaluates the banner size; false when it was refused (the move is abandoned).
    bool UpdateSize(TSizeTrigger Trigger);

private:
    void ShowPage(int P);
    void SchedulePreview();
    void TimerTick();
    void BuildPreview();
    void ShowFillGroup();
    void BackgroundChanged();
    void TabChanged(int Index);
    void ShowTextSettings(const TTextSettings& T);
    // The memo shows the message's font, colour and alignment.
    void ShowMemoLook(const TTextSettings& T);
    void TextControlChanged();
    void ShowColorButton(QPushButton* Button, TColor32 Color);
    void PickColor(QPushButton* Button, TColor32& Target);

    TBannerSettings FSettings;
    TEditableImage FBanImg;
    TPreviewPlayer* FPlayer = nullptr;
    QTimer FTimer;
    int FTimeToPreview = 0;
    bool FDrawTexts = false;
    bool FUpdating = false;
    int FLastChangedTab = 0;
    int FCurrentTab = 0;
    bool FMustSave = false;
    int FBuilds = 0;
    int FImageWidth = 0, FImageHeight = 0;  // the size page's picture, 0 x 0 when none
};

}  // namespace loomstep
