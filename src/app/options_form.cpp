/*
 * Builds the Options dialog as five tab pages of controls, copies a TProgramSettings into them
 * with Fill, and copies them back with Store. Execute ties these together: Fill runs before the
 * modal run and Store only after OK, so Cancel leaves the caller's settings as they were. Several
 * controls translate between stored values and what is shown: combo indexes map to enumerations or
 * to the RecordBackends strings, and the frame delay is shown at a tenth of its stored value. The
 * public control pointers are set once in the constructor and owned by the dialog through Qt
 * parenting.
 */
#include "options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app_texts.h"
#include "editable_image.h"
#include "help_links.h"

namespace loomstep {

namespace {
// The screen recorder's capture, in the order of the list: the setting's values.
const QString RecordBackends[] = {QString(), QStringLiteral("x11"), QStringLiteral("portal")};

// Every page gets a QVBoxLayout here; the constructor and the stretch loop cast layout() back to
// QVBoxLayout and rely on this.
QWidget* Page(QTabWidget* Tabs, const QString& Title)
{
    auto* P = new QWidget(Tabs);
    new QVBoxLayout(P);
    Tabs->addTab(P, Title);
    return P;
}
}  // namespace

TOptionsForm::TOptionsForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("OptionsForm"));
    setWindowTitle(QStringLiteral("Options"));
    auto* Tabs = new QTabWidget(this);

    QWidget* View = Page(Tabs, QStringLiteral("View"));
    cbShowWelcome = new QCheckBox(QStringLiteral("&Show Welcome Screen"), View);
    cbUseWizard = new QCheckBox(QStringLiteral("&Use Animation Wizard when creating new animation"), View);
    cbLanguage = new QComboBox(View);
    auto* LanguageRow = new QFormLayout;
    auto* LanguageLabel = new QLabel(QStringLiteral("Interface &Language:"), View);
    LanguageLabel->setBuddy(cbLanguage);
    LanguageRow->addRow(LanguageLabel, cbLanguage);
    View->layout()->addWidget(cbShowWelcome);
    View->layout()->addWidget(cbUseWizard);
    // The cast is needed because QLayout has no addLayout, and it holds only because Page
    // installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(View->layout())->addLayout(LanguageRow);

    QWidget* Animation = Page(Tabs, QStringLiteral("Animation"));
    auto* NewAnimations = new QGroupBox(QStringLiteral("Defaults for New Animations"), Animation);
    rbForever = new QRadioButton(QStringLiteral("Repeat &Forever"), NewAnimations);
    rbRepeat = new QRadioButton(QStringLiteral("&Repeat"), NewAnimations);
    seRepeat = new QSpinBox(NewAnimations);
    seRepeat->setRange(1, 30000);
    auto* RepeatRow = new QHBoxLayout;
    RepeatRow->addWidget(rbRepeat);
    RepeatRow->addWidget(seRepeat);
    RepeatRow->addWidget(new QLabel(QStringLiteral("times"), NewAnimations));
    RepeatRow->addStretch(1);
    auto* NewLayout = new QVBoxLayout(NewAnimations);
    NewLayout->addWidget(rbForever);
    NewLayout->addLayout(RepeatRow);
    auto* NewFrames = new QGroupBox(QStringLiteral("Defaults for New Frames"), Animation);
    seDelay = new QSpinBox(NewFrames);
    // Shown in hundredths of a second; Fill divides the stored value by 10 and Store multiplies it
    // by 10.
    seDelay->setRange(0, 32767);
    auto* DelayLayout = new QFormLayout(NewFrames);
    auto* DelayLabel = new QLabel(QStringLiteral("&Display Time (1/100 sec):"), NewFrames);
    DelayLabel->setBuddy(seDelay);
    DelayLayout->addRow(DelayLabel, seDelay);
    Animation->layout()->addWidget(NewAnimations);
    Animation->layout()->addWidget(NewFrames);
    // The spin box follows the Repeat button only when its state changes, so Fill also sets the
    // enabled state directly.
    connect(rbRepeat, &QRadioButton::toggled, seRepeat, &QSpinBox::setEnabled);

    QWidget* Export = Page(Tabs, QStringLiteral("Export"));
    auto* Reduction = new QGroupBox(QStringLiteral("Color Reduction"), Export);
    cbDithering = new QComboBox(Reduction);
    // The item order is the stored index: Store maps index 1 to nearest colour and any other index
    // to Floyd Steinberg.
    cbDithering->addItems({QStringLiteral("Floyd Steinberg"), QStringLiteral("Nearest Color")});
    cbPalette = new QComboBox(Reduction);
    // The order matches the Palettes table in Store, indexes 0 to 2.
    cbPalette->addItems({QStringLiteral("Web Palette"), QStringLiteral("Windows Palette"), QStringLiteral("Optimized Palette")});
    auto* ReductionLayout = new QFormLayout(Reduction);
    auto* DitherLabel = new QLabel(QStringLiteral("&Dithering mode:"), Reduction);
    DitherLabel->setBuddy(cbDithering);
    ReductionLayout->addRow(DitherLabel, cbDithering);
    // The optimised palette stays a stored choice but is not offered.
    static_cast<QListView*>(cbPalette->view())->setRowHidden(2, true);
    auto* PaletteLabel = new QLabel(QStringLiteral("&Palette:"), Reduction);
    PaletteLabel->setBuddy(cbPalette);
    ReductionLayout->addRow(PaletteLabel, cbPalette);
    Export->layout()->addWidget(Reduction);

    QWidget* Tools = Page(Tabs, QStringLiteral("Tools"));
    auto* Editor = new QGroupBox(QStringLiteral("Image Editor for Frame Editing"), Tools);
    edImageEditor = new QLineEdit(Editor);
    auto* Browse = new QPushButton(QStringLiteral("&Browse..."), Editor);
    Browse->setObjectName(QStringLiteral("btnBrowse"));
    connect(Browse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    auto* PathRow = new QHBoxLayout(Editor);
    auto* PathLabel = new QLabel(QStringLiteral("&Path:"), Editor);
    PathLabel->setBuddy(edImageEditor);
    PathRow->addWidget(PathLabel);
    PathRow->addWidget(edImageEditor, 1);
    PathRow->addWidget(Browse);
    Tools->layout()->addWidget(Editor);

    auto* WebSearch = new QGroupBox(QStringLiteral("Image Search on the Web"), Tools);
    edWebSearchServer = new QLineEdit(WebSearch);
    edWebSearchServer->setPlaceholderText(QStringLiteral("https://host[:port]"));
    edWebSearchKey = new QLineEdit(WebSearch);
    // Password echo keeps the access key from being read off the screen.
    edWebSearchKey->setEchoMode(QLineEdit::Password);
    auto* WebLayout = new QFormLayout(WebSearch);
    auto* ServerLabel = new QLabel(QStringLiteral("Se&rver:"), WebSearch);
    ServerLabel->setBuddy(edWebSearchServer);
    WebLayout->addRow(ServerLabel, edWebSearchServer);
    auto* KeyLabel = new QLabel(QStringLiteral("Access &key:"), WebSearch);
    KeyLabel->setBuddy(edWebSearchKey);
    WebLayout->addRow(KeyLabel, edWebSearchKey);
    Tools->layout()->addWidget(WebSearch);

    auto* Recording = new QGroupBox(QStringLiteral("Screen Recording"), Tools);
    cbRecordBackend = new QComboBox(Recording);
    cbRecordBackend->setObjectName(QStringLiteral("cbRecordBackend"));
    // The three items line up, in order, with the RecordBackends entries that Store writes and
    // Fill looks up.
    cbRecordBackend->addItems({QStringLiteral("Automatic (from the session)"), QStringLiteral("X11"),
                               QStringLiteral("Desktop portal (Wayland)")});
    cbRecordBackend->setToolTip(QStringLiteral("Under Wayland the X11 capture records black: automatic uses the desktop portal there"));
    auto* RecordingLayout = new QFormLayout(Recording);
    auto* BackendLabel = new QLabel(QStringLiteral("&Capture through:"), Recording);
    BackendLabel->setBuddy(cbRecordBackend);
    RecordingLayout->addRow(BackendLabel, cbRecordBackend);
    Tools->layout()->addWidget(Recording);
    QWidget* Files = Page(Tabs, QStringLiteral("Files"));
    auto* Gif = new QGroupBox(QStringLiteral("Saving GIF Files"), Files);
    cbKeepImages = new QCheckBox(QStringLiteral("&Keep unchanged frames as the file read encoded them"), Gif);
    cbKeepImages->setToolTip(QStringLiteral("Frames you did not change keep their colours and are saved much faster.\n"
                                            "Turn this off to put every frame through the new palette."));
    (new QVBoxLayout(Gif))->addWidget(cbKeepImages);
    auto* Recovery = new QGroupBox(QStringLiteral("Recovery"), Files);
    seRecovery = new QDoubleSpinBox(Recovery);
    // Zero is the minimum, so the spin box shows "Off" there instead of a number; values keep one
    // decimal and step by whole minutes.
    seRecovery->setRange(0, MaxRecoveryMinutes);
    seRecovery->setDecimals(1);
    seRecovery->setSingleStep(1);
    seRecovery->setSuffix(QStringLiteral(" min"));
    seRecovery->setSpecialValueText(QStringLiteral("Off"));
    auto* RecoveryLayout = new QFormLayout(Recovery);
    auto* RecoveryLabel = new QLabel(QStringLiteral("Save &recovery information every:"), Recovery);
    RecoveryLabel->setBuddy(seRecovery);
    RecoveryLayout->addRow(RecoveryLabel, seRecovery);
    auto* RecoveryNote = new QLabel(QStringLiteral("A copy of unsaved work, offered back after a crash. 0 turns it off."), Recovery);
    RecoveryNote->setWordWrap(true);
    RecoveryNote->setEnabled(false);
    RecoveryLayout->addRow(RecoveryNote);
    Files->layout()->addWidget(Gif);
    Files->layout()->addWidget(Recovery);

    // This runs after every page is filled, so the stretch lands below all controls and keeps them
    // packed at the top; a widget added after this would sit under the stretch.
    for (int I = 0; I < Tabs->count(); ++I) static_cast<QVBoxLayout*>(Tabs->widget(I)->layout())->addStretch(1);

    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Help opens the options page through OpenHelpPage without closing the dialog.
    connect(Buttons, &QDialogButtonBox::helpRequested, this, [this] { OpenHelpPage(this, QStringLiteral("tools/options.htm")); });
    auto* Layout = new QVBoxLayout(this);
    Layout->addWidget(Tabs);
    Layout->addWidget(Buttons);
    resize(460, 320);
}

void TOptionsForm::Fill(const TProgramSettings& Settings)
{
    cbShowWelcome->setChecked(Settings.WelcomeScreen);
    cbUseWizard->setChecked(Settings.UseWizard);
    // The language list is rebuilt on each Fill; clearing it first keeps repeated calls from
    // appending duplicates.
    cbLanguage->clear();
    cbLanguage->addItems(TDataMain::Instance().Languages());
    // findText gives -1 when the current language is not in the list, and max turns that into the
    // first item.
    cbLanguage->setCurrentIndex(std::max(0, cbLanguage->findText(TDataMain::Instance().Language())));
    rbForever->setChecked(Settings.DefaultForever);
    rbRepeat->setChecked(!Settings.DefaultForever);
    // Set directly because setChecked emits toggled only when the state changes, which would leave
    // the spin box stale when Repeat was already checked.
    seRepeat->setEnabled(!Settings.DefaultForever);
    seRepeat->setValue(Settings.DefaultRepeatCnt);
    // Example: a stored 110 shows 11 and Store writes 110 back. A stored value that is not a
    // multiple of 10 is rounded to a whole number here, so it changes after OK.
    seDelay->setValue(RoundHalfEven(Settings.DefaultDelay / 10.0));
    cbDithering->setCurrentIndex(DitheringToSetting(Settings.Dithering));
    cbPalette->setCurrentIndex(ColorReductionToSetting(Settings.ColorReduction));
    edImageEditor->setText(Settings.ImageEditor);
    edWebSearchServer->setText(Settings.WebSearchServer);
    edWebSearchKey->setText(Settings.WebSearchKey);
    // A value this program does not know is automatic, as the recorder reads it.
    const auto Backend = std::find(std::begin(RecordBackends), std::end(RecordBackends), Settings.RecordBackend);
    // An unknown value leaves find at the end, giving index 0. Otherwise the distance from the
    // start is the item index; for example, "portal" gives 2.
    cbRecordBackend->setCurrentIndex(Backend == std::end(RecordBackends) ? 0 : int(Backend - std::begin(RecordBackends)));
    cbKeepImages->setChecked(Settings.KeepOriginalImages);
    seRecovery->setValue(Settings.RecoveryMinutes);
}

// Copies every control into Settings, mirroring the conversions that Fill made.
void TOptionsForm::Store(TProgramSettings& Settings) const
{
    Settings.WelcomeScreen = cbShowWelcome->isChecked();
    Settings.UseWizard = cbUseWizard->isChecked();
    Settings.DefaultForever = rbForever->isChecked();
    Settings.DefaultRepeatCnt = seRepeat->value();
    Settings.DefaultDelay = seDelay->value() * 10;
    Settings.Dithering = cbDithering->currentIndex() == 1 ? TDitherMode::dmNearest : TDitherMode::dmFloydSteinberg;
    static constexpr TColorReduction Palettes[] = {TColorReduction::rmNetscape, TColorReduction::rmQuantizeWindows,
                                                   TColorReduction::rmQuantize};
    // Clamped to 0..2, so an index of -1 from a combo with no current item maps to the first
    // palette instead of reading before the array.
    Settings.ColorReduction = Palettes[std::clamp(cbPalette->currentIndex(), 0, 2)];
    Settings.ImageEditor = edImageEditor->text();
    // Surrounding spaces are cut from the server and the key; the editor path is stored as typed.
    Settings.WebSearchServer = edWebSearchServer->text().trimmed();
    Settings.WebSearchKey = edWebSearchKey->text().trimmed();
    Settings.RecordBackend = RecordBackends[std::clamp(cbRecordBackend->currentIndex(), 0, 2)];
    Settings.KeepOriginalImages = cbKeepImages->isChecked();
    Settings.RecoveryMinutes = seRecovery->value();
    // The language is only overwritten when a name is selected, so an empty language list keeps
    // the stored one.
    if (!cbLanguage->currentText().isEmpty()) Settings.InterfaceLanguage = cbLanguage->currentText();
}

// Returns false on Cancel or when the window is closed, without touching Settings.
bool TOptionsForm::Execute(TProgramSettings& Settings)
{
    Fill(Settings);
    if (exec() != QDialog::Accepted) return false;
    Store(Settings);
    return true;
}

void TOptionsForm::btnBrowseClick()
{
    // The file dialog opens at the current path and accepts any file; a cancelled dialog returns
    // an empty string and leaves the path as it was.
    const QString Program = QFileDialog::getOpenFileName(this, QStringLiteral("Select Program"), edImageEditor->text(),
                                                         QStringLiteral("Programs (*)"));
    if (!Program.isEmpty()) edImageEditor->setText(Program);
}

}  // namespace loomstep
