/*
 * A modal dialog that edits a TOnionSkinOptions and a separate "shown" flag. The constructor
 * copies the options into the controls and keeps the two tints in fields, since their only sign in
 * the dialog is the swatch icon on each colour button. The opacity slider and spin box are linked
 * both ways so either moves the other. UpdateControls enables each side's count and colour button
 * only while that side's box is checked, and Options() reads everything back, giving 0 frames for
 * an unchecked side.
 */
#include "onion_skin_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "color_picker.h"
#include "dialog_buttons.h"

namespace loomstep {

namespace {

// A 28 x 14 swatch of the colour, forced opaque and framed in dark grey, used as a colour button's
// icon.
QIcon Swatch(TColor32 Color)
{
    QPixmap P(28, 14);
    P.fill(QColor::fromRgba(Color | 0xFF000000));
    QPainter Frame(&P);
    Frame.setPen(Qt::darkGray);
    Frame.drawRect(0, 0, P.width() - 1, P.height() - 1);
    return QIcon(P);
}

// The spin box runs from 1, so a stored 0 shows as 1; a side with no frames is instead shown by
// its cleared check box.
QSpinBox* Count(QWidget* Parent, const char* Name, int Value)
{
    auto* E = new QSpinBox(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->setRange(1, MaxOnionFrames);
    E->setValue(std::clamp(Value, 1, MaxOnionFrames));
    return E;
}

}  // namespace

TfmOnionSkin::TfmOnionSkin(const TOnionSkinOptions& O, bool Shown, QWidget* Parent)
    : QDialog(Parent), FPreviousTint(O.PreviousTint), FNextTint(O.NextTint)
{
    setObjectName(QStringLiteral("fmOnionSkin"));
    setWindowTitle(QStringLiteral("Onion Skin"));
    auto* Main = new QVBoxLayout(this);
    cbShow = new QCheckBox(QStringLiteral("&Show the onion skin in the editor"), this);
    cbShow->setObjectName(QStringLiteral("cbShow"));
    cbShow->setChecked(Shown);
    Main->addWidget(cbShow);

    auto* Frames = new QGroupBox(QStringLiteral("Frames"), this);
    auto* Grid = new QGridLayout(Frames);
    cbPrevious = new QCheckBox(QStringLiteral("&Previous frames:"), Frames);
    cbPrevious->setObjectName(QStringLiteral("cbPrevious"));
    // A side counts as on when it has at least one frame.
    cbPrevious->setChecked(O.Previous > 0);
    sePrevious = Count(Frames, "sePrevious", O.Previous);
    btnPreviousColor = new QPushButton(Swatch(FPreviousTint), QStringLiteral("Colo&r..."), Frames);
    btnPreviousColor->setObjectName(QStringLiteral("btnPreviousColor"));
    cbNext = new QCheckBox(QStringLiteral("&Next frames:"), Frames);
    cbNext->setObjectName(QStringLiteral("cbNext"));
    cbNext->setChecked(O.Next > 0);
    seNext = Count(Frames, "seNext", O.Next);
    btnNextColor = new QPushButton(Swatch(FNextTint), QStringLiteral("Co&lor..."), Frames);
    btnNextColor->setObjectName(QStringLiteral("btnNextColor"));
    Grid->addWidget(cbPrevious, 0, 0);
    Grid->addWidget(sePrevious, 0, 1);
    Grid->addWidget(btnPreviousColor, 0, 2);
    Grid->addWidget(cbNext, 1, 0);
    Grid->addWidget(seNext, 1, 1);
    Grid->addWidget(btnNextColor, 1, 2);
    auto* OpacityLabel = new QLabel(QStringLiteral("&Opacity:"), Frames);
    tbOpacity = new QSlider(Qt::Horizontal, Frames);
    tbOpacity->setObjectName(QStringLiteral("tbOpacity"));
    tbOpacity->setRange(MinOnionOpacity, MaxOnionOpacity);
    tbOpacity->setPageStep(10);
    seOpacity = new QSpinBox(Frames);
    seOpacity->setObjectName(QStringLiteral("seOpacity"));
    seOpacity->setRange(MinOnionOpacity, MaxOnionOpacity);
    seOpacity->setSuffix(QStringLiteral(" %"));
    // The label's mnemonic moves focus to the slider.
    OpacityLabel->setBuddy(tbOpacity);
    // Both controls are set before they are connected, so no signal fires here and they start
    // equal.
    const int Opacity = std::clamp(O.Opacity, MinOnionOpacity, MaxOnionOpacity);
    tbOpacity->setValue(Opacity);
    seOpacity->setValue(Opacity);
    // setValue with an unchanged value emits nothing, so the two-way link stops after one round.
    connect(tbOpacity, &QSlider::valueChanged, seOpacity, &QSpinBox::setValue);
    connect(seOpacity, &QSpinBox::valueChanged, tbOpacity, &QSlider::setValue);
    Grid->addWidget(OpacityLabel, 2, 0);
    Grid->addWidget(tbOpacity, 2, 1);
    Grid->addWidget(seOpacity, 2, 2);
    auto* Fade = new QLabel(QStringLiteral("Of the nearest frames; each farther frame is fainter."), Frames);
    Grid->addWidget(Fade, 3, 0, 1, 3);
    Main->addWidget(Frames);

    auto* Place = new QGroupBox(QStringLiteral("Draw the frames"), this);
    auto* PlaceLayout = new QVBoxLayout(Place);
    rbUnder = new QRadioButton(QStringLiteral("&Under the current frame (seen through its transparent parts)"), Place);
    rbUnder->setObjectName(QStringLiteral("rbUnder"));
    rbOver = new QRadioButton(QStringLiteral("O&ver the current frame (for frames without transparency)"), Place);
    rbOver->setObjectName(QStringLiteral("rbOver"));
    (O.OverFrame ? rbOver : rbUnder)->setChecked(true);
    PlaceLayout->addWidget(rbUnder);
    PlaceLayout->addWidget(rbOver);
    Main->addWidget(Place);
    auto* Note = new QLabel(QStringLiteral("The onion skin is only shown while editing: it never becomes part of a "
                                           "frame, the preview or the saved file."),
                            this);
    Note->setWordWrap(true);
    Main->addWidget(Note);

    Main->addWidget(MakeOkCancelButtons(this));

    // Each lambda passes its own tint field and button, so PickColor updates the matching pair.
    connect(btnPreviousColor, &QPushButton::clicked, this, [this] { PickColor(FPreviousTint, btnPreviousColor); });
    connect(btnNextColor, &QPushButton::clicked, this, [this] { PickColor(FNextTint, btnNextColor); });
    for (QCheckBox* B : {cbShow, cbPrevious, cbNext}) connect(B, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // Runs once so the enabled states match the check boxes from the start.
    UpdateControls();
}

void TfmOnionSkin::UpdateControls()
{
    sePrevious->setEnabled(cbPrevious->isChecked());
    btnPreviousColor->setEnabled(cbPrevious->isChecked());
    seNext->setEnabled(cbNext->isChecked());
    btnNextColor->setEnabled(cbNext->isChecked());
}

void TfmOnionSkin::PickColor(TColor32& Color, QPushButton* Button)
{
    // Only when the picker yields a result are the tint and icon replaced; otherwise both stay as
    // they were.
    if (const auto C = TfmColorPickerEx::Execute(Color, this)) {
        // The tint is stored opaque whatever alpha the picker returned.
        Color = C->Color | 0xFF000000;
        Button->setIcon(Swatch(Color));
    }
}

TOnionSkinOptions TfmOnionSkin::Options() const
{
    TOnionSkinOptions O;
    // An unchecked side gives 0 frames whatever its spin box shows.
    O.Previous = cbPrevious->isChecked() ? sePrevious->value() : 0;
    O.Next = cbNext->isChecked() ? seNext->value() : 0;
    // The spin box mirrors the slider, so reading one is enough.
    O.Opacity = seOpacity->value();
    O.PreviousTint = FPreviousTint;
    O.NextTint = FNextTint;
    O.OverFrame = rbOver->isChecked();
    return O;
}

bool TfmOnionSkin::Shown() const
{
    return cbShow->isChecked();
}

}  // namespace loomstep
