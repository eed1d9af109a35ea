// "Record Screen": the recorder window, and its frames joining the animation as one undo step.

#include <QMessageBox>
#include <QPushButton>

#include "app_texts.h"
#include "main_form.h"
#include "memory_budget.h"
#include "record_screen_form.h"

namespace loomstep {

namespace {

// Settings keys of the recorder window, in the program's group.
constexpr const char* KeyKind = "RecordKind";
constexpr const char* KeyArea = "RecordArea";
constexpr const char* KeyScreen = "RecordScreen";
constexpr const char* KeyFps = "RecordFps";
constexpr const char* KeyPointer = "RecordPointer";
constexpr const char* KeyCountdown = "RecordCountdown";
constexpr const char* KeyMaxLength = "RecordMaxLength";
constexpr const char* KeyJoin = "RecordJoinCurrent";
constexpr const char* KeyBackend = "RecordBackend";

// Reads the recorder's settings and clamps each stored number into its allowed range: Kind 0 to 2,
// Fps between MinRecordFps and MaxRecordFps, Countdown 0 to MaxCountdown, MaxLength 1 to 3600, and
// Screen at least 0. A missing Area gives an empty rectangle.
TRecorderSettings ReadRecorderSettings()
{
    TSettingsKey Key;
    TRecorderSettings S;
    S.Kind = TCaptureKind(std::clamp(Key->value(KeyKind, 0).toInt(), 0, 2));
    S.Area = Key->value(KeyArea).toRect();
    S.Screen = std::max(0, Key->value(KeyScreen, 0).toInt());
    S.Fps = std::clamp(Key->value(KeyFps, DefaultRecordFps).toInt(), MinRecordFps, MaxRecordFps);
    S.Pointer = Key->value(KeyPointer, true).toBool();
    S.Countdown = std::clamp(Key->value(KeyCountdown, DefaultCountdown).toInt(), 0, MaxCountdown);
    S.MaxLength = std::clamp(Key->value(KeyMaxLength, DefaultMaxLength).toInt(), 1, 3600);
    S.JoinCurrent = Key->value(KeyJoin, true).toBool();
    S.Backend = Key->value(KeyBackend).toString();
    return S;
}

// Writes every field back under the same keys that ReadRecorderSettings reads.
void WriteRecorderSettings(const TRecorderSettings& S)
{
    TSettingsKey Key;
    Key->setValue(KeyKind, int(S.Kind));
    Key->setValue(KeyArea, S.Area);
    Key->setValue(KeyScreen, S.Screen);
    Key->setValue(KeyFps, S.Fps);
    Key->setValue(KeyPointer, S.Pointer);
    Key->setValue(KeyCountdown, S.Countdown);
    Key->setValue(KeyMaxLength, S.MaxLength);
    Key->setValue(KeyJoin, S.JoinCurrent);
    Key->setValue(KeyBackend, S.Backend);
}

// Formats a byte count as whole megabytes; for example, 5242880 bytes gives "5 MB".
QString Size(std::uint64_t Bytes)
{
    return QStringLiteral("%1 MB").arg(double(Bytes) / (1024.0 * 1024.0), 0, 'f', 0);
}

}  // namespace

// Creates the recorder window on first use and reuses it afterwards. Its OnRecorded callback first
// stores the window's current settings, then hands the frames to AddRecording and returns that
// result to the window.
TfmRecordScreen* TMainForm::RecordForm()
{
    if (!FRecordForm) {
        FRecordForm = new TfmRecordScreen(this);  // owned by the window, kept for the run
        FRecordForm->SetSettings(ReadRecorderSettings());
        FRecordForm->OnRecorded = [this](TCompactFrames& Frames, bool JoinCurrent) {
            WriteRecorderSettings(FRecordForm->Settings());
            return AddRecording(Frames, JoinCurrent);
        };
    }
    return FRecordForm;
}

void TMainForm::CmdRecordScreen()
{
    TfmRecordScreen* Form = RecordForm();
    // A second Ctrl+R stops the recording under way.
    if (Form->Recording()) {
        Form->btnStopClick();
        return;
    }
    // show, raise and activateWindow together bring an already open window to the front.
    Form->show();
    Form->raise();
    Form->activateWindow();
}

// Returns true when there are no frames or they were added. It returns false when the user cancels
// the size question or the save question, or when the frames cannot be made.
bool TMainForm::AddRecording(TCompactFrames& Frames, bool JoinCurrent)
{
    if (Frames.Count() == 0) return true;
    int Scale = 1, Every = 1;
    const std::uint64_t Budget = MemoryBudgetBytes();
    // Need is the memory for every frame at full size (scale 1, every frame kept).
    const std::uint64_t Need = RecordingBytes(Frames, 1, 1);
    if (Need > Budget) {
        // Too large as it is: say so and offer a smaller form before making any frame.
        const int EveryFull = EveryToFit(Frames, 1, Budget);
        const int EveryHalf = EveryToFit(Frames, 2, Budget);
        QString Text = QString::fromUtf8(record_msg::TooLarge)
                           .replace(QStringLiteral("%frames"), QString::number(Frames.Count()))
                           .replace(QStringLiteral("%size"), QStringLiteral("%1 x %2").arg(Frames.Width()).arg(Frames.Height()))
                           .replace(QStringLiteral("%need"), Size(Need))
                           .replace(QStringLiteral("%free"), Size(Budget));
        Text += QStringLiteral("\n\nThe recording is kept until you choose.");
        QMessageBox Box(QMessageBox::Warning, Tr(msgkey::strAppTitle), Text, QMessageBox::NoButton, this);
        QPushButton* Half = nullptr;
        QPushButton* Thin = nullptr;
        // EveryHalf of 1 means halving alone fits, and above 1 means halving plus keeping one
        // frame in EveryHalf; any other value offers no halving button. Thinning alone is offered
        // only when EveryFull is above 1.
        if (EveryHalf == 1)
            Half = Box.addButton(QStringLiteral("Scale to 50 %"), QMessageBox::AcceptRole);
        else if (EveryHalf > 1)
            Half = Box.addButton(QStringLiteral("Scale to 50 % and keep one frame in %1").arg(EveryHalf), QMessageBox::AcceptRole);
        if (EveryFull > 1) Thin = Box.addButton(QStringLiteral("Keep one frame in %1").arg(EveryFull), QMessageBox::AcceptRole);
        Box.addButton(QMessageBox::Cancel);
        Box.exec();
        // Each branch also requires its button to exist, so a missing button cannot match; Cancel
        // or any other close returns false.
        if (Box.clickedButton() == Half && Half) {
            Scale = 2;
            Every = EveryHalf;
        } else if (Box.clickedButton() == Thin && Thin) {
            Every = EveryFull;
        } else {
            return false;
        }
    }
    // A new animation starts when the document is empty or the user chose not to join. A non-empty
    // document is first offered for saving, and declining stops here.
    const bool NewAnimation = FImg.Empty || !JoinCurrent;
    if (NewAnimation && !FImg.Empty && !AskSaveChanges()) return false;
    std::vector<TEditableFrame> Made;
    try {
        // The frames are made before the document is reset, so a failure here leaves the current
        // animation as it was.
        Made = ExpandRecording(Frames, Scale, Every);
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
        return false;
    }
    if (NewAnimation) NewDocumentReset();
    StopPreview();
    DropSelectionForNewPicture();
    FUndo.StartUndoAction();
    // Frames go in at the current frame position, and each new index is recorded as an add-frame
    // step in the one undo action. First is the first new frame, which is selected below.
    const int First = InsertRecordedFrames(FImg, std::move(Made), FImg.FrameIndex, [this](int Index) { FUndo.AddStepAddFrame(FImg, Index); });
    FModified = true;
    RefreshAll(true);
    SelectFrame(First, true);
    return true;
}

}  // namespace loomstep
