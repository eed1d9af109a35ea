#pragma once

#include <QDialog>
#include <QTimer>

#include <functional>
#include <optional>

#include "editable_image.h"
#include "transition_effects.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace loomstep {

class TPreviewPlayer;

// The size a w x h picture takes when fitted into a Bw x Bh box, keeping its proportions
// (the whole box when any side is 0).
std::pair<int, int> FitIntoBox(int Bw, int Bh, int W, int H);

// The colour chooser of the effect pages; one place, so that it can follow the editor's own
// colour picker later. Nothing when cancelled.
std::optional<TColor32> PickEffectColor(QWidget* Parent, TColor32 Initial);

// "Create Transition Effect": the effect, its options, length and speed, with the result
// playing before it is accepted. Created once and kept for the run, so the choices stay.
class TEffectForm : public QDialog {
public:
    static constexpr int PreviewBoxWidth = 183;
    static constexpr int PreviewBoxHeight = 135;
    static constexpr int DebounceMs = 100;

    explicit TEffectForm(QWidget* Parent = nullptr);
    ~TEffectForm() override;

    // Runs the dialog from StartFrame to EndFrame of Image (an end past the last frame is the
    // first). On OK, OnConfirm runs first (the caller records its undo step), then the frames of
    // the last generation are inserted; true. Cancel changes nothing; false.
    bool CreateEffect(int StartFrame, int EndFrame, TEditableImage& Image, const std::function<void()>& OnConfirm = {});

    // The frames of the most recent generation and how they go into the document.
    const TEditableImage& PImage() const { return FPImage; }
    bool PImage_Inludestartframe = true;
    bool PImage_Includeendframe = true;
    bool PImage_Tryforceloop = false;
    // Generations run so far; tests wait for it to move.
    int Generations() const { return FGenerations; }
    bool PreviewPending() const { return FPreviewTimer.isActive(); }
    TPreviewPlayer* Player() const { return FPlayer; }
    // The program's generator unless set (tests seed their own).
    TRandomSource* Random = nullptr;
    // The file dialog for a sparkle picture; replaced by tests. Returns the chosen file or "".
    std::function<QString(QWidget* Parent, const QString& Folder)> OnChooseSparkleFile;
    // The colour chooser; replaced by tests.
    std::function<std::optional<TColor32>(QWidget* Parent, TColor32 Initial)> OnChooseColor = PickEffectColor;

    int CurrentEffect() const;  // 1 to 11
    TEffectParams CurrentParams() const;
    QString SparkleFolder() const;

    QListWidget* lstEffects = nullptr;
    QStackedWidget* pcEffects = nullptr;
    QSlider* trackSmoothness = nullptr;
    QSlider* trackSpeed = nullptr;
    QCheckBox* cbShowPreview = nullptr;
    QWidget* RenderPanel = nullptr;
    QProgressBar* pbRender = nullptr;
    QLabel* lblNote = nullptr;  // why there is nothing to insert
    QLabel* imgSource = nullptr;
    QLabel* imgDestination = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    // Slide
    QComboBox* cmbSlideDir = nullptr;
    QCheckBox* cbSlideOld = nullptr;
    QCheckBox* cbSlideNew = nullptr;
    // Slide Corners
    QComboBox* cmbSlideCornersDir = nullptr;
    QRadioButton* rbCornersOld = nullptr;
    QRadioButton* rbCornersNew = nullptr;
    // Iris
    QComboBox* cmbIrisStyle = nullptr;
    QRadioButton* rbIrisOld = nullptr;
    QRadioButton* rbIrisNew = nullptr;
    // Zoom
    QCheckBox* cbZoomScaled = nullptr;
    QRadioButton* rbZoomOld = nullptr;
    QRadioButton* rbZoomNew = nullptr;
    // Spin
    QRadioButton* rbSpinVertical = nullptr;
    QRadioButton* rbSpinHorizontal = nullptr;
    QCheckBox* cbSpinBack = nullptr;
    QPushButton* colcmbSpinBack = nullptr;
    // Rotate
    QRadioButton* rbAngle90 = nullptr;
    QRadioButton* rbAngle180 = nullptr;
    QRadioButton* rbAngle360 = nullptr;
    QCheckBox* cbCounterClockwise = nullptr;
    QComboBox* cmbRotationCenter = nullptr;
    // Sparkles
    QSlider* tbSparkleSize = nullptr;
    QSlider* tbSparkleCount = nullptr;
    QCheckBox* cbAddNoise = nullptr;
    QLabel* imgSparkleImage = nullptr;
    QPushButton* btnSparkleBrowse = nullptr;
    QLineEdit* edSparkleFile = nullptr;
    // Zoom and Rotate
    QCheckBox* cbRotateNew = nullptr;
    QCheckBox* cbZoomIn = nullptr;
    QCheckBox* cbRotateClockwise = nullptr;
    // Ellipse
    QCheckBox* cbEllipseOut = nullptr;
    QCheckBox* cbRegularCircle = nullptr;
    // Clock
    QCheckBox* cbClockwise = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void BuildPages();
    void EffectChanged();
    void DelayPreview();
    void CreatePreview();
    void DisplayPreview();
    void BrowseSparkle();
    void SparkleFileChanged();
    void ChooseSpinColor();
    void ShowSpinColor();
    TColor32 PanelColor() const;
    // P fitted into a box of the panel colour, as a picture for a label.
    QPixmap Thumbnail(const TBitmap32& P, int Bw, int Bh) const;

    TEditableImage FPImage;
    TBitmap32 StartB;
    TBitmap32 EndB;
    TColor32 FSpinColor = clBlack32;
    QTimer FPreviewTimer;
    TPreviewPlayer* FPlayer = nullptr;
    QStackedWidget* FPreviewStack = nullptr;  // the player, or the note in its place
    QLabel* FPreviewNote = nullptr;
    int FGenerations = 0;
    int FPreviewDelay = 0;  // milliseconds of the frames last generated
};

}  // namespace loomstep
