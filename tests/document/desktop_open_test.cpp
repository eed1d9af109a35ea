// Opening addresses and files with the desktop's programs: what the opener is given, and what
// counts as "nothing could be started".

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <fstream>

#include "desktop_open.h"
#include "temp_dir.h"

namespace loomstep {
namespace {

// Runs the event loop for Ms milliseconds, or until Done.
template <class F>
bool Wait(int Ms, F Done)
{
    // Each pass handles pending events for up to 20 ms, then sleeps 5 ms. A slow condition is
    // therefore checked about every 25 ms, and the wait can overrun Ms by about one pass.
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && Clock.elapsed() < Ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // Done is checked again, so a condition that became true on the last pass still counts.
    return Done();
}
void Wait(int Ms)
{
    // Keeps the event loop running for the full Ms, so queued signals and process exits get
    // delivered.
    Wait(Ms, [] { return false; });
}

// PATH holds only a stand-in opener that notes its arguments and exits with Code (or sleeps
// first), or nothing at all.
class TOpenerStub {
public:
    // PATH is saved at construction and restored by the destructor, so each case leaves the
    // environment as it found it.
    TOpenerStub() : FOldPath(qgetenv("PATH")) {}
    ~TOpenerStub() { qputenv("PATH", FOldPath); }
    // Writes an xdg-open shell script that prints each argument on its own line into the args
    // file. It optionally sleeps a second, then exits with Code. The old args file is removed, so
    // its existence shows a fresh run. PATH becomes the stub folder alone.
    void Install(int Code, bool Slow = false)
    {
        const auto Script = Dir.Path() / "xdg-open";
        std::ofstream(Script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << Args().string() << "'\n"
                              << (Slow ? "/bin/sleep 1\n" : "") << "exit " << Code << "\n";
        std::filesystem::permissions(Script, std::filesystem::perms::owner_all);
        std::filesystem::remove(Args());
        qputenv("PATH", QByteArray::fromStdString(Dir.Path().string()));
    }
    // "none" is never created, so PATH names an empty search path and no opener is found.
    void Remove() { qputenv("PATH", QByteArray::fromStdString((Dir.Path() / "none").string())); }
    std::filesystem::path Args() const { return Dir.Path() / "args"; }
    // Only the first line is read, which is the first argument. It is empty when the opener never
    // ran.
    std::string Given() const
    {
        std::ifstream In(Args());
        std::string Line;
        std::getline(In, Line);
        return Line;
    }
    test::TTempDir Dir{"loomstep-opener"};

private:
    QByteArray FOldPath;
};

// The failure callback must not run inside the call. It is only counted after events have been
// handled for a while.
TEST(DesktopOpen, TheOpenerGetsTheAddressOrThePathAndAFailureIsReported)
{
    struct TCase {
        const char* Name;
        int Code;  // -1: no opener at all
        QUrl Url;
        const char* Given;
        bool Fails;
    };
    const TCase Cases[] = {
        {"a web address", 0, QUrl(QStringLiteral("https://example.org/a b?x=1")), "https://example.org/a%20b?x=1", false},
        {"a file, as a path", 0, QUrl::fromLocalFile(QStringLiteral("/tmp/page one.htm")), "/tmp/page one.htm", false},
        {"no program for it", 3, QUrl(QStringLiteral("https://example.org/")), "https://example.org/", true},
        {"no opener", -1, QUrl(QStringLiteral("https://example.org/")), "", true},
    };
    for (const TCase& C : Cases) {
        TOpenerStub Stub;
        if (C.Code < 0) Stub.Remove();
        else Stub.Install(C.Code);
        QObject Context;
        int Failures = 0;
        OpenWithDesktop(C.Url, &Context, [&] { ++Failures; });
        EXPECT_EQ(Failures, 0) << C.Name << ": reported once the caller has returned";
        if (C.Code >= 0) EXPECT_TRUE(Wait(5000, [&] { return std::filesystem::exists(Stub.Args()); })) << C.Name;
        Wait(300);
        EXPECT_EQ(Failures, C.Fails ? 1 : 0) << C.Name;
        EXPECT_EQ(Stub.Given(), C.Given) << C.Name;

        // Reinstalling clears the args file before the blocking variant runs. The no-opener case
        // keeps the PATH that finds nothing.
        if (C.Code >= 0) Stub.Install(C.Code);
        EXPECT_EQ(OpenWithDesktopAndWait(C.Url, 5000), !C.Fails) << C.Name;
    }
}

TEST(DesktopOpen, AnOpenerThatStaysCountsAsStartedAndAGoneContextHearsNothing)
{
    TOpenerStub Stub;
    // The stub exits with failure code 3, but only after a second.
    Stub.Install(3, true);
    // Still running when the 100 ms wait ends, the opener counts as started even though it will
    // later fail.
    EXPECT_TRUE(OpenWithDesktopAndWait(QUrl(QStringLiteral("https://example.org/")), 100));
    int Failures = 0;
    {
        QObject Context;
        OpenWithDesktop(QUrl(QStringLiteral("https://example.org/")), &Context, [&] { ++Failures; });
    }
    // The context is destroyed before the opener exits. This wait outlasts the one-second sleep,
    // so a late failure would have been seen.
    Wait(1500);
    EXPECT_EQ(Failures, 0);
}

}  // namespace
}  // namespace loomstep
