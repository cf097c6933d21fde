/*
 * Drives TAVOApplication through a live Qt event loop and checks what it announces, logs, returns
 * and does to windows. lyrwellCreateTestApplication builds the object, and the tests reach it
 * through app(). Simulated clicks, keys, palette changes and timers go in; counters for
 * notifications, moves and event loop passes record what comes out. Palette, user defaults,
 * attention code and system version belong to the whole process, so tests put them back, mostly
 * through scope objects whose destructors undo the change. Sheets and modal sessions are begun and
 * ended in pairs, and geometry is compared before, during and after.
 */
#include "controls/QKNSWindowAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "shell/TAVOApplication.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow.h"

#include <QAbstractAnimation>
#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <limits>

// This folder's tests run under the program's own application object.
QApplication* lyrwellCreateTestApplication(int& argc, char** argv)
{
    // QApplication keeps the reference to argc for its whole life, so argc comes in by reference;
    // a by-value copy would dangle as soon as this function returned.
    return new TAVOApplication(argc, argv);
}

namespace {

TAVOApplication* app()
{
    return TAVOApplication::shared();
}

// Counts the application's notifications while alive.
class NotificationCount {
public:
    explicit NotificationCount(const QString& name)
    {
        // The callback holds this, and this is also the key under which the destructor removes it,
        // so a counter must stay at one address and go out of scope before its notifications stop
        // mattering.
        platform::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                                  [this](const platform::Notification&) { ++count; });
    }
    ~NotificationCount() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    int count = 0;
};

class UseCustomSheets {
public:
    // The destructor removes the key instead of restoring an earlier value, so these objects are
    // not meant to be nested: the inner one would take the outer one's setting with it.
    explicit UseCustomSheets(bool on) { platform::UserDefaults::standard().setBool(QStringLiteral("useCustomSheets"), on); }
    ~UseCustomSheets() { platform::UserDefaults::standard().removeObject(QStringLiteral("useCustomSheets")); }
};

// A 600 by 400 parent on screen and a 300 by 150 sheet for it.
void showParentOfSheet(TAVOWindow& parent, TAVOWindow& sheet)
{
    parent.setFrame(QRect(50, 50, 600, 400));
    parent.show();
    // An ASSERT leaves only the function it stands in. A caller has to wrap this helper in
    // ASSERT_NO_FATAL_FAILURE, or its test runs on with an unexposed parent.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    sheet.resize(300, 150);
}

// Animations stand still until the test moves their time on.
class ManualAnimationDriver : public QAnimationDriver {
public:
    // Once installed, the driver is the clock of Qt's animations in this thread: they read
    // elapsed() and progress only on advance(). The destructor gives the normal clock back,
    // without which later animations would never finish.
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }
    qint64 elapsed() const override { return m_elapsed; }
    void moveOn(qint64 milliseconds)
    {
        // The time is raised before advance(), because advance() makes the running animations read
        // elapsed(); the other way round they would see the old time and stand still.
        m_elapsed += milliseconds;
        advance();
    }

private:
    qint64 m_elapsed = 0;
};

// Counts the passes of the event loop that ended in sleep while alive.
class EventLoopPasses {
public:
    EventLoopPasses()
        : m_connection(QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                        [this] { ++count; }))
    {
    }
    // The lambda was connected without a receiver object, so Qt cannot drop it by itself. Without
    // this line it would count into a destroyed object at the next pass.
    ~EventLoopPasses() { QObject::disconnect(m_connection); }
    int count = 0;

private:
    QMetaObject::Connection m_connection;
};

} // namespace

TEST(Application, IsTheProgramsApplicationObject)
{
    // Fatal on purpose, since the lines below dereference the pointer.
    ASSERT_NE(app(), nullptr);
    EXPECT_EQ(app()->uniqueProcessIdentifier().size(), 36);
    // 8e8 seconds are a little over 25 years, so a time counted from process start or system boot
    // would fall far short of it.
    EXPECT_GT(app()->launchTime(), 8e8) << "seconds since 2001";
    EXPECT_EQ(app()->requestUserAttentionType(), quint64(NSInformationalRequest));
}

TEST(Application, TellsTheDesktopWhichEntryIsItsOwn)
{
    const platform::Bundle& bundle = platform::Bundle::main();
    // Qt passes this name to the desktop, which uses it to match the program's windows to a
    // desktop entry and so to its icon and title.
    EXPECT_EQ(QGuiApplication::desktopFileName(), bundle.bundleIdentifier());
    EXPECT_EQ(QCoreApplication::applicationName(), bundle.name());
}

TEST(Application, UserInputIsAnnouncedAndEveryEventIsTimed)
{
    TAVOWindow window;
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 200, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // One simulated input, with the number of mouse-down and of user-input notifications it must
    // cause.
    struct Case {
        const char* what;
        std::function<void()> send;
        int mouseDowns;
        int inputs;
    };
    // A click counts two inputs, one for the press and one for the release, but only the left
    // press is also a mouse-down. A key counts on its press alone: keyClick gives 1 and a lone
    // release 0. Moving the mouse announces nothing, yet its time is still recorded.
    const QList<Case> cases{
        {"left click", [&] { QTest::mouseClick(field, Qt::LeftButton); }, 1, 2},
        {"right click", [&] { QTest::mouseClick(field, Qt::RightButton); }, 0, 2},
        {"key press and release", [&] { QTest::keyClick(field, Qt::Key_A); }, 0, 1},
        {"key release alone", [&] { QTest::keyRelease(field, Qt::Key_B); }, 0, 0},
        {"mouse moved", [&] { QTest::mouseMove(field, QPoint(30, 5)); }, 0, 0},
    };
    for (const Case& c : cases) {
        NotificationCount mouseDowns(TAVOApplicationMouseDownNotification);
        NotificationCount inputs(TAVOApplicationUserInputNotification);
        // The stamp is read before a short wait because the comparison below is strict: an event
        // sent within the same clock tick could otherwise carry an equal time.
        const double before = app()->lastEventTimestamp();
        QTest::qWait(2);
        c.send();
        EXPECT_EQ(mouseDowns.count, c.mouseDowns) << c.what;
        EXPECT_EQ(inputs.count, c.inputs) << c.what;
        EXPECT_GT(app()->lastEventTimestamp(), before) << c.what;
    }
}

// One row: the code set on the application, the code passed to the request, and the type that must
// reach the log. The last may differ from the second: with NSCriticalRequest in force, a request
// of 10 is asked as 0.
struct AttentionCase {
    quint64 inForce;
    quint64 request;
    std::optional<quint64> asked; // nothing: dropped
};

void PrintTo(const AttentionCase& c, std::ostream* os)
{
    *os << "in force " << c.inForce << ", request " << c.request;
}

class UserAttention : public testing::TestWithParam<AttentionCase> {};

TEST_P(UserAttention, RequestsFollowTheCodeInForce)
{
    const AttentionCase c = GetParam();
    LogCapture log;
    // The earlier code is put back before anything is checked, so a failing row leaves no foreign
    // code to the rows and tests after it.
    const quint64 previous = app()->requestUserAttentionType();
    app()->setRequestUserAttentionType(c.inForce);
    const qint64 answer = app()->requestUserAttention(c.request);
    app()->setRequestUserAttentionType(previous);
    if (c.asked) {
        EXPECT_NE(answer, 0);
        // The return value tells only whether a request was made; the type finally used shows in
        // the log line alone, so that is where the translation is checked.
        EXPECT_TRUE(log.contains(QStringLiteral("-[TAVOApplication requestUserAttention:]:  theRequestType:  %1").arg(*c.asked)))
            << log.messages().join(QLatin1Char('\n')).toStdString();
    } else {
        EXPECT_EQ(answer, 0);
        EXPECT_TRUE(log.contains(QStringLiteral("-[TAVOApplication requestUserAttention:]:  returning without requesting user attention")));
    }
}

// Plain requests 0 and 10 give way to the code in force: None drops them, Informational turns 0
// into 10, Critical turns 10 into 0. A TAVO code as the request wins instead, so Critical is asked
// as 0 even under None. AsRequested and the unknown 4711 let a plain request through unchanged.
INSTANTIATE_TEST_SUITE_P(Codes, UserAttention,
                         testing::Values(AttentionCase{TAVOUserAttentionAsRequested, TAVOUserAttentionNone, std::nullopt},
                                         AttentionCase{TAVOUserAttentionAsRequested, 0, 0},
                                         AttentionCase{TAVOUserAttentionAsRequested, 10, 10},
                                         AttentionCase{TAVOUserAttentionNone, 0, std::nullopt},
                                         AttentionCase{TAVOUserAttentionNone, TAVOUserAttentionCritical, 0},
                                         AttentionCase{TAVOUserAttentionInformational, 0, 10},
                                         AttentionCase{NSInformationalRequest, 0, 10},
                                         AttentionCase{TAVOUserAttentionCritical, 10, 0},
                                         AttentionCase{NSCriticalRequest, 10, 0},
                                         AttentionCase{NSCriticalRequest, TAVOUserAttentionInformational, 10},
                                         AttentionCase{4711, 10, 10}));

TEST(Application, DarkModeFollowsThePaletteAndItsChangesAreAnnounced)
{
    const QPalette original = QApplication::palette();
    NotificationCount changes(TAVOApplicationEffectiveAppearanceDidChange);
    // A palette built from one colour derives its other roles from it, so 30 gives a dark window
    // and 240 a light one without setting roles singly.
    QApplication::setPalette(QPalette(QColor(30, 30, 30)));
    EXPECT_TRUE(TAVOApplication::isDarkMode());
    QApplication::setPalette(QPalette(QColor(240, 240, 240)));
    EXPECT_FALSE(TAVOApplication::isDarkMode());
    // Two palette changes were made, and Qt may report one change more than once, so the count has
    // a lower bound only.
    EXPECT_GE(changes.count, 2);
    {
        // The pretended version lasts for this block, and the same dark palette that counted as
        // dark above must now give false.
        platform::ScopedSystemVersion older({10, 13, 6});
        QApplication::setPalette(QPalette(QColor(30, 30, 30)));
        EXPECT_FALSE(TAVOApplication::isDarkMode()) << "no dark appearance before 10.14";
    }
    // The palette belongs to the whole application, so later tests would otherwise run with the
    // dark one.
    QApplication::setPalette(original);
}

TEST(Application, ModalSessionBlocksOtherWindowsUntilStopped)
{
    TAVOWindow other;
    auto* otherButton = new QPushButton(QStringLiteral("Other"), &other);
    QSignalSpy otherClicks(otherButton, &QPushButton::clicked);
    other.show();
    TAVOWindow panel;
    panel.resize(200, 100);
    // The attention code given here holds only while the session begins; the check two lines on
    // finds the usual one in force again.
    TAVOModalSession* session = app()->beginModalSessionForWindow(&panel, TAVOUserAttentionNone);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(app()->requestUserAttentionType(), quint64(NSInformationalRequest)) << "the code is back";
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(otherClicks.count(), 0);
    // Each call runs one turn of the session and returns. Continue means it is still going, so the
    // caller is expected to call again.
    EXPECT_EQ(app()->runModalSession(session), NSModalResponseContinue);
    // Stopping only records the code. The next turn hands out the 7, and the session still blocks
    // other windows until endModalSession, after which the pointer is not used again.
    app()->stopModalWithCode(7);
    EXPECT_EQ(app()->runModalSession(session), 7);
    app()->endModalSession(session);
    QTest::mouseClick(otherButton, Qt::LeftButton);
    EXPECT_EQ(otherClicks.count(), 1);
}

TEST(Application, ASessionEndedDuringItsOwnTurnAnswersAbort)
{
    TAVOWindow panel;
    TAVOModalSession* session = app()->beginModalSessionForWindow(&panel);
    // What runs in the turn ends the session (a window closing itself from a button).
    QTimer::singleShot(0, [session] { app()->endModalSession(session); });
    // The zero timer fires inside this call, so the session is gone by the time the turn finishes.
    // The call must notice that and answer abort rather than read a result from the ended session.
    EXPECT_EQ(app()->runModalSession(session), NSModalResponseAbort);
    EXPECT_EQ(app()->currentModalSession(), nullptr);
}

TEST(Application, PlainSheetAppearsAtOnceAndReportsItsEnd)
{
    UseCustomSheets off(false);
    TAVOWindow parent;
    parent.setFrame(QRect(50, 50, 300, 200));
    parent.show();
    TAVOWindow sheet;
    sheet.resize(400, 120);
    // No code used here is -1, so a 3 later proves both that the handler ran and that it received
    // the code.
    qint64 ended = -1;
    app()->beginSheet(&sheet, &parent, [&](TAVOWindow* s, qint64 code) {
        EXPECT_EQ(s, &sheet);
        ended = code;
    });
    EXPECT_EQ(parent.attachedSheet(), &sheet);
    // A plain sheet is known through its parent's attachedSheet() only; sheets() lists the custom
    // ones.
    EXPECT_TRUE(app()->sheets().isEmpty());
    // Each side takes the larger need: width max(300, 400) = 400, height max(200, 120) = 200. The
    // sheet then fills the width, so it sits at x 0.
    EXPECT_EQ(parent.size(), QSize(400, 200)) << "the parent grows to hold the sheet";
    EXPECT_EQ(sheet.geometry(), QRect(0, 0, 400, 120));
    app()->endSheet(&sheet, 3);
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(parent.attachedSheet(), nullptr);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(parent.frame(), QRect(50, 50, 300, 200)) << "and shrinks back";
}

// A sheet hangs below its parent's menu bar: the parent grows to hold the bar and the whole sheet, and
// what it can hold at most is what it offers a sheet.
TEST(Application, AParentWithAMenuBarGrowsToHoldTheBarAndTheWholeSheet)
{
    UseCustomSheets off(false);
    TAVOWindow parent;
    auto* layout = new QVBoxLayout(&parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QMenuBar(&parent);
    bar->addMenu(QStringLiteral("Audiobook"));
    layout->setMenuBar(bar);
    parent.setFrame(QRect(50, 50, 300, 200));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const int barHeight = TAVOWindow::sheetTopIn(&parent);
    // With a bar of no height the sums below would hold even if the bar were ignored.
    ASSERT_GT(barHeight, 0);
    parent.setMaximumSize(500, 400);
    EXPECT_EQ(parent.sheetRoom(), QSize(500, 400 - barHeight));

    TAVOWindow sheet;
    sheet.resize(280, 200);
    app()->beginSheet(&sheet, &parent);
    // Centred in the unchanged width: (300 - 280) / 2 = 10. The height must grow from 200 to the
    // sheet's 200 plus the bar.
    EXPECT_EQ(sheet.geometry(), QRect(10, barHeight, 280, 200));
    EXPECT_EQ(parent.size(), QSize(300, 200 + barHeight));
    EXPECT_TRUE(parent.rect().contains(sheet.geometry()));
    app()->endSheet(&sheet);
    EXPECT_EQ(parent.frame(), QRect(50, 50, 300, 200)) << "and shrinks back";

    // A fixed size makes the maximum equal to the present size, so the room is that size less the
    // bar.
    parent.setFixedSize(300, 200);
    EXPECT_EQ(parent.sheetRoom(), QSize(300, 200 - barHeight)) << "a window that cannot grow offers what it has";
}

namespace {
// A shown 600 × 400 parent and a 300 × 150 sheet for it, with custom sheets on.
struct CustomSheetScene {
    // Declared first so that the setting is on before the windows exist and is removed after they
    // are destroyed.
    UseCustomSheets on{true};
    TAVOWindow parent;
    TAVOWindow sheet;
    CustomSheetScene()
    {
        parent.setFrame(QRect(50, 50, 600, 400));
        parent.show();
        sheet.resize(300, 150);
    }
};

// The highest place a widget was moved to.
class TopmostPlace : public QObject {
public:
    // Qt drops the filter when this object is destroyed, so no removal is needed.
    explicit TopmostPlace(QWidget* widget) { widget->installEventFilter(this); }
    int y = std::numeric_limits<int>::max();

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false below lets the widget handle the move as usual; y starts at the largest
        // int so that the first move always replaces it.
        if (event->type() == QEvent::Move)
            y = std::min(y, static_cast<QMoveEvent*>(event)->pos().y());
        return false;
    }
};
} // namespace

// A custom sheet slides in from one title bar's height above its place and out to there.
TEST(Application, CustomSheetSlidesByATitleBarsHeight)
{
    CustomSheetScene scene;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.parent));
    TAVOWindow& parent = scene.parent;
    TAVOWindow& sheet = scene.sheet;
    const int titlebar = int(QKNSWindowAdditions::defaultTitlebarHeight());
    ASSERT_GT(titlebar, 0);
    TopmostPlace in(&sheet);
    app()->beginSheet(&sheet, &parent);
    EXPECT_EQ(in.y, -titlebar);
    EXPECT_EQ(sheet.y(), 0);
    // A second watcher is needed because the first already holds -titlebar from sliding in and
    // could not show whether sliding out reached it again.
    TopmostPlace out(&sheet);
    app()->endSheet(&sheet);
    EXPECT_EQ(out.y, -titlebar);
}

TEST(Application, CustomSheetSlidesInIsListedAndIgnoresClicksOnItsTopEdge)
{
    CustomSheetScene scene;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.parent));
    TAVOWindow& parent = scene.parent;
    TAVOWindow& sheet = scene.sheet;
    auto* top = new QPushButton(QStringLiteral("Top"), &sheet);
    // The button spans y 0 to 40, so it lies partly under the dead strip: a click at y 6 is
    // swallowed, one at y 30 arrives.
    top->setGeometry(10, 0, 100, 40);
    QSignalSpy topClicks(top, &QPushButton::clicked);
    bool endedReported = false;
    app()->beginSheet(&sheet, &parent, [&](TAVOWindow*, qint64) { endedReported = true; });
    EXPECT_EQ(app()->sheets(), QList<TAVOWindow*>{&sheet});
    EXPECT_EQ(sheet.geometry(), QRect(150, 0, 300, 150));
    {
        NotificationCount mouseDowns(TAVOApplicationMouseDownNotification);
        NotificationCount inputs(TAVOApplicationUserInputNotification);
        QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(50, 6));
        EXPECT_EQ(topClicks.count(), 0) << "the top 12 points take no clicks";
        EXPECT_EQ(mouseDowns.count, 1);
        EXPECT_EQ(inputs.count, 1) << "only the mouse-up is input";
        QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(50, 30));
        EXPECT_EQ(topClicks.count(), 1);
    }
    // The user moved the parent meanwhile: it stays where it was put.
    parent.setFrame(QRect(80, 90, 600, 400));
    app()->endSheet(&sheet);
    EXPECT_TRUE(app()->sheets().isEmpty());
    // Unlike a plain sheet, a custom one ended through endSheet does not call its end handler.
    EXPECT_FALSE(endedReported);
    EXPECT_EQ(parent.frame(), QRect(80, 90, 600, 400));
}

TEST(Application, ASheetsSlideWaitsAsleepAndEndsWhenItsAnimationDoes)
{
    UseCustomSheets on(true);
    TAVOWindow parent;
    TAVOWindow sheet;
    ASSERT_NO_FATAL_FAILURE(showParentOfSheet(parent, sheet));
    // Installed once the parent is exposed and before the first slide, so that both slides run on
    // the manual clock.
    ManualAnimationDriver animations;
    for (const bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "sliding in" : "sliding out");
        EventLoopPasses passes;
        // Stays -1 until the timer fires. beginSheet and endSheet run the event loop until the
        // slide is over, so still finding -1 afterwards means they returned too early.
        int passesWhileStill = -1;
        // While the animation stands still the slide has nothing to do; a while later its time runs out.
        QTimer::singleShot(300, [&] {
            // Read before the clock moves, so only passes made while the animation stood still
            // count. The 10000 ms then carry the slide past its end in one step.
            passesWhileStill = passes.count;
            animations.moveOn(10000);
        });
        if (opening)
            app()->beginSheet(&sheet, &parent, {});
        else
            app()->endSheet(&sheet);
        ASSERT_GE(passesWhileStill, 0) << "the slide ended before its animation did";
        // A wait polling every 10 ms would sleep about 30 times in the 300 ms; one woken only by
        // real events stays well below 20.
        EXPECT_LT(passesWhileStill, 20) << "the wait slept between events instead of turning on a timer";
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(app()->sheets().isEmpty());
    EXPECT_FALSE(sheet.isVisible());
}
