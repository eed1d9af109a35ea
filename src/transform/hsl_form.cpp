/*
 * Lets the user pick hue, saturation and lightness offsets in -100..100 and shows the start
 * picture with that adjustment applied. Each row pairs a slider with an edit, and the slider holds
 * the value. Typing a valid number moves the slider. Every slider change rebuilds the preview from
 * StartB and rewrites the edits through ShowSliderValues. UpdatingControls mutes the handlers
 * while Reset moves all three sliders, so the preview is rebuilt only once afterwards.
 * Adjustment() reads the sliders at call time, and PreviewPicture() returns the picture
 * THSLPreview last received.
 */
#include "hsl_form.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace loomstep {

// The adjusted picture at scale 1, centred over the checkerboard, on a panel of the document's
// background colour.
class THSLPreview : public QWidget {
public:
    THSLPreview(TColor32 Background, QWidget* Parent) : QWidget(Parent), FBackground(Background)
    {
        setObjectName(QStringLiteral("imgPreview"));
        setMinimumSize(120, 120);
    }
    // Takes the picture by value and moves it in; update() schedules a repaint rather than
    // painting now.
    void SetPicture(TBitmap32 Picture)
    {
        FPicture = std::move(Picture);
        update();
    }
    const TBitmap32& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        P.fillRect(rect(), QColor::fromRgb(FBackground));
        if (FPicture.Empty()) return;
        // A picture larger than the panel gets a negative corner and is cropped evenly on both
        // sides; e.g. a 200-wide picture in a 120-wide panel starts at x = -40.
        const QRect Target((width() - FPicture.Width()) / 2, (height() - FPicture.Height()) / 2, FPicture.Width(),
                           FPicture.Height());
        // The clip cuts off the last row and column of squares where the picture's size is not a
        // multiple of 8.
        P.setClipRect(Target);
        constexpr int Square = 8;
        // Squares alternate by the parity of column plus row index: the square at X = 8, Y = 0
        // gives 1 and is grey, while the one at 0, 0 is white.
        for (int Y = 0; Y < Target.height(); Y += Square)
            for (int X = 0; X < Target.width(); X += Square)
                P.fillRect(Target.left() + X, Target.top() + Y, Square, Square,
                           ((X / Square + Y / Square) & 1) ? QColor::fromRgba(0xFFCCCCCC) : QColor(Qt::white));
        P.drawImage(Target.topLeft(), FPicture.ToQImage());
    }

private:
    TColor32 FBackground;
    TBitmap32 FPicture;
};

namespace {

QSlider* Track(QWidget* Parent, const char* Name)
{
    auto* T = new QSlider(Qt::Horizontal, Parent);
    T->setObjectName(QString::fromLatin1(Name));
    // The same -100..100 range that EditChanged accepts; a page step moves the slider by 10.
    T->setRange(-100, 100);
    T->setPageStep(10);
    T->setValue(0);
    return T;
}

QLineEdit* Edit(QWidget* Parent, const char* Name)
{
    // Starts at "0" to match the slider's initial value.
    auto* E = new QLineEdit(QStringLiteral("0"), Parent);
    E->setObjectName(QString::fromLatin1(Name));
    E->setMaximumWidth(60);
    return E;
}

}  // namespace

TfmHSL::TfmHSL(const TBitmap32& Start, TColor32 Background, QWidget* Parent) : QDialog(Parent), StartB(Start)
{
    setObjectName(QStringLiteral("fmHSL"));
    setWindowTitle(QStringLiteral("Adjust Hue/Saturation"));
    setSizeGripEnabled(true);
    setMinimumSize(340, 400);
    resize(420, 460);
    auto* Main = new QVBoxLayout(this);
    auto* Grid = new QGridLayout;
    trackHue = Track(this, "trackHue");
    trackSaturation = Track(this, "trackSaturation");
    trackBrightness = Track(this, "trackBrightness");
    edHue = Edit(this, "edHue");
    edSaturation = Edit(this, "edSaturation");
    edBrightness = Edit(this, "edBrightness");
    const struct {
        const char* Caption;
        QSlider* T;
        QLineEdit* E;
    } Rows[] = {{"Hue", trackHue, edHue}, {"Saturation", trackSaturation, edSaturation},
                {"Lightness", trackBrightness, edBrightness}};
    int Row = 0;
    for (const auto& R : Rows) {
        Grid->addWidget(new QLabel(QString::fromLatin1(R.Caption), this), Row, 0);
        Grid->addWidget(R.T, Row, 1);
        Grid->addWidget(R.E, Row, 2);
        // Every slider change, from the mouse, the keyboard, EditChanged or Reset, goes through
        // SlidersChanged.
        connect(R.T, &QSlider::valueChanged, this, [this] { SlidersChanged(); });
        // textEdited fires only for typing, not for setText, so ShowSliderValues writing into an
        // edit does not loop back here.
        connect(R.E, &QLineEdit::textEdited, this, [this, E = R.E, T = R.T] { EditChanged(E, T); });
        // Clearing the modified flag lets ShowSliderValues overwrite this edit; e.g. a typed
        // "250", which EditChanged ignored, reverts to the slider's value when the edit is left.
        connect(R.E, &QLineEdit::editingFinished, this, [this, E = R.E] {
            E->setModified(false);
            ShowSliderValues();
        });
        ++Row;
    }
    Main->addLayout(Grid);
    imgPreview = new THSLPreview(Background, this);
    Main->addWidget(imgPreview, 1);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* Reset = Buttons->addButton(QStringLiteral("Reset"), QDialogButtonBox::ResetRole);
    Reset->setObjectName(QStringLiteral("btnReset"));
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    // Each setValue would otherwise rebuild the preview. With the flag set they return early, and
    // the one call at the end rebuilds it.
    connect(Reset, &QPushButton::clicked, this, [this] {
        UpdatingControls = true;
        trackHue->setValue(0);
        trackSaturation->setValue(0);
        trackBrightness->setValue(0);
        UpdatingControls = false;
        SlidersChanged();
    });
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Main->addWidget(Buttons);
    // Builds the first preview at zero adjustment and fills the edits.
    SlidersChanged();
}

TAdjustment TfmHSL::Adjustment() const
{
    // IgnoreTransparency is a public field that the caller sets before Execute; it is passed
    // through unchanged.
    return {TAdjustKind::akHSL, trackHue->value(), trackSaturation->value(), trackBrightness->value(),
            IgnoreTransparency};
}

const TBitmap32& TfmHSL::PreviewPicture() const { return imgPreview->Picture(); }

void TfmHSL::SlidersChanged()
{
    if (UpdatingControls) return;
    // Always from the start picture, never on top of the last preview.
    TBitmap32 B = StartB;
    // Working on a copy of StartB keeps adjustments from compounding; moving hue to 10 and then to
    // 20 gives +20, not +30.
    ApplyAdjustment(B, Adjustment());
    imgPreview->SetPicture(std::move(B));
    ShowSliderValues();
}

void TfmHSL::ShowSliderValues()
{
    // An edit that has focus and unsaved typing is skipped. So typing "-4" on the way to "-45"
    // moves the slider to -4, but the text the user is typing stays as it is.
    for (auto [E, T] : {std::pair{edHue, trackHue}, std::pair{edSaturation, trackSaturation},
                        std::pair{edBrightness, trackBrightness}})
        // The edit being typed in keeps its text until it is left.
        if (!(E->hasFocus() && E->isModified())) E->setText(QString::number(T->value()));
}

void TfmHSL::EditChanged(QLineEdit* E, QSlider* T)
{
    if (UpdatingControls) return;
    bool Ok = false;
    // Non-numbers and values outside -100..100 leave the slider alone. A valid value triggers
    // valueChanged, and through it the preview; setting an unchanged value emits nothing.
    const int V = E->text().toInt(&Ok);
    if (Ok && V >= -100 && V <= 100) T->setValue(V);
}

}  // namespace loomstep
