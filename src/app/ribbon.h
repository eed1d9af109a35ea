#pragma once

#include <QTabWidget>

class QAction;
class QToolButton;

namespace loomstep {

// A light ribbon: tabs of labelled groups of large buttons, each button running an action.
// A null action in a group's list starts a new column after a thin line.
class TRibbon : public QTabWidget {
public:
    explicit TRibbon(QWidget* Parent = nullptr);

    int AddTab(const QString& Key, const QString& Title);
    void AddGroup(int Tab, const QString& Key, const QString& Title, const QList<QAction*>& Actions);
    // The button at the left of the tabs that opens the application page.
    QToolButton* FileButton() const { return FFileButton; }
    // Tab and group titles again from the current language.
    void Retranslate();

private:
    QToolButton* FFileButton;
};

// A button that shows an action's icon and state but keeps a caption of its own.
QToolButton* MakeActionButton(QAction* Action, const QString& Caption, QWidget* Parent);
// A command button's tooltip: the command's name and, on a second line, what it does.
QString ActionButtonTip(const QAction* Action);

}  // namespace loomstep
