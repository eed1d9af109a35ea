#pragma once

#include <QString>

class QWidget;

namespace loomstep {

// The web addresses the about box links to. A distribution may replace them with the "URL"
// section of "product.dat" in the program's data folder ("strURLGeneral", "strURLSupport",
// "strURLForum"); a value that is not an http(s) address keeps the built-in one.
struct TProductLinks {
    QString General = QStringLiteral("https://loomstep.org/");
    QString Support = QStringLiteral("https://loomstep.org/support/");
    QString Forum = QStringLiteral("https://loomstep.org/forum/");
};
TProductLinks ReadProductLinks(const QString& DataFolder);

// The about box: version, licence and the three links.
void ShowAboutBox(QWidget* Parent, const TProductLinks& Links);

}  // namespace loomstep
