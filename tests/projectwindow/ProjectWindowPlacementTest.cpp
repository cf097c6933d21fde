// Where the project window stands: page changes, the details pane and Revert, however often, bring the
// window back where the user put it, within the screen's free area; and a place saved on another screen
// or at another scale is brought inside the screen it opens on. Each case runs on screens of its own, in a
// child process (support/ScreensChild.h).
#include "ProjectWindowFixtures.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookInspector.h"
#include "support/ScreensChild.h"
#include "support/WaitUntil.h"

#include <cmath>
#include <optional>

#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

namespace {

// Whether the window, its decoration included, lies in its screen's free area.
::testing::AssertionResult insideFreeArea(const QWidget* window)
{
    const QRect free = window->screen()->availableGeometry();
    if (free.contains(window->frameGeometry()))
        return ::testing::AssertionSuccess();
    const QRect f = window->frameGeometry();
    return ::testing::AssertionFailure() << "frame " << f.x() << "," << f.y() << " " << f.width() << "x" << f.height()
                                         << " leaves the free area " << free.width() << "x" << free.height();
}

std::string describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
}

// Lets the window system's answers to frame changes arrive.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct RoundsCase {
    const char* name;
    QSize screen;
    Qt::Edges edges; // where the user puts the window: against these edges of the free area, else a little in
    bool roomForDetails; // the screen holds the Chapters page with its details
};

void PrintTo(const RoundsCase& c, std::ostream* os) { *os << c.name; }

// The project window, driven as the user does.
class PlacementTest : public ProjectWindowTest {
protected:
    void page(qint64 tag)
    {
        clickPage(tag);
        settle();
    }
};

class PageRounds : public PlacementTest, public ::testing::WithParamInterface<RoundsCase> {
protected:
    void toggleDetails()
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_D, Qt::ControlModifier);
        settle();
    }
};

// Ten rounds of Chapters, Show Details, another page, Chapters again, Hide Details, the Build page and
// the Cover page: every page comes back at the frame it had in the first round and each round ends
// where the user put the window, the window never leaves the free area, the details open downwards
// from the window's top left where the screen has room, and back on the Chapters page the open
// details have the room they had.
TEST_P(PageRounds, PageChangesAndDetailsBringTheWindowBackWhereItWas)
{
    const RoundsCase& c = GetParam();
    if (!inScreensChild()) {
        runOnScreens({c.screen});
        return;
    }
    openWindow();
    settle();
    const QRect free = window->screen()->availableGeometry();
    QRect placed = window->frameGeometry();
    placed.moveTopLeft(QPoint(free.left() + (free.width() - placed.width()) / 3, free.top() + 120));
    if (c.edges & Qt::TopEdge)
        placed.moveTop(free.top());
    if (c.edges & Qt::LeftEdge)
        placed.moveLeft(free.left());
    if (c.edges & Qt::BottomEdge)
        placed.moveBottom(free.bottom());
    if (c.edges & Qt::RightEdge)
        placed.moveRight(free.right());
    // The user drags the window there.
    window->move(placed.topLeft());
    settle();
    ASSERT_TRUE(insideFreeArea(window));
    const QRect cover = window->geometry();
    const int paneHeight = ui->window_AudioBook_Inspector->maximumHeight();

    QRect chapters, details, coverWithDetails, build;
    int outlineWithDetails = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        page(LYRAudioBookController::ChaptersPage);
        EXPECT_TRUE(insideFreeArea(window));
        if (round == 0)
            chapters = window->geometry();
        EXPECT_EQ(describe(window->geometry()), describe(chapters));

        toggleDetails();
        ASSERT_TRUE(controller->inspectorIsVisible());
        EXPECT_TRUE(insideFreeArea(window));
        if (round == 0) {
            details = window->geometry();
            outlineWithDetails = ui->window_AudioBook_Outline->height();
            if (c.roomForDetails) {
                EXPECT_EQ(details.height(), chapters.height() + paneHeight) << "the window did not grow by the pane";
                if (!(c.edges & Qt::BottomEdge)) {
                    EXPECT_EQ(details.topLeft(), chapters.topLeft()) << "the details did not open downwards";
                }
            }
        }
        EXPECT_EQ(describe(window->geometry()), describe(details));

        // The Cover page keeps the Chapters page's bottom edge (and the horizontal centre): while the
        // details are open it stands lower than where the user put it, the same in every round.
        page(LYRAudioBookController::CoverPage);
        EXPECT_TRUE(insideFreeArea(window));
        if (round == 0)
            coverWithDetails = window->geometry();
        EXPECT_EQ(describe(window->geometry()), describe(coverWithDetails));

        page(LYRAudioBookController::ChaptersPage);
        EXPECT_EQ(describe(window->geometry()), describe(details)) << "the open details lost their room";
        EXPECT_EQ(ui->window_AudioBook_Outline->height(), outlineWithDetails);

        toggleDetails();
        ASSERT_FALSE(controller->inspectorIsVisible());
        EXPECT_EQ(describe(window->geometry()), describe(chapters)) << "hiding the details did not shrink the window back";

        page(LYRAudioBookController::BuildPage);
        EXPECT_TRUE(insideFreeArea(window));
        if (round == 0)
            build = window->geometry();
        EXPECT_EQ(describe(window->geometry()), describe(build));
        page(LYRAudioBookController::CoverPage);
        EXPECT_EQ(describe(window->geometry()), describe(cover)) << "the window is no longer where the user put it";
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, PageRounds,
    ::testing::Values(RoundsCase{"Roomy", {1600, 1000}, {}, true},
                      RoundsCase{"AtTheTopLeft", {1600, 1000}, Qt::TopEdge | Qt::LeftEdge, true},
                      RoundsCase{"AtTheBottomRight", {1600, 1000}, Qt::BottomEdge | Qt::RightEdge, true},
                      RoundsCase{"SmallScreen", {800, 600}, Qt::TopEdge, false}),
    [](const ::testing::TestParamInfo<RoundsCase>& c) { return std::string(c.param.name); });

struct RevertCase {
    const char* name;
    qint64 page; // the page shown when the user reverts
    // The user goes there from Chapters straight away and reverts, never having clicked Cover from it.
    bool straightFromChapters = false;
    // The user keeps the window against the bottom of the screen, where the Chapters page grows upwards.
    bool atTheBottom = false;
};

void PrintTo(const RevertCase& c, std::ostream* os) { *os << c.name; }

class RevertPlace : public PlacementTest, public ::testing::WithParamInterface<RevertCase> {};

// Revert brings the window back to the Cover page as clicking Cover would: it stands where that click puts
// it, Reverts in a row do not move it, and the page the user was on then comes back where the user left
// it, at the size the user gave the Chapters page.
TEST_P(RevertPlace, RevertMovesTheWindowAsAPageChangeDoes)
{
    const RevertCase& c = GetParam();
    if (!inScreensChild()) {
        runOnScreens({{1600, 1000}});
        return;
    }
    openWindow();
    settle();
    // The user drags the window, goes to Chapters and makes the page larger.
    if (c.atTheBottom) {
        QRect placed = window->frameGeometry();
        placed.moveBottom(window->screen()->availableGeometry().bottom());
        window->move(placed.topLeft() + QPoint(-130, 0));
    } else {
        window->move(window->pos() + QPoint(-130, 90));
    }
    settle();
    page(LYRAudioBookController::ChaptersPage);
    window->resize(window->size() + QSize(81, 61));
    settle();
    const QSize chapters = window->size();
    page(c.page);
    const QRect left = window->geometry();
    QRect cover;
    if (!c.straightFromChapters) {
        // Where clicking Cover puts the window from there.
        page(LYRAudioBookController::CoverPage);
        cover = window->geometry();
        page(c.page);
        ASSERT_EQ(describe(window->geometry()), describe(left));
    }

    ASSERT_TRUE(project->saveDocument());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("revert " + std::to_string(round));
        ASSERT_TRUE(project->revertToContentsOfURL(m_package));
        settle();
        ASSERT_EQ(shownPage(), ui->window_Cover_View);
        EXPECT_TRUE(insideFreeArea(window));
        if (cover.isNull())
            cover = window->geometry();
        EXPECT_EQ(describe(window->geometry()), describe(cover));
    }
    page(c.page);
    EXPECT_EQ(describe(window->geometry()), describe(left)) << "the page did not come back where the user left it";
    if (c.straightFromChapters) {
        // And clicking Cover from there puts the window where the Revert did.
        page(LYRAudioBookController::CoverPage);
        EXPECT_EQ(describe(window->geometry()), describe(cover)) << "the Revert put the window elsewhere than Cover does";
        page(c.page);
    }
    page(LYRAudioBookController::ChaptersPage);
    EXPECT_EQ(window->size(), chapters) << "the Chapters page lost the size the user gave it";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RevertPlace,
    ::testing::Values(RevertCase{"FromChapters", LYRAudioBookController::ChaptersPage},
                      RevertCase{"FromCover", LYRAudioBookController::CoverPage},
                      RevertCase{"FromBuild", LYRAudioBookController::BuildPage},
                      RevertCase{"FromBuildStraightFromChapters", LYRAudioBookController::BuildPage, true},
                      RevertCase{"FromChaptersAtTheBottom", LYRAudioBookController::ChaptersPage, false, true},
                      RevertCase{"FromBuildStraightFromChaptersAtTheBottom", LYRAudioBookController::BuildPage, true, true}),
    [](const ::testing::TestParamInfo<RevertCase>& c) { return std::string(c.param.name); });

// Under a real window manager, which puts its frame round the window around the time it maps it: a place
// saved at 1x, opened at 2x, ends with the whole frame, title bar and borders included, inside the screen's
// free area and stays there; a place the user then gives it, partly off the screen, is kept.
TEST_F(ProjectWindowTest, APlaceSavedAt1xOpensInsideTheScreenAt2xUnderX)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    if (!inScreensChild()) {
        runAtScale(2);
        return;
    }
    platform::UserDefaults::standard().setObject(QStringLiteral("windowOrigin"), QStringLiteral("{340, 284}"));
    openWindow();
    ASSERT_TRUE(waitUntil([this] { return window->frameGeometry() != window->geometry(); }, 5000)) << "no frame came";
    EXPECT_TRUE(waitUntil([this] { return insideFreeArea(window); }, 5000)) << insideFreeArea(window).message();
    const QRect frame = window->frameGeometry();
    settle();
    EXPECT_EQ(describe(window->frameGeometry()), describe(frame)) << "the window went on moving";

    const QRect userPlaced = window->geometry().translated(0, 60);
    window->setGeometry(userPlaced);
    ASSERT_TRUE(waitUntil([&] { return window->geometry() == userPlaced; }, 5000));
    settle();
    EXPECT_EQ(describe(window->geometry()), describe(userPlaced)) << "a window the user placed was moved";
}

namespace {

// Where the X server has the window, in the screen's own pixels: its position on the screen and its size,
// as a program outside this one reads them (xwininfo), not as Qt works them out. (xdotool's position of a
// framed window counts the frame's offset twice.)
std::optional<QRect> placeOnTheXServer(const QWidget* window)
{
    QProcess tool;
    tool.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
        return std::nullopt;
    QHash<QString, int> values;
    for (const QByteArray& line : tool.readAllStandardOutput().split('\n'))
        if (const qsizetype colon = line.indexOf(':'); colon > 0)
            values.insert(QString::fromLatin1(line.left(colon).trimmed()), line.mid(colon + 1).trimmed().toInt());
    const QStringList wanted{QStringLiteral("Absolute upper-left X"), QStringLiteral("Absolute upper-left Y"), QStringLiteral("Width"),
                             QStringLiteral("Height")};
    for (const QString& key : wanted)
        if (!values.contains(key))
            return std::nullopt;
    return QRect(values.value(wanted[0]), values.value(wanted[1]), values.value(wanted[2]), values.value(wanted[3]));
}

struct PlaceAt2xCase {
    const char* name;
    const char* savedOrigin; // as a window on the 1600 x 1000 screen at 1x saved it
};

void PrintTo(const PlaceAt2xCase& c, std::ostream* os) { *os << c.name; }

class SavedPlaceAt2xUnderX : public ProjectWindowTest, public ::testing::WithParamInterface<PlaceAt2xCase> {};

} // namespace

// The test command's screen (1600 x 1000) at 2x under its window manager: a place saved at 1x, near the
// top, the middle or the bottom right, opens with the window and its whole frame on the screen, as the X
// server has them: the window where Qt says it is, and the frame's edges round it inside the screen.
TEST_P(SavedPlaceAt2xUnderX, TheWindowAndItsFrameLieOnTheScreenAsTheXServerHasThem)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "xwininfo (x11-utils) reads the X server's window places";
    if (!inScreensChild()) {
        runAtScale(2);
        return;
    }
    platform::UserDefaults::standard().setObject(QStringLiteral("windowOrigin"), QString::fromLatin1(GetParam().savedOrigin));
    openWindow();
    ASSERT_TRUE(waitUntil([this] { return window->frameGeometry() != window->geometry(); }, 5000)) << "no frame came";
    EXPECT_TRUE(waitUntil([this] { return insideFreeArea(window); }, 5000)) << insideFreeArea(window).message();
    settle();
    const double ratio = window->devicePixelRatioF();
    ASSERT_EQ(ratio, 2.0);
    const std::optional<QRect> onServer = placeOnTheXServer(window);
    ASSERT_TRUE(onServer) << "xwininfo gave no place";
    const QRect asQtSays(window->geometry().topLeft() * ratio, window->geometry().size() * ratio);
    EXPECT_EQ(describe(*onServer), describe(asQtSays)) << "the X server has the window elsewhere";
    // The frame's edges in the screen's pixels, at least one pixel wherever the window manager draws one.
    const QMargins margins = window->windowHandle()->frameMargins();
    const QRect screen(window->screen()->availableGeometry().topLeft() * ratio, window->screen()->availableGeometry().size() * ratio);
    const QRect frame = onServer->adjusted(-std::ceil(margins.left() * ratio), -std::ceil(margins.top() * ratio),
                                           std::ceil(margins.right() * ratio), std::ceil(margins.bottom() * ratio));
    EXPECT_TRUE(screen.contains(frame)) << "the frame " << describe(frame) << " leaves the screen " << describe(screen);
}

INSTANTIATE_TEST_SUITE_P(Places, SavedPlaceAt2xUnderX,
                         ::testing::Values(PlaceAt2xCase{"NearTheTop", "{340, 20}"}, PlaceAt2xCase{"InTheMiddle", "{340, 284}"},
                                           PlaceAt2xCase{"AtTheBottomRight", "{780, 490}"}),
                         [](const ::testing::TestParamInfo<PlaceAt2xCase>& c) { return std::string(c.param.name); });

struct RestoreCase {
    const char* name;
    QSize screen;
    double scale;
    const char* savedOrigin;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

class SavedPlace : public ProjectWindowTest, public ::testing::WithParamInterface<RestoreCase> {};

// A place saved at 1x on a large screen, opened at 2x or on a smaller screen: the window, title bar
// first, lies in the free area, shrunk where the screen is smaller than a page, on every page and with
// the details open.
TEST_P(SavedPlace, AWindowPutBackFromAnotherScreenOrScaleLiesInTheFreeArea)
{
    const RestoreCase& c = GetParam();
    if (!inScreensChild()) {
        runOnScreens({c.screen}, c.scale);
        return;
    }
    platform::UserDefaults::standard().setObject(QStringLiteral("windowOrigin"), QString::fromLatin1(c.savedOrigin));
    openWindow();
    // Once shown, the window manager's decoration is known and the window is brought inside with it.
    EXPECT_TRUE(waitUntil([this] { return insideFreeArea(window); }, 2000)) << insideFreeArea(window).message();
    const QRect free = window->screen()->availableGeometry();
    EXPECT_GE(window->frameGeometry().top(), free.top()) << "the title bar is off the screen";
    for (const qint64 tag : {LYRAudioBookController::ChaptersPage, LYRAudioBookController::BuildPage,
                             LYRAudioBookController::ChaptersPage}) {
        SCOPED_TRACE("page " + std::to_string(tag));
        clickPage(tag);
        settle();
        EXPECT_TRUE(insideFreeArea(window));
    }
    QTest::mouseClick(ui->window_Chapters_ShowHideAudioBook_Label, Qt::LeftButton);
    settle();
    ASSERT_TRUE(controller->inspectorIsVisible());
    EXPECT_TRUE(insideFreeArea(window)) << "with the details open";
    EXPECT_GT(ui->window_AudioBook_Outline->height(), 0) << "no room is left for the outline";
    clickPage(LYRAudioBookController::CoverPage);
    settle();
    EXPECT_TRUE(insideFreeArea(window)) << "back on the Cover page";
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SavedPlace,
    ::testing::Values(RestoreCase{"StoredAt1xOpenedAt2x", {1280, 1000}, 2, "{440, 394}"},
                      RestoreCase{"StoredAt1xOpenedAt2xAtTheTop", {1280, 1000}, 2, "{40, 0}"},
                      RestoreCase{"SmallerScreen", {1024, 600}, 1, "{900, 500}"},
                      RestoreCase{"ScreenGone", {1024, 600}, 1, "{2000, 1400}"}),
    [](const ::testing::TestParamInfo<RestoreCase>& c) { return std::string(c.param.name); });

} // namespace
