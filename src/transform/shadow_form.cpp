/*
 * A dialog for drop-shadow settings: three slider and edit pairs for intensity, blur and distance,
 * a spin box for the angle, and a colour swatch with a picker button. Each change rebuilds the
 * preview by padding the start picture, running ApplyShadow with Params(), and showing the result
 * over a checkerboard. CanPreview gates rendering and is true only while SelectShadowParameters
 * runs exec(). So SetParams can be called beforehand without rendering an empty picture, and
 * StartB is released afterwards.
 */
#include "shadow_form.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "color_picker.h"

namespace loomstep {

QImage OverCheckerboard(const TBitmap32& Picture)
{
    TBitmap32 Board(Picture.Width(), Picture.Height());
    for (int Y = 0; Y < Board.Height(); ++Y)
        for (int X = 0; X < Board.Width(); ++X)
            Board.SetPixel(X, Y, ((X / 8 + Y / 8) & 1) ? 0xFFCCCCCC : clWhite32);
    // Blending lets the squares show through transparent and half-transparent pixels.
    Picture.DrawTo(Board, 0, 0, TDrawOptions::Blend());
    return Board.ToQImage();
}

namespace {

QSlider* Track(int Max, const char* Name, QWidget* Parent)
{
    auto* T = new QSlider(Qt::Horizontal, Parent);
    T->setObjectName(QString::fromLatin1(Name));
    // Ranges start at 0; Max is 255 for intensity and 100 for blur and distance, matching
    // TShadowParams.
    T->setRange(0, Max);
    return T;
}

QLineEdit* Edit(const char* Name, QWidget* Parent)
{
    auto* E = new QLineEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->setMaximumWidth(50);
    return E;
}

}  // namespace

TfmShadow::TfmShadow(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmShadow"));
    setWindowTitle(QStringLiteral("Shadow"));
    setMinimumSize(340, 400);
    setSizeGripEnabled(true);

    trackIntensity = Track(255, "trackIntensity", this);
    edIntensity = Edit("edIntensity", this);
    trackBlur = Track(100, "trackBlur", this);
    edBlur = Edit("edBlur", this);
    trackDistance = Track(100, "trackDistance", this);
    edDistance = Edit("edDistance", this);
    edAngle = new QSpinBox(this);
    edAngle->setObjectName(QStringLiteral("edAngle"));
    edAngle->setRange(-360, 360);
    auto* AngleLabel = new QLabel(QStringLiteral("&Angle:"), this);
    AngleLabel->setBuddy(edAngle);
    imgColPrev = new QLabel(this);
    imgColPrev->setObjectName(QStringLiteral("imgColPrev"));
    imgColPrev->setFixedSize(32, 20);
    auto* btnShadowColor = new QPushButton(QStringLiteral("..."), this);
    btnShadowColor->setObjectName(QStringLiteral("btnShadowColor"));
    btnShadowColor->setFixedWidth(32);
    // Without this, the button would become the default when it has focus, and Enter would open
    // the picker instead of pressing OK.
    btnShadowColor->setAutoDefault(false);
    auto* ColorLabel = new QLabel(QStringLiteral("&Color:"), this);
    ColorLabel->setBuddy(btnShadowColor);
    imgPreview = new QLabel(this);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setAlignment(Qt::AlignCenter);
    auto* Scroll = new QScrollArea(this);
    Scroll->setWidget(imgPreview);
    Scroll->setWidgetResizable(true);
    Scroll->setMinimumHeight(120);

    auto* Grid = new QGridLayout;
    int Row = 0;
    for (const auto& [Caption, T, E] : {std::tuple{"Intensity", trackIntensity, edIntensity},
                                        std::tuple{"Blur", trackBlur, edBlur},
                                        std::tuple{"Distance", trackDistance, edDistance}}) {
        Grid->addWidget(new QLabel(QString::fromLatin1(Caption), this), Row, 0);
        Grid->addWidget(T, Row, 1);
        Grid->addWidget(E, Row, 2);
        // Pair wires each slider and edit both ways and hooks the slider to the preview.
        Pair(T, E);
        ++Row;
    }
    Grid->addWidget(AngleLabel, Row, 0);
    Grid->addWidget(edAngle, Row, 1, Qt::AlignLeft);
    ++Row;
    auto* ColorRow = new QHBoxLayout;
    ColorRow->addWidget(imgColPrev);
    ColorRow->addWidget(btnShadowColor);
    ColorRow->addStretch(1);
    Grid->addWidget(ColorLabel, Row, 0);
    Grid->addLayout(ColorRow, Row, 1);

    auto* Buttons = new QDialogButtonBox(this);
    QPushButton* Ok = Buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Ok->setObjectName(QStringLiteral("btnOk"));
    Ok->setDefault(true);
    Buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Grid);
    Main->addWidget(Scroll, 1);
    Main->addWidget(Buttons);

    // The angle has no edit pair; its spin box updates the preview directly.
    connect(edAngle, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    connect(btnShadowColor, &QPushButton::clicked, this, [this] { ChooseColor(); });
    // The defaults are intensity 128, blur 2, distance 8, angle 45 and black. CanPreview is still
    // false here, so nothing is rendered yet.
    SetParams({});
    resize(420, 480);
}

void TfmShadow::Pair(QSlider* T, QLineEdit* E)
{
    connect(T, &QSlider::valueChanged, this, [this, E](int V) {
        // A change that came from typing leaves the edit's text as the user wrote it.
        if (!UpdatingControls) E->setText(QString::number(V));
        UpdatePreview();
    });
    // A whole number within the slider's range moves it; anything else waits for the edit to be
    // left, which shows the slider's value again.
    connect(E, &QLineEdit::textEdited, this, [this, T](const QString& Text) {
        bool Ok = false;
        const int V = Text.trimmed().toInt(&Ok);
        // E.g. "300" for intensity, whose maximum is 255, is ignored until the edit is left.
        if (!Ok || V < T->minimum() || V > T->maximum()) return;
        UpdatingControls = true;
        T->setValue(V);
        UpdatingControls = false;
    });
    // Leaving the edit restores the slider's value; e.g. "abc" turns back into the current number.
    connect(E, &QLineEdit::editingFinished, this, [T, E] { E->setText(QString::number(T->value())); });
}

void TfmShadow::SetParams(const TShadowParams& P)
{
    const bool Could = CanPreview;
    // Muting previews keeps the four setValue calls from each rendering; one UpdatePreview follows
    // the restore.
    CanPreview = false;
    trackIntensity->setValue(P.Intensity);
    trackBlur->setValue(P.Blur);
    trackDistance->setValue(P.Distance);
    edAngle->setValue(P.Angle);
    // The edits are written explicitly because setValue emits nothing when the value does not
    // change, e.g. a preset intensity equal to the current one.
    for (auto [T, E] : {std::pair{trackIntensity, edIntensity}, std::pair{trackBlur, edBlur}, std::pair{trackDistance, edDistance}})
        E->setText(QString::number(T->value()));
    // The shadow colour is always stored opaque; intensity alone controls transparency.
    ShadowColor = P.Color | 0xFF000000;
    ShowColor();
    CanPreview = Could;
    UpdatePreview();
}

TShadowParams TfmShadow::Params() const
{
    return {trackIntensity->value(), trackBlur->value(), trackDistance->value(), edAngle->value(), ShadowColor};
}

TBitmap32 TfmShadow::PreviewPicture() const
{
    const int D = trackDistance->value();
    // The shift is at most D on each axis, since cos and sin never exceed 1. So D on every side
    // keeps the shadow inside the surface; e.g. a 100 x 50 picture at distance 8 becomes 121 x 71
    // with the picture at (8, 8).
    TBitmap32 P(StartB.Width() + 2 * D + 5, StartB.Height() + 2 * D + 5, 0);
    StartB.DrawTo(P, D, D, TDrawOptions::Opaque());
    ApplyShadow(P, Params());
    return P;
}

void TfmShadow::UpdatePreview()
{
    if (!CanPreview) return;
    imgPreview->setPixmap(QPixmap::fromImage(OverCheckerboard(PreviewPicture())));
}

void TfmShadow::ShowColor()
{
    // The swatch is filled with an opaque colour, so the checkerboard is fully covered.
    TBitmap32 Sample(imgColPrev->width(), imgColPrev->height(), ShadowColor);
    imgColPrev->setPixmap(QPixmap::fromImage(OverCheckerboard(Sample)));
}

void TfmShadow::ChooseColor()
{
    const auto Choice = TfmColorPickerEx::Execute(ShadowColor, this);
    // When the picker returns no choice, the current colour and preview are kept.
    if (!Choice) return;
    ShadowColor = Choice->Color | 0xFF000000;
    ShowColor();
    UpdatePreview();
}

bool TfmShadow::SelectShadowParameters(const TBitmap32& Bitmap)
{
    // StartB is copied before the preview is enabled and cleared after exec(), so it holds a
    // picture only while the dialog is shown.
    StartB = Bitmap;
    CanPreview = true;
    UpdatePreview();
    const bool Ok = exec() == QDialog::Accepted;
    CanPreview = false;
    StartB = TBitmap32();
    return Ok;
}

}  // namespace loomstep
