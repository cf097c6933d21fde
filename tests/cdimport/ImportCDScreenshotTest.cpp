// Screenshots of the import window for a person to judge (see support/Screenshots.h).
#include "ImportCDFixtures.h"

#include "support/Screenshots.h"

namespace {

class ImportCDScreenshot : public ImportCDTest {
protected:
    static void capture(const QString& path) { Screenshots::capture(path); }
};

TEST_F(ImportCDScreenshot, SelectionAndWaitPanes)
{
    const QString prefix = Screenshots::prefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    Screenshots::applyAskedPalette();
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
