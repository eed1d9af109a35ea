#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

#include "editable_image.h"
#include "text_effects.h"
#include "text_painter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSettings;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace loomstep {

class TPreviewPlayer;
class TfmTextPosition;

// "Create Text Effect": the text, its font and colour, how it appears, stays and leaves, its
// place, and a preview. Made once for the run, so that every choice but the place is kept.
class TfmTextEffect : public QDialog {
public:
    static constexpr int DebounceMs = 100;
    // Frames the preview may hold at once; more are not drawn, the dialog says so instead.
    static constexpr std::uint64_t PreviewBudget = std::uint64_t(256) << 20;

    explicit TfmTextEffect(QWidget* Parent = nullptr);
    ~TfmTextEffect() override;

    // Runs the dialog over frame StartFrame of Image. On OK the frames are generated for the
    // document, OnConfirm runs (the caller records its undo step) and the frames go in after
    // StartFrame; true. Cancel changes nothing; false.
    bool CreateEffect(int StartFrame, TEditableImage& Image, const std::function<void()>& OnConfirm = {});

    // The remembered font, text and antialiasing; S is opened on the program's group. Values
    // missing from S leave the controls as they are.
    void ReadSettings(QSettings& S);
    void WriteSettings(QSettings& S) const;

    // The choices as they stand, for the frame being edited.
    TTextFont CurrentFont() const;
    TTextEffectInput CurrentInput(bool FinalRendering) const;
    TColor32 FontColor() const { return FFontColor; }
    void SetFontColor(TColor32 C);

    // The frames of the most recent generation.
    const TEditableImage& FImage() const { return FImg; }
    int Generations() const { return FGenerations; }
    bool PreviewPending() const { return FPreviewTimer.isActive(); }
    TPreviewPlayer* Player() const { return FPlayer; }
    bool PreviewSkipped() const { return FPreviewSkipped; }
    TfmTextPosition* PositionForm() const { return FPositionForm; }

    bool CustomPos = false;
    int PosX = 0;
    int PosY = 0;
    TRandomSource* Random = nullptr;  // Drop's generator; the program's unless set
    // The colour chooser and the error box; replaced by tests.
    std::function<std::optional<TColor32>(QWidget* Parent, TColor32 Initial)> OnChooseColor;
    std::function<void(QWidget* Parent, const QString& Text)> OnError;

    QPlainTextEdit* edText = nullptr;
    QComboBox* cbxFont = nullptr;
    QComboBox* cbxFontSize = nullptr;
    QPushButton* FontColorPanel = nullptr;
    QPushButton* btnFontColor = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderline = nullptr;
    QCheckBox* cbAntialias = nullptr;
    QComboBox* cbxTextEffect = nullptr;
    QComboBox* cbxDuration = nullptr;
    QComboBox* cbxHideEffect = nullptr;
    QTabWidget* pcOptions = nullptr;
    QStackedWidget* pcEntry = nullptr;
    QStackedWidget* pcExit = nullptr;
    QSpinBox* edSpeed = nullptr;
    QSpinBox* edSmoothness = nullptr;
    QComboBox* cmbMarqueeDir = nullptr;
    QSlider* tbBounceX = nullptr;
    QSlider* tbBounceY = nullptr;
    QCheckBox* chkFlashTwoColors = nullptr;
    QPushButton* FlashColorPanel = nullptr;
    QSpinBox* edSpeed2 = nullptr;
    QSpinBox* edSmoothness2 = nullptr;
    QComboBox* cmbMarqueeDir2 = nullptr;
    QSlider* tbBounceX2 = nullptr;
    QSlider* tbBounceY2 = nullptr;
    QCheckBox* chkFlashTwoColors2 = nullptr;
    QPushButton* FlashColor2Panel = nullptr;
    QPushButton* btnMoveText = nullptr;
    QCheckBox* cbShowPreview = nullptr;
    QLabel* lblPreviewNote = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    void accept() override;

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    QWidget* BuildEffectPage(bool Entry);
    void DelayPreview();
    void CreatePreview();
    void ClearPreview();
    void ApplyMemoFont();
    void ChooseFontColor();
    void ChooseFlashColor(TColor32& Color, QPushButton* Panel, QCheckBox* Check);
    void MoveText();
    TTextEffectOptions Options(bool Entry) const;

    TBitmap32 StartB;
    TEditableImage FImg;
    TColor32 FFontColor = clBlack32;
    TColor32 FFlashColor = clBlack32;
    TColor32 FFlashColor2 = clBlack32;
    QTimer FPreviewTimer;
    TPreviewPlayer* FPlayer = nullptr;
    QScrollArea* FPreviewArea = nullptr;
    TfmTextPosition* FPositionForm = nullptr;
    bool FRunning = false;  // inside CreateEffect
    bool FPreviewSkipped = false;
    int FGenerations = 0;
};

}  // namespace loomstep
