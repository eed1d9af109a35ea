#pragma once

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QString>

namespace loomstep {

// One command of the main window as the user meets it: caption, hint ("short|long", the long
// part goes to the status bar), shortcut and icon (a name of the icon theme).
struct TActionInfo {
    const char* Name;
    const char* Caption;
    const char* Hint;
    QKeySequence Shortcut;
    const char* Icon;
};

// Every command of the main window, in one table.
const std::vector<TActionInfo>& MainActionTable();

// The window's actions, built once from the table. An action is available once a command is
// bound to it; the enable rules never enable an action that is not.
class TActionSet {
public:
    explicit TActionSet(QObject* Owner);

    QAction* operator[](const QString& Name) const;
    const QList<QAction*>& All() const { return FAll; }

    // Binds the command of an action; the action becomes available.
    template <typename F>
    void Bind(const QString& Name, F&& Handler)
    {
        QAction* A = (*this)[Name];
        QObject::connect(A, &QAction::triggered, A, std::forward<F>(Handler));
        A->setProperty("available", true);
    }
    static bool Available(const QAction* A) { return A->property("available").toBool(); }
    // Enables an available action when Rule holds; an unavailable one stays disabled.
    static void SetEnabled(QAction* A, bool Rule) { A->setEnabled(Rule && Available(A)); }

    // Captions and hints again from the current language.
    void Retranslate();

private:
    QHash<QString, QAction*> FByName;
    QList<QAction*> FAll;
};

// The short part of a hint (before '|') and the long part (after it; the whole text without one).
QString HintShort(const QString& Hint);
QString HintLong(const QString& Hint);

}  // namespace loomstep
