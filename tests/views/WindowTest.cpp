/*
 * Checks window behaviour with GoogleTest: background tiles, frame placement, sheets, input
 * blocking, Return handling and fades, plus the baseline offset of a text attachment cell. Pure
 * geometry is tested through static functions with tables of rectangles, while behaviour that
 * depends on events uses real widgets and simulated input. The background tile, the application
 * palette and one user default are shared by the whole process, so the Window fixture puts them
 * back around each of its tests. Tests that need another tile either set the default before the
 * first use or hand a tile to resetBackgroundImage.
 */
#include "controls/TAVOPopUpButton.h"
#include "platform/core/UserDefaults.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOTextAttachmentCell.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <memory>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {

// Isolates tests from process-wide state. The tile is cached once made, so removing the user
// default is not enough: without the reset, a tile made by one test would be used by the next.
class Window : public testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setPalette(lightPalette());
        TAVOWindow::resetBackgroundImage();
        UserDefaults::standard().removeObject(QStringLiteral("windowBackgroundColor"));
    }
    void TearDown() override
    {
        // The cleanup is repeated here because tests outside this fixture also create windows and
        // would otherwise inherit a coloured tile or a dark palette.
        UserDefaults::standard().removeObject(QStringLiteral("windowBackgroundColor"));
        TAVOWindow::resetBackgroundImage();
        QApplication::setPalette(lightPalette());
    }
    // QPalette derives its other roles from this one colour; a light one makes windows paint the
    // tile, where a dark one makes them use the plain palette colour.
    static QPalette lightPalette() { return QPalette(QColor(236, 236, 236)); }
};

// Takes a position in points and converts it to device pixels, so the same coordinates work at any
// backing scale: (30, 290) reads pixel (60, 580) at scale 2.
QColor pixel(const QImage& image, double x, double y)
{
    const double scale = image.devicePixelRatio();
    return image.pixelColor(int(x * scale), int(y * scale));
}

// A tile whose upper half is red, lower half blue, with a green 2-point band at its middle.
QImage bandedTile(int height)
{
    // The height should be even, so that the two halves meet in the middle of the band. A height
    // of 64 gives green rows 31 and 32, a height of 400 gives rows 199 and 200.
    QImage tile(8, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tile);
    painter.fillRect(0, 0, 8, height / 2, Qt::red);
    painter.fillRect(0, height / 2, 8, height / 2, Qt::blue);
    // Painted last because it covers one row of each half.
    painter.fillRect(0, height / 2 - 1, 8, 2, Qt::green);
    return tile;
}

} // namespace

TEST_F(Window, BackgroundColorDefaultIsAnEvenTilePaleWhenInactive)
{
    // The default must be set before the first call to backgroundImage(), which makes the tile
    // from it.
    UserDefaults::standard().setObject(QStringLiteral("windowBackgroundColor"), QStringLiteral("0.2,0.4,0.6,1.0"));
    const QImage tile = TAVOWindow::backgroundImage();
    ASSERT_EQ(tile.size(), QSize(64, 64));
    EXPECT_EQ(tile.pixelColor(10, 50), QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f));
    // Both modes are expected to give the same result here: with a tile of one even colour,
    // neither stretching nor cropping can show.
    for (int mode : {1, 2}) {
        const QImage active = TAVOWindow::backgroundImageForSize(QSize(500, 300), mode, 2.0f, true);
        // The width stays that of the tile, 64 points or 128 pixels at scale 2, since a texture
        // brush repeats sideways. Only the height follows the requested 300 points, giving 600
        // pixels.
        ASSERT_EQ(active.size(), QSize(128, 600)) << "one tile wide at the backing scale";
        EXPECT_EQ(pixel(active, 3, 5), pixel(active, 30, 290));
        // 0.2 of 255 is 51, so an active window shows the tile's colour unchanged.
        EXPECT_EQ(pixel(active, 3, 5).red(), 51);
        const QImage inactive = TAVOWindow::backgroundImageForSize(QSize(500, 300), mode, 1.0f, false);
        // 51 mixed with 40 % white is 0.6 * 51 + 0.4 * 255, about 133, which clears the limit of
        // 111 with room for rounding.
        EXPECT_GT(pixel(inactive, 3, 5).red(), 51 + 60) << "washed with 40 % white";
    }
    // The tile is made once: a later change shows at the next launch.
    UserDefaults::standard().setObject(QStringLiteral("windowBackgroundColor"), QStringLiteral("1,0,0,1"));
    EXPECT_EQ(TAVOWindow::backgroundImage().pixelColor(0, 0), tile.pixelColor(0, 0));
}

TEST_F(Window, MalformedBackgroundColorIsBlack)
{
    for (const QString& text : {QString(QStringLiteral("")), QStringLiteral("0.5,0.5")}) {
        // Needed in each round, or the second text would be judged by the tile made from the
        // first.
        TAVOWindow::resetBackgroundImage();
        UserDefaults::standard().setObject(QStringLiteral("windowBackgroundColor"), text);
        EXPECT_EQ(TAVOWindow::backgroundImage().pixelColor(5, 5), QColor(Qt::black)) << text.toStdString();
    }
}

// The painted background is a picture, and styles derive their lines and shades from the window
// colour: the picture's brush carries the picture's own colour, so a menu bar over it draws its
// bottom line as a soft shade of that colour, not in black.
TEST_F(Window, ThePaintedBackgroundTellsStylesItsColour)
{
    UserDefaults::standard().setObject(QStringLiteral("windowBackgroundColor"), QStringLiteral("0.9,0.9,0.9,1.0"));
    TAVOWindow window;
    auto* layout = new QVBoxLayout(&window);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    auto* bar = new QMenuBar(&window);
    bar->setStyle(fusion.get());
    for (const char* title : {"&File", "&Edit", "&View"})
        bar->addMenu(QString::fromLatin1(title));
    layout->setMenuBar(bar);
    layout->addWidget(new QLineEdit(&window));
    window.resize(300, 120);
    window.show();
    // Lets the show and layout events run, so that the bar has its final size and the window its
    // background before they are examined.
    QCoreApplication::processEvents();

    const QBrush background = window.palette().brush(QPalette::Window);
    ASSERT_EQ(background.style(), Qt::TexturePattern) << "the background picture is not painted";
    const QColor colour = background.color();
    // 0.9 of 255 is about 230. The tolerance also admits the paler inactive picture, about 240, so
    // the result does not depend on whether the window got the focus.
    EXPECT_NEAR(colour.lightness(), 230, 26) << "the picture's brush says it is " << colour.name().toStdString();

    // Looks for the darkest pixel in the bar's last three rows, where the style draws its bottom
    // line. A line in black would bring the minimum close to 0.
    const QImage shown = bar->grab().toImage();
    int darkest = 255;
    for (int y = shown.height() - 3; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            darkest = std::min(darkest, shown.pixelColor(x, y).lightness());
    EXPECT_GT(darkest, 150) << "the menu bar's bottom line is drawn in black";
}

// Distinguishes stretching only the middle from scaling the whole tile, and a tile shorter than
// the window from a taller one. Each sample row is chosen so that the wrong method would give
// another colour.
TEST_F(Window, StripModeStretchesTheMiddleBandOrShowsTheTop)
{
    TAVOWindow::resetBackgroundImage(bandedTile(64));
    const QImage tall = TAVOWindow::backgroundImageForSize(QSize(40, 300), 1, 1.0f, true);
    EXPECT_EQ(pixel(tall, 4, 5), QColor(Qt::red));       // upper half at the top
    EXPECT_EQ(pixel(tall, 4, 150), QColor(Qt::green));   // the band over the middle
    EXPECT_EQ(pixel(tall, 4, 295), QColor(Qt::blue));    // lower half at the bottom
    // The unscaled lower half takes the last 32 of the 300 rows, from about 268, so row 266 still
    // belongs to the stretched band. Scaling the whole tile evenly would map it to tile row 56,
    // which is blue.
    EXPECT_EQ(pixel(tall, 4, 266), QColor(Qt::green));

    // Now the tile is taller than the window. Its halves meet at row 200, so rows 190 and 210 lie
    // on either side of the band; shrinking 400 rows to 300 would put the blue half at 190
    // already.
    TAVOWindow::resetBackgroundImage(bandedTile(400));
    const QImage shortStrip = TAVOWindow::backgroundImageForSize(QSize(40, 300), 1, 1.0f, true);
    EXPECT_EQ(pixel(shortStrip, 4, 190), QColor(Qt::red)) << "the tile's top 300 points, unscaled";
    EXPECT_EQ(pixel(shortStrip, 4, 210), QColor(Qt::blue));

    const QImage alert = TAVOWindow::backgroundImageForSize(QSize(40, 300), 2, 1.0f, true);
    // Mode 2 spreads the 200 rows of the upper half over 300, so row 290 comes from tile row 193,
    // just above the green band at 199.
    EXPECT_EQ(pixel(alert, 4, 290), QColor(Qt::red)) << "the upper half stretched over the height";
    // A size without height gives a null image, which callers have to expect.
    EXPECT_TRUE(TAVOWindow::backgroundImageForSize(QSize(40, 0), 1, 1.0f, true).isNull());
}

// The height of the brush's texture shows for which window height the background was last made, so
// it serves here to tell a repaint from a kept picture.
TEST_F(Window, BackgroundFollowsSizeModeAndAppearance)
{
    TAVOWindow::resetBackgroundImage(bandedTile(64));
    TAVOWindow window;
    window.setFrame(QRect(0, 0, 300, 200));
    EXPECT_EQ(window.palette().brush(QPalette::Window).textureImage().height(), 200);
    window.setFrame(QRect(10, 10, 300, 250));
    EXPECT_EQ(window.palette().brush(QPalette::Window).textureImage().height(), 250);

    // Mode 0 keeps what was painted; the dark appearance takes the palette's own colour.
    window.setBackgroundMode(TAVOWindow::NoBackground);
    EXPECT_EQ(window.palette().brush(QPalette::Window).textureImage().height(), 250);
    window.setBackgroundMode(TAVOWindow::AlertBackground);
    QApplication::setPalette(QPalette(QColor(40, 40, 40)));
    // Asks for the background explicitly, so the check does not rely on the palette change itself
    // leading to a new one.
    window.updateBackgroundColorForSize(window.size());
    EXPECT_TRUE(window.palette().brush(QPalette::Window).textureImage().isNull());
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(40, 40, 40));
}

namespace {
// Returns a fixed size whatever is proposed, but keeps the proposed position, so the test can tell
// the delegate's rectangle from the one passed to setFrame.
struct Correcting : TAVOWindowDelegate {
    std::optional<QRect> windowShouldChangeFrame(TAVOWindow*, const QRect& proposed) override
    {
        return QRect(proposed.topLeft(), QSize(222, 111));
    }
};
} // namespace

TEST_F(Window, DelegateCorrectsEveryFrame)
{
    TAVOWindow window;
    Correcting delegate;
    window.setDelegate(&delegate);
    window.setFrame(QRect(20, 30, 500, 400));
    EXPECT_EQ(window.frame(), QRect(20, 30, 222, 111));
}

// One row of the centring table: the whole screen, the part left free by panels, the window's
// width and the expected left edge.
struct CenterCase {
    QRect screen;
    QRect visible;
    int windowWidth;
    int expectedX; // -1: the plain centring stays
};

void PrintTo(const CenterCase& c, std::ostream* os)
{
    *os << "screen width " << c.screen.width() << ", visible " << c.visible.width() << ", window " << c.windowWidth;
}

// Covers centring on the full screen width instead of the visible area, which is right only while
// the window still fits inside that area.
class CenterForReal : public testing::TestWithParam<CenterCase> {};

TEST_P(CenterForReal, CentresOnTheWholeWidthWhenThereIsRoom)
{
    const CenterCase c = GetParam();
    QRect centered(0, 100, c.windowWidth, 300);
    // Builds the input as a caller would: already centred in the visible area. With 80 pixels
    // taken on the left, a window 1000 wide starts at 260 here.
    centered.moveCenter(QPoint(c.visible.center().x(), centered.center().y()));
    const QRect frame = TAVOWindow::centeredForRealFrame(centered, c.screen, c.visible);
    // On a 1440-pixel screen the true centre for width 1000 is (1440 - 1000) / 2 = 220, right of
    // the panel's 80, so the window moves there. Width 1300 would start at 70, under the panel, so
    // it stays put. The last row adds the second screen's origin: 1440 + 220 = 1660.
    EXPECT_EQ(frame.x(), c.expectedX < 0 ? centered.x() : c.expectedX);
    // Only the horizontal position may change.
    EXPECT_EQ(frame.y(), centered.y());
    EXPECT_EQ(frame.size(), centered.size());
}

INSTANTIATE_TEST_SUITE_P(Screens, CenterForReal,
                         testing::Values(CenterCase{{0, 0, 1440, 900}, {80, 0, 1360, 900}, 1000, 220},
                                         CenterCase{{0, 0, 1440, 900}, {80, 0, 1360, 900}, 1300, -1},
                                         CenterCase{{0, 0, 1440, 900}, {0, 0, 1440, 900}, 1000, -1},
                                         CenterCase{{1440, 0, 1440, 900}, {1440, 0, 1360, 900}, 1000, 1660}));

// Shared by the two suites below, which differ in whether an oversized frame keeps its size or is
// shrunk.
struct OnScreenCase {
    const char* name;
    QRect frame;
    QRect expected;
};

class KeptOnScreen : public testing::TestWithParam<OnScreenCase> {};

// A 22-pixel title bar and 1-pixel borders around the content, on a 1000 x 700 area below a 30-pixel panel.
TEST_P(KeptOnScreen, TheFrameAndItsDecorationLieInTheVisibleArea)
{
    // Margins are given as left, top, right, bottom, and the frames in the table exclude them. The
    // highest top is therefore 30 + 22 = 52, the leftmost edge 1, and a content 400 x 300 can
    // reach at most x = 1000 - 1 - 400 = 599 and y = 730 - 1 - 300 = 429.
    const QMargins decoration(1, 22, 1, 1);
    const QRect visible(0, 30, 1000, 700);
    // This function moves but never resizes in these cases. When a frame is too large for both
    // edges to fit, the top and left win, so the title bar stays reachable.
    EXPECT_EQ(TAVOWindow::keptOnScreen(GetParam().frame, decoration, visible), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, KeptOnScreen,
                         testing::Values(OnScreenCase{"Inside", {100, 100, 400, 300}, {100, 100, 400, 300}},
                                         OnScreenCase{"PastTheTop", {100, 20, 400, 300}, {100, 52, 400, 300}},
                                         OnScreenCase{"PastTheBottom", {100, 600, 400, 300}, {100, 429, 400, 300}},
                                         OnScreenCase{"PastTheLeft", {-50, 100, 400, 300}, {1, 100, 400, 300}},
                                         OnScreenCase{"PastTheRight", {700, 100, 400, 300}, {599, 100, 400, 300}},
                                         OnScreenCase{"TallerThanTheArea", {100, 200, 400, 900}, {100, 52, 400, 900}},
                                         OnScreenCase{"WiderThanTheArea", {100, 100, 1200, 300}, {1, 100, 1200, 300}}),
                         [](const testing::TestParamInfo<OnScreenCase>& c) { return std::string(c.param.name); });

class FittedOnScreen : public testing::TestWithParam<OnScreenCase> {};

// The same area and decoration: a frame larger than the area is shrunk until all of it, title bar and
// borders included, lies inside; one that fits is only moved.
TEST_P(FittedOnScreen, TheFrameAndItsDecorationFitTheVisibleArea)
{
    const QMargins decoration(1, 22, 1, 1);
    const QRect visible(0, 30, 1000, 700);
    // The largest content that fits is 1000 - 2 = 998 wide and 700 - 23 = 677 high, and a side
    // that is too long is cut to that before the frame is placed.
    const QRect fitted = TAVOWindow::fittedOnScreen(GetParam().frame, decoration, visible);
    EXPECT_EQ(fitted, GetParam().expected);
    // Checked beside the exact value so that a wrong entry in the table cannot hide a decoration
    // that sticks out.
    EXPECT_TRUE(visible.contains(fitted.marginsAdded(decoration)));
}

INSTANTIATE_TEST_SUITE_P(Frames, FittedOnScreen,
                         testing::Values(OnScreenCase{"Inside", {100, 100, 400, 300}, {100, 100, 400, 300}},
                                         OnScreenCase{"PastTheBottomRight", {700, 600, 400, 300}, {599, 429, 400, 300}},
                                         OnScreenCase{"TallerThanTheArea", {100, 200, 400, 900}, {100, 52, 400, 677}},
                                         OnScreenCase{"WiderThanTheArea", {100, 100, 1200, 300}, {1, 100, 998, 300}},
                                         OnScreenCase{"LargerAndOffTheTop", {-300, -500, 1440, 1046}, {1, 52, 998, 677}}),
                         [](const testing::TestParamInfo<OnScreenCase>& c) { return std::string(c.param.name); });

// Follows a sheet through its whole life: prepared, attached, moved along with a resized parent
// and detached, checking the links on both sides and the blocking of the parent.
TEST_F(Window, SheetSitsTopCentredInsideItsParentAndFollowsIt)
{
    TAVOWindow parent;
    parent.setFrame(QRect(100, 100, 800, 600));
    auto* content = new QPushButton(QStringLiteral("Content"), &parent);
    content->setGeometry(10, 300, 100, 30);
    QSignalSpy contentClicks(content, &QPushButton::clicked);
    parent.show();
    TAVOWindow sheet;
    sheet.resize(300, 120);
    auto* ok = new QPushButton(QStringLiteral("OK"), &sheet);
    ok->setGeometry(200, 80, 80, 30);
    QSignalSpy okClicks(ok, &QPushButton::clicked);

    sheet.prepareForSheetness();
    // The second call checks that preparing twice changes nothing.
    sheet.prepareForSheetness();
    EXPECT_TRUE(sheet.QKisSheet());
    EXPECT_EQ(sheet.size(), QSize(300, 120));
    parent.QKsetAttachedSheet(&sheet);
    EXPECT_EQ(parent.attachedSheet(), &sheet);
    EXPECT_EQ(parent.sheets(), QList<TAVOWindow*>{&sheet});
    EXPECT_EQ(sheet.sheetParent(), &parent);
    EXPECT_FALSE(sheet.isWindow()) << "a panel inside the parent, not a window of its own";
    // Centred across the parent at (800 - 300) / 2 = 250 and in the parent's own coordinates, so
    // the parent's position of 100, 100 plays no part.
    EXPECT_EQ(sheet.geometry(), QRect(250, 0, 300, 120));

    // The button lies at x 10 to 110 and y 300 to 330, clear of the sheet, so the lost click is
    // due to the blocker and not to the sheet covering it.
    QTest::mouseClick(content, Qt::LeftButton);
    EXPECT_EQ(contentClicks.count(), 0) << "the parent's content is blocked";
    EXPECT_TRUE(TAVOInputBlocker::isBlocked(content));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(okClicks.count(), 1);

    parent.setFrame(QRect(100, 100, 1000, 600));
    // Nothing is called on the sheet: the parent's resize alone has to recentre it, now at (1000 -
    // 300) / 2 = 350.
    EXPECT_EQ(sheet.geometry(), QRect(350, 0, 300, 120));

    parent.QKsetAttachedSheet(nullptr);
    EXPECT_EQ(parent.attachedSheet(), nullptr);
    EXPECT_TRUE(parent.sheets().isEmpty());
    EXPECT_EQ(sheet.sheetParent(), nullptr);
    // Detaching turns the sheet back into a hidden top-level window that keeps its size, so it can
    // be attached again.
    EXPECT_TRUE(sheet.isWindow());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.size(), QSize(300, 120));
    EXPECT_TRUE(sheet.QKisSheet()) << "a sheet stays one";
    QTest::mouseClick(content, Qt::LeftButton);
    EXPECT_EQ(contentClicks.count(), 1);
}

// The parent must notice the sheet's destruction by itself. If the block outlived the sheet,
// nothing would be left to lift it and the parent would stay dead to input.
TEST_F(Window, SheetThatGoesWhileAttachedUnblocksItsParent)
{
    TAVOWindow parent;
    auto* content = new QPushButton(QStringLiteral("Content"), &parent);
    parent.show();
    auto* sheet = new TAVOWindow;
    sheet->prepareForSheetness();
    parent.QKsetAttachedSheet(sheet);
    EXPECT_TRUE(TAVOInputBlocker::isBlocked(content));
    delete sheet;
    EXPECT_EQ(parent.attachedSheet(), nullptr);
    EXPECT_FALSE(TAVOInputBlocker::isBlocked(content));
}

TEST_F(Window, SheetDeletedAfterLeavingLeavesNoFocusBehind)
{
    TAVOWindow parent;
    parent.resize(600, 400);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    auto* sheet = new TAVOWindow;
    auto* button = new QPushButton(QStringLiteral("OK"), sheet);
    sheet->prepareForSheetness();
    parent.QKsetAttachedSheet(sheet);
    // Gives the sheet's button the parent window's focus, as an embedded sheet shares its parent's
    // focus chain.
    button->setFocus();
    parent.QKsetAttachedSheet(nullptr);
    // Detaching must clear this pointer while the button still exists; afterwards the sheet is
    // free to be deleted.
    EXPECT_EQ(parent.focusWidget(), nullptr);
    delete sheet;
    // The next sheet shows in a parent that no longer points at the old one.
    TAVOWindow next;
    next.prepareForSheetness();
    parent.QKsetAttachedSheet(&next);
    EXPECT_TRUE(next.isVisible());
    parent.QKsetAttachedSheet(nullptr);
}

TEST_F(Window, ConstrainPlacesLikeASheetOnlyInsideAParent)
{
    TAVOWindow parent;
    parent.resize(800, 600);
    // Declared after the parent so that it is destroyed first. Once it is a child, a parent
    // destroyed before it would try to delete this stack object.
    TAVOWindow sheet;
    EXPECT_EQ(sheet.constrainFrameToParentWindowLikeASheet(QRect(5, 6, 300, 100)), QRect(5, 6, 300, 100));
    sheet.setParent(&parent, Qt::Widget);
    // The proposed position 5, 6 is dropped and only the size is kept: x becomes (800 - 300) / 2 =
    // 250, and y the top of the content.
    EXPECT_EQ(sheet.constrainFrameToParentWindowLikeASheet(QRect(5, 6, 300, 100)), QRect(250, 0, 300, 100));
}

TEST_F(Window, ASheetHangsBelowItsWindowsMenuBar)
{
    TAVOWindow parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* bar = new QMenuBar;
    bar->addMenu(QStringLiteral("File"));
    layout->setMenuBar(bar);
    parent.resize(800, 600);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    ASSERT_GT(bar->height(), 0);
    TAVOWindow sheet;
    sheet.setParent(&parent, Qt::Widget);
    // QRect::bottom() is the last row inside the bar, so the sheet starts one row further down,
    // without overlap or gap.
    EXPECT_EQ(sheet.constrainFrameToParentWindowLikeASheet(QRect(5, 6, 300, 100)),
              QRect(250, bar->geometry().bottom() + 1, 300, 100));
    bar->hide();
    EXPECT_EQ(sheet.constrainFrameToParentWindowLikeASheet(QRect(5, 6, 300, 100)), QRect(250, 0, 300, 100))
        << "no bar shown, the content's top";
}

// A window's panel inside another window (the add's progress panel) has no place on the screen: it
// keeps the place its owner gives it when it grows, wherever the screen's edge lies.
TEST_F(Window, APanelInsideAnotherWindowKeepsItsPlaceWhenItGrows)
{
    // Its place in the owner lies beyond the screen's right edge, were it a place on the screen.
    const int screenWidth = QApplication::primaryScreen()->availableGeometry().right() + 1;
    QWidget owner;
    owner.resize(screenWidth + 400, 300);
    TAVOWindow panel(&owner, Qt::Widget);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    panel.setGeometry(screenWidth + 100, 20, 100, 60);
    // Same position, larger size: the growth is what could trigger a correction to the screen,
    // which would pull the panel left.
    panel.setGeometry(screenWidth + 100, 20, 140, 80);
    EXPECT_EQ(panel.geometry(), QRect(screenWidth + 100, 20, 140, 80));
}

TEST_F(Window, ModalBlockKeepsKeysAndClicksInTheAllowedWindow)
{
    TAVOWindow other;
    auto* field = new QLineEdit(&other);
    other.show();
    TAVOWindow modal;
    auto* modalField = new QLineEdit(&modal);
    modal.show();
    // The token identifies this block and is needed to lift it; the second argument names the
    // window that stays usable.
    const quint64 token = TAVOInputBlocker::block(nullptr, &modal);
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClicks(modalField, QStringLiteral("xyz"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(modalField->text(), QStringLiteral("xyz"));
    // Takes effect while the block is already in force, so the flag is looked up for each event
    // and not fixed when the block starts.
    other.setWorksWhenModal(true);
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab")) << "a window that works when modal";
    other.setWorksWhenModal(false);
    TAVOInputBlocker::unblock(token);
    QTest::keyClicks(field, QStringLiteral("c"));
    // The text is the "ab" typed under the exemption plus this "c"; the first "abc" was dropped,
    // not held back and delivered later.
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

// Return and Enter: the default button where the window has one, else the focused push button; never
// a push button that opens a menu, which only a click or Space opens.
enum class Focused { Plain, OpensMenu, PopUp };
// A row names the kind of focused button, whether another button is the default, and the texts of
// the buttons expected to be clicked. An empty text means that neither button is.
struct ReturnCase {
    const char* name;
    bool withDefault;
    Focused focused;
    const char* pressed;
};

void PrintTo(const ReturnCase& c, std::ostream* out)
{
    *out << c.name;
}

// Runs each combination with both keys, since the main Return and the keypad's Enter arrive as
// different key codes.
class WindowReturn : public testing::TestWithParam<ReturnCase> {};

TEST_P(WindowReturn, PressesTheDefaultButtonOrElseTheFocusedOne)
{
    const ReturnCase& c = GetParam();
    TAVOWindow window;
    QPushButton* focused = c.focused == Focused::PopUp ? new TAVOPopUpButton(&window) : new QPushButton(&window);
    focused->setText(QStringLiteral("Next"));
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    other->move(0, 40);
    other->setDefault(c.withDefault);
    QMenu menu;
    if (c.focused == Focused::OpensMenu)
        focused->setMenu(&menu);
    QStringList pressed;
    // The button is captured by value because the loop variable ends with each pass, while the
    // list is shared by reference. Recording texts in order also reveals a second click, which
    // would give "Next Next".
    for (QPushButton* button : {focused, other})
        QObject::connect(button, &QPushButton::clicked, [&pressed, button] { pressed.append(button->text()); });
    window.show();
    window.activateWindow();
    // Keyboard focus only works in an active window, so the test stops here if activation does not
    // come.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    focused->setFocus(Qt::TabFocusReason);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        pressed.clear();
        QTest::keyClick(focused, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // A menu that opened against expectation is closed, so that it cannot swallow the key of
        // the next round.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        EXPECT_EQ(pressed.join(u' ').toStdString(), c.pressed) << (key == Qt::Key_Enter ? "Enter" : "Return");
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowReturn,
                         testing::Values(ReturnCase{"FocusedWithoutDefault", false, Focused::Plain, "Next"},
                                         ReturnCase{"DefaultBeforeFocused", true, Focused::Plain, "Other"},
                                         ReturnCase{"MenuButtonWithoutDefault", false, Focused::OpensMenu, ""},
                                         ReturnCase{"PopUpButtonWithoutDefault", false, Focused::PopUp, ""}),
                         [](const testing::TestParamInfo<ReturnCase>& c) { return std::string(c.param.name); });

namespace {
// The lowest row of the document's rendering that holds a red pixel.
int lowestRedRow(QPointF offset)
{
    QTextDocument document;
    document.setDocumentMargin(0);
    QTextCursor cursor(&document);
    // Text on both sides gives the line a baseline that does not depend on the picture alone.
    cursor.insertText(QStringLiteral("Tg "));
    QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    TAVOTextAttachmentCell cell;
    cell.setImage(picture);
    cell.tavoSetCellBaselineOffset(offset);
    cell.insertAtCursor(cursor);
    cursor.insertText(QStringLiteral(" Tg"));
    QImage canvas(200, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    document.drawContents(&painter);
    // Painting has to be finished before the pixels are read.
    painter.end();
    // Stays -1 when no pixel is exactly red, which the caller must rule out before comparing rows.
    int lowest = -1;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixelColor(x, y) == QColor(Qt::red))
                lowest = y;
    return lowest;
}
} // namespace

TEST(TextAttachmentCell, BaselineOffsetMovesThePicture)
{
    EXPECT_EQ(TAVOTextAttachmentCell().cellBaselineOffset(), QPointF(0, 0));
    TAVOTextAttachmentCell cell;
    cell.tavoSetCellBaselineOffset(QPointF(0, -3));
    EXPECT_EQ(cell.cellBaselineOffset(), QPointF(0, -3));
    const int onBaseline = lowestRedRow(QPointF(0, 0));
    // Without this check, two renderings lacking the picture could not be told from a misplaced
    // one.
    ASSERT_GE(onBaseline, 0);
    // A negative y moves the picture down: an offset of -3 puts its lowest row 3 further down the
    // canvas.
    EXPECT_EQ(lowestRedRow(QPointF(0, -3)), onBaseline + 3);
}

// The fades block their caller until the window is opaque, handling events meanwhile, and leave the
// window opaque in both directions.
TEST(WindowFades, FadeInShowsOpaqueAndFadeOutHidesAtOnce)
{
    TAVOWindow window;
    window.resize(200, 100);
    bool handledMeanwhile = false;
    // A zero timer fires only once events are processed, and the test does not process any itself.
    // It can therefore only run inside the fade, while the opacity is still below 1.
    QTimer::singleShot(0, &window, [&] {
        handledMeanwhile = true;
        EXPECT_TRUE(window.isVisible()) << "shown before the fade ends";
        EXPECT_LT(window.windowOpacity(), 1.0);
    });
    window.fadeMakeKeyAndOrderFront();
    EXPECT_TRUE(handledMeanwhile);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowOpacity(), 1.0);

    bool hiddenAtOnce = false;
    // Observed from within fadeOrderOut(): the window has to be hidden before events are handled
    // there, not at the end of the call.
    QTimer::singleShot(0, &window, [&] { hiddenAtOnce = !window.isVisible(); });
    window.fadeOrderOut();
    EXPECT_TRUE(hiddenAtOnce);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowOpacity(), 1.0);
}
