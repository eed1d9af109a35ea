#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>

#include "swf_writer.h"

class QAudioSink;
class QBuffer;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace loomstep {

class TEditableImage;

namespace flash_msg {
inline constexpr const char* FileDoesNotExist = "Specified file does not exist.";
inline constexpr const char* NoSoundOutput = "No sound output device is available.";
// %1: the sound file, %2: why it cannot be used.
inline constexpr const char* SoundNotUsable = "The sound file %1 cannot be added to the Flash animation:\n%2";
// %1: the movie file, %2: the error.
inline constexpr const char* CouldNotWrite = "Could not save the Flash animation %1:\n%2";
}  // namespace flash_msg

// "Export To Flash Wizard": an optional link and sound, then the movie is written and the HTML
// code that embeds it is shown.
class TfmFlashWiz : public QDialog {
public:
    enum TPage { fpLink = 0, fpSound = 1, fpReady = 2, fpHtmlCode = 3 };

    TfmFlashWiz(const TEditableImage& Img, QWidget* Parent = nullptr);
    ~TfmFlashWiz() override;

    // Runs the wizard; true when it was finished on its last page.
    bool Execute();

    TPage Page() const;
    // The HTML code as the memo first held it.
    const QString& OriginalCode() const { return FOriginalCode; }
    // The movie written last; empty before.
    const QString& SavedFile() const { return FSavedFile; }
    bool SoundPlaying() const;

    QLabel* lblTitle = nullptr;
    QStackedWidget* nbPages = nullptr;
    QLineEdit* edWebsite = nullptr;
    QLineEdit* edSound = nullptr;
    QPushButton* btnBrowseBg = nullptr;
    QToolButton* btnPlay = nullptr;
    QToolButton* btnStop = nullptr;
    QRadioButton* rbLoop = nullptr;
    QRadioButton* rbPlayOnce = nullptr;
    QPlainTextEdit* memCode = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnBack = nullptr;
    QPushButton* btnNext = nullptr;

    void btnNextClick();
    void btnBackClick();
    void btnBrowseBgClick();
    void btnPlayClick();
    void btnStopClick();
    void edSoundChange();
    void btnCopyClick();

private:
    void FormCreate();
    void ShowPage(int P);
    // Leaving the sound page forward: the chosen file is prepared, or a message and false.
    bool AcceptSound();
    // Asks for the file, fills the code and writes the movie; false keeps the wizard on "Ready".
    bool SaveMovie();
    void ClosePlayer();
    void Error(const QString& Text);

    const TEditableImage& FImg;
    QString FOriginalCode;
    QString FSavedFile;
    std::optional<TSwfSound> FSound;
    // The sound preview: the decoded samples and the device output playing them.
    std::unique_ptr<QBuffer> FPcm;
    std::unique_ptr<QAudioSink> FSink;
};

}  // namespace loomstep
