// The date picker through its real widgets: steps with carry, its keys, the calendar's double-click,
// and the locale that follows the class's choice.
#include "controls/TAVODatePicker.h"
#include "controls/TAVODatePickerCell.h"
#include "controls/TAVOTextDatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "platform/core/NotificationCenter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using QKNSDateAdditions::dateWithDateNumber;

namespace {

// A window with a day-month-year picker (German order: day 0, month 2, year 4) and a field after it.
struct PickerWindow : QWidget {
    TAVODatePicker* picker = new TAVODatePicker(this);
    QLineEdit* after = new QLineEdit(this);
    QList<int> keysSeen;
    PickerWindow()
    {
        picker->setLocale(QLocale(QStringLiteral("de_DE")));
        picker->sizeToFit();
        after->move(0, 60);
        resize(300, 120);
        show();
        QApplication::setActiveWindow(this);
        picker->textEditor()->setFocus();
    }
    void keyPressEvent(QKeyEvent* event) override { keysSeen << event->key(); }
};

struct StepCase {
    qint32 from;
    int subfield;
    const char* key;
    qint32 expected;
};

class DatePickerStepping : public ::testing::TestWithParam<StepCase> {};

Qt::Key keyFor(const char* name)
{
    const QString key = QString::fromLatin1(name);
    if (key == QLatin1String("up"))
        return Qt::Key_Up;
    if (key == QLatin1String("down"))
        return Qt::Key_Down;
    if (key == QLatin1String("+"))
        return Qt::Key_Plus;
    if (key == QLatin1String("="))
        return Qt::Key_Equal;
    return Qt::Key_Minus;
}

} // namespace

TEST_P(DatePickerStepping, AStepCarriesIntoTheNextMonthOrYear)
{
    const StepCase& c = GetParam();
    PickerWindow w;
    w.picker->setDateValue(dateWithDateNumber(c.from));
    w.picker->setSelectedSubfieldIndex(c.subfield);
    ASSERT_EQ(w.picker->indexOfSelectedSubfield(), c.subfield);
    QSignalSpy sent(w.picker, &TAVODatePicker::action);
    QTest::keyClick(w.picker->textEditor(), keyFor(c.key), Qt::NoModifier);
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), c.expected);
    EXPECT_EQ(sent.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(DatePicker, DatePickerStepping, ::testing::Values(
    StepCase{20230131, 0, "up", 20230201},
    StepCase{20230301, 0, "down", 20230228},
    StepCase{20240301, 0, "-", 20240229},
    StepCase{20231215, 2, "up", 20240115},
    StepCase{20231215, 2, "+", 20240115},
    StepCase{20230115, 2, "down", 20221215},
    StepCase{20230115, 2, "-", 20221215},
    StepCase{20230110, 0, "=", 20230111},
    StepCase{20230110, 4, "up", 20240110}),
    [](const auto& testCase) { return "from" + std::to_string(testCase.param.from) + "_subfield" + std::to_string(testCase.param.subfield) + "_" + std::to_string(testCase.index); });

TEST(DatePicker, TodayKeysSetTodayAndSendTheActionEvenWhenItIsToday)
{
    PickerWindow w;
    w.picker->setDateValue(dateWithDateNumber(20200101));
    QSignalSpy sent(w.picker, &TAVODatePicker::action);
    QTest::keyClick(w.picker->textEditor(), 't');
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), QKNSDateAdditions::dateNumber());
    EXPECT_EQ(w.picker->dateValue().time(), QTime(0, 0));
    QTest::keyClick(w.picker->textEditor(), '*');
    EXPECT_EQ(sent.count(), 2);
}

TEST(DatePicker, TabLeavesFromTheLastFieldAndMovesBetweenFieldsOtherwise)
{
    PickerWindow w;
    w.picker->setSelectedSubfieldIndex(0);
    QTest::keyClick(w.picker->textEditor(), Qt::Key_Tab);
    EXPECT_EQ(w.picker->indexOfSelectedSubfield(), 2);
    EXPECT_TRUE(w.picker->textEditor()->hasFocus());
    w.picker->setSelectedSubfieldIndex(4);
    QTest::keyClick(w.picker->textEditor(), Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
}

TEST(DatePicker, DigitsStampTheirTimeAndOtherKeysClearIt)
{
    PickerWindow w;
    QTest::keyClick(w.picker->textEditor(), '1');
    EXPECT_GT(w.picker->lastNumberKeypressTime(), 0);
    QTest::keyClick(w.picker->textEditor(), Qt::Key_Right);
    EXPECT_EQ(w.picker->lastNumberKeypressTime(), 0);
}

TEST(DatePicker, ReturnAndEscapeGoOnToTheEnclosingView)
{
    PickerWindow w;
    QTest::keyClick(w.picker->textEditor(), Qt::Key_Return);
    QTest::keyClick(w.picker->textEditor(), Qt::Key_Escape);
    EXPECT_EQ(w.keysSeen, (QList<int>{Qt::Key_Return, Qt::Key_Escape}));
}

TEST(DatePicker, TypedDigitsBecomeTheDateAfterThePause)
{
    PickerWindow w;
    w.picker->setDateValue(dateWithDateNumber(20230110));
    w.picker->cell()->setUserEditExpiredDelay(0.05);
    QSignalSpy sent(w.picker, &TAVODatePicker::action);
    w.picker->setSelectedSubfieldIndex(0);
    QTest::keyClicks(w.picker->textEditor(), QStringLiteral("25"));
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), 20230110); // not yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.count() > 0; }, 2000));
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), 20230125);
}

TEST(DatePicker, TheSkipMakesOnePauseShort)
{
    TAVODatePicker picker;
    picker.cell()->setSkipNextUserEditExpiredDelay(true);
    EXPECT_DOUBLE_EQ(picker.cell()->takeUserEditExpiredDelay(), 0.01);
    EXPECT_DOUBLE_EQ(picker.cell()->takeUserEditExpiredDelay(), 5.0);
}

TEST(DatePicker, HeaderChangesBetweenTheClicksOfADoubleClickAreNoticed)
{
    TAVODatePicker picker;
    TAVODatePickerCell* cell = picker.cell();
    cell->startTrackingHeaderChanges(); // text style: no watching
    EXPECT_FALSE(cell->trackHeaderChanges());
    picker.setDatePickerStyle(TAVODatePicker::ClockAndCalendar);
    cell->startTrackingHeaderChanges();
    picker.calendar()->showNextMonth();
    EXPECT_TRUE(cell->stopTrackingHeaderChanges());
    EXPECT_FALSE(cell->stopTrackingHeaderChanges());
}

TEST(DatePicker, ADoubleClickOnADayAcceptsTheCalendar)
{
    QWidget window;
    auto* picker = new TAVODatePicker(&window);
    picker->setDatePickerStyle(TAVODatePicker::ClockAndCalendar);
    picker->setDateValue(dateWithDateNumber(20230410));
    picker->sizeToFit();
    picker->move(8, 8);
    window.resize(picker->width() + 16, picker->height() + 16);
    window.show();
    QSignalSpy accepted(picker, &TAVODatePicker::okButton);
    auto* view = picker->calendar()->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    // The cell of the 20th, in the month shown.
    QModelIndex day;
    for (int row = 1; row < view->model()->rowCount() && !day.isValid(); ++row)
        for (int column = 0; column < view->model()->columnCount(); ++column)
            if (view->model()->index(row, column).data().toString() == QLatin1String("20"))
                day = view->model()->index(row, column);
    ASSERT_TRUE(day.isValid());
    const QPoint at = view->visualRect(day).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(QKNSDateAdditions::dateNumber(picker->dateValue()), 20230420);
}

TEST(DatePicker, TheLocaleNotificationReachesTextPickersButNotCalendars)
{
    TAVODatePicker text;
    TAVODatePicker calendar;
    calendar.setDatePickerStyle(TAVODatePicker::ClockAndCalendar);
    calendar.setLocale(QLocale(QStringLiteral("fr_FR")));
    text.setLocale(QLocale(QStringLiteral("fr_FR")));
    TAVODatePicker::initDateFormatLocales(QVariantMap());
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    EXPECT_EQ(text.locale().name(), QStringLiteral("ja_JP"));
    EXPECT_EQ(calendar.locale().name(), QStringLiteral("fr_FR"));
    QLocale::setDefault(QLocale::system());
    TAVODatePicker::initDateFormatLocales();
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
}

namespace {
// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};
} // namespace

TEST(DatePicker, AnAppearanceChangeRedrawsEveryPickerAtOnce)
{
    QWidget window;
    auto* first = new TAVODatePicker(&window);
    auto* second = new TAVODatePicker(&window);
    second->move(0, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCounter firstPaints, secondPaints;
    first->installEventFilter(&firstPaints);
    second->installEventFilter(&secondPaints);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("TAVOApplicationEffectiveAppearanceDidChange"), qApp);
    // Redrawn before the notification returns, without turning the event loop.
    EXPECT_GE(firstPaints.paints, 1);
    EXPECT_GE(secondPaints.paints, 1);
}
