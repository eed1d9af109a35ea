/*
 * Builds the tool option pages shown in a stacked widget, the custom size dialog and the
 * foreground/background swatches. Every control writes straight into the editor record of the
 * TEditorTools it was given, and registers a refresher closure in FRefreshers that reads the value
 * back. Refresh runs all refreshers with FRefreshing set, so that signals raised by setChecked or
 * setValue are ignored instead of written back. Size lists map an index to SizeListValues; their
 * last item, "...", opens TfmPixels. List choices and button clicks also call the tools'
 * OnFocusKeys.
 */
#include "tool_options.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "color_picker.h"

namespace loomstep {

QStringList SizeListItems()
{
    QStringList Items;
    // Values up to 8 get a space before "px" ("8 px") and larger ones do not ("10px");
    // SizeListIndexFor matches both forms.
    for (int V : SizeListValues) Items << (V <= 8 ? QStringLiteral("%1 px").arg(V) : QStringLiteral("%1px").arg(V));
    Items << QStringLiteral("...");
    return Items;
}

// Found starts at "..." and the loop never tests that item. For Value 10, "10px" starts with
// "10p", giving index 8. For 1, only "1 px" starts with "1 " or "1p", giving 0. For 12, nothing
// matches and the result is 11, "...".
int SizeListIndexFor(int Value)
{
    const QStringList Items = SizeListItems();
    const QString N = QString::number(Value);
    int Found = int(Items.size()) - 1;
    for (int I = 0; I < Items.size() - 1; ++I)
        if (Items[I].startsWith(N + u' ') || Items[I].startsWith(N + u'p')) Found = I;
    return Found;
}

TfmPixels::TfmPixels(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmPixels"));
    setWindowTitle(QStringLiteral("Custom Size"));
    seValue = new QSpinBox(this);
    seValue->setObjectName(QStringLiteral("seValue"));
    // setValue clamps to this range, so Execute shows a Value of 0 as 1 and a Value of 150 as 100.
    seValue->setRange(1, 100);
    auto* Form = new QFormLayout;
    Form->addRow(QStringLiteral("&Value:"), seValue);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addWidget(Buttons);
}

// Value is written only on OK; Cancel leaves the caller's number as it was.
bool TfmPixels::Execute(int& Value)
{
    seValue->setValue(Value);
    seValue->selectAll();
    if (exec() != QDialog::Accepted) return false;
    Value = seValue->value();
    return true;
}

namespace {

// Every page owns a horizontal layout that RowOf casts back to.
QWidget* NewPage(QWidget* Parent, const char* Name)
{
    auto* Page = new QWidget(Parent);
    Page->setObjectName(QString::fromLatin1(Name));
    auto* Row = new QHBoxLayout(Page);
    Row->setContentsMargins(4, 2, 4, 2);
    return Page;
}

// The static_cast is valid only for pages made by NewPage.
QHBoxLayout* RowOf(QWidget* Page)
{
    return static_cast<QHBoxLayout*>(Page->layout());
}

// Inside an exclusive QButtonGroup these checkable buttons behave as a set of radio choices.
QToolButton* ToggleButton(QWidget* Page, const QString& Caption, const char* Name)
{
    auto* B = new QToolButton(Page);
    B->setObjectName(QString::fromLatin1(Name));
    B->setText(Caption);
    B->setCheckable(true);
    B->setAutoRaise(true);
    return B;
}

}  // namespace

// The list reads and writes the editor record through the member pointer Field, so one helper
// serves every size and width field.
QComboBox* TToolOptions::SizeList(QWidget* Page, std::int32_t TEditorRecord::*Field)
{
    auto* List = new QComboBox(Page);
    List->addItems(SizeListItems());
    connect(List, &QComboBox::activated, this, [this, List, Field](int Index) {
        if (FRefreshing) return;
        std::int32_t& Value = FTools.Editor().*Field;
        // Indexes below the count of SizeListValues are fixed sizes. The last index opens
        // TfmPixels on the current value, and Cancel leaves the value unchanged.
        if (Index < int(std::size(SizeListValues))) {
            Value = SizeListValues[Index];
        } else {
            TfmPixels Form(this);
            int V = Value;
            if (Form.Execute(V)) Value = V;
        }
        // Reselects the item that matches the stored value. A custom 15 lands on "15px", a custom
        // 12 on "...", and after Cancel the previous item returns.
        Refresh();
    });
    // Registered here so that Refresh keeps this list in step with the field.
    FRefreshers.push_back([this, List, Field] { List->setCurrentIndex(SizeListIndexFor(FTools.Editor().*Field)); });
    return List;
}

TToolOptions::TToolOptions(TEditorTools& Tools, QWidget* Parent) : QStackedWidget(Parent), FTools(Tools)
{
    setObjectName(QStringLiteral("ToolOptions"));
    // Each row control goes into the page's own layout, in the order it is added.
    auto Label = [](QWidget* Page, const char* Text) { RowOf(Page)->addWidget(new QLabel(QString::fromUtf8(Text), Page)); };
    // The caption is always "Smooth". toggled also fires on the setChecked of a refresh, so the
    // handler writes only when FRefreshing is false.
    auto Check = [&](QWidget* Page, const char* Name, bool TEditorRecord::*Field) {
        auto* Box = new QCheckBox(QStringLiteral("Smooth"), Page);
        Box->setObjectName(QString::fromLatin1(Name));
        connect(Box, &QCheckBox::toggled, this, [this, Field](bool On) {
            if (!FRefreshing) FTools.Editor().*Field = On;
        });
        FRefreshers.push_back([this, Box, Field] { Box->setChecked(FTools.Editor().*Field); });
        RowOf(Page)->addWidget(Box);
    };
    // Round / Rectangular for a style field.
    auto Styles = [&](QWidget* Page, const char* Prefix, std::int32_t TEditorRecord::*Field, bool RectEnabled) {
        Label(Page, "Brush:");
        auto* Group = new QButtonGroup(Page);
        // The temporary std::string lives until ToggleButton returns, and ToggleButton copies the
        // name into a QString.
        auto* Round = ToggleButton(Page, QStringLiteral("Round"), (std::string(Prefix) + "Round").c_str());
        auto* Rect = ToggleButton(Page, QStringLiteral("Rectangular"), (std::string(Prefix) + "Rect").c_str());
        // The brush page passes false, so its Rectangular button stays disabled.
        Rect->setEnabled(RectEnabled);
        Group->addButton(Round, 0);
        Group->addButton(Rect, 1);
        // idClicked comes only from user clicks, not from the refresher's setChecked, so no
        // FRefreshing guard is needed.
        connect(Group, &QButtonGroup::idClicked, this, [this, Field](int Id) { FTools.Editor().*Field = Id; });
        FRefreshers.push_back([this, Group, Field] {
            if (auto* B = Group->button(FTools.Editor().*Field == 1 ? 1 : 0)) B->setChecked(true);
        });
        RowOf(Page)->addWidget(Round);
        RowOf(Page)->addWidget(Rect);
    };

    // A labelled size or width list on a page.
    auto SizeRow = [&](QWidget* Page, const char* Caption, const char* Name, std::int32_t TEditorRecord::*Field) {
        Label(Page, Caption);
        QComboBox* List = SizeList(Page, Field);
        List->setObjectName(QString::fromLatin1(Name));
        RowOf(Page)->addWidget(List);
        return List;
    };

    auto* None = NewPage(this, "pgNone");
    FPages[std::size_t(TOptionPage::opNone)] = None;

    auto* Shape = NewPage(this, "pgShape");
    cbShapeWidth = SizeRow(Shape, "Width:", "cbShapeWidth", &TEditorRecord::ShapeWidth);
    Label(Shape, "Fill:");
    auto* FillGroup = new QButtonGroup(Shape);
    // Caption and object name pairs; the row index becomes the button id stored in ShapeFill.
    const char* FillNames[3][2] = {{"Empty Fill", "btnEmptyFill"}, {"Fill With Color", "btnFillWithColor"},
                                   {"Solid Fill", "btnSolidFill"}};
    for (int I = 0; I < 3; ++I) {
        auto* B = ToggleButton(Shape, QString::fromLatin1(FillNames[I][0]), FillNames[I][1]);
        FillGroup->addButton(B, I);
        RowOf(Shape)->addWidget(B);
    }
    connect(FillGroup, &QButtonGroup::idClicked, this, [this](int Id) { FTools.Editor().ShapeFill = Id; });
    FRefreshers.push_back([this, FillGroup] {
        // Clamping makes an out-of-range ShapeFill still check a button: 5 checks Solid Fill and
        // -1 checks Empty Fill.
        if (auto* B = FillGroup->button(std::clamp(FTools.Editor().ShapeFill, 0, 2))) B->setChecked(true);
    });
    Check(Shape, "cbShapeSmooth", &TEditorRecord::ShapeSmooth);
    FPages[std::size_t(TOptionPage::opShape)] = Shape;

    auto* Brush = NewPage(this, "pgBrush");
    cbBrushSize = SizeRow(Brush, "Size:", "cbBrushSize", &TEditorRecord::BrushSize);
    Styles(Brush, "btnBrush", &TEditorRecord::BrushStyle, false);
    Check(Brush, "cbBrushSmooth", &TEditorRecord::BrushSmooth);
    FPages[std::size_t(TOptionPage::opBrush)] = Brush;

    auto* Line = NewPage(this, "pgLine");
    cbLineWidth = SizeRow(Line, "Width:", "cbLineWidth", &TEditorRecord::LineWidth);
    Check(Line, "cbLineSmooth", &TEditorRecord::LineSmooth);
    FPages[std::size_t(TOptionPage::opLine)] = Line;

    auto* Replacer = NewPage(this, "pgReplacer");
    cbReplacerSize = SizeRow(Replacer, "Size:", "cbReplacerSize", &TEditorRecord::ReplacerBrushSize);
    Styles(Replacer, "btnReplacer", &TEditorRecord::ReplacerBrushStyle, true);
    // Builds Replace first, then With: a label, a swatch that eventFilter makes clickable, and a
    // "..." button. Both swatch and button open PickReplacerColor.
    for (bool IsReplace : {true, false}) {
        Label(Replacer, IsReplace ? "Replace:" : "With:");
        auto* Swatch = new QLabel(Replacer);
        Swatch->setObjectName(IsReplace ? QStringLiteral("pnlReplace") : QStringLiteral("pnlWith"));
        Swatch->setCursor(Qt::PointingHandCursor);
        Swatch->installEventFilter(this);
        auto* More = new QPushButton(QStringLiteral("..."), Replacer);
        More->setObjectName(IsReplace ? QStringLiteral("btnReplaceColor") : QStringLiteral("btnWithColor"));
        More->setFixedWidth(28);
        connect(More, &QPushButton::clicked, this, [this, IsReplace] { PickReplacerColor(IsReplace); });
        (IsReplace ? pnlReplace : pnlWith) = Swatch;
        RowOf(Replacer)->addWidget(Swatch);
        RowOf(Replacer)->addWidget(More);
    }
    FRefreshers.push_back([this] {
        const TEditorRecord& Ed = FTools.Editor();
        // 0 is what PickReplacerColor stores for a transparent choice, and the last argument tells
        // ColorSwatch whether the colour is 0.
        pnlReplace->setPixmap(ColorSwatch(Ed.ReplacerReplace, QSize(22, 18), Ed.ReplacerReplace == 0));
        pnlWith->setPixmap(ColorSwatch(Ed.ReplacerWith, QSize(22, 18), Ed.ReplacerWith == 0));
    });
    FPages[std::size_t(TOptionPage::opReplacer)] = Replacer;

    auto* Airbrush = NewPage(this, "pgAirbrush");
    cbAirbrushSize = SizeRow(Airbrush, "Size:", "cbAirbrushSize", &TEditorRecord::AirbrushSize);
    Styles(Airbrush, "btnAirbrush", &TEditorRecord::AirbrushStyle, true);
    FPages[std::size_t(TOptionPage::opAirbrush)] = Airbrush;

    // Left empty here; SelectionPage hands it out so its buttons can be added elsewhere.
    FPages[std::size_t(TOptionPage::opSelection)] = NewPage(this, "pgSelection");

    auto* Fill = NewPage(this, "pgFill");
    Label(Fill, "Fill Tolerance:");
    tbFillTolerance = new QSlider(Qt::Horizontal, Fill);
    tbFillTolerance->setObjectName(QStringLiteral("tbFillTolerance"));
    tbFillTolerance->setRange(0, 100);
    tbFillTolerance->setFixedWidth(160);
    lbFillTolerance = new QLabel(Fill);
    lbFillTolerance->setObjectName(QStringLiteral("lbFillTolerance"));
    lbFillTolerance->setMinimumWidth(28);
    cbFillTransparent = new QCheckBox(QStringLiteral("Fill with Transparency"), Fill);
    cbFillTransparent->setObjectName(QStringLiteral("cbFillTransparent"));
    // The number label follows the slider even during a refresh, but the editor field changes only
    // on user moves.
    connect(tbFillTolerance, &QSlider::valueChanged, this, [this](int V) {
        lbFillTolerance->setText(QString::number(V));
        if (!FRefreshing) FTools.Editor().FillTolerance = V;
    });
    connect(cbFillTransparent, &QCheckBox::toggled, this, [this](bool On) {
        if (!FRefreshing) FTools.Editor().FillWithTransparent = On;
    });
    FRefreshers.push_back([this] {
        // Clamped to the slider's 0..100. The label is set from the slider because valueChanged
        // does not fire when the value is unchanged.
        tbFillTolerance->setValue(std::clamp(FTools.Editor().FillTolerance, 0, 100));
        lbFillTolerance->setText(QString::number(tbFillTolerance->value()));
        cbFillTransparent->setChecked(FTools.Editor().FillWithTransparent);
    });
    RowOf(Fill)->addWidget(tbFillTolerance);
    RowOf(Fill)->addWidget(lbFillTolerance);
    RowOf(Fill)->addWidget(cbFillTransparent);
    FPages[std::size_t(TOptionPage::opFill)] = Fill;

    // All eight slots were filled above, and RowOf would fail on an empty one. The stretch pushes
    // the controls left, and adding the pages in slot order makes stack positions match
    // TOptionPage values.
    for (QWidget* Page : FPages) {
        RowOf(Page)->addStretch(1);
        addWidget(Page);
    }
    // A choice made here hands the keyboard back to the editor, so that the tool letters and
    // [ ] work at once.
    auto KeysBack = [this] {
        if (FTools.OnFocusKeys) FTools.OnFocusKeys();
    };
    // Connected after every page exists, so every list and button is found. Qt runs slots in
    // connection order, so the value handlers connected earlier run first.
    for (QComboBox* List : findChildren<QComboBox*>()) connect(List, &QComboBox::activated, this, KeysBack);
    for (QAbstractButton* Button : findChildren<QAbstractButton*>()) connect(Button, &QAbstractButton::clicked, this, KeysBack);
    connect(tbFillTolerance, &QSlider::sliderReleased, this, KeysBack);
    // The controls are filled before the current tool's page is shown.
    Refresh();
    ShowPageFor(FTools.Tool());
}

void TToolOptions::ShowPageFor(TEditTool Tool)
{
    // Kept so that Page() reports the page on show.
    FPage = OptionPageFor(Tool);
    setCurrentWidget(FPages[std::size_t(FPage)]);
}

void TToolOptions::Refresh()
{
    // Set for the whole pass so that the handlers ignore the signals the refreshers cause.
    FRefreshing = true;
    for (const auto& R : FRefreshers) R();
    FRefreshing = false;
}

void TToolOptions::PickReplacerColor(bool Replace)
{
    TEditorRecord& E = FTools.Editor();
    // A reference into the editor record: the picker opens on it, and the chosen colour is written
    // back through it.
    TColor32& Field = Replace ? E.ReplacerReplace : E.ReplacerWith;
    const auto Choice = TfmColorPickerEx::Execute(Field, this, true);
    // A cancelled picker returns nothing, and the field stays unchanged.
    if (!Choice) return;
    // A transparent choice is stored as 0, which the replacer swatches show as transparent.
    Field = Choice->Transparent ? 0 : Choice->Color;
    Refresh();
}

bool TToolOptions::eventFilter(QObject* Watched, QEvent* Event)
{
    // A mouse release on either swatch opens its picker. Returning true consumes the event.
    if (Event->type() == QEvent::MouseButtonRelease && (Watched == pnlReplace || Watched == pnlWith)) {
        PickReplacerColor(Watched == pnlReplace);
        return true;
    }
    return QStackedWidget::eventFilter(Watched, Event);
}

// Stacks the foreground swatch at the left, the background swatch at the right and the swap button
// centred below. Each picker applies its choice through the tools' setters, not the record.
TColorSwatches::TColorSwatches(TEditorTools& Tools, QWidget* Parent) : QWidget(Parent), FTools(Tools)
{
    setObjectName(QStringLiteral("ColorSwatches"));
    btnForeground = new QToolButton(this);
    btnForeground->setObjectName(QStringLiteral("btnForeground"));
    btnForeground->setToolTip(QStringLiteral("Foreground Color"));
    btnBackground = new QToolButton(this);
    btnBackground->setObjectName(QStringLiteral("btnBackground"));
    btnBackground->setToolTip(QStringLiteral("Background Color"));
    btnSwap = new QToolButton(this);
    btnSwap->setObjectName(QStringLiteral("btnSwap"));
    btnSwap->setText(QStringLiteral("\u21C5"));
    btnSwap->setToolTip(QStringLiteral("Swap Foreground / Background Colors (X)"));
    btnSwap->setAutoRaise(true);
    for (QToolButton* B : {btnForeground, btnBackground}) {
        B->setIconSize(QSize(22, 22));
        B->setAutoRaise(true);
    }
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 4, 0, 4);
    Layout->setSpacing(0);
    Layout->addWidget(btnForeground, 0, Qt::AlignLeft);
    Layout->addWidget(btnBackground, 0, Qt::AlignRight);
    Layout->addWidget(btnSwap, 0, Qt::AlignHCenter);
    connect(btnForeground, &QToolButton::clicked, this, [this] {
        if (auto C = TfmColorPickerEx::Execute(FTools.Editor().FgCol, this)) FTools.SetForeground(C->Color);
    });
    connect(btnBackground, &QToolButton::clicked, this, [this] {
        if (auto C = TfmColorPickerEx::Execute(FTools.Editor().BgCol, this)) FTools.SetBackground(C->Color);
    });
    connect(btnSwap, &QToolButton::clicked, this, [this] { FTools.SwapColors(); });
    Refresh();
}

// Repaints both icons from the record's FgCol and BgCol.
void TColorSwatches::Refresh()
{
    btnForeground->setIcon(ColorSwatch(FTools.Editor().FgCol, QSize(22, 22)));
    btnBackground->setIcon(ColorSwatch(FTools.Editor().BgCol, QSize(22, 22)));
}

}  // namespace loomstep
