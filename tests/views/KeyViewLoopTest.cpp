// Tab and Shift-Tab through real windows: views that cannot take the focus are skipped, the walk ends
// on loops where nothing qualifies, and an attached sheet keeps its own loop.
#include "views/QKNSWindowAdditionsKeyViews.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// How a view of the loop A, B, C, D is set up for a case.
enum State : char {
    Normal = '.',
    Hidden = 'h',       // its own hidden flag
    HiddenParent = 'p', // inside a hidden group
    Disabled = 'd',
    ClickOnly = 'c',    // takes the focus from clicks only
    NoFocus = 'n',
};

struct KeyViewCase {
    const char* name;
    const char* states;  // one State per view, A to D
    char focused;        // the view focused before the key, or '-' for none
    char initial;        // the initial first responder set, or '-' for the window's own choice
    bool backwards;      // Shift-Tab instead of Tab
    char expected;       // the focused view after the key, or '-' for none
};

void PrintTo(const KeyViewCase& c, std::ostream* os)
{
    *os << c.name;
}

// A window whose key-view loop is four line edits A to D, in that order.
struct LoopWindow {
    TAVOWindow window;
    QList<QLineEdit*> views;
    QList<QWidget*> groups;

    explicit LoopWindow(const char* states)
    {
        auto* layout = new QVBoxLayout(&window);
        for (int i = 0; i < 4; ++i) {
            auto* group = new QWidget(&window);
            auto* inner = new QVBoxLayout(group);
            auto* view = new QLineEdit(QString(QChar(u'A' + i)), group);
            view->setObjectName(QString(QChar(u'A' + i)));
            inner->addWidget(view);
            layout->addWidget(group);
            views.append(view);
            groups.append(group);
        }
        window.show();
        QApplication::setActiveWindow(&window);
        for (int i = 0; i < 4; ++i) {
            switch (State(states[i])) {
            case Hidden: views[i]->hide(); break;
            case HiddenParent: groups[i]->hide(); break;
            case Disabled: views[i]->setEnabled(false); break;
            case ClickOnly: views[i]->setFocusPolicy(Qt::ClickFocus); break;
            case NoFocus: views[i]->setFocusPolicy(Qt::NoFocus); break;
            case Normal: break;
            }
        }
    }
    QWidget* view(char name) const { return name == '-' ? nullptr : views[name - 'A']; }
    char focusedName() const
    {
        QWidget* focus = window.focusWidget();
        const int index = views.indexOf(qobject_cast<QLineEdit*>(focus));
        return index < 0 ? '-' : char('A' + index);
    }
};

class KeyViewLoop : public testing::TestWithParam<KeyViewCase> {};

} // namespace

TEST_P(KeyViewLoop, TabLandsOnAViewThatTakesTheFocusOrStays)
{
    const KeyViewCase c = GetParam();
    LoopWindow w(c.states);
    if (c.initial != '-')
        QKNSWindowAdditions::setInitialFirstResponder(&w.window, w.view(c.initial));
    if (QWidget* start = w.view(c.focused))
        start->setFocus(Qt::OtherFocusReason);
    else if (QWidget* given = w.window.focusWidget())
        given->clearFocus(); // the window focused its first view as it was activated
    ASSERT_EQ(w.focusedName(), c.focused);
    QWidget* receiver = c.focused == '-' ? static_cast<QWidget*>(&w.window) : w.view(c.focused);
    QTest::keyClick(receiver, c.backwards ? Qt::Key_Backtab : Qt::Key_Tab, c.backwards ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(w.focusedName(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyViewLoop,
    testing::Values(KeyViewCase{"TabSkipsAHiddenView", "ah..", 'A', '-', false, 'C'},
                    KeyViewCase{"ShiftTabSkipsAHiddenView", ".h..", 'C', '-', true, 'A'},
                    KeyViewCase{"TabSkipsAViewInAHiddenGroup", ".p..", 'A', '-', false, 'C'},
                    KeyViewCase{"TabSkipsDisabledAndClickOnlyViews", ".dc.", 'A', '-', false, 'D'},
                    KeyViewCase{"TabSkipsAViewThatTakesNoFocus", ".n..", 'A', '-', false, 'C'},
                    KeyViewCase{"TabFromTheLastGoesRound", "....", 'D', '-', false, 'A'},
                    KeyViewCase{"ShiftTabFromTheFirstGoesRound", "....", 'A', '-', true, 'D'},
                    KeyViewCase{"ShiftTabGoesRoundPastViewsThatCannotTakeIt", ".dhc", 'A', '-', true, 'A'},
                    KeyViewCase{"NothingElseQualifiesTabStays", "cdnh", 'A', '-', false, 'A'},
                    KeyViewCase{"NothingElseQualifiesShiftTabStays", "cdnh", 'A', '-', true, 'A'},
                    KeyViewCase{"NoFocusTabTakesTheInitialFirstResponder", "....", '-', 'C', false, 'C'},
                    KeyViewCase{"NoFocusTabTakesTheFirstViewThatQualifies", "hd..", '-', '-', false, 'C'},
                    KeyViewCase{"NoFocusAndAHiddenInitialFirstResponderTabTakesTheViewAfterIt", "..h.", '-', 'C', false, 'D'},
                    KeyViewCase{"NoViewQualifiesNothingChanges", "hdcn", '-', '-', false, '-'}),
    [](const testing::TestParamInfo<KeyViewCase>& param) { return std::string(param.param.name); });

TEST(KeyViewLoopWalk, AnswersWithoutFocusingAndEndsOnLoopsWithoutAnyView)
{
    LoopWindow w("hdcn");
    for (QWidget* view : w.views) {
        EXPECT_EQ(QKNSWindowAdditions::keyViewFollowingView(&w.window, view), nullptr);
        EXPECT_EQ(QKNSWindowAdditions::keyViewPrecedingView(&w.window, view), nullptr);
    }
    EXPECT_FALSE(QKNSWindowAdditions::selectNextKeyView(&w.window));
    EXPECT_EQ(QKNSWindowAdditions::keyViewFollowingView(nullptr, nullptr), nullptr);
    LoopWindow open("....");
    EXPECT_EQ(QKNSWindowAdditions::keyViewFollowingView(&open.window, open.view('B')), open.view('C'));
    EXPECT_EQ(QKNSWindowAdditions::keyViewPrecedingView(&open.window, open.view('B')), open.view('A'));
    EXPECT_EQ(QKNSWindowAdditions::nextKeyView(&open.window, open.view('D')), open.groups[0]) << "the loop is closed";
}

// A spin box gives its focus to its text: Shift-Tab out of the view after it lands in it, and Shift-Tab
// from there leaves it instead of landing on the spin box, which would hand the focus straight back.
TEST(KeyViewLoopWalk, FocusProxiesAreNotStepsOfTheirOwn)
{
    TAVOWindow window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* spin = new QSpinBox(&window);
    auto* last = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(spin);
    layout->addWidget(last);
    window.show();
    QApplication::setActiveWindow(&window);
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(spin->hasFocus() || spin->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), last);
}

// Shift-Tab out of a view inside a scroll area whose viewport takes the focus goes to the view before
// the scroll area, not to the viewport.
TEST(KeyViewLoopWalk, ShiftTabLeavesAScrollAreaForTheViewBeforeIt)
{
    TAVOWindow window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    layout->addWidget(before);
    auto* area = new QScrollArea(&window);
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget;
    auto* inside = new QLineEdit(content);
    area->setWidget(content);
    layout->addWidget(area);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_EQ(QKNSWindowAdditions::previousKeyView(&window, inside), content);
    inside->setFocus();
    QTest::keyClick(inside, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    // Forwards the viewport is a step like any other (Qt's viewport hands its focus to its scroll area).
    QTest::keyClick(before, Qt::Key_Tab);
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == area->viewport() || focus == area);
}

// The views of a sheet attached inside a window form a loop of their own: Tab never walks on into the
// window the sheet covers.
TEST(KeyViewLoopWalk, AnAttachedSheetKeepsTheFocusInside)
{
    TAVOWindow parent;
    parent.resize(600, 400);
    auto* covered = new QLineEdit(&parent);
    parent.show();
    QApplication::setActiveWindow(&parent);
    auto* sheet = new TAVOWindow;
    auto* layout = new QVBoxLayout(sheet);
    auto* first = new QLineEdit(sheet);
    auto* ok = new QPushButton(QStringLiteral("OK"), sheet);
    layout->addWidget(first);
    layout->addWidget(ok);
    sheet->prepareForSheetness();
    parent.QKsetAttachedSheet(sheet);
    EXPECT_EQ(QKNSWindowAdditions::keyViewLoopOwner(ok), sheet);
    EXPECT_EQ(QKNSWindowAdditions::keyViewLoopOwner(covered), &parent);
    first->setFocus();
    for (QWidget* expected : {static_cast<QWidget*>(ok), static_cast<QWidget*>(first), static_cast<QWidget*>(ok)}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), first);
    parent.QKsetAttachedSheet(nullptr);
    delete sheet;
}
