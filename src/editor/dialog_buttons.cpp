/*
 * Builds an OK/Cancel button box for a dialog, names each button so it can be found by object
 * name, and connects the box's accept and reject signals to the dialog.
 */
#include "dialog_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace loomstep {

QDialogButtonBox* MakeOkCancelButtons(QDialog* Dialog)
{
    // The dialog is the parent, so it owns the box and deletes it.
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(Buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return Buttons;
}

}  // namespace loomstep
