#pragma once

#include <QDialog>
#include <QStackedWidget>

#include "editor_tools.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class QToolButton;

namespace loomstep {

// The values of the size and width lists ("..." follows them).
inline constexpr int SizeListValues[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 15, 20};
QStringList SizeListItems();
// The item that shows Value: the last whose caption starts with the number followed by a space
// or "p"; otherwise "...".
int SizeListIndexFor(int Value);

// "Custom Size": a value of 1 .. 100.
class TfmPixels : public QDialog {
public:
    explicit TfmPixels(QWidget* Parent = nullptr);
    // Runs the dialog on Value; true and the entered value on OK.
    bool Execute(int& Value);
    QSpinBox* seValue = nullptr;
};

// The option pages above the view; the controls write straight into the editor state.
class TToolOptions : public QStackedWidget {
public:
    TToolOptions(TEditorTools& Tools, QWidget* Parent = nullptr);

    // Shows the page of the current tool.
    void ShowPageFor(TEditTool Tool);
    TOptionPage Page() const { return FPage; }
    // Brings every control in line with the editor state.
    void Refresh();
    // The "Selection" page, where its three buttons go.
    QWidget* SelectionPage() const { return FPages[std::size_t(TOptionPage::opSelection)]; }

    QComboBox* cbShapeWidth = nullptr;
    QComboBox* cbBrushSize = nullptr;
    QComboBox* cbLineWidth = nullptr;
    QComboBox* cbReplacerSize = nullptr;
    QComboBox* cbAirbrushSize = nullptr;
    QSlider* tbFillTolerance = nullptr;
    QLabel* lbFillTolerance = nullptr;
    QCheckBox* cbFillTransparent = nullptr;
    QLabel* pnlReplace = nullptr;
    QLabel* pnlWith = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QComboBox* SizeList(QWidget* Page, std::int32_t TEditorRecord::*Field);
    void PickReplacerColor(bool Replace);

    TEditorTools& FTools;
    TOptionPage FPage = TOptionPage::opNone;
    QWidget* FPages[8] = {};
    std::vector<std::function<void()>> FRefreshers;
    bool FRefreshing = false;
};

// The foreground and background swatches with the swap button, below the tool bar.
class TColorSwatches : public QWidget {
public:
    TColorSwatches(TEditorTools& Tools, QWidget* Parent = nullptr);
    void Refresh();
    QToolButton* btnForeground = nullptr;
    QToolButton* btnBackground = nullptr;
    QToolButton* btnSwap = nullptr;

private:
    TEditorTools& FTools;
};

}  // namespace loomstep
