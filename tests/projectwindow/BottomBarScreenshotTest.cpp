// The Chapters page's bottom bar with a player's name in its Add item, for a person to judge: the name
// of the player of the report and a very long one, whose tool tip is up; and the Audiobook menu open,
// with the Add item's tool tip up when it shortens the name. Taken only when
// LYRWELL_SCREENSHOT names an output prefix (under Xvfb with QT_QPA_PLATFORM=xcb; LYRWELL_SCREENSHOT_DARK=1
// for the dark palette, QT_SCALE_FACTOR=2 for twice the size).
#include "ProjectWindowFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "shell/LYRProjectWindow.h"
#include "support/Screenshot.h"

#include <QAction>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolTip>

namespace {

struct ShotCase {
    const char* name;
    const char* player;
};

class BottomBarScreenshot : public ProjectWindowTest, public testing::WithParamInterface<ShotCase> {
protected:
    void TearDown() override
    {
        QToolTip::hideText();
        LYRMusicApplicationNameProvider() = {};
        ProjectWindowTest::TearDown();
    }
};

TEST_P(BottomBarScreenshot, PlayerNameInTheAddItem)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    const QString player = QString::fromUtf8(GetParam().player);
    LYRMusicApplicationNameProvider() = [player] { return player; };
    openWindow();
    window->move(40, 40);
    clickPage(LYRAudioBookController::ChaptersPage);
    QLabel* label = ui->window_AddMusic_Label;
    QCoreApplication::processEvents();
    if (!label->toolTip().isEmpty())
        QToolTip::showText(label->mapToGlobal(label->rect().bottomLeft()), label->toolTip(), label);
    captureScreen(prefix + QStringLiteral("-bottom-bar-%1.png").arg(QString::fromUtf8(GetParam().name)));
    QToolTip::hideText();

    // The Audiobook menu as the outline's context menu, its Add item under the pointer.
    QMenu* menu = controller->commands().menus().audioBookMenu();
    QAction* add = controller->commands().menus().audioBookItem(LYRAudioBookMenus::AddMusic);
    QTimer::singleShot(0, menu, [&] {
        const QPoint at = menu->actionGeometry(add).center();
        menu->setActiveAction(add);
        QHelpEvent ask(QEvent::ToolTip, at, menu->mapToGlobal(at));
        QApplication::sendEvent(menu, &ask);
        captureScreen(prefix + QStringLiteral("-audiobook-menu-%1.png").arg(QString::fromUtf8(GetParam().name)));
        menu->close();
    });
    menu->exec(window->mapToGlobal(QPoint(60, 140)));
}

INSTANTIATE_TEST_SUITE_P(Names, BottomBarScreenshot,
                         testing::Values(ShotCase{"player", "mpv Media Player"},
                                         ShotCase{"long", "The Extraordinarily Long-Named Audiobook and Music Player of the Desktop"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
