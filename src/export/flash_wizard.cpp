/*
 * Runs a four-page dialog that collects an optional website link and an optional sound, writes a
 * Flash movie of the image and then shows HTML code that embeds it. The pages sit in a stacked
 * widget whose index is the TPage value. Next and Back move that index, and ShowPage keeps the
 * title, the Back button and the Next/Finish caption in step with it. Leaving Sound forward
 * prepares the sound into FSound, and leaving Ready asks for a path, fills the code from the
 * template captured in FormCreate and writes the file; a failure keeps the current page. The sound
 * preview holds decoded samples and an audio sink, which ClosePlayer releases together.
 */
#include "flash_wizard.h"

#include <QApplication>
#include <QAudioSink>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMediaDevices>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "editable_image.h"
#include "file_io.h"
#include "flash_movie.h"
#include "flash_sound.h"

namespace loomstep {

namespace {

// Indexed by page number, so the order must match the order in which the constructor adds pages to
// nbPages; ShowPage reads it without a bounds check.
const char* const PageNames[] = {"Link to a Website", "Sound", "Ready", "HTML Code"};

// Converting through UTF-16 keeps characters that an 8-bit local encoding could not hold.
std::filesystem::path FsPath(const QString& Path)
{
    return std::filesystem::path(Path.toStdU16String());
}

// Helper for the wrapped explanatory text on each page.
QLabel* Text(const QString& S, QWidget* Parent)
{
    auto* L = new QLabel(S, Parent);
    L->setWordWrap(true);
    return L;
}

// A busy cursor for the life of the object.
struct TBusy {
    // The destructor restores the cursor when a scope ends through an exception too. Because TBusy
    // lives inside each try block, the catch handlers show their message with the normal cursor.
    TBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusy() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// FImg is a reference, so the image passed in must outlive the dialog.
TfmFlashWiz::TfmFlashWiz(const TEditableImage& Img, QWidget* Parent) : QDialog(Parent), FImg(Img)
{
    setObjectName(QStringLiteral("fmFlashWiz"));
    setWindowTitle(QStringLiteral("Export To Flash Wizard"));

    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont TitleFont = lblTitle->font();
    TitleFont.setPointSizeF(TitleFont.pointSizeF() * 1.6);
    TitleFont.setBold(true);
    lblTitle->setFont(TitleFont);
    auto* Header = new QFrame(this);
    Header->setObjectName(QStringLiteral("pnlHeader"));
    Header->setStyleSheet(QStringLiteral("#pnlHeader { background: palette(base); }"));
    auto* HeaderLayout = new QHBoxLayout(Header);
    HeaderLayout->setContentsMargins(16, 12, 16, 12);
    HeaderLayout->addWidget(lblTitle);

    // Pages are added in TPage order, Link, Sound, Ready, HTML Code, so each page's stack index
    // equals its enum value.
    nbPages = new QStackedWidget(this);
    nbPages->setObjectName(QStringLiteral("nbPages"));

    // Link to a Website
    auto* LinkPage = new QWidget(nbPages);
    edWebsite = new QLineEdit(QString::fromLatin1(FlashNoLink), LinkPage);
    edWebsite->setObjectName(QStringLiteral("edWebsite"));
    auto* WebsiteLabel = new QLabel(QStringLiteral("&Link to this Website:"), LinkPage);
    WebsiteLabel->setBuddy(edWebsite);
    auto* LinkLayout = new QVBoxLayout(LinkPage);
    LinkLayout->addWidget(Text(QStringLiteral("If you would like to link your animation (banner) to a website, please enter the address."), LinkPage));
    LinkLayout->addSpacing(12);
    LinkLayout->addWidget(WebsiteLabel);
    LinkLayout->addWidget(edWebsite);
    LinkLayout->addWidget(Text(QStringLiteral("You must include http://"), LinkPage));
    LinkLayout->addStretch(1);
    nbPages->addWidget(LinkPage);

    // Sound
    auto* SoundPage = new QWidget(nbPages);
    edSound = new QLineEdit(SoundPage);
    edSound->setObjectName(QStringLiteral("edSound"));
    auto* SoundLabel = new QLabel(QStringLiteral("&Sound File:"), SoundPage);
    SoundLabel->setBuddy(edSound);
    btnBrowseBg = new QPushButton(QStringLiteral("Browse..."), SoundPage);
    btnBrowseBg->setObjectName(QStringLiteral("btnBrowseBg"));
    btnPlay = new QToolButton(SoundPage);
    btnPlay->setObjectName(QStringLiteral("btnPlay"));
    btnPlay->setToolTip(QStringLiteral("Play"));
    btnStop = new QToolButton(SoundPage);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setToolTip(QStringLiteral("Stop"));
    rbLoop = new QRadioButton(QStringLiteral("Loop"), SoundPage);
    rbLoop->setObjectName(QStringLiteral("rbLoop"));
    // Loop is the default; SaveMovie looks at Play Once only when a sound was prepared.
    rbLoop->setChecked(true);
    rbPlayOnce = new QRadioButton(QStringLiteral("Play Once"), SoundPage);
    rbPlayOnce->setObjectName(QStringLiteral("rbPlayOnce"));
    auto* SoundGrid = new QGridLayout;
    SoundGrid->addWidget(SoundLabel, 0, 0, 1, 2);
    SoundGrid->addWidget(edSound, 1, 0);
    SoundGrid->addWidget(btnBrowseBg, 1, 1);
    auto* PreviewRow = new QHBoxLayout;
    PreviewRow->addWidget(new QLabel(QStringLiteral("Preview Sound:"), SoundPage));
    PreviewRow->addWidget(btnPlay);
    PreviewRow->addWidget(btnStop);
    PreviewRow->addStretch(1);
    auto* SoundLayout = new QVBoxLayout(SoundPage);
    SoundLayout->addWidget(Text(QStringLiteral("If you would like to add sound to your animation, click Browse to select the sound file."), SoundPage));
    SoundLayout->addSpacing(12);
    SoundLayout->addLayout(SoundGrid);
    SoundLayout->addLayout(PreviewRow);
    SoundLayout->addWidget(rbLoop);
    SoundLayout->addWidget(rbPlayOnce);
    SoundLayout->addStretch(1);
    nbPages->addWidget(SoundPage);

    // Ready
    auto* ReadyPage = new QWidget(nbPages);
    auto* ReadyLayout = new QVBoxLayout(ReadyPage);
    ReadyLayout->addWidget(Text(QStringLiteral("This wizard has collected all the data needed to create a Flash animation file.\n\n"
                                               "Click Next to save your file."), ReadyPage));
    ReadyLayout->addStretch(1);
    nbPages->addWidget(ReadyPage);

    // HTML Code
    auto* CodePage = new QWidget(nbPages);
    memCode = new QPlainTextEdit(CodePage);
    memCode->setObjectName(QStringLiteral("memCode"));
    memCode->setReadOnly(true);
    memCode->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memCode->setLineWrapMode(QPlainTextEdit::NoWrap);
    memCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memCode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The template is loaded here and copied into FOriginalCode by FormCreate. Each save then
    // substitutes into that untouched template rather than into the previous result.
    memCode->setPlainText(QString::fromStdString(FlashHtmlTemplate()));
    btnCopy = new QPushButton(QStringLiteral("Copy"), CodePage);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    auto* NoteIcon = new QLabel(CodePage);
    NoteIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    auto* Note = Text(QStringLiteral("For this code to work properly, you must upload your Flash file to "
                                     "<b>the same directory</b> where your web page HTML file is located."), CodePage);
    Note->setTextFormat(Qt::RichText);
    auto* NoteRow = new QHBoxLayout;
    NoteRow->addWidget(NoteIcon, 0, Qt::AlignTop);
    NoteRow->addWidget(Note, 1);
    auto* CopyRow = new QHBoxLayout;
    CopyRow->addStretch(1);
    CopyRow->addWidget(btnCopy);
    auto* CodeLayout = new QVBoxLayout(CodePage);
    CodeLayout->addWidget(Text(QStringLiteral("To publish your animation on a web page, please use this HTML code."), CodePage));
    CodeLayout->addWidget(Text(QStringLiteral("Copy this code and paste it to the HTML file of the web page:"), CodePage));
    CodeLayout->addWidget(memCode, 1);
    CodeLayout->addLayout(CopyRow);
    CodeLayout->addLayout(NoteRow);
    nbPages->addWidget(CodePage);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnBack = new QPushButton(QStringLiteral("< &Back"), this);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnNext = new QPushButton(QStringLiteral("&Next >"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // Enter presses Next.
    btnNext->setDefault(true);
    auto* Line = new QFrame(this);
    Line->setFrameShape(QFrame::HLine);
    Line->setFrameShadow(QFrame::Sunken);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    Buttons->addWidget(btnBack);
    Buttons->addWidget(btnNext);
    Buttons->addSpacing(8);
    Buttons->addWidget(btnCancel);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 12);
    Layout->addWidget(Header);
    auto* Body = new QVBoxLayout;
    Body->setContentsMargins(16, 8, 16, 0);
    Body->addWidget(nbPages, 1);
    Layout->addLayout(Body, 1);
    Layout->addWidget(Line);
    auto* ButtonBox = new QVBoxLayout;
    ButtonBox->setContentsMargins(16, 0, 16, 0);
    ButtonBox->addLayout(Buttons);
    Layout->addLayout(ButtonBox);
    resize(520, 400);

    // Signals are connected before FormCreate. FormCreate calls edSoundChange itself because the
    // sound field starts empty and has not emitted textChanged.
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnBack, &QPushButton::clicked, this, [this] { btnBackClick(); });
    // Cancel rejects the dialog, so Execute returns false.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowseBg, &QPushButton::clicked, this, [this] { btnBrowseBgClick(); });
    connect(btnPlay, &QToolButton::clicked, this, [this] { btnPlayClick(); });
    connect(btnStop, &QToolButton::clicked, this, [this] { btnStopClick(); });
    connect(edSound, &QLineEdit::textChanged, this, [this] { edSoundChange(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    FormCreate();
}

TfmFlashWiz::~TfmFlashWiz()
{
    // Stops any preview before the sink and its buffer are destroyed.
    ClosePlayer();
}

void TfmFlashWiz::FormCreate()
{
    // Captured once, before any save rewrites the memo.
    FOriginalCode = memCode->toPlainText();
    // Uses the desktop theme's icon when one exists, else the style's standard icon.
    auto Icon = [this](const char* Theme, QStyle::StandardPixmap Fallback) {
        const QIcon I = QIcon::fromTheme(QLatin1String(Theme));
        return I.isNull() ? style()->standardIcon(Fallback) : I;
    };
    btnPlay->setIcon(Icon("media-playback-start", QStyle::SP_MediaPlay));
    btnStop->setIcon(Icon("media-playback-stop", QStyle::SP_MediaStop));
    // With the field empty, this leaves Play and Stop disabled.
    edSoundChange();
    ShowPage(fpLink);
}

bool TfmFlashWiz::Execute()
{
    // Accepted only through accept() in btnNextClick, which is reached from the last page.
    return exec() == QDialog::Accepted;
}

TfmFlashWiz::TPage TfmFlashWiz::Page() const
{
    // Valid because page indices equal TPage values.
    return TPage(nbPages->currentIndex());
}

void TfmFlashWiz::ShowPage(int P)
{
    nbPages->setCurrentIndex(P);
    lblTitle->setText(QString::fromLatin1(PageNames[P]));
    // Back is disabled only on the first page.
    btnBack->setEnabled(P > fpLink);
    // The last page's button finishes the wizard instead of moving on.
    btnNext->setText(P == fpHtmlCode ? QStringLiteral("&Finish") : QStringLiteral("&Next >"));
}

void TfmFlashWiz::btnNextClick()
{
    const int P = nbPages->currentIndex();
    // Leaving Sound forward: a sound that cannot be prepared keeps the user on this page. A sound
    // that can be prepared stops the preview, because the next pages have no Stop button.
    if (P == fpSound) {
        if (!AcceptSound()) return;
        ClosePlayer();
    }
    // A cancelled save dialog or a failed write also returns false and stays on Ready. Coming back
    // from HTML Code and pressing Next saves again.
    if (P == fpReady && !SaveMovie()) return;
    // True only on the HTML Code page (3 + 1 > 3), where the button reads Finish.
    if (P + 1 > fpHtmlCode) {
        accept();
        return;
    }
    ShowPage(P + 1);
}

void TfmFlashWiz::btnBackClick()
{
    const int P = nbPages->currentIndex();
    if (P == fpLink) return;
    // Leaving Sound backwards also stops the preview.
    if (P == fpSound) ClosePlayer();
    ShowPage(P - 1);
}

bool TfmFlashWiz::AcceptSound()
{
    // Cleared first, so an empty field or a failed preparation leaves no sound at all rather than
    // one prepared earlier.
    FSound.reset();
    const QString Path = edSound->text();
    // No file chosen means a movie without sound, which is allowed.
    if (Path.isEmpty()) return true;
    try {
        TBusy Busy;
        FSound = PrepareFlashSound(FsPath(Path));
        return true;
    } catch (const EFlashSoundError& E) {
        // %1 receives the path and %2 the reason.
        Error(QString::fromLatin1(flash_msg::SoundNotUsable).arg(Path, QString::fromUtf8(E.what())));
    } catch (const std::bad_alloc&) {
        Error(QString::fromLatin1(flash_msg::SoundNotUsable).arg(Path, QStringLiteral("Not enough memory")));
    }
    return false;
}

bool TfmFlashWiz::SaveMovie()
{
    // With no prepared sound, the Play Once choice is ignored.
    const bool PlayOnce = FSound && rbPlayOnce->isChecked();
    // The frame count depends on PlayOnce, so it is computed after that choice. Checking it before
    // the save dialog avoids asking for a name that cannot be used.
    const std::int64_t Frames = FlashMovieFrames(FImg, PlayOnce);
    if (Frames > MaxSwfFrames) {
        // This message takes its count through a literal %d replacement, not QString::arg.
        Error(QString::fromLatin1(flash_msg::TooManyFrames).replace(QStringLiteral("%d"), QString::number(Frames)));
        return false;
    }
    QFileDialog Dialog(this, QStringLiteral("Save Flash Animation"));
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilter(QStringLiteral("Flash File (*.swf)"));
    Dialog.setDefaultSuffix(QStringLiteral("swf"));
    // After going back and forward again, the dialog proposes the file saved last.
    if (!FSavedFile.isEmpty()) Dialog.selectFile(FSavedFile);
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return false;
    const QString Path = Dialog.selectedFiles().front();
    // Only the file name goes into the code, without its folder, which matches the note that the
    // movie must sit beside the page. The image's screen size gives the dimensions.
    memCode->setPlainText(QString::fromStdString(
        FlashHtmlCode(FOriginalCode.toStdString(), QFileInfo(Path).fileName().toStdString(), FImg.ScreenWidth, FImg.ScreenHeight)));

    TFlashOptions Options;
    Options.Website = edWebsite->text().toStdString();
    Options.Sound = FSound;
    Options.PlayOnce = PlayOnce;
    try {
        TBusy Busy;
        // The movie is built and written inside the busy scope. bad_alloc is caught before
        // std::exception because it derives from it, and the order gives it its own message.
        WriteFileAtomic(FsPath(Path), BuildFlashMovie(FImg, Options));
    } catch (const std::bad_alloc&) {
        Error(QString::fromLatin1(flash_msg::CouldNotWrite).arg(Path, QStringLiteral("Not enough memory")));
        return false;
    } catch (const std::exception& E) {
        Error(QString::fromLatin1(flash_msg::CouldNotWrite).arg(Path, QString::fromUtf8(E.what())));
        return false;
    }
    // Updated only after a successful write.
    FSavedFile = Path;
    return true;
}

void TfmFlashWiz::btnBrowseBgClick()
{
    QFileDialog Dialog(this, QStringLiteral("Select Sound File"));
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setFileMode(QFileDialog::ExistingFile);
    Dialog.setNameFilters({QStringLiteral("Audio Files (*.wav *.mp3)"), QStringLiteral("MP3 Files (*.mp3)"),
                           QStringLiteral("Wave Files (*.wav)")});
    // The dialog opens at the file already entered.
    if (!edSound->text().isEmpty()) Dialog.selectFile(edSound->text());
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return;
    // setText emits textChanged, and edSoundChange then updates Play and Stop. FSound changes only
    // when Next leaves the page.
    edSound->setText(Dialog.selectedFiles().front());
}

void TfmFlashWiz::btnPlayClick()
{
    const QString Path = edSound->text();
    // The field may have been typed by hand, so existence is checked again here.
    if (!QFileInfo(Path).isFile()) {
        Error(QString::fromLatin1(flash_msg::FileDoesNotExist));
        return;
    }
    // Stops any earlier preview before starting a new one.
    ClosePlayer();
    const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
    if (Device.isNull()) {
        Error(QString::fromLatin1(flash_msg::NoSoundOutput));
        return;
    }
    // Decoded by the same libraries that encode the movie's sound, so what is heard is what
    // the movie gets; the device takes 16-bit samples at its own rate.
    QAudioFormat Format = Device.preferredFormat();
    // Int16 matches the std::int16_t samples DecodeSoundToPcm returns. The channel count is
    // clamped to mono or stereo, so a device preferring six channels gets 2.
    Format.setSampleFormat(QAudioFormat::Int16);
    Format.setChannelCount(std::clamp(Format.channelCount(), 1, 2));
    // The fallback of 44100 Hz stereo is not checked again before use.
    if (!Device.isFormatSupported(Format)) {
        Format.setSampleRate(44100);
        Format.setChannelCount(2);
    }
    QByteArray Bytes;
    try {
        TBusy Busy;
        // Decoding at the device's rate and channel count lets the sink play the bytes without
        // conversion.
        const std::vector<std::int16_t> Pcm = DecodeSoundToPcm(FsPath(Path), Format.sampleRate(), Format.channelCount());
        // The byte count is samples times 2; for example, 88200 samples become 176400 bytes.
        Bytes = QByteArray(reinterpret_cast<const char*>(Pcm.data()), qsizetype(Pcm.size() * sizeof(std::int16_t)));
    } catch (const EFlashSoundError& E) {
        Error(QString::fromLatin1(flash_msg::SoundNotUsable).arg(Path, QString::fromUtf8(E.what())));
        return;
    } catch (const std::bad_alloc&) {
        Error(QString::fromLatin1(flash_msg::SoundNotUsable).arg(Path, QStringLiteral("Not enough memory")));
        return;
    }
    // The buffer is kept as a member because the sink reads it while playing, after this method
    // returns.
    FPcm = std::make_unique<QBuffer>();
    FPcm->setData(Bytes);
    FPcm->open(QIODevice::ReadOnly);
    FSink = std::make_unique<QAudioSink>(Device, Format);
    // Started in pull mode: the sink reads from the buffer until its data runs out.
    FSink->start(FPcm.get());
}

void TfmFlashWiz::btnStopClick()
{
    ClosePlayer();
}

bool TfmFlashWiz::SoundPlaying() const
{
    // True from Play until ClosePlayer, even after the samples have all been played.
    return FSink != nullptr;
}

void TfmFlashWiz::ClosePlayer()
{
    // Stops the sink, then destroys it before the buffer it reads from.
    if (FSink) FSink->stop();
    FSink.reset();
    FPcm.reset();
}

void TfmFlashWiz::edSoundChange()
{
    const QString Path = edSound->text();
    // Play and Stop are enabled together, only for a path naming an existing file.
    const bool Exists = !Path.isEmpty() && QFileInfo(Path).isFile();
    btnPlay->setEnabled(Exists);
    btnStop->setEnabled(Exists);
}

void TfmFlashWiz::btnCopyClick()
{
    // copy() copies only the selection, so the whole text is selected first and stays selected.
    memCode->selectAll();
    memCode->copy();
}

void TfmFlashWiz::Error(const QString& Text)
{
    // Titled with the application's display name.
    QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), Text);
}

}  // namespace loomstep
