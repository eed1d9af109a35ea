/*
 * Builds the Rotate Selection dialog: a spin box for whole degrees from 0 to 360, starting at 90
 * and shown with a degree sign, a Smooth check box, and OK and Cancel buttons. Execute runs the
 * dialog modally and copies the two values into the caller's variables only on OK, leaving them
 * untouched on Cancel.
 */
#include "rotate_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace loomstep {

TfmRotate::TfmRotate(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmRotate"));
    setWindowTitle(QStringLiteral("Rotate Selection"));
    seAngle = new QSpinBox(this);
    seAngle->setObjectName(QStringLiteral("seAngle"));
    seAngle->setRange(0, 360);
    seAngle->setValue(90);
    seAngle->setSuffix(QStringLiteral("\u00B0"));
    cbSmooth = new QCheckBox(QStringLiteral("Smooth"), this);
    cbSmooth->setObjectName(QStringLiteral("cbSmooth"));
    auto* Form = new QFormLayout;
    auto* Label = new QLabel(QStringLiteral("&Angle:"), this);
    // The buddy lets the label's Alt+A mnemonic move focus to the spin box.
    Label->setBuddy(seAngle);
    Form->addRow(Label, seAngle);
    Form->addRow(QString(), cbSmooth);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Column = new QVBoxLayout(this);
    Column->addLayout(Form);
    Column->addWidget(Buttons);
    setSizeGripEnabled(false);
}

bool TfmRotate::Execute(int& Angle, bool& Smooth)
{
    // Selecting the whole value first means typing replaces the old angle instead of adding to it.
    seAngle->selectAll();
    seAngle->setFocus();
    if (exec() != QDialog::Accepted) return false;
    Angle = seAngle->value();
    Smooth = cbSmooth->isChecked();
    return true;
}

}  // namespace loomstep
