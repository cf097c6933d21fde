// Screenshots for a person to judge of the windows whose texts and colours the shell fixes touch: the
// Cover and Build pages' cover wells, More Metadata, the completion alert and the error window. Taken only
// when LYRWELL_SCREENSHOT names an output prefix (on a real display: QT_QPA_PLATFORM=xcb DISPLAY=...);
// LYRWELL_SCREENSHOT_DARK=1 takes them in a dark palette.
#include "BuildFixtures.h"

#include "shell/QKErrorWindow.h"
#include "support/Contrast.h"
#include "support/ScopedBundleValue.h"

#include <QProcess>
#include <QStyleFactory>

namespace {

class ShellScreenshots : public BuildTest {
protected:
    void capture(const QString& name)
    {
        QElapsedTimer settle;
        settle.start();
        while (!settle.hasExpired(600))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), prefix + u'-' + name + QStringLiteral(".png")});
    }
    // Captures the modal window that `open` brings up, then closes it with its Cancel button.
    void captureModal(const QString& name, const std::function<void()>& open)
    {
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            poll.stop();
            capture(name);
            for (QPushButton* button : modal->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Cancel"))
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        poll.start();
        open();
    }
    QString prefix;
};

TEST_F(ShellScreenshots, CoverWellsMoreMetadataCompletionAndErrorWindow)
{
    prefix = qEnvironmentVariable("LYRWELL_SCREENSHOT");
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    if (qEnvironmentVariable("LYRWELL_SCREENSHOT_DARK") == QLatin1String("1")) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(Contrast::darkPalette());
    }
    openWindow(makeMixedBook());
    capture(QStringLiteral("cover"));
    captureModal(QStringLiteral("moremetadata"), [&] { controller->window_Cover_More_Button(); });

    clickPage(LYRAudioBookController::BuildPage);
    capture(QStringLiteral("build"));
    Run run;
    run.onAlert = [&] { capture(QStringLiteral("completion")); };
    build(run);

    // The error window with a report address set, and as shipped (none).
    QKErrorWindow::load();
    for (const bool withAddress : {true, false}) {
        std::optional<ScopedReportSettings> report;
        if (withAddress)
            report.emplace(QStringLiteral("reports@example.org"), QStringLiteral("Example Maker"));
        QKErrorController::removeAllErrors();
        const QKErrorItemPtr invisible = QKErrorController::beginInvisibleErrorScope();
        QKErrorController::beginErrorScope(QStringLiteral("addingFileToBooks"));
        QKErrorController::addErrorNamed(QStringLiteral("unableToAddToBooks"), QStringLiteral("File:  ") + output + QStringLiteral("/A Book.m4b"));
        QKErrorController::endErrorScope(invisible);
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<TAVOWindow*>(QKErrorController::errorControllerForMainThread()->errorWindow());
            if (!shown || !shown->isVisible())
                return;
            poll.stop();
            capture(withAddress ? QStringLiteral("error-report") : QStringLiteral("error"));
            QTest::keyClick(shown, Qt::Key_Return);
        });
        poll.start();
        QKErrorController::displayErrorsForParentWindow(nullptr);
    }
}

} // namespace
