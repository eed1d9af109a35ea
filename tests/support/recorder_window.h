#pragma once

// The main window's recorder window, opened as Ctrl+R opens it and set to record at once.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include "main_form.h"
#include "record_screen_form.h"

namespace loomstep::test {

// Processes events for Ms milliseconds.
inline void ProcessEventsFor(int Ms)
{
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The recorder window, shown, with no countdown, 10 frames a second, no pointer, through Backend
// ("x11", "portal", empty for the session's); null when it did not show.
inline TfmRecordScreen* OpenRecorder(TMainForm& Main, const QString& Backend)
{
    Main.Actions()["CmdRecordScreen"]->trigger();
    TfmRecordScreen* Form = Main.RecordForm();
    EXPECT_TRUE(Form->isVisible());
    TRecorderSettings S;
    S.Countdown = 0;
    S.Fps = 10;
    S.Pointer = false;
    S.Backend = Backend;
    Form->SetSettings(S);
    return Form->isVisible() ? Form : nullptr;
}

}  // namespace loomstep::test
