/*
 * Defines the two export dialogs. THTMLForm keeps the generated HTML in sync with its fields:
 * every edit of the hint, border, address or target calls GenerateCode, which hands the current
 * texts to GenerateHtmlCode and shows the result in a read-only memo. The caller sets ImageName,
 * ImageWidth and ImageHeight before Execute, because Execute copies the name into its field and
 * builds the first code from them. TWebForm keeps one colour in FColor and shows it on a panel
 * label. Both its pick button and a left click on the panel, caught by the event filter, open the
 * program's colour picker, and its help button calls OnHelp.
 */
#include "web_forms.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <optional>

#include "color_picker.h"
#include "web_export.h"

namespace loomstep {

namespace {

// The preview dialog picks its colour with the program's colour picker.
std::optional<QColor> ChooseColor(QWidget* Parent, const QColor& Start)
{
    // Color32 takes 8-bit parts, and QColor's red(), green() and blue() are already in 0–255, so
    // the casts keep the values.
    const auto Choice = TfmColorPickerEx::Execute(Color32(std::uint8_t(Start.red()), std::uint8_t(Start.green()), std::uint8_t(Start.blue())), Parent);
    // A false Choice gives nullopt, and the caller then keeps its current colour.
    if (!Choice)
        return std::nullopt;
    return QColor(RedComponent(Choice->Color), GreenComponent(Choice->Color), BlueComponent(Choice->Color));
}

}  // namespace

THTMLForm::THTMLForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("HTMLForm"));
    setWindowTitle(QStringLiteral("Generate HTML Code"));

    auto* Image = new QGroupBox(QStringLiteral("Image Attributes"), this);
    auto* ImageLayout = new QFormLayout(Image);
    edFileName = new QLineEdit(Image);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    // Read-only because the name comes from ImageName, which Execute copies in.
    edFileName->setReadOnly(true);
    edHint = new QLineEdit(Image);
    edHint->setObjectName(QStringLiteral("edHint"));
    seBorder = new QSpinBox(Image);
    seBorder->setObjectName(QStringLiteral("seBorder"));
    // The range is 0 to 30000; GenerateCode uses cleanText, so the border attribute gets the bare
    // digits.
    seBorder->setRange(0, 30000);
    seBorder->setValue(0);
    ImageLayout->addRow(QStringLiteral("&File Name:"), edFileName);
    ImageLayout->addRow(QStringLiteral("Picture &Hint:"), edHint);
    ImageLayout->addRow(QStringLiteral("&Border:"), seBorder);

    auto* Link = new QGroupBox(QStringLiteral("Website Link"), this);
    auto* LinkLayout = new QFormLayout(Link);
    edAddress = new QLineEdit(QStringLiteral("http://"), Link);
    edAddress->setObjectName(QStringLiteral("edAddress"));
    auto* AddressRow = new QHBoxLayout;
    AddressRow->addWidget(edAddress, 1);
    auto* AddressNote = new QLabel(QStringLiteral("You must include http://"), Link);
    AddressNote->setEnabled(false);
    AddressRow->addWidget(AddressNote);
    cbTarget = new QComboBox(Link);
    cbTarget->setObjectName(QStringLiteral("cbTarget"));
    cbTarget->setEditable(true);
    cbTarget->addItems({QStringLiteral("_self"), QStringLiteral("_top"), QStringLiteral("_blank"), QStringLiteral("_parent")});
    // No item is selected and the edit text is empty, so no target attribute is written until the
    // user picks or types one.
    cbTarget->setCurrentIndex(-1);
    cbTarget->setEditText({});
    auto* AddressLabel = new QLabel(QStringLiteral("&Address:"), Link);
    AddressLabel->setBuddy(edAddress);
    LinkLayout->addRow(AddressLabel, AddressRow);
    LinkLayout->addRow(QStringLiteral("&Target:"), cbTarget);

    auto* Generated = new QGroupBox(QStringLiteral("Generated HTML Code"), this);
    auto* GeneratedLayout = new QVBoxLayout(Generated);
    memCode = new QPlainTextEdit(Generated);
    memCode->setObjectName(QStringLiteral("memCode"));
    memCode->setReadOnly(true);
    // Fixed at five text lines plus 12 pixels for the frame and margins.
    memCode->setFixedHeight(memCode->fontMetrics().lineSpacing() * 5 + 12);
    auto* Copy = new QPushButton(QStringLiteral("Copy"), Generated);
    Copy->setObjectName(QStringLiteral("btnCopy"));
    GeneratedLayout->addWidget(memCode);
    GeneratedLayout->addWidget(Copy, 0, Qt::AlignRight);

    auto* Note = new QLabel(QStringLiteral("<b>Note</b><br>For this code to work properly, you must upload your animation "
                                           "file to<br><b>the same directory</b> where your web page HTML file is located."),
                            this);
    Note->setObjectName(QStringLiteral("lblNote"));
    Note->setTextFormat(Qt::RichText);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Image);
    Layout->addWidget(Link);
    Layout->addWidget(Generated);
    Layout->addWidget(Note);
    Layout->addWidget(Buttons);
    // SetFixedSize makes the dialog take its layout's size hint and stops the user from resizing
    // it.
    Layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The dialog is the context object, so these connections end when the dialog is destroyed.
    connect(Copy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(edHint, &QLineEdit::textChanged, this, [this] { GenerateCode(); });
    // textChanged fires on every edit of the spin box text, so the code follows the border as it
    // is typed.
    connect(seBorder, &QSpinBox::textChanged, this, [this] { GenerateCode(); });
    connect(edAddress, &QLineEdit::textChanged, this, [this] { GenerateCode(); });
    connect(cbTarget, &QComboBox::editTextChanged, this, [this] { GenerateCode(); });
}

bool THTMLForm::Execute()
{
    edFileName->setText(ImageName);
    edHint->setFocus();
    // No change signal has fired for the starting values, so the code is built once here.
    GenerateCode();
    // The size is fixed before centring, so rect() has its final size when the dialog is moved to
    // the middle of the primary screen's free area.
    adjustSize();
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
    return exec() == QDialog::Accepted;
}

void THTMLForm::GenerateCode()
{
    // The braces fill THtmlCodeInput in its field order: ImageName, ImageWidth, ImageHeight, Hint,
    // Border, Address, Target.
    memCode->setPlainText(GenerateHtmlCode({ImageName, ImageWidth, ImageHeight, edHint->text(), seBorder->cleanText(),
                                            edAddress->text(), cbTarget->currentText()}));
}

QString THTMLForm::Code() const
{
    // The memo shows line breaks as LF; the code has CR LF.
    return memCode->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

void THTMLForm::btnCopyClick()
{
    // Copies Code() rather than the memo's text, so the clipboard gets CR LF line breaks.
    QApplication::clipboard()->setText(Code());
}

TWebForm::TWebForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("WebForm"));
    setWindowTitle(QStringLiteral("Preview in Web Browser"));
    auto* Label = new QLabel(QStringLiteral("&Background Color:"), this);
    pnlColor = new QLabel(this);
    pnlColor->setObjectName(QStringLiteral("BackColor"));
    pnlColor->setFrameShape(QFrame::Panel);
    pnlColor->setFrameShadow(QFrame::Sunken);
    pnlColor->setFixedSize(64, 22);
    // The panel has no content, so filling its background with the palette's Window colour is what
    // shows FColor.
    pnlColor->setAutoFillBackground(true);
    pnlColor->setCursor(Qt::PointingHandCursor);
    // Lets a click on the panel open the picker, as the button does.
    pnlColor->installEventFilter(this);
    auto* Pick = new QPushButton(QStringLiteral("..."), this);
    Pick->setObjectName(QStringLiteral("btnPickColor"));
    Pick->setFixedWidth(32);
    // A label cannot take focus, so the "&Background Color" mnemonic moves focus to the pick
    // button.
    Label->setBuddy(Pick);
    auto* Row = new QHBoxLayout;
    Row->addWidget(Label);
    Row->addWidget(pnlColor);
    Row->addWidget(Pick);
    Row->addStretch(1);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Row);
    Layout->addSpacing(8);
    Layout->addWidget(Buttons);
    Layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Pick, &QPushButton::clicked, this, [this] { PickColor(); });
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Buttons, &QDialogButtonBox::helpRequested, this, [this] {
        // OnHelp may be left empty; the help button then does nothing.
        if (OnHelp) OnHelp();
    });
    SetBackColor(Qt::white);
}

void TWebForm::SetBackColor(const QColor& Color)
{
    // toRgb converts a colour given in another spec, such as HSV, and alpha is forced to 255, so
    // BackColor() is always opaque RGB.
    FColor = Color.toRgb();
    FColor.setAlpha(255);
    QPalette P = pnlColor->palette();
    P.setColor(QPalette::Window, FColor);
    pnlColor->setPalette(P);
}

void TWebForm::PickColor()
{
    // A cancelled picker leaves FColor and the panel as they were.
    if (const auto Color = ChooseColor(this, FColor))
        SetBackColor(*Color);
}

bool TWebForm::Execute()
{
    return exec() == QDialog::Accepted;
}

bool TWebForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // The type test comes first, so the cast only runs on a mouse event. Only a left-button
    // release on the panel counts.
    if (Watched == pnlColor && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        PickColor();
        // Returning true consumes the click, so the label sees nothing more of it.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

}  // namespace loomstep
