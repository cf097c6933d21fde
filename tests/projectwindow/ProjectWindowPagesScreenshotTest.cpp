// The project window's three pages for a person to judge: the cover well with the focus, a selected
// chapter with its details shown (the bookmark on the highlight, the chapter image's placeholder), and
// the Build page's summary of an HE-AAC book; the window after a Revert from the Chapters page, and a
// place saved at 1x opened at 2x. Taken only when LYRWELL_SCREENSHOT names an output prefix
// (under Xvfb with QT_QPA_PLATFORM=xcb; LYRWELL_SCREENSHOT_DARK=1 for the dark palette).
#include "OutlineItemByName.h"
#include "ProjectWindowFixtures.h"

#include "audiobook/LYRAudioFormats.h"
#include "projectwindow/LYRAudioBookController.h"
#include "support/ScreensChild.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"

namespace {

class ProjectWindowPagesScreenshot : public ProjectWindowTest {};

TEST_F(ProjectWindowPagesScreenshot, CoverWellChapterDetailsAndBuildSummary)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    auto book = makeBook();
    book->setAudioEncoder(LYREncoderHEAAC);
    book->setAudioPreset(10);
    openWindow(book);
    window->move(40, 40);

    QTest::mouseClick(ui->window_Cover_Image_View, Qt::LeftButton);
    captureScreen(prefix + QStringLiteral("-cover-well-focused.png"));

    clickPage(LYRAudioBookController::ChaptersPage);
    TAVOOutlineView* outline = ui->window_AudioBook_Outline;
    outline->setFocus();
    outline->selectRows({outline->rowForItem(outlineItemByName(*controller->outlineModel(), QStringLiteral("Chapter 2")))});
    QTest::mouseClick(ui->window_Chapters_ShowHideAudioBook_Label, Qt::LeftButton);
    outline->setFocus();
    captureScreen(prefix + QStringLiteral("-chapter-details.png"));

    clickPage(LYRAudioBookController::BuildPage);
    captureScreen(prefix + QStringLiteral("-build-summary.png"));
}

TEST_F(ProjectWindowPagesScreenshot, AfterRevertFromTheChaptersPage)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    openWindow();
    window->move(300, 200);
    clickPage(LYRAudioBookController::ChaptersPage);
    captureScreen(prefix + QStringLiteral("-before-revert.png"));
    ASSERT_TRUE(project->saveDocument());
    ASSERT_TRUE(project->revertToContentsOfURL(m_package));
    captureScreen(prefix + QStringLiteral("-after-revert.png"));
    clickPage(LYRAudioBookController::ChaptersPage);
    captureScreen(prefix + QStringLiteral("-chapters-after-revert.png"));
}

TEST_F(ProjectWindowPagesScreenshot, APlaceSavedAt1xOpenedAt2x)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    if (!inScreensChild()) {
        runAtScale(2);
        return;
    }
    applyScreenshotPalette();
    platform::UserDefaults::standard().setObject(QStringLiteral("windowOrigin"), QStringLiteral("{340, 284}"));
    openWindow();
    EXPECT_TRUE(waitUntil([this] { return window->frameGeometry() != window->geometry(); }, 5000));
    captureScreen(prefix + QStringLiteral("-restored-at-2x.png"));
}

} // namespace
