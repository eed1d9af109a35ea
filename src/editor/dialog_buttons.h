#pragma once

#include <QDialogButtonBox>

class QDialog;

namespace loomstep {

// The OK and Cancel buttons of a dialog, named btnOk and btnCancel, accepting and rejecting it.
QDialogButtonBox* MakeOkCancelButtons(QDialog* Dialog);

}  // namespace loomstep
