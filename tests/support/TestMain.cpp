// Every test process gets a folder of its own for its home, its temporary and runtime folders and its
// desktop (support/TestProcessFolder.h), so that what one test process makes never meets another's nor
// the machine's, and goes when it ends. Windows run on the offscreen platform, or on the display of
// CTest's x11 fixture where the test needs a real X server (LYRWELL_X_DISPLAYS). Built twice: the
// engine's tests get a QGuiApplication, the window tests (LYRWELL_TEST_WIDGETS) a QApplication; where they
// link the project window (LYRWELL_TEST_PROJECT_WINDOW), its factory is registered as the program's main
// does.
#include "support/TestProcessFolder.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include <unistd.h>

#ifdef LYRWELL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
// A test folder that needs the program's own application object defines this; the others get a
// plain QApplication.
__attribute__((weak)) QApplication* lyrwellCreateTestApplication(int& argc, char** argv);
#ifdef LYRWELL_TEST_PROJECT_WINDOW
#include "projectwindow/LYRProjectWindowFactory.h"
#endif
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
static TestApplication* (*const lyrwellCreateTestApplication)(int&, char**) = nullptr;
#endif

namespace {

// The fixture writes its display's name to LYRWELL_X_DISPLAYS/<ctest's process id>/display: ctest is
// the parent of the fixture and of every test, so a test reads the display of its own run and no other.
// False when a display was asked for and there is none: the test must not run elsewhere.
bool useFixtureDisplay()
{
    const QString folder = qEnvironmentVariable("LYRWELL_X_DISPLAYS");
    if (folder.isEmpty())
        return true;
    QFile file(QStringLiteral("%1/%2/display").arg(folder).arg(qint64(getppid())));
    const QByteArray display = file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray();
    if (display.isEmpty()) {
        std::fprintf(stderr, "No X display in %s: the test runs under CTest's x11 fixture (x11.DisplayStarts)\n",
                     qPrintable(file.fileName()));
        return false;
    }
    qputenv("DISPLAY", display);
    // A test's own child processes are not ctest's children: they take the display from the environment.
    qunsetenv("LYRWELL_X_DISPLAYS");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!testprocess::enterOwnFolder())
        return 3;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!useFixtureDisplay())
        return 3;
    ::testing::InitGoogleTest(&argc, argv);
#ifdef LYRWELL_TEST_PROJECT_WINDOW
    LYRRegisterProjectWindowFactory();
#endif
    std::unique_ptr<TestApplication> app(lyrwellCreateTestApplication ? lyrwellCreateTestApplication(argc, argv)
                                                                       : new TestApplication(argc, argv));
    return RUN_ALL_TESTS();
}
