/*
 * Provides a resize dialog with linked pixel and percentage spin boxes, plus two subclasses.
 * TfmResize adds a smooth-resize check box; TfmResizeCanvas adds a 3 x 3 anchor grid. Only the
 * pair chosen by the radio buttons is enabled. Typing in it recomputes the other pair from the
 * original size, and with the aspect ratio kept, each width also sets its height and each height
 * its width. Put writes values with ChangingControls set, so writes do not re-enter the handlers.
 * NewWidth and NewHeight read only the pixel edits, which the percentage handlers keep current.
 */
#include "size_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "animation_transform.h"
#include "dialog_buttons.h"
#include "editable_image.h"

namespace loomstep {

namespace {

QSpinBox* SizeEdit(QWidget* Parent, const char* Name, int Max, const char* Suffix)
{
    auto* E = new QSpinBox(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    // Every edit allows 0, so a width or height of zero can be returned.
    E->setRange(0, Max);
    E->setSuffix(QString::fromLatin1(Suffix));
    E->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // With keyboard tracking, valueChanged fires on each keystroke, so the linked edits follow
    // while the user types.
    E->setKeyboardTracking(true);
    return E;
}

}  // namespace

TSizeDialog::TSizeDialog(int W, int H, QWidget* Parent) : QDialog(Parent), OrigW(W), OrigH(H)
{
    auto* Main = new QVBoxLayout(this);
    auto* Pixels = new QGroupBox(this);
    auto* PixelGrid = new QGridLayout(Pixels);
    rbPixels = new QRadioButton(QStringLiteral("Size in Pixels"), Pixels);
    rbPixels->setObjectName(QStringLiteral("rbPixels"));
    edW1 = SizeEdit(Pixels, "edW1", MaxTransformSide, " px");
    edH1 = SizeEdit(Pixels, "edH1", MaxTransformSide, " px");
    PixelGrid->addWidget(rbPixels, 0, 0, 1, 2);
    auto* LW1 = new QLabel(QStringLiteral("&Width:"), Pixels);
    auto* LH1 = new QLabel(QStringLiteral("&Height:"), Pixels);
    LW1->setBuddy(edW1);
    LH1->setBuddy(edH1);
    PixelGrid->addWidget(LW1, 1, 0);
    PixelGrid->addWidget(edW1, 1, 1);
    PixelGrid->addWidget(LH1, 2, 0);
    PixelGrid->addWidget(edH1, 2, 1);

    auto* Percent = new QGroupBox(this);
    auto* PercentGrid = new QGridLayout(Percent);
    rbPercent = new QRadioButton(QStringLiteral("Size in Percentage"), Percent);
    rbPercent->setObjectName(QStringLiteral("rbPercent"));
    edW2 = SizeEdit(Percent, "edW2", MaxTransformPercent, " %");
    edH2 = SizeEdit(Percent, "edH2", MaxTransformPercent, " %");
    PercentGrid->addWidget(rbPercent, 0, 0, 1, 2);
    auto* LW2 = new QLabel(QStringLiteral("W&idth:"), Percent);
    auto* LH2 = new QLabel(QStringLiteral("H&eight:"), Percent);
    LW2->setBuddy(edW2);
    LH2->setBuddy(edH2);
    PercentGrid->addWidget(LW2, 1, 0);
    PercentGrid->addWidget(edW2, 1, 1);
    PercentGrid->addWidget(LH2, 2, 0);
    PercentGrid->addWidget(edH2, 2, 1);

    // The two radio buttons sit in different boxes: one group keeps them exclusive.
    auto* Modes = new QButtonGroup(this);
    Modes->addButton(rbPixels);
    Modes->addButton(rbPercent);

    cbRatio = new QCheckBox(QStringLiteral("&Maintain aspect ratio"), this);
    cbRatio->setObjectName(QStringLiteral("cbRatio"));
    cbRatio->setChecked(true);

    Main->addWidget(Pixels);
    Main->addWidget(Percent);
    Main->addWidget(cbRatio);
    FExtra = new QVBoxLayout;
    Main->addLayout(FExtra);
    Main->addWidget(MakeOkCancelButtons(this));

    // The handlers are connected only after these values are set. ModeChanged is therefore called
    // by hand to apply the initial enabled states and colours.
    ChangingControls = true;
    edW1->setValue(OrigW);
    edH1->setValue(OrigH);
    edW2->setValue(100);
    edH2->setValue(100);
    rbPixels->setChecked(true);
    ChangingControls = false;
    ModeChanged();

    connect(edW1, &QSpinBox::valueChanged, this, [this] { edW1Change(); });
    connect(edH1, &QSpinBox::valueChanged, this, [this] { edH1Change(); });
    connect(edW2, &QSpinBox::valueChanged, this, [this] { edW2Change(); });
    connect(edH2, &QSpinBox::valueChanged, this, [this] { edH2Change(); });
    connect(rbPixels, &QRadioButton::toggled, this, [this] { ModeChanged(); });
}

int TSizeDialog::NewWidth() const { return edW1->value(); }
int TSizeDialog::NewHeight() const { return edH1->value(); }

// The previous flag is restored rather than cleared, so a Put nested inside another guarded write
// does not end the guard early.
void TSizeDialog::Put(QSpinBox* Edit, double Value)
{
    const bool Was = ChangingControls;
    ChangingControls = true;
    // The value is clamped to 0..maximum and rounded half to even; e.g. 12.5 becomes 12 and 13.5
    // becomes 14.
    Edit->setValue(RoundHalfEven(std::clamp(Value, 0.0, double(Edit->maximum()))));
    ChangingControls = Was;
}

void TSizeDialog::SetPercent()
{
    // E.g. an original width of 200 with 150 typed gives 75 %; a zero original side leaves its
    // percentage untouched.
    if (OrigW != 0) Put(edW2, double(edW1->value()) / OrigW * 100);
    if (OrigH != 0) Put(edH2, double(edH1->value()) / OrigH * 100);
}

void TSizeDialog::edW1Change()
{
    if (ChangingControls) return;
    // E.g. an original size of 200 x 100 with width 150 gives height 75.
    if (cbRatio->isChecked() && OrigW != 0) Put(edH1, double(edW1->value()) * OrigH / OrigW);
    // Percentages are derived only in pixel mode; in percentage mode they are what the user types.
    if (rbPixels->isChecked()) SetPercent();
}

void TSizeDialog::edH1Change()
{
    if (ChangingControls) return;
    if (cbRatio->isChecked() && OrigH != 0) Put(edW1, double(edH1->value()) * OrigW / OrigH);
    if (rbPixels->isChecked()) SetPercent();
}

void TSizeDialog::edW2Change()
{
    if (ChangingControls) return;
    // Keeping the ratio in percentage mode means the same percentage on both axes.
    if (cbRatio->isChecked()) Put(edH2, edW2->value());
    if (rbPercent->isChecked()) {
        // E.g. 50 % of 200 x 100 gives 100 x 50 in the pixel edits, which NewWidth and NewHeight
        // read.
        Put(edH1, double(edH2->value()) / 100 * OrigH);
        Put(edW1, double(edW2->value()) / 100 * OrigW);
    }
}

void TSizeDialog::edH2Change()
{
    if (ChangingControls) return;
    if (cbRatio->isChecked()) Put(edW2, edH2->value());
    if (rbPercent->isChecked()) {
        Put(edW1, double(edW2->value()) / 100 * OrigW);
        Put(edH1, double(edH2->value()) / 100 * OrigH);
    }
}

void TSizeDialog::ModeChanged()
{
    const bool Pixels = rbPixels->isChecked();
    // The inactive pair is greyed in the button-face colour, the active one has the window colour.
    for (QSpinBox* E : {edW1, edH1, edW2, edH2}) {
        // An edit is active when it belongs to the pair that the current mode selects.
        const bool Active = (E == edW1 || E == edH1) == Pixels;
        E->setEnabled(Active);
        QPalette P = E->palette();
        const QColor Back = palette().color(Active ? QPalette::Base : QPalette::Button);
        // The colour is set for every group, so the disabled edits show Button rather than the
        // style's own disabled base.
        for (auto Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            P.setColor(Group, QPalette::Base, Back);
        E->setPalette(P);
    }
}

TfmResize::TfmResize(int W, int H, QWidget* Parent) : TSizeDialog(W, H, Parent)
{
    setObjectName(QStringLiteral("fmResize"));
    setWindowTitle(QStringLiteral("Resize Animation"));
    cbSmooth = new QCheckBox(QStringLiteral("&Smooth resize"), this);
    cbSmooth->setObjectName(QStringLiteral("cbSmooth"));
    cbSmooth->setChecked(true);
    FExtra->addWidget(cbSmooth);
}

bool TfmResize::Smooth() const { return cbSmooth->isChecked(); }

namespace {

// The arrow or dot of one anchor cell, drawn for the cell's size.
QIcon AnchorIcon(int Image, int Size)
{
    QPixmap Pix(Size, Size);
    Pix.fill(Qt::transparent);
    // Image 0 is a blank cell, and 5 is the anchor's dot.
    if (Image == 0) return QIcon(Pix);
    QPainter P(&Pix);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(40, 40, 40));
    const double C = Size / 2.0;
    if (Image == 5) {
        P.drawEllipse(QPointF(C, C), Size * 0.18, Size * 0.18);
        return QIcon(Pix);
    }
    // Keypad digits: the column and row the arrow points to.
    const int Dx = (Image - 1) % 3 - 1, Dy = 1 - (Image - 1) / 3;
    P.translate(C, C);
    P.rotate(std::atan2(double(Dy), double(Dx)) * 180.0 / M_PI);
    // The arrow is drawn along +x around the centre, spanning 2 L, with the head Head deep and a
    // shaft 2 Shaft thick.
    const double L = Size * 0.32, Head = Size * 0.2, Shaft = Size * 0.07;
    QPainterPath Arrow;
    Arrow.moveTo(-L, -Shaft);
    Arrow.lineTo(L - Head, -Shaft);
    Arrow.lineTo(L - Head, -Head);
    Arrow.lineTo(L, 0);
    Arrow.lineTo(L - Head, Head);
    Arrow.lineTo(L - Head, Shaft);
    Arrow.lineTo(-L, Shaft);
    Arrow.closeSubpath();
    P.drawPath(Arrow);
    return QIcon(Pix);
}

}  // namespace

TfmResizeCanvas::TfmResizeCanvas(int W, int H, QWidget* Parent) : TSizeDialog(W, H, Parent)
{
    setObjectName(QStringLiteral("fmResizeCanvas"));
    setWindowTitle(QStringLiteral("Resize Canvas"));
    auto* Box = new QGroupBox(QStringLiteral("Anchor:"), this);
    auto* Grid = new QGridLayout(Box);
    Grid->setSpacing(2);
    static const char* const Names[9] = {"btnTopLeft", "btnTop",        "btnTopRight", "btnLeft",       "btnMiddle",
                                         "btnRight",   "btnBottomLeft", "btnBottom",   "btnBottomRight"};
    for (int I = 0; I < 9; ++I) {
        auto* B = new QToolButton(Box);
        B->setObjectName(QString::fromLatin1(Names[I]));
        B->setCheckable(true);
        B->setAutoExclusive(true);
        B->setFixedSize(32, 32);
        B->setIconSize(QSize(24, 24));
        connect(B, &QToolButton::clicked, this, [this, I] { SetAnchorPosition(I + 1); });
        Grid->addWidget(B, I / 3, I % 3);
        FButtons[I] = B;
    }
    auto* Row = new QHBoxLayout;
    Row->addStretch();
    Row->addWidget(Box);
    Row->addStretch();
    FExtra->addLayout(Row);
    SetAnchorPosition(5);
}

int TfmResizeCanvas::CellImage(int Anchor, int Cell)
{
    // Works out each cell's position relative to the anchor. E.g. with anchor 5 and cell 1, Dx and
    // Dy are -1, giving image 7, an arrow pointing up-left, away from the centre. With anchor 1,
    // cell 9 lies 2 away on both axes and gets 0, no icon.
    if (Anchor < 1 || Anchor > 9) Anchor = 5;
    // Rows: cell row minus anchor row, -2 to 2; columns likewise. Only the anchor's neighbours
    // show arrows, pointing away from it.
    static constexpr int Table[5][5] = {
        {0, 0, 0, 0, 0}, {0, 7, 8, 9, 0}, {0, 4, 5, 6, 0}, {0, 1, 2, 3, 0}, {0, 0, 0, 0, 0},
    };
    const int Dx = (Cell - 1) % 3 - (Anchor - 1) % 3, Dy = (Cell - 1) / 3 - (Anchor - 1) / 3;
    return Table[Dy + 2][Dx + 2];
}

void TfmResizeCanvas::SetAnchorPosition(int Anchor)
{
    // Out-of-range anchors fall back to 5, the centre.
    FAnchor = Anchor >= 1 && Anchor <= 9 ? Anchor : 5;
    RedrawAnchor();
}

void TfmResizeCanvas::RedrawAnchor()
{
    for (int I = 0; I < 9; ++I) {
        // Checking the anchor's button also unchecks the others through auto-exclusivity; icons
        // are redrawn because each one depends on the anchor.
        FButtons[I]->setChecked(I + 1 == FAnchor);
        FButtons[I]->setIcon(AnchorIcon(CellImage(FAnchor, I + 1), 24));
    }
}

}  // namespace loomstep
