/*
 * Runs the Special Fill dialog. The user chooses either a gradient of two colours with one of
 * eight sample styles, or a picture file with tile, stretch or centre placement, and sees the
 * result in a 120 x 120 preview. FFill is the single settings record: SetSettings pushes it into
 * the widgets, and Changed reads the widgets back into it and repaints the swatches, samples and
 * preview. The colours and the gradient style have no widgets of their own; only the colour
 * picker, the swap button and the sample strip change them. Execute runs the dialog modally and
 * paints the chosen fill into the caller's bitmap.
 */
#include "fill_form.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "color_picker.h"

namespace loomstep {

// Eight 25 x 25 gradient samples, 14 pixels apart; the chosen one framed.
class TGradientSamples : public QWidget {
public:
    // Size and Gap set both the layout and the hit boxes. Sample N starts at x = 2 + (N - 1) * 39,
    // so sample 2 begins at 41.
    static constexpr int Size = 25, Gap = 14;
    // Called with the 1-based number of the sample clicked. If it is left empty, clicks do
    // nothing.
    std::function<void(int)> OnChoose;
    explicit TGradientSamples(QWidget* Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("GradientSamples"));
        // Eight samples and seven gaps take 302 pixels. The extra 2 pixels on each side, also
        // added to the height (29), leave room for the frame around the chosen sample.
        setFixedSize(8 * Size + 7 * Gap + 4, Size + 4);
    }
    // Only stores the values and repaints. The samples themselves are rendered in paintEvent.
    void Set(TColor32 C1, TColor32 C2, int Chosen)
    {
        FC1 = C1;
        FC2 = C2;
        FChosen = Chosen;
        update();
    }
    static QRect SampleRect(int N) { return {2 + (N - 1) * (Size + Gap), 2, Size, Size}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        // Each sample is a fresh 25 x 25 render of the current two colours with GradNum N. It uses
        // the same PaintSpecialFill as the preview and Execute.
        for (int N = 1; N <= 8; ++N) {
            TSpecialFill F;
            F.Color1 = FC1;
            F.Color2 = FC2;
            F.GradNum = N;
            TBitmap32 B(Size, Size);
            PaintSpecialFill(B, F);
            const QRect R = SampleRect(N);
            P.drawImage(R, B.ToQImage());
            if (N == FChosen) {
                P.setPen(QPen(palette().color(QPalette::Highlight), 2));
                P.drawRect(R.adjusted(-1, -1, 1, 1));
            }
        }
    }
    void mousePressEvent(QMouseEvent* E) override
    {
        for (int N = 1; N <= 8; ++N)
            if (SampleRect(N).adjusted(-2, -2, 2, 2).contains(E->position().toPoint()) && OnChoose) OnChoose(N);
    }

private:
    // White to black with sample 1 until Set is called.
    TColor32 FC1 = clWhite32, FC2 = clBlack32;
    int FChosen = 1;
};

TfmFill::TfmFill(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmFill"));
    setWindowTitle(QStringLiteral("Special Fill"));

    // The two radio buttons share this group box as parent, so Qt's auto-exclusive grouping lets
    // only one be checked.
    auto* TypeBox = new QGroupBox(QStringLiteral("Select Fill Type"), this);
    rbGradient = new QRadioButton(QStringLiteral("&Gradient Color"), TypeBox);
    rbGradient->setObjectName(QStringLiteral("rbGradient"));
    rbPicture = new QRadioButton(QStringLiteral("&Picture or Texture"), TypeBox);
    rbPicture->setObjectName(QStringLiteral("rbPicture"));
    auto* TypeRow = new QHBoxLayout(TypeBox);
    TypeRow->addWidget(rbGradient);
    TypeRow->addWidget(rbPicture);
    TypeRow->addStretch(1);

    gbGradient = new QGroupBox(QStringLiteral("Gradient Fill Settings"), this);
    // The colour swatches are plain labels made clickable and focusable. The dialog filters their
    // events in eventFilter to open the colour picker.
    auto Swatch = [&](const char* Name) {
        auto* L = new QLabel(gbGradient);
        L->setObjectName(QString::fromLatin1(Name));
        L->setCursor(Qt::PointingHandCursor);
        L->setFocusPolicy(Qt::StrongFocus);
        L->installEventFilter(this);
        return L;
    };
    pnlColor1 = Swatch("pnlColor1");
    pnlColor2 = Swatch("pnlColor2");
    auto* Label1 = new QLabel(QStringLiteral("Color &1:"), gbGradient);
    auto* Label2 = new QLabel(QStringLiteral("Color &2:"), gbGradient);
    // The buddies let the Alt+1 and Alt+2 mnemonics move focus to a swatch, where Space then picks
    // its colour.
    Label1->setBuddy(pnlColor1);
    Label2->setBuddy(pnlColor2);
    auto* Swap = new QPushButton(QStringLiteral("Swap Colors"), gbGradient);
    Swap->setObjectName(QStringLiteral("btnSwapColors"));
    FSamples = new TGradientSamples(gbGradient);
    auto* ColorRow = new QHBoxLayout;
    ColorRow->addWidget(Label1);
    ColorRow->addWidget(pnlColor1);
    ColorRow->addSpacing(12);
    ColorRow->addWidget(Label2);
    ColorRow->addWidget(pnlColor2);
    ColorRow->addSpacing(12);
    ColorRow->addWidget(Swap);
    ColorRow->addStretch(1);
    auto* GradLayout = new QVBoxLayout(gbGradient);
    GradLayout->addLayout(ColorRow);
    GradLayout->addWidget(FSamples);

    gbPicture = new QGroupBox(QStringLiteral("Picture Fill Settings"), this);
    edFile = new QLineEdit(gbPicture);
    edFile->setObjectName(QStringLiteral("edFile"));
    auto* Browse = new QPushButton(QStringLiteral("Browse..."), gbPicture);
    Browse->setObjectName(QStringLiteral("btnBrowse"));
    // These three share the gbPicture parent, so they form their own exclusive group, apart from
    // the gradient/picture pair.
    rbTile = new QRadioButton(QStringLiteral("&Tile"), gbPicture);
    rbStretch = new QRadioButton(QStringLiteral("&Stretch"), gbPicture);
    rbCenter = new QRadioButton(QStringLiteral("&Center"), gbPicture);
    rbTile->setObjectName(QStringLiteral("rbTile"));
    rbStretch->setObjectName(QStringLiteral("rbStretch"));
    rbCenter->setObjectName(QStringLiteral("rbCenter"));
    auto* FileLabel = new QLabel(QStringLiteral("Select Picture &File:"), gbPicture);
    FileLabel->setBuddy(edFile);
    auto* FileRow = new QHBoxLayout;
    FileRow->addWidget(edFile, 1);
    FileRow->addWidget(Browse);
    auto* PlaceRow = new QHBoxLayout;
    PlaceRow->addWidget(rbTile);
    PlaceRow->addWidget(rbStretch);
    PlaceRow->addWidget(rbCenter);
    PlaceRow->addStretch(1);
    auto* PicLayout = new QVBoxLayout(gbPicture);
    PicLayout->addWidget(FileLabel);
    PicLayout->addLayout(FileRow);
    PicLayout->addLayout(PlaceRow);

    auto* PreviewBox = new QGroupBox(QStringLiteral("Preview"), this);
    imgPreview = new QLabel(PreviewBox);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setFixedSize(120, 120);
    auto* PreviewLayout = new QVBoxLayout(PreviewBox);
    PreviewLayout->addWidget(imgPreview);

    auto* Left = new QVBoxLayout;
    Left->addWidget(TypeBox);
    Left->addWidget(gbGradient);
    Left->addWidget(gbPicture);
    Left->addStretch(1);
    auto* Body = new QHBoxLayout;
    Body->addLayout(Left, 1);
    Body->addWidget(PreviewBox, 0, Qt::AlignTop);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Body);
    Layout->addWidget(Buttons);

    // Every widget change goes to Changed, which reads all the widgets back. Switching between two
    // radios fires toggled on both, so Changed runs twice.
    for (QRadioButton* R : {rbGradient, rbPicture, rbTile, rbStretch, rbCenter})
        connect(R, &QRadioButton::toggled, this, [this] { Changed(); });
    connect(edFile, &QLineEdit::textChanged, this, [this] { Changed(); });
    connect(Swap, &QPushButton::clicked, this, [this] {
        // Swaps the colours in FFill, then calls SetSettings to refresh the display. The colours
        // have no widgets to read back.
        std::swap(FFill.Color1, FFill.Color2);
        SetSettings(FFill);
    });
    connect(Browse, &QPushButton::clicked, this, [this] {
        // Opens at the path in the field. A cancelled dialog returns an empty name and leaves the
        // field unchanged.
        const QString Name = QFileDialog::getOpenFileName(
            this, QString(), edFile->text(),
            QStringLiteral("All  (*.gif *.jpg *.jpeg *.bmp);;CompuServe GIF Image (*.gif);;JPEG Image File (*.jpg);;"
                           "JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;Any File (*)"));
        if (!Name.isEmpty()) edFile->setText(Name);
    });
    // Stores the style number in FFill and refreshes everything through SetSettings.
    FSamples->OnChoose = [this](int N) {
        FFill.GradNum = N;
        SetSettings(FFill);
    };
    // Pushes the default FFill into the widgets, so one radio in each group starts checked and the
    // preview is painted.
    SetSettings(FFill);
}

void TfmFill::SetSettings(const TSpecialFill& Fill)
{
    // FUpdating blocks Changed while the widgets are set one by one. Each setChecked or setText
    // fires a signal, and Changed would read half-updated widgets back into FFill, for example the
    // old placement radio after only the kind was set. One Changed at the end syncs everything.
    FUpdating = true;
    // Only the radio for the chosen value is checked, and exclusivity unchecks its partner. Any
    // placement other than tile or stretch selects centre.
    FFill = Fill;
    (FFill.Kind == TSpecialFill::fkGradient ? rbGradient : rbPicture)->setChecked(true);
    edFile->setText(FFill.PictureFile);
    (FFill.Placement == TSpecialFill::fpTile ? rbTile : FFill.Placement == TSpecialFill::fpStretch ? rbStretch : rbCenter)
        ->setChecked(true);
    FUpdating = false;
    Changed();
}

void TfmFill::Changed()
{
    if (FUpdating) return;
    // Kind, file and placement come from the widgets. The colours and GradNum stay as they are in
    // FFill.
    FFill.Kind = rbPicture->isChecked() ? TSpecialFill::fkPicture : TSpecialFill::fkGradient;
    FFill.PictureFile = edFile->text();
    // Tile is the fallback when neither stretch nor centre is checked.
    FFill.Placement = rbStretch->isChecked() ? TSpecialFill::fpStretch
                      : rbCenter->isChecked() ? TSpecialFill::fpCenter
                                              : TSpecialFill::fpTile;
    // Only the settings box for the chosen kind is shown.
    gbGradient->setVisible(FFill.Kind == TSpecialFill::fkGradient);
    gbPicture->setVisible(FFill.Kind == TSpecialFill::fkPicture);
    pnlColor1->setPixmap(ColorSwatch(FFill.Color1, QSize(40, 20)));
    pnlColor2->setPixmap(ColorSwatch(FFill.Color2, QSize(40, 20)));
    FSamples->Set(FFill.Color1, FFill.Color2, FFill.GradNum);
    // The preview is a full render at the label's size. It is redone on every change, including
    // each keystroke in the file field.
    TBitmap32 Preview(imgPreview->width(), imgPreview->height());
    PaintSpecialFill(Preview, FFill);
    imgPreview->setPixmap(QPixmap::fromImage(Preview.ToQImage()));
}

void TfmFill::PickColor(bool First)
{
    // A reference into FFill, so the chosen colour is written straight into the right field.
    TColor32& Field = First ? FFill.Color1 : FFill.Color2;
    // A cancelled picker gives an empty result and leaves the colour and the display as they were.
    if (auto C = TfmColorPickerEx::Execute(Field, this)) {
        Field = C->Color;
        Changed();
    }
}

bool TfmFill::eventFilter(QObject* Watched, QEvent* Event)
{
    // Space counts only on key press. For the mouse, the release of any button counts.
    const bool Space = Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Space;
    if ((Event->type() == QEvent::MouseButtonRelease || Space) && (Watched == pnlColor1 || Watched == pnlColor2)) {
        PickColor(Watched == pnlColor1);
        // Returning true consumes the event, so the label never sees it.
        return true;
    }
    // All other events, including those for other watched objects, go to the base filter.
    return QDialog::eventFilter(Watched, Event);
}

bool TfmFill::Execute(TBitmap32& BgImg)
{
    // Cancelling returns false and leaves BgImg untouched. FFill is not reset, so the next Execute
    // reopens with the same settings.
    if (exec() != QDialog::Accepted) return false;
    // Paints at BgImg's own size, not at the preview's.
    PaintSpecialFill(BgImg, FFill);
    return true;
}

}  // namespace loomstep
