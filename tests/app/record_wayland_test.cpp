// Record Screen in the editor as a Wayland client: the editor runs on a headless Wayland desktop
// (started here, before the application, which connects to it), a rectangle is dragged on the
// picture of the screen, recorded through the desktop portal, stopped with Ctrl+R, trimmed and
// saved. The recorder window and the picker are real windows of that desktop; the frames are what
// the compositor showed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include "app_fixture.h"
#include "record_screen_form.h"
#include "recorder_window.h"
#include "wayland_desktop.h"

namespace loomstep {
namespace {

using namespace test;

std::string NoDesktop;  // why the desktop did not start; empty when it runs

// Where the compositor put the window titled Title (a Wayland client is not told): its rectangle
// on the output, empty when sway does not know it.
QRect PlaceOf(const QString& Title)
{
    QProcess Sway;
    Sway.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
    if (!Sway.waitForFinished(5000)) return {};
    std::function<QRect(const QJsonObject&)> Find = [&](const QJsonObject& Node) -> QRect {
        if (Node.value(QStringLiteral("name")).toString() == Title) {
            const QJsonObject R = Node.value(QStringLiteral("rect")).toObject();
            return QRect(R.value(QStringLiteral("x")).toInt(), R.value(QStringLiteral("y")).toInt(),
                         R.value(QStringLiteral("width")).toInt(), R.value(QStringLiteral("height")).toInt());
        }
        for (const char* Key : {"nodes", "floating_nodes"})
            for (const QJsonValue Child : Node.value(QLatin1String(Key)).toArray())
                if (const QRect R = Find(Child.toObject()); !R.isEmpty()) return R;
        return {};
    };
    return Find(QJsonDocument::fromJson(Sway.readAllStandardOutput()).object());
}

// A window of one colour beside the editor.
class TColourWindow : public QWidget {
public:
    TColourWindow()
    {
        setWindowTitle(QStringLiteral("Recorded colours"));
        setAutoFillBackground(true);
        Paint(Qt::magenta);
    }
    void Paint(QColor C)
    {
        QPalette P = palette();
        P.setColor(QPalette::Window, C);
        setPalette(P);
        update();
    }
};

TEST(RecordWayland, ARectangleDraggedOnTheScreenIsRecordedTrimmedAndSaved)
{
    if (!NoDesktop.empty()) GTEST_SKIP() << NoDesktop;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland")) << "qt6-wayland is missing: scripts/deps.sh build installs it";
    TSettingsSandbox Settings;
    TTempDir Dir("loomstep-wayland-save");
    TWindow W;
    ShowEditing(*W.Form, [](TEditableImage&) {});
    TColourWindow Colours;
    Colours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Colours));
    ProcessEventsFor(300);
    const QRect Place = PlaceOf(Colours.windowTitle());
    ASSERT_GE(Place.width(), 60) << "sway did not show the colour window";

    TfmRecordScreen* Form = OpenRecorder(*W.Form, QString());
    ASSERT_NE(Form, nullptr);
    // Automatic in a Wayland session: the portal.
    ASSERT_EQ(Form->Backend(), TCaptureBackend::cbPortal);

    // The picker shows the screen full-size; a drag inside the colour window chooses the area.
    const QRect Inner = Place.adjusted(10, 10, -10, -10);
    bool Picked = false;
    QTimer Drag;
    Drag.setInterval(20);
    QObject::connect(&Drag, &QTimer::timeout, [&] {
        for (QWidget* Top : QApplication::topLevelWidgets()) {
            if (Top->objectName() != QLatin1String("AreaPicker") || !Top->isVisible() || Picked) continue;
            // The recorder window stepped aside before the screen's picture was taken.
            EXPECT_FALSE(Form->isVisible());
            Picked = true;
            const QSize Screen = QGuiApplication::primaryScreen()->geometry().size();
            const auto At = [Top, Screen](QPoint P) {
                return QPoint(P.x() * Top->width() / Screen.width(), P.y() * Top->height() / Screen.height());
            };
            QTest::mousePress(Top, Qt::LeftButton, {}, At(Inner.topLeft()));
            QTest::mouseMove(Top, At(Inner.center()));
            QTest::mouseRelease(Top, Qt::LeftButton, {}, At(Inner.bottomRight() + QPoint(1, 1)));
        }
    });
    Drag.start();
    Form->findChild<QPushButton*>(QStringLiteral("btnSelect"))->click();
    Drag.stop();
    ASSERT_TRUE(Picked);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->Settings().Area, Inner);

    Form->btnRecordClick();
    ASSERT_TRUE(Form->Recording());
    // Nothing of this program's own windows is in the area: the recorder window stepped aside,
    // and the editor says how to stop.
    EXPECT_FALSE(Form->isVisible());
    QElapsedTimer Waited;
    Waited.start();
    while (!W.Form->StatusText(TMainForm::spMessage).startsWith(QStringLiteral("Recording:")) && Waited.elapsed() < 5000)
        ProcessEventsFor(20);
    EXPECT_TRUE(W.Form->StatusText(TMainForm::spMessage).startsWith(QStringLiteral("Recording:")))
        << W.Form->StatusText(TMainForm::spMessage).toStdString();
    const QRegularExpression Count(QStringLiteral("^Recording: (\\d+) frames"));
    const auto Frames = [&] {
        const auto Match = Count.match(W.Form->StatusText(TMainForm::spMessage));
        return Match.hasMatch() ? Match.captured(1).toInt() : 0;
    };
    // The window starts magenta, which the desktop may or may not send (a cast's first picture comes
    // with the first change); each colour after it stays until the count shows it was taken, as the
    // desktop's pictures come late on a busy machine.
    for (const QColor C : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        const int Before = Frames();
        Colours.Paint(C);
        QElapsedTimer Clock;
        Clock.start();
        while (Frames() <= Before && Clock.elapsed() < 5000) ProcessEventsFor(20);
        ProcessEventsFor(200);
    }
    W.Form->Actions()["CmdRecordScreen"]->trigger();
    ASSERT_FALSE(Form->Recording());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(W.Form->StatusText(TMainForm::spMessage), QStringLiteral("Ready"));

    // The frames made a new animation of the area's size: the colours in order.
    TEditableImage& Img = W.Form->Img();
    ASSERT_GE(Img.Count, 3);
    EXPECT_EQ(Img.ScreenWidth, Inner.width());
    EXPECT_EQ(Img.ScreenHeight, Inner.height());
    std::vector<std::uint32_t> Seen;
    for (int I = 0; I < Img.Count; ++I)
        if (const std::uint32_t C = Img.Frames[std::size_t(I)].B.Pixel(Inner.width() / 2, Inner.height() / 2) & 0xFFFFFF;
            C != 0xFF00FF && (Seen.empty() || Seen.back() != C))
            Seen.push_back(C);
    EXPECT_EQ(Seen, (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF}));
    // Each frame is the colour window's alone: no part of the recorder window or the picker.
    for (int I = 0; I < Img.Count; ++I) {
        const TPictureRef B = Img.Frames[std::size_t(I)].B.Read();
        int Other = 0;
        for (int Y = 0; Y < B->Height(); ++Y)
            for (int X = 0; X < B->Width(); ++X) Other += (B->Pixel(X, Y) & 0xFFFFFF) != (B->Pixel(0, 0) & 0xFFFFFF);
        EXPECT_EQ(Other, 0) << "frame " << I;
    }
    const int Recorded = Img.Count;

    // Trimmed: the magenta and red frames go.
    int Red = 0;
    while (Red < Img.Count && ((Img.Frames[std::size_t(Red)].B.Pixel(0, 0) & 0xFFFFFF) == 0xFF0000 ||
                               (Img.Frames[std::size_t(Red)].B.Pixel(0, 0) & 0xFFFFFF) == 0xFF00FF))
        ++Red;
    ASSERT_GE(Red, 1);
    for (int I = 0; I < Red; ++I) {
        W.Form->SelectFrame(0, true);
        W.Form->Actions()["CmdDelete"]->trigger();
    }
    ASSERT_EQ(Img.Count, Recorded - Red);
    EXPECT_EQ(Img.Frames[0].B.Pixel(5, 5) & 0xFFFFFF, 0x00FF00u);

    TModalAnswers Answers;
    ChooseFile(Answers, Q(Dir / "recorded.gif"));
    W.Form->Actions()["CmdSaveAs"]->trigger();
    EXPECT_TRUE(Answers.AllUsed());
    TEditableImage Saved;
    Saved.LoadFromFile(Dir / "recorded.gif");
    EXPECT_EQ(Saved.Count, Img.Count);
    EXPECT_EQ(Saved.ScreenWidth, Inner.width());
    EXPECT_EQ(Saved.Frames.back().B.Pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
}  // namespace loomstep

// The desktop is started before the application, which connects to it as its display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    loomstep::test::TWaylandDesktop Desktop(LOOMSTEP_WAYLAND_HEADLESS_DIR);
    loomstep::NoDesktop = Desktop.Start();
    // Without the Wayland plugin the test fails on the platform check, not by an abort.
    qputenv("QT_QPA_PLATFORM", loomstep::NoDesktop.empty() ? "wayland;offscreen" : "offscreen");
    int Result = 0;
    {
        QApplication App(argc, argv);
        Result = RUN_ALL_TESTS();
    }
    return Result;
}
