// Screenshots of the import window for a person to judge, taken only when LYRWELL_SCREENSHOT names an
// output prefix (run on a real display: QT_QPA_PLATFORM=xcb DISPLAY=...); LYRWELL_SCREENSHOT_DARK=1
// takes them in a dark palette.
#include "ImportCDFixtures.h"
#include "support/Screenshot.h"

namespace {

class ImportCDScreenshot : public ImportCDTest {
protected:
    void capture(const QString& path) { captureScreen(path); }
};

TEST_F(ImportCDScreenshot, SelectionAndWaitPanes)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    window->resize(900, 640);
    fake.insert(QStringLiteral("A"),
                {{2000, QStringLiteral("Prologue")}, {1500, QStringLiteral("The Harbour at Night")},
                 {1800, QStringLiteral("A Letter from Home")}, {900, QStringLiteral("Storm")}, {1200, QStringLiteral("Epilogue")}},
                QStringLiteral("The Long Voyage (Disc 1)"));
    fake.insert(QStringLiteral("B"), {{75, {}}, {75, {}}});
    runImport({
        {"both listed", selectionShowsDiscs(2), [&] {
             cdUi->selectCD_CDs_Table->selectRow(0);
             cd->mainWindow()->activateWindow();
             capture(prefix + QStringLiteral("-select.png"));
             click(cdUi->selectCD_OK_Button);
         }},
        {"progress", paneIs(cd->importProgress_View()), [&] { capture(prefix + QStringLiteral("-progress.png")); }},
        {"wait", paneIs(cd->waitForNextCD_View()), [&] {
             capture(prefix + QStringLiteral("-wait.png"));
             click(cdUi->waitForNextCD_Done_Button);
         }},
    });
}

} // namespace
