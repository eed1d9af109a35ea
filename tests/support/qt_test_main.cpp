// main() for tests that draw text, use Qt's image plugins or show widgets: a Qt application on
// the offscreen platform (no display needed) around the GoogleTest run.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#ifdef LOOMSTEP_TEST_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QGuiApplication>
using TTestApplication = QGuiApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's state (the recovery copies) never goes to the real user's folder.
    QTemporaryDir State;
    qputenv("XDG_STATE_HOME", State.path().toLocal8Bit());
    TTestApplication App(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
