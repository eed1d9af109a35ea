/*
 * Builds the modal colour picker, with palettes read from colors.ini, a hue and saturation wheel,
 * a lightness bar, a palette grid, H S L and R G B spin boxes, a hex field and an optional screen
 * picker. The dialog holds the colour two ways, as FColor and as FHue, FSat and FLight in 0..1.
 * ShowColor takes the control that changed, recomputes the other form from it and rewrites every
 * other control. The three custom widgets never move their own marker: they report through OnPick
 * and are redrawn when ShowColor calls Set. Each new dialog loads its palettes from the folder
 * last given to SetDataFolder.
 */
#include "color_picker.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace loomstep {

namespace {

// Shared by every dialog created afterwards; the constructor passes it to TColorPalettes::Load.
QString DataFolderForColors;

// Keeps only the low 24 bits, as six zero-padded upper-case hex digits after '#', so the alpha
// byte never appears in the text.
QString Hex(TColor32 C)
{
    return QStringLiteral("#%1").arg(C & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

// Our own default palette: six hues in five shades, greys, and the primaries.
std::vector<TColor32> BuiltInDefault()
{
    // Twelve hues at lightness 0.2, 0.35, 0.5, 0.65 and 0.8 give 60 colours, followed by 20 greys;
    // grey step G is G*255/19, so 0 gives 0, 10 gives 134 and 19 gives 255, 80 colours in all.
    std::vector<TColor32> Colors;
    for (int Shade = 0; Shade < 5; ++Shade)
        for (int Hue = 0; Hue < 12; ++Hue)
            Colors.push_back(HSLtoRGB(Hue / 12.0f, 1.0f, 0.2f + Shade * 0.15f));
    for (int G = 0; G < 20; ++G) Colors.push_back(Color32(std::uint8_t(G * 255 / 19), std::uint8_t(G * 255 / 19), std::uint8_t(G * 255 / 19)));
    return Colors;
}

// Forces the top byte to FF before handing the value to QColor, so swatches and the grid are
// always drawn opaque.
QColor Q(TColor32 C)
{
    return QColor::fromRgb(C | 0xFF000000);
}

}  // namespace

// The frame is drawn one pixel short of the size because a QPainter rectangle outline covers one
// pixel more than its width and height. The transparent swatch is white with a diagonal from
// bottom left to top right.
QPixmap ColorSwatch(TColor32 Color, QSize Size, bool Transparent)
{
    QPixmap Map(Size);
    Map.fill(Transparent ? Qt::white : Q(Color));
    QPainter P(&Map);
    P.setPen(Qt::black);
    P.drawRect(0, 0, Size.width() - 1, Size.height() - 1);
    if (Transparent) P.drawLine(0, Size.height() - 1, Size.width() - 1, 0);
    return Map;
}

// Names and Colors are reset first, so loading again never piles up palettes, and they stay index
// for index parallel, which the palette combo box relies on.
void TColorPalettes::Load(const QString& Folder)
{
    Names = {QStringLiteral("Default")};
    Colors = {BuiltInDefault()};
    Data.Load(Folder + QStringLiteral("/colors.ini"));
    auto Read = [&](const QString& Section) {
        std::vector<TColor32> List;
        for (const QString& Name : Data.ReadSection(Section)) {
            // At most 100 valid colours are kept per section (the grid's ten by ten cells);
            // invalid entries are skipped and do not count.
            if (List.size() >= 100) break;
            if (auto C = ColorOf(Data.ReadString(Section, Name, {}).trimmed())) List.push_back(*C);
        }
        return List;
    };
    // The built-in default is replaced only when the "Default" section yields at least one valid
    // colour.
    if (Data.SectionExists(QStringLiteral("Default"))) {
        auto List = Read(QStringLiteral("Default"));
        if (!List.empty()) Colors[0] = List;
    }
    // Each value in "Palettes" names a section. A palette with no valid colours is still listed,
    // and a section named twice is listed twice.
    for (const QString& Key : Data.ReadSection(QStringLiteral("Palettes"))) {
        const QString Section = Data.ReadString(QStringLiteral("Palettes"), Key, {}).trimmed();
        if (Section.isEmpty() || !Data.SectionExists(Section)) continue;
        Names << Section;
        Colors.push_back(Read(Section));
    }
}

// Looked up by the six hex digits without '#', e.g. "00A0FF".
QString TColorPalettes::NameOf(TColor32 Color) const
{
    return Data.ReadString(QStringLiteral("ColorToName"), Hex(Color).mid(1), QString());
}

std::optional<TColor32> TColorPalettes::ColorOf(const QString& Text) const
{
    QString T = Text.trimmed();
    // Text without '#' is taken as a name and mapped through "NameToColor"; the mapped value must
    // itself be hex, with or without '#'.
    if (!T.startsWith(u'#')) {
        const QString Value = Data.ReadString(QStringLiteral("NameToColor"), T, QString()).trimmed();
        if (Value.isEmpty()) return std::nullopt;
        T = Value.startsWith(u'#') ? Value : u'#' + Value;
    }
    // Only "#" plus exactly six hex digits is accepted, so "#FFF" and "#12345G" give no colour;
    // the result is always made opaque.
    if (T.size() != 7) return std::nullopt;
    bool Ok = false;
    const uint V = T.mid(1).toUInt(&Ok, 16);
    if (!Ok) return std::nullopt;
    return 0xFF000000 | V;
}

// Hue round the circle, saturation from the centre outwards.
class TColorWheel : public QWidget {
public:
    std::function<void(float H, float S)> OnPick;
    explicit TColorWheel(QWidget* Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("ColorWheel"));
        setFixedSize(160, 160);
    }
    // The wheel shows every hue and saturation at middle lightness; the bar beside it sets L.
    void Set(float H, float S)
    {
        FH = H;
        FS = S;
        // The wheel has a fixed size, so the image is rendered once, on the first Set, and reused.
        if (FImage.isNull()) Render();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        P.drawImage(0, 0, FImage);
        // The marker sits at angle H times 2π and radius S times (R - 1), with y flipped because
        // screen y grows downward; H = 0.25, S = 1 puts it at (80, 1), the top of the wheel.
        const double R = width() / 2.0, A = FH * 2 * std::numbers::pi;
        const QPointF M(R + std::cos(A) * FS * (R - 1), R - std::sin(A) * FS * (R - 1));
        P.setPen(Qt::black);
        P.drawEllipse(M, 4, 4);
        P.setPen(Qt::white);
        P.drawEllipse(M, 5, 5);
    }
    void mousePressEvent(QMouseEvent* E) override { Pick(E->position()); }
    void mouseMoveEvent(QMouseEvent* E) override
    {
        if (E->buttons() & Qt::LeftButton) Pick(E->position());
    }

private:
    void Render()
    {
        const int N = width();
        FImage = QImage(N, N, QImage::Format_ARGB32);
        FImage.fill(Qt::transparent);
        const double R = N / 2.0;
        for (int Y = 0; Y < N; ++Y)
            for (int X = 0; X < N; ++X) {
                // Pixel centres are used, and Dy is flipped so hue grows counter-clockwise from
                // the right, matching paintEvent; pixels beyond radius R stay transparent.
                const double Dx = X + 0.5 - R, Dy = R - (Y + 0.5), D = std::hypot(Dx, Dy);
                if (D > R) continue;
                double H = std::atan2(Dy, Dx) / (2 * std::numbers::pi);
                if (H < 0) H += 1;
                // Saturation reaches 1 at radius R - 1 and is clamped there, so the outermost ring
                // is fully saturated; lightness is fixed at 0.5.
                FImage.setPixel(X, Y, HSLtoRGB(float(H), float(std::min(1.0, D / (R - 1))), 0.5f));
            }
    }
    void Pick(QPointF P)
    {
        // A click outside the circle still gives the hue of its angle with saturation clamped to
        // 1. The wheel's own marker moves only when the owner calls Set.
        const double R = width() / 2.0, Dx = P.x() - R, Dy = R - P.y();
        double H = std::atan2(Dy, Dx) / (2 * std::numbers::pi);
        if (H < 0) H += 1;
        if (OnPick) OnPick(float(H), float(std::min(1.0, std::hypot(Dx, Dy) / (R - 1))));
    }
    QImage FImage;
    float FH = 0, FS = 0;
};

// Lightness from white at the top to black at the bottom, for the wheel's hue and saturation.
class TLightnessBar : public QWidget {
public:
    std::function<void(float L)> OnPick;
    explicit TLightnessBar(QWidget* Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("LightnessBar"));
        setFixedSize(20, 160);
    }
    void Set(float H, float S, float L)
    {
        FH = H;
        FS = S;
        FL = L;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        for (int Y = 0; Y < height(); ++Y)
            P.fillRect(0, Y, width() - 6, 1, Q(HSLtoRGB(FH, FS, 1.0f - float(Y) / float(height() - 1))));
        const int M = int(std::lround((1 - FL) * (height() - 1)));
        P.setBrush(Qt::black);
        P.drawPolygon(QPolygon({QPoint(width() - 1, M - 4), QPoint(width() - 5, M), QPoint(width() - 1, M + 4)}));
    }
    void mousePressEvent(QMouseEvent* E) override { Pick(E->position().y()); }
    void mouseMoveEvent(QMouseEvent* E) override
    {
        if (E->buttons() & Qt::LeftButton) Pick(E->position().y());
    }

private:
    void Pick(double Y)
    {
        // Dragging above or below the bar clamps lightness to 1 or 0.
        if (OnPick) OnPick(float(std::clamp(1.0 - Y / (height() - 1), 0.0, 1.0)));
    }
    float FH = 0, FS = 0, FL = 0;
};

// Ten by ten cells of the chosen palette.
class TPaletteGrid : public QWidget {
public:
    static constexpr int Cell = 15;
    std::function<void(TColor32)> OnPick;
    explicit TPaletteGrid(QWidget* Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("PaletteGrid"));
        // The extra pixel leaves room for the last cell's right and bottom border.
        setFixedSize(10 * Cell + 1, 10 * Cell + 1);
    }
    void SetColors(std::vector<TColor32> Colors)
    {
        FColors = std::move(Colors);
        update();
    }
    const std::vector<TColor32>& Colors() const { return FColors; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        P.fillRect(rect(), palette().window());
        for (std::size_t I = 0; I < FColors.size() && I < 100; ++I) {
            const QRect R(int(I % 10) * Cell, int(I / 10) * Cell, Cell, Cell);
            P.fillRect(R, Q(FColors[I]));
            P.setPen(palette().color(QPalette::Mid));
            P.drawRect(R);
        }
    }
    void mousePressEvent(QMouseEvent* E) override
    {
        // A click on that extra pixel column gives Col = 150 / 15 = 10 and is ignored, as is an
        // empty cell past the end of the palette.
        const int Col = int(E->position().x()) / Cell, Row = int(E->position().y()) / Cell;
        const std::size_t I = std::size_t(Row * 10 + Col);
        if (Col < 10 && Row < 10 && I < FColors.size() && OnPick) OnPick(FColors[I]);
    }

private:
    std::vector<TColor32> FColors;
};

// The whole screen as it was, with a magnified view round the pointer; a click takes a colour.
class TScreenPicker : public QDialog {
public:
    explicit TScreenPicker(QImage Shot, QWidget* Parent) : QDialog(Parent), FShot(std::move(Shot))
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog);
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
    }
    std::optional<TColor32> Picked;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        P.drawImage(0, 0, FShot);
        // The magnifier: 15 x 15 pixels, 8 times.
        const QRect Src(FPos.x() - 7, FPos.y() - 7, 15, 15);
        // The 15 x 15 source area is drawn at 120 x 120, eight times larger. It is placed 20
        // pixels below and right of the pointer, or moved back 160 pixels on an axis where it
        // would pass the dialog's edge.
        QPoint At = FPos + QPoint(20, 20);
        if (At.x() + 120 > width()) At.rx() -= 160;
        if (At.y() + 120 > height()) At.ry() -= 160;
        // Smoothing is off so that each source pixel shows as a sharp 8 x 8 block; the small
        // square at 56 = 7 * 8 outlines the pixel under the pointer.
        P.setRenderHint(QPainter::SmoothPixmapTransform, false);
        P.drawImage(QRect(At, QSize(120, 120)), FShot.copy(Src));
        P.setPen(Qt::black);
        P.drawRect(QRect(At, QSize(120, 120)));
        P.drawRect(QRect(At + QPoint(56, 56), QSize(8, 8)));
    }
    void mouseMoveEvent(QMouseEvent* E) override
    {
        FPos = E->position().toPoint();
        update();
    }
    void mousePressEvent(QMouseEvent* E) override
    {
        const QPoint P = E->position().toPoint();
        // A click outside the shot still closes the dialog, but Picked stays empty and the caller
        // keeps its colour.
        if (FShot.rect().contains(P)) Picked = FShot.pixel(P) | 0xFF000000;
        accept();
    }
    void keyPressEvent(QKeyEvent* E) override
    {
        if (E->key() == Qt::Key_Escape) reject();
    }

private:
    QImage FShot;
    QPoint FPos;
};

void TfmColorPickerEx::SetDataFolder(const QString& Folder)
{
    // Only later constructions see a new folder; open dialogs keep the palettes they loaded.
    DataFolderForColors = Folder;
}

QImage TfmColorPickerEx::GrabScreen()
{
    QScreen* Screen = QGuiApplication::primaryScreen();
    // grabWindow(0) grabs the whole screen rather than a single window.
    if (!Screen) return {};
    // Where the platform does not let us read the screen the grab comes back empty.
    return Screen->grabWindow(0).toImage();
}

std::optional<TColorChoice> TfmColorPickerEx::Execute(TColor32 Initial, QWidget* Parent, bool OfferTransparent)
{
    TfmColorPickerEx Form(Initial, OfferTransparent, Parent);
    if (Form.exec() != QDialog::Accepted) return std::nullopt;
    // The palette name saved here is read back by the constructor to reopen on the same palette.
    // With the transparent button, Color still carries the last colour shown.
    QSettings S(QStringLiteral("Pellandor"), QStringLiteral("Common"));
    S.setValue(QStringLiteral("ColorPicker/Palette"), Form.cbPalette->currentText());
    TColorChoice Choice;
    Choice.Transparent = Form.FTransparent;
    Choice.Color = Form.FColor | 0xFF000000;
    return Choice;
}

TfmColorPickerEx::TfmColorPickerEx(TColor32 Initial, bool OfferTransparent, QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("fmColorPickerEx"));
    setWindowTitle(QStringLiteral("Color Picker"));
    FPalettes.Load(DataFolderForColors);

    FWheel = new TColorWheel(this);
    FBar = new TLightnessBar(this);
    FGrid = new TPaletteGrid(this);
    cbPalette = new QComboBox(this);
    cbPalette->setObjectName(QStringLiteral("cbPalette"));
    cbPalette->addItems(FPalettes.Names);

    // Each spin box passes itself to ShowColor so that ShowColor knows which group of fields is
    // the source and leaves that group as typed.
    auto Spin = [&](const char* Name, int Max) {
        auto* S = new QSpinBox(this);
        S->setObjectName(QString::fromLatin1(Name));
        S->setRange(0, Max);
        connect(S, &QSpinBox::valueChanged, this, [this, S] { ShowColor(S); });
        return S;
    };
    seH = Spin("seH", 359);
    seS = Spin("seS", 100);
    seL = Spin("seL", 100);
    seR = Spin("seR", 255);
    seG = Spin("seG", 255);
    seB = Spin("seB", 255);
    edValue = new QLineEdit(QStringLiteral("#000000"), this);
    edValue->setObjectName(QStringLiteral("edValue"));
    lbName = new QLabel(this);
    lbName->setObjectName(QStringLiteral("lbName"));
    pnlNew = new QLabel(this);
    pnlNew->setObjectName(QStringLiteral("pnlNew"));
    pnlCurrent = new QLabel(this);
    pnlCurrent->setPixmap(ColorSwatch(Initial, QSize(60, 30)));
    btnSelect = new QPushButton(QStringLiteral("Select..."), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    // Only where the platform lets us read the screen (not under Wayland, for one).
    QScreen* Screen = QGuiApplication::primaryScreen();
    // Probes with a 1 x 1 grab; SelectFromScreen hides the button later if a full grab comes back
    // empty.
    btnSelect->setVisible(Screen && !Screen->grabWindow(0, 0, 0, 1, 1).isNull());

    auto* Top = new QHBoxLayout;
    Top->addWidget(FWheel);
    Top->addWidget(FBar);
    auto* PaletteBox = new QVBoxLayout;
    auto* PaletteRow = new QHBoxLayout;
    auto* PaletteLabel = new QLabel(QStringLiteral("&Palette:"), this);
    PaletteLabel->setBuddy(cbPalette);
    PaletteRow->addWidget(PaletteLabel);
    PaletteRow->addWidget(cbPalette, 1);
    PaletteBox->addLayout(PaletteRow);
    PaletteBox->addWidget(FGrid);
    Top->addLayout(PaletteBox);

    auto* Fields = new QGridLayout;
    const std::pair<const char*, QSpinBox*> Rows[] = {{"H:", seH}, {"S:", seS}, {"L:", seL},
                                                      {"R:", seR}, {"G:", seG}, {"B:", seB}};
    // I % 3 picks the row and (I / 3) * 2 the column pair, so H S L fill columns 0 and 1 and R G B
    // columns 2 and 3; G (I = 4) goes to row 1, label in column 2 and spin box in column 3.
    for (int I = 0; I < 6; ++I) {
        Fields->addWidget(new QLabel(QString::fromLatin1(Rows[I].first), this), I % 3, (I / 3) * 2);
        Fields->addWidget(Rows[I].second, I % 3, (I / 3) * 2 + 1);
    }
    auto* ValueLabel = new QLabel(QStringLiteral("&Value:"), this);
    ValueLabel->setBuddy(edValue);
    Fields->addWidget(ValueLabel, 3, 0);
    Fields->addWidget(edValue, 3, 1);
    Fields->addWidget(lbName, 3, 2, 1, 2);
    auto* Swatches = new QFormLayout;
    Swatches->addRow(QStringLiteral("New:"), pnlNew);
    Swatches->addRow(QStringLiteral("Current:"), pnlCurrent);
    Swatches->addRow(btnSelect);
    auto* Middle = new QHBoxLayout;
    Middle->addLayout(Fields);
    Middle->addStretch(1);
    Middle->addLayout(Swatches);

    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Top);
    Layout->addLayout(Middle);
    if (OfferTransparent) {
        auto* Extras = new QHBoxLayout;
        auto* Transparent = new QPushButton(QStringLiteral("transparent"), this);
        Transparent->setObjectName(QStringLiteral("btnTransparent"));
        Transparent->setIcon(ColorSwatch(0, QSize(16, 16), true));
        // Accepts immediately, so no OK press is needed for "transparent".
        connect(Transparent, &QPushButton::clicked, this, [this] {
            FTransparent = true;
            accept();
        });
        Extras->addWidget(Transparent);
        Extras->addStretch(1);
        Layout->addLayout(Extras);
    }
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Layout->addWidget(Buttons);

    // The wheel and bar change the HSL members first, then name themselves as source so that
    // ShowColor derives FColor from HSL.
    FWheel->OnPick = [this](float H, float S) {
        FHue = H;
        FSat = S;
        ShowColor(FWheel);
    };
    FBar->OnPick = [this](float L) {
        FLight = L;
        ShowColor(FBar);
    };
    FGrid->OnPick = [this](TColor32 C) { SetNewColor(C); };
    connect(cbPalette, &QComboBox::currentIndexChanged, this, [this](int I) { ChoosePalette(I); });
    // Text that is neither a known name nor valid hex is replaced by the current colour's hex when
    // ShowColor runs with no source.
    connect(edValue, &QLineEdit::editingFinished, this, [this] {
        if (auto C = FPalettes.ColorOf(edValue->text())) SetNewColor(*C);
        else ShowColor(nullptr);
    });
    connect(btnSelect, &QPushButton::clicked, this, [this] { SelectFromScreen(); });

    QSettings S(QStringLiteral("Pellandor"), QStringLiteral("Common"));
    const int Saved = cbPalette->findText(S.value(QStringLiteral("ColorPicker/Palette")).toString());
    // findText gives -1 for a missing or unknown saved name, so this falls back to 0, the default
    // palette.
    cbPalette->setCurrentIndex(std::max(0, Saved));
    // Called directly because setCurrentIndex emits no change signal when index 0 is already
    // current, which would leave the grid empty.
    ChoosePalette(cbPalette->currentIndex());
    SetNewColor(Initial);
}

void TfmColorPickerEx::ChoosePalette(int Index)
{
    // Guards against -1, which the combo box reports when it has no current item.
    if (Index >= 0 && std::size_t(Index) < FPalettes.Colors.size()) FGrid->SetColors(FPalettes.Colors[std::size_t(Index)]);
}

void TfmColorPickerEx::SetNewColor(TColor32 Color)
{
    // Makes the colour opaque and derives HSL from it; a null source then refreshes every control
    // without recomputing FColor.
    FColor = Color | 0xFF000000;
    RGBtoHSL(FColor, FHue, FSat, FLight);
    ShowColor(nullptr);
}

void TfmColorPickerEx::ShowColor(QObject* Source)
{
    // Setting spin box values below emits valueChanged, which calls ShowColor again; this guard
    // makes those calls return at once, so programmatic updates never feed back.
    if (FUpdating) return;
    FUpdating = true;
    if (Source == seR || Source == seG || Source == seB) {
        FColor = Color32(std::uint8_t(seR->value()), std::uint8_t(seG->value()), std::uint8_t(seB->value()));
        RGBtoHSL(FColor, FHue, FSat, FLight);
    } else if (Source == seH || Source == seS || Source == seL) {
        FHue = seH->value() / 360.0f;
        FSat = seS->value() / 100.0f;
        FLight = seL->value() / 100.0f;
        FColor = HSLtoRGB(FHue, FSat, FLight);
    } else if (Source == FWheel || Source == FBar) {
        FColor = HSLtoRGB(FHue, FSat, FLight);
    }
    // The group that was edited is not rewritten, so rounding through the other colour form cannot
    // alter what the user typed.
    if (Source != seH && Source != seS && Source != seL) {
        // The modulo maps a hue that rounds to 360 back to 0, e.g. 0.9995 * 360 = 359.82 rounds to
        // 360, which fits the spin box's range 0..359 only as 0.
        seH->setValue(int(std::lround(FHue * 360)) % 360);
        seS->setValue(int(std::lround(FSat * 100)));
        seL->setValue(int(std::lround(FLight * 100)));
    }
    if (Source != seR && Source != seG && Source != seB) {
        seR->setValue(RedComponent(FColor));
        seG->setValue(GreenComponent(FColor));
        seB->setValue(BlueComponent(FColor));
    }
    edValue->setText(Hex(FColor));
    lbName->setText(FPalettes.NameOf(FColor));
    pnlNew->setPixmap(ColorSwatch(FColor, QSize(60, 30)));
    FWheel->Set(FHue, FSat);
    FBar->Set(FHue, FSat, FLight);
    FUpdating = false;
}

void TfmColorPickerEx::SelectFromScreen()
{
    // A failed grab hides the button for the rest of this dialog's life.
    const QImage Shot = GrabScreen();
    if (Shot.isNull()) {
        btnSelect->hide();
        return;
    }
    TScreenPicker Picker(Shot, this);
    // Lays the full-screen shot over the screen it was taken from, so the point clicked matches
    // the pixel under it.
    if (QScreen* Screen = QGuiApplication::primaryScreen()) Picker.setGeometry(Screen->geometry());
    Picker.exec();
    if (Picker.Picked) SetNewColor(*Picker.Picked);
}

}  // namespace loomstep
