// A file that cannot be read, dropped on the project window: the error window says what is wrong with
// it in words a user can act on, and the codes behind the failure go to the log only.
#include "AddingFixtures.h"

#include "shell/QKErrorWindow.h"
#include "support/DropFiles.h"
#include "support/LogCapture.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"
#include "views/TAVOOutlineView.h"

#include <QTest>
#include <QTextEdit>
#include <QTimer>

namespace {

struct UnreadableCase {
    const char* name;
    const char* file;
    QByteArray content;
    const char* told;     // what the window says of the file
    const char* inTheLog; // a code the log keeps
};

class ReadErrorText : public AddingTest, public ::testing::WithParamInterface<UnreadableCase> {
protected:
    void SetUp() override
    {
        AddingTest::SetUp();
        QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    }
};

TEST_P(ReadErrorText, TheErrorWindowSaysWhatIsWrongAndTheLogKeepsTheCode)
{
    const UnreadableCase& c = GetParam();
    QDir().mkpath(source(QString()));
    QFile file(source(QString::fromLatin1(c.file)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.content);
    file.close();
    LogCapture log;
    controller->window()->show();
    auto* outline = controller->window()->findChild<TAVOOutlineView*>();
    ASSERT_TRUE(outline);

    // The window is read as it shows, then answered with Return as a person does.
    QString shown;
    QTimer reader;
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TAVOWindow*>(QKErrorController::errorControllerForMainThread()->errorWindow());
        if (!window || !window->isVisible())
            return;
        reader.stop();
        for (const QTextEdit* text : window->findChildren<QTextEdit*>())
            shown += text->toPlainText() + QLatin1Char('\n');
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Return);
    });
    reader.start();
    ASSERT_TRUE(dropFiles(outline->viewport(), outline->viewport()->rect().center(), {file.fileName()}));
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty() && !QKErrorController::errorControllerForMainThread()->errorWindow(); }))
        << "no error window";

    EXPECT_TRUE(chapterNames().isEmpty());
    EXPECT_TRUE(shown.contains(QString::fromLatin1(c.file))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(c.told))) << shown.toStdString();
    for (const char* developers : {"OSStatus", "1650549857", "FFmpeg", "Invalid argument", "Invalid data"})
        EXPECT_FALSE(shown.contains(QLatin1String(developers))) << developers << " in " << shown.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String(c.inTheLog))) << log.messages().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadErrorText,
    ::testing::Values(UnreadableCase{"WordsNamedMp3", "notes.mp3", "just some words, not audio\n",
                                     "It can’t be read as audio", "1650549857"},
                      UnreadableCase{"NoiseNamedM4a", "noise.m4a", QByteArray(4000, 'x'), "It can’t be read as audio",
                                     "1650549857"}),
    [](const auto& p) { return std::string(p.param.name); });

// The error window over the project window for a person to judge (see support/Screenshot.h).
TEST_F(AddingTest, ReadErrorScreenshot)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    QDir().mkpath(source(QString()));
    QFile file(source(QStringLiteral("notes.mp3")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some words, not audio\n");
    file.close();
    controller->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
    auto* outline = controller->window()->findChild<TAVOOutlineView*>();
    ASSERT_TRUE(outline);
    bool captured = false;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TAVOWindow*>(QKErrorController::errorControllerForMainThread()->errorWindow());
        if (!window || !window->isVisible())
            return;
        poll.stop();
        captureScreen(prefix + QStringLiteral("-readerror.png"));
        captured = true;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Return);
    });
    poll.start();
    ASSERT_TRUE(dropFiles(outline->viewport(), outline->viewport()->rect().center(), {file.fileName()}));
    EXPECT_TRUE(waitUntil([&] { return captured && !QKErrorController::errorControllerForMainThread()->errorWindow(); }));
}

} // namespace
