#pragma once

#include <QDialog>

#include "bitmap32.h"
#include "color32.h"

class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QLabel;

namespace loomstep {

class TEditorView;

// "Add New Frames": what to do with a GIF file of several frames.
class TNewFrameForm : public QDialog {
public:
    enum TChoice { nfFirst, nfAll, nfOpen };
    explicit TNewFrameForm(QWidget* Parent = nullptr);
    // Returns false on Cancel.
    bool Execute(TChoice& Choice);

    QRadioButton* rbFirst;
    QRadioButton* rbAll;
    QRadioButton* rbOpen;
};

// "Insert Blank Frame": the size and colour of the first frame of an empty animation.
class TBlankFrameForm : public QDialog {
public:
    explicit TBlankFrameForm(QWidget* Parent = nullptr);
    bool Execute(int& Width, int& Height, TColor32& Color);

    QSpinBox* seWidth;
    QSpinBox* seHeight;
    QLabel* pnlColor;

private:
    void ShowColor();
    TColor32 FColor = 0xFFFFFFFF;
};

// The comment of the animation or of frames.
class TfmComment : public QDialog {
public:
    TfmComment(const QString& Caption, QWidget* Parent = nullptr);
    bool Execute(QString& Text);

    QPlainTextEdit* memComment;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// "Set Transparency": pick the colour of the picture that becomes transparent.
class TfmSelectColor32 : public QDialog {
public:
    explicit TfmSelectColor32(const TBitmap32& Picture, QWidget* Parent = nullptr);
    bool Execute(TColor32& Color);
    // Picks the colour of the picture pixel nearest to a viewport point of the view.
    void PickAt(QPoint ViewportPoint);
    TColor32 Picked() const { return FPicked; }
    TEditorView* View() const { return FView; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowPicked();

    TEditorView* FView;
    QLabel* FSwatch;
    TColor32 FPicked = 0;
};

// Every pixel of Picture equal to Color, alpha included, becomes fully transparent.
void MakeColorTransparent(TBitmap32& Picture, TColor32 Color);

}  // namespace loomstep
