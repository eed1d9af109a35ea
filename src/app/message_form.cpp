/*
 * Lays out a modal information box on the stack with a style-sized information icon, the plain
 * text, the opt-out box and OK (plus Cancel on request). It runs the box with exec, then reads the
 * outcome and the opt-out box back into the caller's flag.
 */
#include "message_form.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace loomstep {

bool TMessageForm::Execute(QWidget* Parent, const QString& Text, const QString& Caption, bool& Show, bool AllowCancel)
{
    if (!Show) return true;
    QDialog Dialog(Parent);
    Dialog.setObjectName(QStringLiteral("MessageForm"));
    Dialog.setWindowTitle(Caption);
    auto* Icon = new QLabel(&Dialog);
    // The icon is scaled to the style's message-box icon size, so it matches the size of standard
    // message boxes.
    const int Side = Dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &Dialog);
    Icon->setPixmap(Dialog.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(Side, Side));
    Icon->setAlignment(Qt::AlignTop);
    auto* Label = new QLabel(Text, &Dialog);
    Label->setTextFormat(Qt::PlainText);
    Label->setWordWrap(true);
    Label->setMinimumWidth(320);
    auto* DontShow = new QCheckBox(QStringLiteral("&Do not show this again"), &Dialog);
    DontShow->setObjectName(QStringLiteral("cbDontShow"));
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &Dialog);
    if (AllowCancel) Buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);

    auto* Top = new QHBoxLayout;
    Top->addWidget(Icon);
    Top->addSpacing(19);
    Top->addWidget(Label, 1);
    auto* Layout = new QVBoxLayout(&Dialog);
    Layout->addLayout(Top);
    Layout->addWidget(DontShow);
    Layout->addWidget(Buttons);

    int Result = Dialog.exec();
    // Without Cancel, Esc means OK.
    if (!AllowCancel) Result = QDialog::Accepted;
    // Show is written on every path that shows the dialog. Ticking the box and then pressing
    // Cancel still returns false, and it makes the next call return true without asking.
    Show = !DontShow->isChecked();
    return Result == QDialog::Accepted;
}

}  // namespace loomstep
