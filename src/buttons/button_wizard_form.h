#pragma once
// "Button Wizard": shape, size, background, border, edge smoothing and up to three captions of a
// small animated button, with a live preview of the result.

#include <QDialog>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>

#include "button_wizard.h"
#include "editable_image.h"
#include "menu_editor.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;

namespace loomstep {

namespace btnwiz_msg {
inline constexpr const char* SelectShape = "Please select button shape.";
inline constexpr const char* TemplateInvalid = "Template file does not exist or is invalid.";
inline constexpr const char* SelectTexture = "Please select texture image.";
// %1: the file field's text.
inline constexpr const char* ImageMissing = "The image file %1 does not exist. Please select a valid image file.";
inline constexpr const char* TemplateFileInvalid = "The template file does not exist or it is invalid.";
inline constexpr const char* PictureFilter =
    "All (*.gif *.jpg *.jpeg *.bmp *.png);;GIF Images (*.gif);;JPEG Images (*.jpg *.jpeg);;"
    "Bitmaps (*.bmp);;PNG Images (*.png)";
}  // namespace btnwiz_msg

class TPreviewPlayer;
class TGradientSwatchBox;

// A colour field: shows its colour and opens the colour picker when clicked.
class TColorButton : public QToolButton {
public:
    TColorButton(TColor32 Color, QWidget* Parent);
    TColor32 Color() const { return FColor; }
    // Shows Color; with Notify, OnChange hears of it as of a user's choice.
    void SetColor(TColor32 Color, bool Notify = true);
    std::function<void()> OnChange;

private:
    TColor32 FColor = clBlack32;
};

class TfmBtnWiz : public QDialog {
public:
    enum TPage { wpShape = 0, wpSize = 1, wpBackground = 2, wpBorder = 3, wpSmooth = 4, wpCaptions = 5 };

    explicit TfmBtnWiz(QWidget* Parent = nullptr);
    ~TfmBtnWiz() override;

    // Shows the wizard modally from its first page; true when it was finished.
    bool Execute();
    // The frames made for the current settings.
    const TEditableImage& Image() const { return FImg; }
    // The settings as the controls show them.
    const TButtonWizardSettings& Settings();
    int Page() const;
    TButtonShape Shape() const;
    int CurrentCaption() const;
    bool PreviewPending() const { return FDelay.isActive(); }
    TPreviewPlayer* Player() const { return FPlayer; }
    const TMenuEditor* Gallery() const { return BS.get(); }
    const std::filesystem::path& TemplateFile() const { return FTemplateFile; }
    // The folder the template gallery reads (the program's data folder unless set).
    void SetTemplateFolder(std::filesystem::path Folder) { FTemplateFolder = std::move(Folder); }

    // Takes a template set from the gallery: its first selected button becomes the template.
    void UseGallery(std::unique_ptr<TMenuEditor> Set);
    // Takes a picture file as template; false (and a message) when it cannot be read.
    bool UseTemplateFile(const std::filesystem::path& File);
    // Regenerates the frames and the preview now.
    void RegeneratePreview();

    // Controls, named as the handlers use them.
    QLabel* lblTitle = nullptr;
    QStackedWidget* nbPages = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnFinish = nullptr;
    QPushButton* btnCancel = nullptr;
    QRadioButton* rbShapeRectangle = nullptr;
    QRadioButton* rbShapeRoundRect = nullptr;
    QRadioButton* rbShapeEllipse = nullptr;
    QRadioButton* rbShapeTemplate = nullptr;
    QPushButton* btnTemplate = nullptr;
    QToolButton* Image1 = nullptr;  // rectangle
    QToolButton* Image2 = nullptr;  // template
    QToolButton* Image3 = nullptr;  // rounded rectangle
    QToolButton* Image4 = nullptr;  // ellipse
    QSpinBox* edWidth = nullptr;
    QSpinBox* edHeight = nullptr;
    QRadioButton* rbColor = nullptr;
    QRadioButton* rbGradient = nullptr;
    QRadioButton* rbPicture = nullptr;
    TColorButton* pnlColor = nullptr;
    TColorButton* pnlGradColor1 = nullptr;
    TColorButton* pnlGradColor2 = nullptr;
    TGradientSwatchBox* GradientImg = nullptr;
    QPushButton* btnSwapColors = nullptr;
    QLineEdit* edBgFile = nullptr;
    QPushButton* btnBrowseBg = nullptr;
    QRadioButton* rbTile = nullptr;
    QRadioButton* rbStretch = nullptr;
    QRadioButton* rbCenter = nullptr;
    QCheckBox* cbShowBorder = nullptr;
    QRadioButton* rbNormalBorder = nullptr;
    QRadioButton* rb3DBorder = nullptr;
    QGroupBox* grpNormalBorder = nullptr;
    QGroupBox* grp3DBorder = nullptr;
    TColorButton* pnlBorderColor = nullptr;
    QSpinBox* edBorderWidth = nullptr;
    QCheckBox* cbTransparentBorder = nullptr;
    TColorButton* pnlLightColor = nullptr;
    TColorButton* pnlDarkColor = nullptr;
    QSpinBox* ed3DBorderWidth = nullptr;
    QCheckBox* cbSmooth = nullptr;
    TColorButton* pnlSmoothColor = nullptr;
    QTabBar* TextTabs = nullptr;
    QFontComboBox* cbxFont = nullptr;
    QComboBox* cbxFontSize = nullptr;
    TColorButton* pnlFontColor = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderline = nullptr;
    QCheckBox* cbAntialias = nullptr;
    QPlainTextEdit* edText = nullptr;
    QComboBox* cbxDuration = nullptr;

    void btnBackClick();
    void btnNextClick();
    void btnFinishClick();
    void btnTemplateClick();
    void btnTemplateFileClick();
    void btnBrowseBgClick();
    void btnSwapColorsClick();

private:
    QWidget* BuildShapePage();
    QWidget* BuildSizePage();
    QWidget* BuildBackgroundPage();
    QWidget* BuildBorderPage();
    QWidget* BuildSmoothPage();
    QWidget* BuildCaptionPage();
    void FormShow();
    void ShowPage(int P);
    bool ValidatePage(int P);
    void rbShapeTemplateClick();
    void rbShapeRectangleClick(QRadioButton* Which);
    void UpdateBackgroundChoice();
    void UpdateBorderChoice();
    void TextTabsChange(int Index);
    void ShowCaption(int Index);
    // A caption setting was edited: the caption counts as changed and becomes the one copied.
    void CaptionEdited();
    void ShowFontColor();
    // Any setting changed: the preview is made again once the edits pause.
    void Changed();
    void ReadControls();

    TButtonWizardSettings FSettings;
    std::filesystem::path FTemplateFile;
    TBitmap32 FTemplatePicture;
    std::filesystem::path FTemplateFolder;
    std::filesystem::path FBgPicturePath;
    TBitmap32 FBgPicture;
    std::unique_ptr<TMenuEditor> BS;
    TBitmap32 AreaB;
    bool ShapeAutoWidth = false;
    QRadioButton* LastSelShape = nullptr;
    bool TabChanging = false;
    int LastChangedTab = 0;
    TEditableImage FImg;
    QTimer FDelay;
    TPreviewPlayer* FPlayer = nullptr;
};

}  // namespace loomstep
