// Screenshots of the import window for a person to judge, taken only when LYRWELL_SCREENSHOT names an
// output prefix (run on a real display: QT_QPA_PLATFORM=xcb DISPLAY=...); LYRWELL_SCREENSHOT_DARK=1
// takes them in a dark palette.
#include "ImportCDFixtures.h"

#include <QProcess>
#include <QStyleFactory>

namespace {

// Captures the panes from inside the script's steps, while the import window's modal loop is
// running.
class ImportCDScreenshot : public ImportCDTest {
protected:
    // Events are processed for 800 ms so that the window is laid out and painted before the
    // picture is taken. The script's timer keeps firing meanwhile, but its busy flag holds back
    // the next step.
    void capture(const QString& path)
    {
        QElapsedTimer settle;
        settle.start();
        while (!settle.hasExpired(800))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // ImageMagick's import command grabs the root window, hence the whole display; execute()
        // waits until it has ended.
        QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    }
};

TEST_F(ImportCDScreenshot, SelectionAndWaitPanes)
{
    const QString prefix = qEnvironmentVariable("LYRWELL_SCREENSHOT");
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    if (qEnvironmentVariable("LYRWELL_SCREENSHOT_DARK") == QLatin1String("1")) {
        // Fusion draws from the palette, whereas a native style may ignore parts of it.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 45));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
        dark.setColor(QPalette::Text, QColor(230, 230, 230));
        dark.setColor(QPalette::Button, QColor(60, 60, 60));
        dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        dark.setColor(QPalette::Highlight, QColor(42, 110, 200));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
        dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
        QApplication::setPalette(dark);
    }
    window->resize(900, 640);
    // Titled tracks of 7400 sectors in all, about 99 s of audio, so that there is an import to
    // show in progress.
    fake.insert(QStringLiteral("A"),
                {{2000, QStringLiteral("Prologue")}, {1500, QStringLiteral("The Harbour at Night")},
                 {1800, QStringLiteral("A Letter from Home")}, {900, QStringLiteral("Storm")}, {1200, QStringLiteral("Epilogue")}},
                QStringLiteral("The Long Voyage (Disc 1)"));
    // A second disc without any titles, to show the generic names beside the real ones.
    fake.insert(QStringLiteral("B"), {{75, {}}, {75, {}}});
    runImport({
        {"both listed", selectionShowsDiscs(2), [&] {
             // The fake service lists its drives in key order, which puts the titled disc of drive
             // A first.
             cdUi->selectCD_CDs_Table->selectRow(0);
             cd->mainWindow()->activateWindow();
             capture(prefix + QStringLiteral("-select.png"));
             click(cdUi->selectCD_OK_Button);
         }},
        {"progress", paneIs(cd->importProgress_View()), [&] { capture(prefix + QStringLiteral("-progress.png")); }},
        {"wait", paneIs(cd->waitForNextCD_View()), [&] {
             // The capture comes before the click, since Done ends the run and takes the pane
             // away.
             capture(prefix + QStringLiteral("-wait.png"));
             click(cdUi->waitForNextCD_Done_Button);
         }},
    });
}

} // namespace
