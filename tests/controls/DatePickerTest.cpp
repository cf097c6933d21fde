// The date picker through its real widgets: steps with carry, its keys, the calendar's double-click,
// and the locale that follows the class's choice.
#include "controls/TAVODatePicker.h"
#include "controls/TAVODatePickerCell.h"
#include "controls/TAVOTextDatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "foundation/TAVONSColorAdditions.h"
#include "platform/core/NotificationCenter.h"
#include "support/Contrast.h"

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
    // The children are created in Tab order: before, picker, after. The tests that leave the
    // picker with Tab or Backtab rely on this order, so a new focusable child must not come
    // between them.
    QLineEdit* before = new QLineEdit(this);
    TAVODatePicker* picker = new TAVODatePicker(this);
    QLineEdit* after = new QLineEdit(this);
    // Keys that the picker's editor did not take and that therefore travelled up to this window.
    QList<int> keysSeen;
    PickerWindow()
    {
        picker->setLocale(QLocale(QStringLiteral("de_DE")));
        picker->sizeToFit();
        picker->move(0, 30);
        after->move(0, 60);
        resize(300, 120);
        show();
        QApplication::setActiveWindow(this);
        // A widget has the keyboard only while its window is active, so this follows show() and
        // setActiveWindow().
        picker->textEditor()->setFocus();
    }
    // The base class is not called, so a key that arrives here is recorded and goes no further.
    void keyPressEvent(QKeyEvent* event) override { keysSeen << event->key(); }
};

// Dates are written as year, month and day in one number: 20230131 is 31 January 2023. `key` is
// one of the names that keyFor understands.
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
    // Any name not matched above presses minus, "-" included. A case with a new key needs a branch
    // of its own, or it would silently test minus.
    return Qt::Key_Minus;
}

} // namespace

TEST_P(DatePickerStepping, AStepCarriesIntoTheNextMonthOrYear)
{
    const StepCase& c = GetParam();
    PickerWindow w;
    w.picker->setDateValue(dateWithDateNumber(c.from));
    w.picker->setSelectedSubfieldIndex(c.subfield);
    // Stops here if the selection did not take, since the key would then step another field.
    ASSERT_EQ(w.picker->indexOfSelectedSubfield(), c.subfield);
    // Attached after the date and the field are set, so the count holds just what the key press
    // sends.
    QSignalSpy sent(w.picker, &TAVODatePicker::action);
    QTest::keyClick(w.picker->textEditor(), keyFor(c.key), Qt::NoModifier);
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), c.expected);
    EXPECT_EQ(sent.count(), 1);
}

// A step moves the whole date instead of wrapping inside its field: 1 March less a day is 28
// February in 2023 but 29 February in 2024, and 15 December plus a month is 15 January of the next
// year. The index at the end of a test's name is needed because some rows share date and subfield
// and differ in the key alone, such as "up" and "+" on 20231215.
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
    // Starts far from today, so the first key has to change the date.
    w.picker->setDateValue(dateWithDateNumber(20200101));
    QSignalSpy sent(w.picker, &TAVODatePicker::action);
    QTest::keyClick(w.picker->textEditor(), 't');
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), QKNSDateAdditions::dateNumber());
    // The date set is the start of the day, without the present time of day.
    EXPECT_EQ(w.picker->dateValue().time(), QTime(0, 0));
    // The picker already shows today, so this key changes nothing and must still send the second
    // action.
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
    // The year is the last field in the German order, so from here Tab goes to the window's next
    // widget instead of to another field.
    w.picker->setSelectedSubfieldIndex(4);
    QTest::keyClick(w.picker->textEditor(), Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
}

TEST(DatePicker, DigitsStampTheirTimeAndOtherKeysClearIt)
{
    PickerWindow w;
    QTest::keyClick(w.picker->textEditor(), '1');
    EXPECT_GT(w.picker->lastNumberKeypressTime(), 0);
    // The arrow key follows a digit, so the stamp it has to clear is really there.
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
    // The usual pause is 5.0, as TheSkipMakesOnePauseShort shows, which would outlast the wait of
    // 2000 ms below.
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
    // The skip is used up by the first take, which answers 0.01. The second take answers the full
    // pause again.
    picker.cell()->setSkipNextUserEditExpiredDelay(true);
    EXPECT_DOUBLE_EQ(picker.cell()->takeUserEditExpiredDelay(), 0.01);
    EXPECT_DOUBLE_EQ(picker.cell()->takeUserEditExpiredDelay(), 5.0);
}

TEST(DatePicker, HeaderChangesBetweenTheClicksOfADoubleClickAreNoticed)
{
    TAVODatePicker picker;
    TAVODatePickerCell* cell = picker.cell();
    // Starting has no effect in the text style, so the same call is made again below once the
    // calendar style is set.
    cell->startTrackingHeaderChanges(); // text style: no watching
    EXPECT_FALSE(cell->trackHeaderChanges());
    picker.setDatePickerStyle(TAVODatePicker::ClockAndCalendar);
    cell->startTrackingHeaderChanges();
    picker.calendar()->showNextMonth();
    // The month changed while the watch was on, so the first stop answers true. It also ends the
    // watch, so a second stop has nothing left to report.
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
    // QCalendarWidget has no accessor for its grid of days, so the view is found by its type among
    // the children.
    auto* view = picker->calendar()->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    // The cell of the 20th, in the month shown.
    QModelIndex day;
    // Row 0 holds the weekday names. The number 20 can stand for one day of the page only: the
    // days shown from the neighbouring months are the last few of one and the first few of the
    // other.
    for (int row = 1; row < view->model()->rowCount() && !day.isValid(); ++row)
        for (int column = 0; column < view->model()->columnCount(); ++column)
            if (view->model()->index(row, column).data().toString() == QLatin1String("20"))
                day = view->model()->index(row, column);
    ASSERT_TRUE(day.isValid());
    const QPoint at = view->visualRect(day).center();
    // The plain click selects the 20th and must not accept. The double-click after it accepts, and
    // the count of 1 shows that this happens once for the pair.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(QKNSDateAdditions::dateNumber(picker->dateValue()), 20230420);
}

TEST(DatePicker, TheLocaleNotificationReachesTextPickersButNotCalendars)
{
    TAVODatePicker text;
    TAVODatePicker calendar;
    // Both pickers are given French below, so the one that keeps it shows that the notification
    // passed it by.
    calendar.setDatePickerStyle(TAVODatePicker::ClockAndCalendar);
    calendar.setLocale(QLocale(QStringLiteral("fr_FR")));
    text.setLocale(QLocale(QStringLiteral("fr_FR")));
    // Without a table the lookup answers the default locale itself, so the name expected below
    // does not depend on the entries of the bundle's table.
    TAVODatePicker::initDateFormatLocales(QVariantMap());
    // A locale other than the machine's own, which the pickers were made with: only then is it a change.
    const QString changed = QLocale::system().name() == QStringLiteral("ja_JP") ? QStringLiteral("ko_KR") : QStringLiteral("ja_JP");
    QLocale::setDefault(QLocale(changed));
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    EXPECT_EQ(text.locale().name(), changed);
    EXPECT_EQ(calendar.locale().name(), QStringLiteral("fr_FR"));
    // The default locale, the table and the chosen locale belong to the whole process. They are
    // put back in this order because the refresh works from the other two.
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
        // False lets the event go on to the widget, so counting does not stop the painting.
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
    // Waits for the window to be on screen before the filters go in, so that the first paints are
    // not counted as redraws.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCounter firstPaints, secondPaints;
    first->installEventFilter(&firstPaints);
    second->installEventFilter(&secondPaints);
    platform::NotificationCenter::defaultCenter().post(QStringLiteral("TAVOApplicationEffectiveAppearanceDidChange"), qApp);
    // Redrawn before the notification returns, without turning the event loop.
    EXPECT_GE(firstPaints.paints, 1);
    EXPECT_GE(secondPaints.paints, 1);
}

namespace {

// What a key does to a day-month-year picker (German order) showing 10 January 2023.
constexpr qint32 kUnchanged = 0;
// Real date numbers are positive, so 0 and -1 are free to serve as marks.
constexpr qint32 kToday = -1;
// Subfield indexes start at 0, so negative values can share `subfieldAfter` with them.
constexpr int kLeftForward = -1;  // the keyboard went on to the next field of the window
constexpr int kLeftBackward = -2; // ... to the field before
// `text` has to stay empty, which the test asserts, because keyClick derives the text from the
// key. `actions` is the exact number of action signals, and `toEnclosingView` tells whether
// PickerWindow must see the key.
struct KeyCase {
    const char* name;
    int subfield;        // selected before the key
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    qint32 date;         // kUnchanged, kToday or the date number after the key
    int subfieldAfter;   // or where the keyboard went
    int actions;
    bool toEnclosingView;
};

class DatePickerKeys : public ::testing::TestWithParam<KeyCase> {};

} // namespace

TEST_P(DatePickerKeys, EachKeyDoesWhatTheHouseRulesSay)
{
    const KeyCase& c = GetParam();
    PickerWindow w;
    w.picker->setDateValue(dateWithDateNumber(20230110));
    w.picker->textEditor()->setFocus();
    w.picker->setSelectedSubfieldIndex(c.subfield);
    // Any value but 0 will do: it makes the clearing visible for keys that are not digits, and it
    // lies below `before`, so a digit must really write a new stamp.
    w.picker->setLastNumberKeypressTime(1);
    QSignalSpy sent(w.picker, &TAVODatePicker::action);
    // Read before the key is pressed and brought to the scale of lastNumberKeypressTime, in
    // seconds with a shifted origin. A stamp made by the key cannot be earlier than this.
    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    QTest::keyClick(w.picker->textEditor(), c.key, c.modifiers);
    ASSERT_EQ(QString::fromUtf8(c.text).isEmpty(), true); // texts come from the key itself
    const qint32 expected = c.date == kUnchanged ? 20230110 : c.date == kToday ? QKNSDateAdditions::dateNumber() : c.date;
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), expected);
    EXPECT_EQ(sent.count(), c.actions);
    // The negative marks name the neighbour that must now have the keyboard. Any other value is a
    // subfield, and then the editor must still have the focus.
    switch (c.subfieldAfter) {
    case kLeftForward: EXPECT_TRUE(w.after->hasFocus()); break;
    case kLeftBackward: EXPECT_TRUE(w.before->hasFocus()); break;
    default:
        EXPECT_TRUE(w.picker->textEditor()->hasFocus());
        EXPECT_EQ(w.picker->indexOfSelectedSubfield(), c.subfieldAfter);
    }
    // Compared in both directions: a key the picker handles must not reach the window as well.
    EXPECT_EQ(w.keysSeen.contains(c.key), c.toEnclosingView);
    // Only a digit stamps its time; every other key clears it.
    if (c.key >= Qt::Key_0 && c.key <= Qt::Key_9)
        EXPECT_GE(w.picker->lastNumberKeypressTime(), before);
    else
        EXPECT_EQ(w.picker->lastNumberKeypressTime(), 0);
}

// The rows start from 10 January 2023, so a month down gives 10 December 2022. No day of two
// digits begins with 7, so that digit ends the day and selects the month, while 1 may still become
// 10 to 19 and the selection stays. Neither changes the date yet, because typed digits count only
// after the pause.
INSTANTIATE_TEST_SUITE_P(DatePicker, DatePickerKeys, ::testing::Values(
    KeyCase{"UpInTheDay", 0, Qt::Key_Up, {}, "", 20230111, 0, 1, false},
    KeyCase{"DownInTheMonth", 2, Qt::Key_Down, {}, "", 20221210, 2, 1, false},
    KeyCase{"PlusInTheYear", 4, Qt::Key_Plus, {}, "", 20240110, 4, 1, false},
    KeyCase{"EqualsInTheDay", 0, Qt::Key_Equal, {}, "", 20230111, 0, 1, false},
    KeyCase{"MinusInTheDay", 0, Qt::Key_Minus, {}, "", 20230109, 0, 1, false},
    KeyCase{"MinusInTheMonth", 2, Qt::Key_Minus, {}, "", 20221210, 2, 1, false},
    KeyCase{"T", 2, Qt::Key_T, {}, "", kToday, 2, 1, false},
    KeyCase{"Asterisk", 0, Qt::Key_Asterisk, {}, "", kToday, 0, 1, false},
    KeyCase{"TabInTheDay", 0, Qt::Key_Tab, {}, "", kUnchanged, 2, 0, false},
    KeyCase{"TabInTheMonth", 2, Qt::Key_Tab, {}, "", kUnchanged, 4, 0, false},
    KeyCase{"TabInTheYear", 4, Qt::Key_Tab, {}, "", kUnchanged, kLeftForward, 0, false},
    KeyCase{"BacktabInTheYear", 4, Qt::Key_Backtab, Qt::ShiftModifier, "", kUnchanged, 2, 0, false},
    KeyCase{"BacktabInTheMonth", 2, Qt::Key_Backtab, Qt::ShiftModifier, "", kUnchanged, 0, 0, false},
    KeyCase{"BacktabInTheDay", 0, Qt::Key_Backtab, Qt::ShiftModifier, "", kUnchanged, kLeftBackward, 0, false},
    KeyCase{"Return", 0, Qt::Key_Return, {}, "", kUnchanged, 0, 0, true},
    KeyCase{"Enter", 0, Qt::Key_Enter, {}, "", kUnchanged, 0, 0, true},
    KeyCase{"Escape", 2, Qt::Key_Escape, {}, "", kUnchanged, 2, 0, true},
    KeyCase{"ALetter", 0, Qt::Key_Q, {}, "", kUnchanged, 0, 0, true},
    KeyCase{"ADigitThatCannotBeginALongerDay", 0, Qt::Key_7, {}, "", kUnchanged, 2, 0, false},
    KeyCase{"ADigitThatCanBeginALongerDay", 0, Qt::Key_1, {}, "", kUnchanged, 0, 0, false},
    KeyCase{"Right", 0, Qt::Key_Right, {}, "", kUnchanged, 0, 0, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

namespace {

// `typed` is sent one character at a time, and a "\t" in it is pressed as the Tab key. `date` is
// the date number after the pause, starting from 10 January 2023.
struct TypingCase {
    const char* name;
    int subfield;
    const char* typed;
    qint32 date;
};

class DatePickerTyping : public ::testing::TestWithParam<TypingCase> {};

} // namespace

// Digits typed into a field become the date after the pause, with one action.
TEST_P(DatePickerTyping, TypedDigitsReplaceTheSelectedField)
{
    const TypingCase& c = GetParam();
    PickerWindow w;
    w.picker->setDateValue(dateWithDateNumber(20230110));
    w.picker->cell()->setUserEditExpiredDelay(0.02);
    w.picker->textEditor()->setFocus();
    w.picker->setSelectedSubfieldIndex(c.subfield);
    QSignalSpy sent(w.picker, &TAVODatePicker::action);
    QTest::keyClicks(w.picker->textEditor(), QString::fromLatin1(c.typed));
    // The pause runs out in the event loop, which this wait keeps turning until the first action
    // arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.count() > 0; }, 2000));
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), c.date);
    // Digits that run on through day, month and year still give one action, not one for each
    // field.
    EXPECT_EQ(sent.count(), 1);
}

// In "05062021" the fields fill in turn: day 05, month 06, year 2021. In "56" no day can begin
// with 5 and have two digits, so 5 is the day and 6 falls into the month: 5 June. In "1\t6" the 1
// could still grow, so Tab ends the day before 6 goes to the month.
INSTANTIATE_TEST_SUITE_P(DatePicker, DatePickerTyping, ::testing::Values(
    TypingCase{"TwoDigitDay", 0, "25", 20230125},
    TypingCase{"OneDigitDayThenTab", 0, "3\t", 20230103},
    TypingCase{"Month", 2, "12", 20231210},
    TypingCase{"Year", 4, "1999", 19990110},
    TypingCase{"DayMonthAndYearRunOn", 0, "05062021", 20210605},
    TypingCase{"ADayThatCannotGrowMovesOn", 0, "56", 20230605},
    TypingCase{"DayTabMonth", 0, "1\t6", 20230601}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

namespace {

// A calendar-style picker in a window of its own, showing April 2023.
struct CalendarWindow : QWidget {
    TAVODatePicker* picker = new TAVODatePicker(this);
    CalendarWindow()
    {
        picker->setDatePickerStyle(TAVODatePicker::ClockAndCalendar);
        picker->setDateValue(dateWithDateNumber(20230410));
        picker->sizeToFit();
        picker->move(8, 8);
        // Leaves 8 pixels on each side of the picker, matching its position.
        resize(picker->width() + 16, picker->height() + 16);
        show();
        QApplication::setActiveWindow(this);
        // view() searches inside calendar(), so it is used after the calendar style has been set.
        view()->setFocus();
    }
    QAbstractItemView* view() const { return picker->calendar()->findChild<QAbstractItemView*>(); }
    // The centre of the cell showing that day number (first match after the header row).
    QPoint cellOf(const QString& day, bool lastMatch = false) const
    {
        // The first match is kept unless `lastMatch` is set, when later ones replace it. On the
        // page of April 2023, "2" is found first as 2 April and last as 2 May. The day must be on
        // the page shown.
        QModelIndex found;
        for (int row = 1; row < view()->model()->rowCount(); ++row)
            for (int column = 0; column < view()->model()->columnCount(); ++column)
                if (view()->model()->index(row, column).data().toString() == day && (!found.isValid() || lastMatch))
                    found = view()->model()->index(row, column);
        return view()->visualRect(found).center();
    }
};

} // namespace

TEST(DatePicker, TheCalendarTakesThePickersKeysToo)
{
    CalendarWindow w;
    QSignalSpy sent(w.picker, &TAVODatePicker::action);
    QTest::keyClick(w.view(), 't');
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), QKNSDateAdditions::dateNumber());
    EXPECT_EQ(sent.count(), 1);
    // Setting the date from code sends no action: the count goes from 1 to 3 through the two keys
    // below alone.
    w.picker->setDateValue(dateWithDateNumber(20230410));
    // "+" is the Up Arrow of the calendar: a week back; "-" the Down Arrow: a week on.
    QTest::keyClick(w.view(), '-');
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), 20230417);
    QTest::keyClick(w.view(), '+');
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), 20230410);
    EXPECT_EQ(sent.count(), 3);
    EXPECT_EQ(w.picker->lastNumberKeypressTime(), 0);
    QTest::keyClick(w.view(), '5');
    EXPECT_GT(w.picker->lastNumberKeypressTime(), 0);
}

TEST(DatePicker, ADoubleClickThatChangedTheMonthShownDoesNotAccept)
{
    CalendarWindow w;
    QSignalSpy accepted(w.picker, &TAVODatePicker::okButton);
    // A day of the next month, shown greyed after April's last week: the first click turns the page.
    const QPoint nextMonthsDay = w.cellOf(QStringLiteral("2"), true);
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, nextMonthsDay);
    // The same point is pressed again, but after the first click the page of May lies under it.
    QTest::mouseDClick(w.view()->viewport(), Qt::LeftButton, {}, nextMonthsDay);
    EXPECT_EQ(w.picker->calendar()->monthShown(), 5);
    EXPECT_EQ(accepted.count(), 0);
    // On the page shown, a double-click on a day accepts.
    const QPoint day = w.cellOf(QStringLiteral("20"));
    QTest::mouseClick(w.view()->viewport(), Qt::LeftButton, {}, day);
    QTest::mouseDClick(w.view()->viewport(), Qt::LeftButton, {}, day);
    EXPECT_EQ(accepted.count(), 1);
    // The 20th is now a day of May, as the page stayed turned.
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), 20230520);
}

// A year that cannot be read, left with Tab, gives back the date shown before it, never 1 January 1970.
TEST(DatePicker, AnUnreadableYearLeftWithTabIsUndone)
{
    PickerWindow w;
    w.picker->setDateValue(dateWithDateNumber(20230110));
    w.picker->textEditor()->setFocus();
    w.picker->setSelectedSubfieldIndex(4);
    // The pause keeps its usual length here, so it is Tab that ends the edit and brings the old
    // text back, not the delay running out.
    QTest::keyClicks(w.picker->textEditor(), QStringLiteral("0"));
    QTest::keyClick(w.picker->textEditor(), Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus());
    EXPECT_EQ(w.picker->textEditor()->text(), QStringLiteral("10.01.2023"));
    EXPECT_EQ(QKNSDateAdditions::dateNumber(w.picker->dateValue()), 20230110);
}

namespace {

class CalendarContrast : public ::testing::TestWithParam<bool> {};

} // namespace

// Every text of the calendar reads at 4.5 : 1 at least, in the palette it was made with and after the
// application's palette changed.
TEST_P(CalendarContrast, EveryTextOfTheCalendarReads)
{
    using TAVONSColorAdditions::contrastRatio;
    // The palette belongs to the whole application. The checks use EXPECT, which does not leave
    // the test on failure, so the last line still restores it.
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(GetParam() ? Contrast::darkPalette() : Contrast::lightPalette());
    TAVODatePicker picker;
    picker.setDatePickerStyle(TAVODatePicker::ClockAndCalendar);
    // Reads the calendar's palette afresh at each call, so the second call sees what the picker
    // made of the change.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const QPalette p = picker.calendar()->palette();
        const QColor base = p.color(QPalette::Base);
        EXPECT_GE(contrastRatio(p.color(QPalette::Highlight), p.color(QPalette::HighlightedText)), 4.5);
        EXPECT_GE(contrastRatio(p.color(QPalette::Disabled, QPalette::Text), base), 4.5);
        EXPECT_GE(contrastRatio(p.color(QPalette::Text), base), 4.5);
        // The calendar gives weekend days a text format with its own colour, which the check of
        // the palette's Text colour does not cover.
        for (const auto day : {Qt::Saturday, Qt::Sunday})
            EXPECT_GE(contrastRatio(picker.calendar()->weekdayTextFormat(day).foreground().color(), base), 4.5);
    };
    check("as made");
    // Switches to the opposite palette, so colours kept from the first one would stand on the
    // wrong background.
    QApplication::setPalette(GetParam() ? Contrast::lightPalette() : Contrast::darkPalette());
    check("after the palette changed");
    QApplication::setPalette(saved);
}

INSTANTIATE_TEST_SUITE_P(DatePicker, CalendarContrast, ::testing::Bool(),
    [](const auto& testCase) { return testCase.param ? "dark" : "light"; });

// The rounded bezel: the cell draws the field's rounded frame itself (the text's own frame and
// background go), beside room for the stepper.
TEST(DatePicker, TheRoundedBezelDrawsItsOwnFrame)
{
    QWidget window;
    auto* picker = new TAVODatePicker(&window);
    // Chosen before sizeToFit, so that the size is worked out for the rounded bezel.
    picker->setBezelStyle(1);
    picker->sizeToFit();
    window.resize(picker->width() + 20, picker->height() + 20);
    window.show();
    EXPECT_EQ(picker->bezelStyle(), 1u);
    EXPECT_FALSE(picker->textEditor()->hasFrame());
    // With a transparent base, the text field does not paint over the frame drawn by the cell.
    EXPECT_EQ(picker->textEditor()->palette().color(QPalette::Base).alpha(), 0);
    EXPECT_GE(picker->height(), 24);
    // In a picker 100 pixels wide the text may reach column 81 at most, which leaves 18 columns
    // for the stepper.
    EXPECT_LE(picker->textEditor()->geometry().right(), picker->width() - 19);
    QImage image(window.size(), QImage::Format_RGB32);
    window.render(&image);
    // The window is 20 pixels larger than the picker in both directions and the picker sits at its
    // origin, so this corner shows plain window background.
    const QColor behind = image.pixelColor(window.width() - 2, window.height() - 2);
    // On the picker's left border, 12 pixels down: with a height of 24 or more this keeps away
    // from the upper rounded corner, where the background could show through.
    const QColor edge = image.pixelColor(picker->x(), picker->y() + 12);
    EXPECT_NE(edge, behind);
}
