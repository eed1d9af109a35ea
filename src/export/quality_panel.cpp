/*
 * Builds the checkable quality group: a slider and a spin box for the quality that are kept in
 * step, a target size box in Kb, and labels for the predicted size and the quality found. Every
 * edit ends in Changed, which refreshes the found label's visibility, clears it and calls
 * OnChange. An event filter on the three inputs checks the matching radio button when one is
 * focused or clicked, so typing into a box also picks its way. Choice reads the widgets back into
 * a TQualityChoice, with the size turned into bytes.
 */
#include "quality_panel.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <initializer_list>

namespace loomstep {

TQualityPanel::TQualityPanel(QWidget* Parent) : QGroupBox(QStringLiteral("Quality mode"), Parent)
{
    setObjectName(QStringLiteral("QualityPanel"));
    setCheckable(true);
    setChecked(false);
    setToolTip(QStringLiteral("Fits one palette to all frames, leaves unchanged pixels transparent and codes "
                              "lossily, as far as the quality allows. Colors, dithering and merging above are "
                              "then chosen by the quality."));
    rbQuality = new QRadioButton(QStringLiteral("Quality"), this);
    rbQuality->setChecked(true);
    rbTargetSize = new QRadioButton(QStringLiteral("Target size"), this);
    slQuality = new QSlider(Qt::Horizontal, this);
    slQuality->setRange(1, 100);
    slQuality->setValue(80);
    edQuality = new QSpinBox(this);
    edQuality->setRange(1, 100);
    edQuality->setValue(80);
    edTargetSize = new QSpinBox(this);
    edTargetSize->setRange(1, 1024 * 1024);
    edTargetSize->setValue(1024);
    edTargetSize->setSuffix(QStringLiteral(" Kb"));
    // Without keyboard tracking the value is only reported once editing ends (Enter or leaving the
    // box), so typing 2048 does not start a new optimisation for 2, 20 and 204 along the way.
    edTargetSize->setKeyboardTracking(false);
    lbPredicted = new QLabel(this);
    lbFound = new QLabel(this);

    auto* QualityRow = new QHBoxLayout;
    QualityRow->addWidget(slQuality, 1);
    QualityRow->addWidget(edQuality);
    auto* Layout = new QFormLayout(this);
    Layout->addRow(rbQuality, QualityRow);
    Layout->addRow(rbTargetSize, edTargetSize);
    Layout->addRow(QStringLiteral("Predicted:"), lbPredicted);
    Layout->addRow(lbFound);

    // The slider and the spin box mirror each other: a change on one sets the other, whose own
    // handler then finds both equal and calls Changed. So moving the slider to 60 sets the box to
    // 60, and the box's handler reports the change once.
    connect(slQuality, &QSlider::valueChanged, this, [this](int V) {
        if (edQuality->value() != V) edQuality->setValue(V);
        else Changed();
    });
    connect(edQuality, &QSpinBox::valueChanged, this, [this](int V) {
        if (slQuality->value() != V) slQuality->setValue(V);
        else Changed();
    });
    connect(edTargetSize, &QSpinBox::valueChanged, this, [this] { Changed(); });
    // Only rbQuality's toggle is watched: the two radio buttons share this parent and are
    // exclusive, so choosing either way toggles rbQuality as well.
    connect(rbQuality, &QRadioButton::toggled, this, [this] { Changed(); });
    connect(this, &QGroupBox::toggled, this, [this] { Changed(); });
    // Both boxes stay ready for typing: going into one chooses its way, so clicking the target
    // size, selecting all and typing a number sets it as in any number box.
    for (QWidget* W : std::initializer_list<QWidget*>{slQuality, edQuality, edTargetSize}) W->installEventFilter(this);
    UpdateEnabled();
}

bool TQualityPanel::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::FocusIn || Event->type() == QEvent::MouseButtonPress) {
        // Any watched widget but the target size box, that is the slider or the quality box,
        // chooses the quality way; the base filter still runs, so the event reaches the widget as
        // usual.
        QRadioButton* Way = Watched == edTargetSize ? rbTargetSize : rbQuality;
        if (!Way->isChecked()) Way->setChecked(true);
    }
    return QGroupBox::eventFilter(Watched, Event);
}

TQualityChoice TQualityPanel::Choice() const
{
    TQualityChoice C;
    C.Enabled = isChecked();
    C.TargetSize = rbTargetSize->isChecked();
    C.Quality = edQuality->value();
    // Kb become bytes: the default 1024 gives 1,048,576.
    C.MaxBytes = std::int64_t(edTargetSize->value()) * 1024;
    return C;
}

void TQualityPanel::SetPredicted(std::int64_t Bytes)
{
    // Any negative size shows "..."; otherwise whole Kb, truncated, so 1,500 bytes shows "1 Kb".
    lbPredicted->setText(Bytes < 0 ? QStringLiteral("...") : QStringLiteral("%1 Kb").arg(Bytes / 1024));
}

void TQualityPanel::SetFound(int Quality)
{
    lbFound->setText(Quality > 0 ? QStringLiteral("Quality found: %1").arg(Quality)
                                 : QStringLiteral("Even the lowest quality is larger than the target size."));
}

void TQualityPanel::Changed()
{
    UpdateEnabled();
    // A quality found belongs to the old settings, so any change clears it until the next result.
    lbFound->clear();
    if (OnChange) OnChange();
}

void TQualityPanel::UpdateEnabled()
{
    // The found quality only comes from the size search, so the label shows in target size mode
    // only.
    lbFound->setVisible(rbTargetSize->isChecked());
}

}  // namespace loomstep
