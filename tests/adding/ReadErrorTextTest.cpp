// A file that cannot be read, dropped on the project window: the error window says what is wrong with
// it in words a user can act on, and the codes behind the failure go to the log only.
#include "AddingFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "shell/QKErrorWindow.h"
#include "support/DropFiles.h"
#include "support/ErrorWindowWatch.h"
#include "support/LogCapture.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"
#include "views/TAVOOutlineView.h"

#include <QTest>
#include <QTextEdit>

namespace {

struct UnreadableCase {
    const char* name;
    const char* file;
    QByteArray content;
    const char* told;     // what the window says of the file
    const char* inTheLog; // a code the log keeps
};

class ReadErrorWindow : public AddingTest {
protected:
    void SetUp() override
    {
        AddingTest::SetUp();
        QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    }
    // Writes the file among the sources and drops it on the project window's outline; `look` sees the
    // error window as it shows, which is then answered with Return as a person does. False when no
    // error window came and went.
    bool dropAndAnswer(const QString& name, const QByteArray& content, const std::function<void(TAVOWindow*)>& look)
    {
        QDir().mkpath(source(QString()));
        QFile file(source(name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(content);
        file.close();
        controller->window()->show();
        auto* outline = controller->window()->findChild<TAVOOutlineView*>();
        if (!outline || !QTest::qWaitForWindowExposed(controller->window()))
            return false;
        const ErrorWindowWatch watch([&](QWidget* window) { look(qobject_cast<TAVOWindow*>(window)); });
        return dropFiles(outline->viewport(), outline->viewport()->rect().center(), {file.fileName()})
            && waitUntil([&] { return watch.cameAndWent(); });
    }
};

class ReadErrorText : public ReadErrorWindow, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(ReadErrorText, TheErrorWindowSaysWhatIsWrongAndTheLogKeepsTheCode)
{
    const UnreadableCase& c = GetParam();
    LogCapture log;
    QString shown;
    ASSERT_TRUE(dropAndAnswer(QString::fromLatin1(c.file), c.content, [&](TAVOWindow* window) {
        for (const QTextEdit* text : window->findChildren<QTextEdit*>())
            shown += text->toPlainText() + QLatin1Char('\n');
    })) << "no error window";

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
TEST_F(ReadErrorWindow, Screenshot)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    EXPECT_TRUE(dropAndAnswer(QStringLiteral("notes.mp3"), "just some words, not audio\n",
                              [&](TAVOWindow*) { captureScreen(prefix + QStringLiteral("-readerror.png")); }));
}

// The same for a movie whose timing cannot be right: the reason stands under the file's path.
TEST_F(ReadErrorWindow, ScreenshotOfATimingRefusal)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    const QString made = tone(QStringLiteral("made.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")}, 2.5);
    ASSERT_TRUE(AudioFixtures::makeTimingImpossible(made, AudioFixtures::ImpossibleTiming::ZeroSampleDelta));
    QFile file(made);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(dropAndAnswer(QStringLiteral("Chapter 1.m4a"), file.readAll(),
                              [&](TAVOWindow*) { captureScreen(prefix + QStringLiteral("-timingrefusal.png")); }));
}

} // namespace
