#pragma once

#include <QColor>
#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace loomstep {

// "Generate HTML Code": the code that shows the saved animation on a web page, optionally as a
// link, rebuilt on every change and copied to the clipboard on request.
class THTMLForm : public QDialog {
public:
    explicit THTMLForm(QWidget* Parent = nullptr);

    QString ImageName;  // the file name without folder
    QString ImageWidth;
    QString ImageHeight;

    bool Execute();
    void GenerateCode();
    void btnCopyClick();
    QString Code() const;

private:
    QLineEdit* edFileName;
    QLineEdit* edHint;
    QSpinBox* seBorder;
    QLineEdit* edAddress;
    QComboBox* cbTarget;
    QPlainTextEdit* memCode;
};

// "Preview in Web Browser": chooses the page's background colour.
class TWebForm : public QDialog {
public:
    explicit TWebForm(QWidget* Parent = nullptr);

    QColor BackColor() const { return FColor; }
    void SetBackColor(const QColor& Color);
    // Opens the colour picker on the panel's colour.
    void PickColor();
    bool Execute();
    // The help button: the window that shows the dialog knows where the help is.
    std::function<void()> OnHelp;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QColor FColor;
    QLabel* pnlColor;
};

}  // namespace loomstep
