#pragma once

#include <QString>

class QWidget;

namespace loomstep {

// The message that can be turned off: when Show is already false nothing appears and the answer
// is OK. Otherwise the dialog asks modally (with Cancel when AllowCancel) and afterwards Show
// becomes the negation of its "Do not show this again" box. Returns whether OK was chosen.
class TMessageForm {
public:
    static bool Execute(QWidget* Parent, const QString& Text, const QString& Caption, bool& Show, bool AllowCancel);
};

}  // namespace loomstep
