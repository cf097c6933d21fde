/*
 * Exercises the window helpers on real widgets: title bar height, backing scale and the window a
 * shortcut may act in. The height is kept for the whole process, so the thread test first takes it
 * on the main thread. For shortcuts, load() runs before each case, then a real key press goes to
 * the focused field of the active window while the shortcut's owner is that window or another.
 * Shortcut owners in no window are asked about directly.
 */
#include "controls/QKNSWindowAdditions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

using namespace QKNSWindowAdditions;

TEST(TitlebarHeight, MeasuredOnceAndKept)
{
    const double first = defaultTitlebarHeight();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 100);
    EXPECT_EQ(defaultTitlebarHeight(), first);
}

// No window is made off the main thread; once measured, every thread gets the kept value.
TEST(TitlebarHeight, OffTheMainThreadTheKeptValue)
{
    // Called here first so that the value exists even when this test runs alone.
    const double kept = defaultTitlebarHeight();
    double seen = -1;
    std::thread worker([&] { seen = defaultTitlebarHeight(); });
    // The join orders the worker's write before the read below.
    worker.join();
    EXPECT_EQ(seen, kept);
}

TEST(BackingScale, NeverBelowOne)
{
    EXPECT_EQ(backingScaleFactor(nullptr), 1.0);
    QWidget window;
    // A ratio below 1 is raised to 1.
    EXPECT_EQ(backingScaleFactor(&window), std::max(1.0, window.devicePixelRatioF()));
}

namespace {

struct ShortcutCase {
    const char* name;
    Qt::ShortcutContext context;
    bool ownerActive; // the shortcut lives in the active window
    bool inMenuBar;   // an action of the window's menu bar instead of a QShortcut
    bool fires;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
void PrintTo(const ShortcutCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyEquivalents : public testing::TestWithParam<ShortcutCase> {
protected:
    void SetUp() override { load(); }
};

} // namespace

// Shortcuts act only in the active window, whatever their context.
TEST_P(KeyEquivalents, ActOnlyInTheActiveWindow)
{
    const ShortcutCase c = GetParam();
    QWidget active;
    auto* field = new QWidget(&active);
    field->setFocusPolicy(Qt::StrongFocus);
    QWidget other;
    auto* otherLayout = new QVBoxLayout(&other);
    // The other window is visible too, so its shortcuts are not silent merely for being hidden.
    other.show();
    active.show();
    QApplication::setActiveWindow(&active);
    ASSERT_EQ(QApplication::activeWindow(), &active);
    // Focus is given after activation, so that the field holds it in the active window.
    field->setFocus();
    QWidget* owner = c.ownerActive ? &active : &other;
    int fired = 0;
    const QKeySequence key(QStringLiteral("Ctrl+K"));
    if (c.inMenuBar) {
        auto* bar = new QMenuBar(owner);
        if (owner == &other)
            otherLayout->setMenuBar(bar);
        bar->show();
        QAction* action = bar->addMenu(QStringLiteral("Edit"))->addAction(QStringLiteral("Keep"));
        action->setShortcut(key);
        action->setShortcutContext(c.context);
        QObject::connect(action, &QAction::triggered, [&] { ++fired; });
    } else {
        auto* shortcut = new QShortcut(key, owner);
        shortcut->setContext(c.context);
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    }
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    // Counting also catches a shortcut that fires twice.
    EXPECT_EQ(fired, c.fires ? 1 : 0);
}

// Qt alone would fire an application shortcut from whichever window owns it; the rows for another
// window expect none.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyEquivalents,
    testing::Values(ShortcutCase{"WindowShortcutOfTheActiveWindow", Qt::WindowShortcut, true, false, true},
                    ShortcutCase{"ApplicationShortcutOfTheActiveWindow", Qt::ApplicationShortcut, true, false, true},
                    ShortcutCase{"ApplicationShortcutOfAnotherWindow", Qt::ApplicationShortcut, false, false, false},
                    ShortcutCase{"WindowShortcutOfAnotherWindow", Qt::WindowShortcut, false, false, false},
                    ShortcutCase{"MenuItemOfTheActiveWindow", Qt::ApplicationShortcut, true, true, true},
                    ShortcutCase{"MenuItemOfAnotherWindow", Qt::ApplicationShortcut, false, true, false}),
    [](const testing::TestParamInfo<ShortcutCase>& param) { return std::string(param.param.name); });

TEST(KeyEquivalentOwners, AnActionInNoWindowIsTheApplications)
{
    // Neither an action attached to no widget nor a null one has a window that could rule it out.
    QAction loose;
    EXPECT_TRUE(performKeyEquivalent(&loose));
    EXPECT_TRUE(performKeyEquivalent(nullptr));
}
