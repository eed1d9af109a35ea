#pragma once
// The size dialogs: "Resize Animation" (TfmResize) and "Resize Canvas" (TfmResizeCanvas). Both edit
// the new size in pixels or in percent of the old one, keeping the other pair in step.

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QRadioButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace loomstep {

// The size controls the two dialogs share.
class TSizeDialog : public QDialog {
public:
    TSizeDialog(int OrigW, int OrigH, QWidget* Parent);

    // The new size: the pair of pixel edits.
    int NewWidth() const;
    int NewHeight() const;
    // The percent edits from the pixel edits.
    void SetPercent();

    QRadioButton* rbPixels = nullptr;
    QRadioButton* rbPercent = nullptr;
    QSpinBox* edW1 = nullptr;
    QSpinBox* edH1 = nullptr;
    QSpinBox* edW2 = nullptr;
    QSpinBox* edH2 = nullptr;
    QCheckBox* cbRatio = nullptr;

protected:
    // Where the subclasses add their own controls, above the buttons.
    QVBoxLayout* FExtra = nullptr;

private:
    void edW1Change();
    void edH1Change();
    void edW2Change();
    void edH2Change();
    void ModeChanged();
    // Sets an edit with ChangingControls raised.
    void Put(QSpinBox* Edit, double Value);

    int OrigW, OrigH;
    bool ChangingControls = false;
};

class TfmResize : public TSizeDialog {
public:
    TfmResize(int OrigW, int OrigH, QWidget* Parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }
    bool Smooth() const;

    QCheckBox* cbSmooth = nullptr;
};

class TfmResizeCanvas : public TSizeDialog {
public:
    TfmResizeCanvas(int OrigW, int OrigH, QWidget* Parent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }

    int AnchorPosition() const { return FAnchor; }
    void SetAnchorPosition(int Anchor);
    QToolButton* AnchorButton(int Anchor) const { return FButtons[Anchor - 1]; }
    // What cell Cell (1 to 9) shows for the anchor: 0 blank, 5 the dot, else the direction of the
    // arrow as the keypad digit it points to (8 up, 3 down-right, ...).
    static int CellImage(int Anchor, int Cell);

private:
    void RedrawAnchor();

    int FAnchor = 5;
    QToolButton* FButtons[9] = {};
};

}  // namespace loomstep
