/*
 * Runs the drawer and its views on real windows and checks placement, opening, sheets, key
 * forwarding, colours and painting. Most tests build a DrawerFixture, act on the parent or the
 * drawer, and poll with waitUntil where the result comes through the event loop, as moves,
 * activation and palette changes do. Painting is judged from renderOnClear, whose transparent
 * ground lets the alpha channel show what a view drew. Checks that differ only in their data are
 * parameterised over a table of cases.
 */
#include "DrawerFixtures.h"
#include "platform/system/SystemVersion.h"
#include "views/QKDrawerOverlayView.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QWindow>

namespace {

// The view's own drawing on a clear ground, without the window background that grab() puts under it.
QImage renderOnClear(QWidget* view)
{
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill the alpha checks would read
    // noise.
    image.fill(Qt::transparent);
    // DrawChildren paints the subviews too, so rendering a content view gives its whole stack.
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// --- Placement: the drawer sits outside its parent's edge and follows it ----------------------------

struct EdgeCase {
    QKDrawer::Edge edge;
    // A sum of bits, one for each rounded corner. Read from the cases below, 1 is bottom left, 2
    // bottom right, 4 top left and 8 top right, so a left drawer has 1 + 4 = 5 and a top one 4 + 8
    // = 12.
    int maskedCorners;
    // Corners of the frame (top left, top right, bottom left, bottom right on screen) that are rounded.
    bool roundTopLeft, roundTopRight, roundBottomLeft, roundBottomRight;
};

class DrawerEdge : public testing::TestWithParam<EdgeCase> {};

// Where the panel must sit for the parent's frame and content.
bool sitsOnEdge(QKDrawer::Edge edge, const QRect& panel, const QRect& frame, const QRect& content)
{
    // Outwards the panel touches the frame, which includes the window's decorations; along the
    // edge it matches the content, which does not. QRect's right() and bottom() name the last
    // pixel inside, hence the steps of one: a frame with left 300 and width 400 has right 699, and
    // a drawer on that side starts at 700.
    switch (edge) {
    case QKDrawer::LeftEdge:
        return panel.right() == frame.left() - 1 && panel.top() == content.top() && panel.height() == content.height();
    case QKDrawer::RightEdge:
        return panel.left() == frame.right() + 1 && panel.top() == content.top() && panel.height() == content.height();
    case QKDrawer::TopEdge:
        return panel.bottom() == frame.top() - 1 && panel.left() == content.left() && panel.width() == content.width();
    case QKDrawer::BottomEdge:
        return panel.top() == frame.bottom() + 1 && panel.left() == content.left() && panel.width() == content.width();
    }
    // Reached only by a value that is none of the four edges, which then fails the expectation.
    return false;
}

TEST_P(DrawerEdge, SitsOnItsEdgeFollowsTheParentAndRoundsItsOuterCorners)
{
    const EdgeCase c = GetParam();
    DrawerFixture f(c.edge);
    QWidget* panel = f.drawer->panel();
    EXPECT_TRUE(sitsOnEdge(c.edge, panel->geometry(), f.parent.frameGeometry(), f.parent.geometry()))
        << "panel " << panel->geometry().x() << "," << panel->geometry().y();

    // Moving and resizing the parent takes the drawer along.
    f.parent.move(420, 330);
    // The new position reaches the drawer through events, so the check polls instead of reading
    // the geometry once.
    EXPECT_TRUE(waitUntil([&] { return sitsOnEdge(c.edge, panel->geometry(), f.parent.frameGeometry(), f.parent.geometry()); }));
    f.parent.resize(460, 340);
    EXPECT_TRUE(waitUntil([&] { return sitsOnEdge(c.edge, panel->geometry(), f.parent.frameGeometry(), f.parent.geometry()); }));

    EXPECT_EQ(f.frame->maskedCorners(), c.maskedCorners);
    const QImage image = renderOnClear(f.frame);
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    // The limit is 40 of 255 and not 0, because smoothing can leave a little colour in a corner
    // pixel that is cut.
    auto isCut = [&](int x, int y) { return image.pixelColor(x, y).alpha() < 40; };
    EXPECT_EQ(isCut(0, 0), c.roundTopLeft);
    EXPECT_EQ(isCut(w, 0), c.roundTopRight);
    EXPECT_EQ(isCut(0, h), c.roundBottomLeft);
    EXPECT_EQ(isCut(w, h), c.roundBottomRight);
    // An outline alone could satisfy the corner checks, so the middle has to be painted as well.
    EXPECT_FALSE(isCut(image.width() / 2, image.height() / 2));
}

INSTANTIATE_TEST_SUITE_P(Drawer, DrawerEdge, ::testing::Values(
    EdgeCase{QKDrawer::LeftEdge, 5, true, false, true, false},
    EdgeCase{QKDrawer::BottomEdge, 3, false, false, true, true},
    EdgeCase{QKDrawer::RightEdge, 10, false, true, false, true},
    EdgeCase{QKDrawer::TopEdge, 12, true, true, false, false}));

TEST(Drawer, ClosesOpensAndTogglesAndGoesWithItsParent)
{
    DrawerFixture f;
    QWidget* panel = f.drawer->panel();
    // The fixture leaves the drawer open, so the first toggle closes it and the second opens it
    // again.
    f.drawer->toggle();
    EXPECT_FALSE(f.drawer->isOpen());
    EXPECT_FALSE(panel->isVisible());
    f.drawer->toggle();
    EXPECT_TRUE(f.drawer->isOpen());
    EXPECT_TRUE(panel->isVisible());
    // Hiding the parent has to take the panel with it, and showing the parent has to bring it back
    // without another call to open().
    f.parent.hide();
    EXPECT_FALSE(panel->isVisible());
    f.parent.show();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(f.parent.drawers(), QList<QKDrawer*>{f.drawer});
}

TEST(Drawer, AnEdgeBeyondThreeKeepsTheCorners)
{
    DrawerFixture f(QKDrawer::TopEdge);
    // The fixture has already set the top edge, whose corners are 12. The value 7 is stored as
    // given but leaves that mask alone.
    f.frame->setEdge(7);
    EXPECT_EQ(f.frame->edge(), 7u);
    EXPECT_EQ(f.frame->maskedCorners(), 12);
}

TEST(Drawer, CornerRadiusIsElevenFromTheNewerSystemLookOnAndFourBefore)
{
    {
        // The inner braces end this version before the next one is set, so the two overrides never
        // overlap.
        platform::ScopedSystemVersion version({10, 16, 0});
        EXPECT_EQ(QKDrawerFrameView().cornerRadius(), 11);
    }
    // This version stays in force to the end of the test, so the view is also painted under it.
    platform::ScopedSystemVersion version({10, 15, 7});
    QKDrawerFrameView older;
    EXPECT_EQ(older.cornerRadius(), 4);
    older.resize(100, 100);
    // A 4-point corner leaves the pixel two in from the corner inside the frame; an 11-point one would not.
    const QImage image = renderOnClear(&older);
    EXPECT_LT(image.pixelColor(99, 0).alpha(), 40);
    // With a radius of 4 the arc's centre is (96, 4), and the middle of this pixel, (97.5, 2.5),
    // is about 2.1 away, so it is filled. With 11 the centre is (89, 11) and the distance about
    // 12, which is outside.
    EXPECT_GT(image.pixelColor(97, 2).alpha(), 200);
}

// --- Sheets: while the parent shows one, clicks in the drawer reach nothing -------------------------

TEST(Drawer, ASheetOnTheParentBlocksClicksInTheDrawerUntilItEnds)
{
    DrawerFixture f;
    QSignalSpy clicked(f.button, &QPushButton::clicked);
    auto* sheet = new TAVOWindow;
    sheet->resize(200, 100);
    sheet->prepareForSheetness();
    f.parent.QKsetAttachedSheet(sheet);
    EXPECT_EQ(f.content->attachedSheet(), sheet);
    // The sheet is reported at once, but the overlay may come later through events. ASSERT stops
    // the test here if it never does, since the pointer is used next.
    ASSERT_TRUE(waitUntil([&] { return f.content->sheetOverlayView() != nullptr; }));
    QKDrawerOverlayView* overlay = f.content->sheetOverlayView();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), f.content->rect());
    // The overlay lies above everything else in the drawer.
    EXPECT_EQ(f.content->childAt(f.button->geometry().center()), overlay);
    QWindow* panel = f.drawer->panel()->windowHandle();
    // The click goes to the panel's native window, so the point has to be in the panel's
    // coordinates and not the button's.
    const QPoint inPanel = f.button->mapTo(f.drawer->panel(), f.buttonCentre());
    // Sent to the window and not to the button, so that Qt looks up the widget under the point. A
    // click sent straight to the button would bypass the overlay and prove nothing.
    QTest::mouseClick(panel, Qt::LeftButton, {}, inPanel);
    EXPECT_EQ(clicked.count(), 0);

    f.parent.QKsetAttachedSheet(nullptr);
    EXPECT_EQ(f.content->attachedSheet(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return f.content->sheetOverlayView() == nullptr; }));
    // The same click at the same point now arrives, which shows that the overlay and not a wrong
    // position stopped the first one.
    QTest::mouseClick(panel, Qt::LeftButton, {}, inPanel);
    EXPECT_EQ(clicked.count(), 1);
    // The sheet was made without a parent, so the test frees it, and only after it has been
    // detached.
    delete sheet;
}

TEST(Drawer, WithoutAParentWindowThereIsNoSheet)
{
    QKDrawerView view;
    EXPECT_EQ(view.attachedSheet(), nullptr);
    QKDrawerView onPlainWindow;
    QWidget plain;
    // A plain QWidget is accepted as the parent window but has no sheet to report, so the answer
    // is null, as it is with no window set.
    onPlainWindow.setDrawerParentWindow(&plain);
    EXPECT_EQ(onPlainWindow.attachedSheet(), nullptr);
}

// --- Keys and commands go on to the parent window ---------------------------------------------------

struct KeyCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int parentKeys;      // presses the parent window is sent
    int cancelClicks;    // clicks of the parent's cancel button
    int commandRuns;     // runs of the parent's Ctrl+B command
};

class DrawerKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(DrawerKeys, WhatTheDrawerDoesNotTakeGoesToTheParent)
{
    const KeyCase c = GetParam();
    DrawerFixture f;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &f.parent);
    cancel->setGeometry(10, 10, 80, 30);
    cancel->show();
    TAVOWindow::setCancelButton(cancel);
    QSignalSpy cancelled(cancel, &QPushButton::clicked);
    auto* command = new QAction(QStringLiteral("Bold"), &f.parent);
    command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // The command belongs to the parent window while the drawer's panel is the active one, so a
    // run shows that the shortcut reached across from one window to the other.
    command->setShortcutContext(Qt::WindowShortcut);
    f.parent.addAction(command);
    QSignalSpy ran(command, &QAction::triggered);

    f.drawer->panel()->activateWindow();
    // Focus and shortcuts depend on the active window, so the test stops here if the panel does
    // not become active.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == f.drawer->panel(); }));
    // The key enters at a child of the drawer, so it has to pass up through the drawer before it
    // can reach the parent.
    f.button->setFocus();
    QTest::keyClick(f.button, Qt::Key(c.key), c.modifiers);
    // Counts this key alone, so a press of the modifier itself does not disturb the number.
    EXPECT_EQ(f.parent.keys.count(c.key), c.parentKeys);
    EXPECT_EQ(cancelled.count(), c.cancelClicks);
    EXPECT_EQ(ran.count(), c.commandRuns);
}

// Escape counts twice, once as a key sent to the parent and once as a click of its cancel button.
// Ctrl+B runs the command and is not also delivered as a key press.
INSTANTIATE_TEST_SUITE_P(Drawer, DrawerKeys, ::testing::Values(
    KeyCase{"UnhandledKey", Qt::Key_F5, Qt::NoModifier, 1, 0, 0},
    KeyCase{"EscapePressesTheParentsCancelButton", Qt::Key_Escape, Qt::NoModifier, 1, 1, 0},
    KeyCase{"ParentsCommand", Qt::Key_B, Qt::ControlModifier, 0, 0, 1},
    // Space is the focused button's own: the parent never sees it.
    KeyCase{"KeyTheDrawerTakes", Qt::Key_Space, Qt::NoModifier, 0, 0, 0}),
    [](const testing::TestParamInfo<KeyCase>& param) { return std::string(param.param.name); });

TEST(Drawer, FullScreenFromTheDrawerTogglesTheParent)
{
    DrawerFixture f;
    f.content->toggleFullScreen();
    EXPECT_TRUE(f.parent.windowState() & Qt::WindowFullScreen);
    // The second call has to read the parent's present state to know that it should leave full
    // screen.
    f.content->toggleFullScreen();
    EXPECT_FALSE(f.parent.windowState() & Qt::WindowFullScreen);
}

// --- Colours by appearance and key state ------------------------------------------------------------

struct ColorCase {
    bool dark;
    bool key;
    // A grey level used for red, green and blue alike.
    float background;
    QColor border;
};

class DrawerFrameColors : public testing::TestWithParam<ColorCase> {};

TEST_P(DrawerFrameColors, FollowThePaletteAndTheParentsKeyState)
{
    const ColorCase c = GetParam();
    // Declared before the fixture, so the views are built under this palette and destroyed before
    // the old one returns.
    ScopedApplicationPalette palette(c.dark ? Contrast::darkPalette() : Contrast::lightPalette());
    DrawerFixture f;
    // A second window to take activation away, since that is how the parent stops being key.
    QWidget other;
    other.setGeometry(10, 10, 50, 50);
    other.show();
    if (c.key)
        f.parent.activateWindow();
    else
        other.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == (c.key ? &f.parent : &other); }));
    const QColor background = QColor::fromRgbF(c.background, c.background, c.background);
    // The levels lie further apart than the tolerance of 3: 0.8 is about 204 and 0.9 about 230,
    // while 0.1 is about 25 and 0.15 about 38. The wrong key state therefore cannot pass.
    EXPECT_TRUE(waitUntil([&] { return closeColors(f.frame->backgroundColor(), background); }))
        << f.frame->backgroundColor().name().toStdString();
    EXPECT_TRUE(closeColors(f.frame->borderColor(), c.border)) << f.frame->borderColor().name().toStdString();
    const QImage image = renderOnClear(f.frame);
    // Checks that the colour the frame reports is also the one it paints.
    EXPECT_TRUE(closeColors(image.pixelColor(image.width() / 2, image.height() / 2), background));
}

// In a light palette both colours change with the key state; in a dark one only the background
// does and the border stays at a third.
INSTANTIATE_TEST_SUITE_P(Drawer, DrawerFrameColors, ::testing::Values(
    ColorCase{false, true, 0.8f, QColor::fromRgbF(0.85f, 0.85f, 0.85f)},
    ColorCase{false, false, 0.9f, QColor::fromRgbF(0.95f, 0.95f, 0.95f)},
    ColorCase{true, true, 0.1f, QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3)},
    ColorCase{true, false, 0.15f, QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3)}));

TEST(Drawer, TheFrameTurnsPaleWhenTheParentStopsBeingKeyAndBackWhenItIsAgain)
{
    DrawerFixture f;
    QWidget other;
    other.setGeometry(10, 10, 50, 50);
    other.show();
    const QColor key = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
    const QColor notKey = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
    EXPECT_TRUE(waitUntil([&] { return closeColors(f.frame->backgroundColor(), key); }));
    // Activating the other window is the only change made here, so the paler colour must come from
    // the loss of key state.
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return closeColors(f.frame->backgroundColor(), notKey); }));
    f.parent.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return closeColors(f.frame->backgroundColor(), key); }));
    // A switch to dark while the window is key.
    ScopedApplicationPalette dark(Contrast::darkPalette());
    // The parent is key again by now, so the dark level to expect is 0.1 and not the 0.15 of a
    // window that is not key.
    EXPECT_TRUE(waitUntil([&] { return closeColors(f.frame->backgroundColor(), QColor::fromRgbF(0.1f, 0.1f, 0.1f)); }));
}

// A widget that counts its paintings.
class PaintProbe : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(Drawer, TheParentsKeyChangesRedisplayTheDrawersContent)
{
    // A content view of no drawer class: only the parent window marks it.
    TAVOWindow parent;
    parent.setBackgroundMode(TAVOWindow::NoBackground);
    parent.setGeometry(300, 250, 300, 200);
    auto* drawer = new QKDrawer(&parent);
    auto* content = new QWidget;
    auto* probe = new PaintProbe(content);
    // The probe needs a size and a place inside the panel, because a widget with nothing exposed
    // gets no paint events.
    probe->setGeometry(0, 0, 40, 40);
    drawer->setContentView(content);
    parent.show();
    drawer->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(drawer->panel()));
    QWidget other;
    other.setGeometry(10, 10, 50, 50);
    other.show();
    parent.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &parent; }));
    // Lets paints still pending from the showing and activation happen first, so that they are not
    // counted as the effect of the key change.
    QApplication::processEvents();
    const int before = probe->paints;
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return probe->paints > before; }));
    // A fresh baseline, so the return of key state has to cause a repaint of its own.
    const int after = probe->paints;
    parent.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return probe->paints > after; }));
}

class DrawerContrast : public testing::TestWithParam<bool> {};

TEST_P(DrawerContrast, TextInTheDrawerReadsOnItsFrameAndTint)
{
    ScopedApplicationPalette palette(GetParam() ? Contrast::darkPalette() : Contrast::lightPalette());
    DrawerFixture f;
    auto* label = new QLabel(QStringLiteral("Chapter title"), f.content);
    label->setGeometry(30, 70, 120, 24);
    label->show();
    const QImage image = renderOnClear(f.content);
    // Ten pixels above the bottom edge, clear of the button (30 to 60) and the label (70 to 94),
    // so this pixel is bare ground.
    const QRgb background = image.pixel(f.content->width() / 2, f.content->height() - 10);
    EXPECT_GE(Contrast::highest(image, label->geometry(), background), 4.5);
}

INSTANTIATE_TEST_SUITE_P(Drawer, DrawerContrast, ::testing::Values(false, true),
    [](const testing::TestParamInfo<bool>& param) { return std::string(param.param ? "Dark" : "Light"); });

// --- Tint and wipe ----------------------------------------------------------------------------------

TEST(Drawer, TheTintDarkensOnlyInADarkPalette)
{
    DrawerFixture f;
    // The application's own palette has to be a light one here, for which the tint is fully
    // transparent.
    EXPECT_EQ(f.tint->tintColor().alpha(), 0);
    const QImage light = renderOnClear(f.tint);
    EXPECT_EQ(light.pixelColor(5, light.height() / 2).alpha(), 0);
    const QColor tint = QColor::fromRgbF(0, 0, 0, 0.67f);
    {
        ScopedApplicationPalette dark(Contrast::darkPalette());
        EXPECT_TRUE(waitUntil([&] { return closeColors(f.tint->tintColor(), tint); }));
        const QImage image = renderOnClear(f.tint);
        // On a transparent ground the pixel keeps the tint's own alpha, 0.67 of 255 or about 171,
        // so colour and strength are checked together.
        EXPECT_TRUE(closeColors(image.pixelColor(5, image.height() / 2), tint));
    }
    // The scope's end has put the light palette back, and the tint has to follow it back to clear.
    EXPECT_TRUE(waitUntil([&] { return f.tint->tintColor().alpha() == 0; }));
}

TEST(Drawer, FrameTintAndWipeLetClicksThroughToWhatLiesBeneath)
{
    DrawerFixture f(QKDrawer::RightEdge, /*buttonOnTop=*/false);
    QSignalSpy clicked(f.button, &QPushButton::clicked);
    const QPoint inContent = f.button->geometry().center();
    // The three views lie above the button.
    const QObjectList stack = f.content->children();
    // children() lists siblings from bottom to top. If the button were not the lowest, the click
    // would reach it directly and the test would pass without showing anything.
    ASSERT_LT(stack.indexOf(f.button), stack.indexOf(f.wipe));
    ASSERT_LT(stack.indexOf(f.button), stack.indexOf(f.frame));
    ASSERT_LT(stack.indexOf(f.button), stack.indexOf(f.tint));
    QWidget* panel = f.drawer->panel();
    QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, f.content->mapTo(panel, inContent));
    EXPECT_EQ(clicked.count(), 1);
}

// A widget filled with one colour.
class Filled : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

TEST(Drawer, TheWipeErasesWhatLiesBeneathIt)
{
    Filled below;
    below.resize(100, 60);
    // The wipe fills a container over the left half of what lies beneath.
    auto* half = new QWidget(&below);
    half->setGeometry(0, 0, 50, 60);
    auto* wipe = new QKDrawerOriginalFrameWipeView(half);
    // The wipe takes its parent's whole area already in its constructor, before anything is shown.
    EXPECT_EQ(wipe->geometry(), half->rect());
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    const QImage image = renderOnClear(&below);
    // The wipe covers x from 0 to 49, so the red at x = 10 is gone down to transparent, while x =
    // 80 lies outside and keeps it.
    EXPECT_EQ(image.pixelColor(10, 30).alpha(), 0);
    EXPECT_EQ(image.pixelColor(80, 30), QColor(Qt::red));
    // A new size of the parent, and a new parent, are filled too.
    half->resize(40, 30);
    QApplication::processEvents();
    EXPECT_EQ(wipe->geometry(), half->rect());
    wipe->setParent(&below);
    // No events are processed in between, so the wipe has to take the new parent's 100 by 60
    // within setParent itself.
    EXPECT_EQ(wipe->geometry(), below.rect());
}

} // namespace
