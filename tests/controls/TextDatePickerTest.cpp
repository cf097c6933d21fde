// The calendar button and the text date picker through their real widgets: opening and closing the
// calendar with its keys, its placement on the screen, key equivalents and the composite's action.
#include "controls/TAVODatePicker.h"
#include "controls/TAVODatePickerButton.h"
#include "controls/TAVOTextDatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "foundation/TAVONSColorAdditions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace QKNSDateAdditions;

namespace {

// Runs `steps` inside the calendar's modal loop, each on its own turn, after the window is up.
void whileOpen(TAVODatePickerButton* button, std::function<void(QWindow*)> steps)
{
    QTimer::singleShot(0, button, [button, steps] {
        QWidget* window = button->datePickerWindow();
        ASSERT_NE(window, nullptr);
        steps(window->windowHandle());
    });
    // A calendar that fails to close must not hang the test run.
    QTimer::singleShot(5000, button, [button] {
        if (button->isDatePickerOpen()) {
            ADD_FAILURE() << "the calendar stayed open";
            button->okButton();
        }
    });
}

struct ButtonWindow : QWidget {
    QLineEdit* field = new QLineEdit(this);
    TAVODatePickerButton* button = new TAVODatePickerButton(this);
    explicit ButtonWindow(QPoint at = QPoint(100, 100))
    {
        field->setGeometry(0, 0, 100, 24);
        button->move(110, 0);
        button->setDateValue(dateWithDateNumber(20230415));
        setGeometry(QRect(at, QSize(160, 40)));
        show();
        QApplication::setActiveWindow(this);
        field->setFocus();
    }
};

qint32 numberOf(const QDateTime& date) { return dateNumber(date); }

} // namespace

TEST(DatePickerButton, EscapePutsBackTheDateItOpenedWithAndSendsTheActionOnce)
{
    ButtonWindow w;
    QSignalSpy sent(w.button->datePicker(), &TAVODatePicker::action);
    whileOpen(w.button, [](QWindow* window) {
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Escape);
    });
    w.button->openDatePicker();
    EXPECT_FALSE(w.button->isDatePickerOpen());
    EXPECT_EQ(numberOf(w.button->dateValue()), 20230415);
    EXPECT_EQ(sent.count(), 3); // two moves, then the cancel
    EXPECT_TRUE(w.field->hasFocus()); // what was being edited has the keyboard again
}

TEST(DatePickerButton, ArrowKeysMoveByDayAndWeekAndReturnKeepsTheDate)
{
    ButtonWindow w;
    QSignalSpy sent(w.button->datePicker(), &TAVODatePicker::action);
    whileOpen(w.button, [](QWindow* window) {
        QTest::keyClick(window, Qt::Key_Left);
        QTest::keyClick(window, Qt::Key_Up);
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Right);
        QTest::keyClick(window, Qt::Key_Return);
    });
    w.button->openDatePicker();
    EXPECT_EQ(numberOf(w.button->dateValue()), 20230409);
    EXPECT_EQ(sent.count(), 4);
}

TEST(DatePickerButton, AKeyUpFiresNoFunctionKey)
{
    TAVODatePickerFunctionKeyButton key;
    key.setShortcut(QKeySequence(Qt::Key_Left));
    QSignalSpy clicked(&key, &QPushButton::clicked);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(key.performKeyEquivalent(&release));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_TRUE(key.performKeyEquivalent(&press));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(DatePickerButton, AClickInAnotherWindowClosesTheCalendarAndIsUsedUp)
{
    ButtonWindow w;
    QWidget other;
    auto* otherButton = new QPushButton(QStringLiteral("Other"), &other);
    other.setGeometry(650, 450, 100, 40); // clear of the calendar
    other.show();
    QSignalSpy otherClicked(otherButton, &QPushButton::clicked);
    whileOpen(w.button, [&](QWindow*) { QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10)); });
    w.button->openDatePicker();
    EXPECT_FALSE(w.button->isDatePickerOpen());
    EXPECT_EQ(otherClicked.count(), 0);
}

TEST(DatePickerButton, TheCalendarHangsBelowTheButtonOrMovesToStayOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        QPoint windowAt;
        bool above;
    };
    for (const Case& c : {Case{QPoint(100, 100), false}, Case{QPoint(100, screen.bottom() - 60), true}}) {
        ButtonWindow w(c.windowAt);
        const QPoint buttonOrigin = w.button->mapToGlobal(QPoint(0, 0));
        QRect shown;
        whileOpen(w.button, [&](QWindow* window) {
            shown = window->geometry();
            QTest::keyClick(window, Qt::Key_Return);
        });
        w.button->openDatePicker();
        EXPECT_EQ(shown.size(), w.button->datePickerWindowSize());
        EXPECT_EQ(shown.left(), buttonOrigin.x());
        if (c.above)
            EXPECT_EQ(shown.bottom() + 1, buttonOrigin.y());
        else
            EXPECT_EQ(shown.top(), buttonOrigin.y() + w.button->height());
    }
}

TEST(DatePickerButton, ControlSizesGiveTheTwoButtonSizes)
{
    TAVODatePickerButton button;
    EXPECT_EQ(button.size(), QSize(35, 23));
    button.setControlSize(2);
    EXPECT_EQ(button.size(), QSize(34, 20));
    EXPECT_EQ(TAVODatePickerButton::keyEquivalent(), QStringLiteral("blerg"));
}

struct SyncCase {
    qint32 from;
    char key;
};

class TextDatePickerKeys : public ::testing::TestWithParam<SyncCase> {};

TEST_P(TextDatePickerKeys, KeyEquivalentsMoveTheDateToTheCurrentYearMonthOrDay)
{
    const SyncCase& c = GetParam();
    QWidget window;
    auto* picker = new TAVOTextDatePicker(&window);
    window.show();
    const QDateTime start = dateWithYear(QKDateNumberYear(c.from), QKDateNumberMonth(c.from), QKDateNumberDay(c.from), 13, 45, 10);
    picker->setDateValue(start);
    QSignalSpy sent(picker, &TAVOTextDatePicker::action);
    QTest::keyClick(picker->datePicker()->textEditor(), c.key);

    const QDate today = QDate::currentDate();
    const int y = QKDateNumberYear(c.from), m = QKDateNumberMonth(c.from), d = QKDateNumberDay(c.from);
    QDate expected;
    switch (QChar(c.key).toUpper().unicode()) {
    case 'Y': expected = QDate(today.year(), m, (m == 2 && d >= 29 && !QDate::isLeapYear(today.year())) ? 28 : d); break;
    case 'M': expected = QDate(y, today.month(), std::min(d, QKDaysInMonth(today.month(), y))); break;
    default: expected = QDate(y, m, std::min(today.day(), QKDaysInMonth(m, y))); break;
    }
    EXPECT_EQ(picker->dateValue().date(), expected);
    EXPECT_EQ(picker->dateValue().time(), QTime(13, 45, 10));
    EXPECT_EQ(sent.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(TextDatePicker, TextDatePickerKeys, ::testing::Values(
    SyncCase{20240229, 'y'}, SyncCase{20240229, 'Y'}, SyncCase{20230131, 'm'}, SyncCase{20240229, 'M'},
    SyncCase{20230228, 'd'}, SyncCase{20230131, 'D'}),
    [](const auto& testCase) { return std::string(1, testCase.param.key) + "_on" + std::to_string(testCase.param.from) + "_" + std::to_string(testCase.index); });

TEST(TextDatePicker, ModifiersMustMatchAndUnknownKeysGoOn)
{
    TAVOTextDatePicker picker;
    EXPECT_FALSE(picker.valueForKeyEquivalent(QStringLiteral("Y"), TAVOTextDatePicker::modifierMaskForModifiers(Qt::ShiftModifier)));
    EXPECT_TRUE(picker.valueForKeyEquivalent(QStringLiteral("y"), 0));
    picker.setValueForKeyEquivalent(QVariant(dateWithDateNumber(20000101)), QStringLiteral("k"), 1ull << 20);
    QKeyEvent commandK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QStringLiteral("k"));
    EXPECT_TRUE(picker.performKeyEquivalent(&commandK));
    EXPECT_EQ(dateNumber(picker.dateValue()), 20000101);
    picker.setOperationForKeyEquivalent({}, QStringLiteral("q"), 0);
    EXPECT_FALSE(picker.valueForKeyEquivalent(QStringLiteral("q"), 0)); // an entry without value or operation
    picker.removeKeyEquivalent(QStringLiteral("y"), 0);
    EXPECT_EQ(picker.dictionaryForKeyEquivalent(QStringLiteral("Y"), 0), nullptr);
}

TEST(TextDatePicker, ANonDateObjectValueSetsTheCurrentDateAndTime)
{
    TAVOTextDatePicker picker;
    picker.setDateValue(dateWithDateNumber(20000101));
    picker.setObjectValue(QStringLiteral("soon"));
    EXPECT_EQ(picker.dateValue().date(), QDate::currentDate());
    picker.setObjectValue(QVariant(dateWithDateNumber(20100505)));
    EXPECT_EQ(dateNumber(picker.dateValue()), 20100505);
}

TEST(TextDatePicker, AClickEnablesADisabledPickerThatAsksForIt)
{
    struct Delegate : TAVOTextDatePickerDelegate {
        int heard = 0;
        void datePickerDidEnableOnMouseDown(TAVOTextDatePicker*) override { ++heard; }
    } delegate;
    QWidget window;
    auto* picker = new TAVOTextDatePicker(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    picker->setDelegate(&delegate);
    picker->setEnabled(false);
    picker->setEnablesOnMouseDown(true);
    QTest::mouseClick(picker->datePicker()->textEditor(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_EQ(delegate.heard, 1);
    EXPECT_TRUE(picker->datePicker()->textEditor()->hasFocus());
}

TEST(TextDatePicker, TheCalendarAndTheTextKeepOneDate)
{
    QWidget window;
    auto* picker = new TAVOTextDatePicker(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    picker->setDateValue(dateWithDateNumber(20230601));
    picker->setShowsDatePickerButton(true);
    TAVODatePickerButton* button = picker->datePickerButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->x(), picker->datePicker()->width());
    EXPECT_EQ(picker->width(), picker->datePicker()->width() + button->width());
    EXPECT_EQ(dateNumber(button->dateValue()), 20230601);

    QSignalSpy sent(picker, &TAVOTextDatePicker::action);
    whileOpen(button, [](QWindow* w) {
        QTest::keyClick(w, Qt::Key_Right);
        QTest::keyClick(w, Qt::Key_Return);
    });
    button->openDatePicker();
    EXPECT_EQ(dateNumber(picker->dateValue()), 20230602);
    EXPECT_EQ(sent.count(), 1);

    // A key equivalent reaches the composite through both pickers.
    QTest::keyClick(picker->datePicker()->textEditor(), 'd');
    EXPECT_EQ(sent.count(), 3);

    // Text changes reach the calendar.
    picker->datePicker()->setDateValue(dateWithDateNumber(20230710));
    EXPECT_EQ(dateNumber(button->dateValue()), 20230710);

    picker->setShowsDatePickerButton(false);
    EXPECT_EQ(picker->datePickerButton(), nullptr);
    EXPECT_EQ(picker->width(), picker->datePicker()->width());
    picker->setShowsDatePickerButton(true);
    EXPECT_EQ(dateNumber(picker->datePickerButton()->dateValue()), 20230710);
}

namespace {

struct TypingCase {
    const char* name;
    const char* locale; // whose short date format the text picker writes dates in; null: the machine's
    bool twoDigitDay;   // the format pads the day ("dd.MM.yy", "dd/MM/yyyy")
};

void PrintTo(const TypingCase& c, std::ostream* out)
{
    *out << c.name;
}

// The dates of the case's locale, set in this process whatever locales the machine has; the user's
// own come back after.
class TypingPause : public testing::TestWithParam<TypingCase> {
protected:
    void SetUp() override
    {
        // The class's start-up load happens first, or the first picker made would load it over this.
        TAVODatePicker::load();
        if (GetParam().locale)
            QLocale::setDefault(QLocale(QString::fromLatin1(GetParam().locale)));
        TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    }
};

// The subfield of the day in the text, as the picker counts subfields (separators between).
int daySubfield(const QDateTimeEdit* editor)
{
    for (int section = 0; section < editor->sectionCount(); ++section)
        if (editor->sectionAt(section) == QDateTimeEdit::DaySection)
            return 2 * section;
    return -1;
}

} // namespace

// A digit typed in the day is taken after the pause, a short one as the composite asks, in every date
// format: one digit alone where the format pads the day to two, and two typed at once as one number.
TEST_P(TypingPause, TypingRightAfterADigitShortensThePause)
{
    const TypingCase& c = GetParam();
    QWidget window;
    auto* picker = new TAVOTextDatePicker(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QDateTimeEdit* editor = picker->datePicker()->textEditor();
    if (c.locale) {
        ASSERT_EQ(editor->displayFormat().contains(QStringLiteral("dd")), c.twoDigitDay) << editor->displayFormat().toStdString();
    }
    const int day = daySubfield(editor);
    ASSERT_GE(day, 0) << editor->displayFormat().toStdString();
    // As the user gets there: the first field, then Tab to the day.
    const auto selectDay = [&] {
        picker->datePicker()->setSelectedSubfieldIndex(0);
        for (int subfield = 0; subfield < day; subfield += 2)
            QTest::keyClick(editor, Qt::Key_Tab);
        ASSERT_EQ(picker->datePicker()->indexOfSelectedSubfield(), day);
    };
    picker->setDateValue(dateWithDateNumber(20230415));
    editor->setFocus();
    QSignalSpy sent(picker, &TAVOTextDatePicker::action);

    selectDay();
    QTest::keyClick(editor, '3');
    // The composite asked for a short pause, so the date arrives almost at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.count() > 0; }, 1000)) << "the digit was never taken";
    EXPECT_EQ(dateNumber(picker->dateValue()), 20230403);

    sent.clear();
    selectDay();
    QTest::keyClick(editor, '2');
    QTest::keyClick(editor, '8');
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent.count() > 0; }, 1000)) << "the digits were never taken";
    EXPECT_EQ(dateNumber(picker->dateValue()), 20230428);
}

INSTANTIATE_TEST_SUITE_P(DateFormats, TypingPause,
                         testing::Values(TypingCase{"TheMachines", nullptr, false}, TypingCase{"MonthFirst", "en_US", false}, TypingCase{"German", "de_DE", true},
                                         TypingCase{"French", "fr_FR", true}, TypingCase{"Russian", "ru_RU", true},
                                         TypingCase{"Turkish", "tr_TR", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TextDatePicker, TheKeyCOpensTheCalendarBelowTheField)
{
    QWidget window;
    auto* picker = new TAVOTextDatePicker(&window);
    picker->move(20, 20);
    window.setGeometry(100, 100, 300, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    picker->datePicker()->textEditor()->setFocus();
    QTest::keyClick(picker->datePicker()->textEditor(), 'c'); // no button: nothing happens
    picker->setShowsDatePickerButton(true);
    QRect shown;
    whileOpen(picker->datePickerButton(), [&](QWindow* calendar) {
        shown = calendar->geometry();
        QTest::keyClick(calendar, Qt::Key_Return);
    });
    QTest::keyClick(picker->datePicker()->textEditor(), 'c');
    EXPECT_EQ(shown.topLeft(), picker->mapToGlobal(QPoint(0, picker->height())));
    EXPECT_FALSE(picker->datePickerButton()->isDatePickerOpen());
}

TEST(DatePickerButton, TheCalendarSpeaksTheUsersLanguageWhateverLocaleWritesTheDates)
{
    // Dates written the Japanese way while the user's language is English. The class's start-up load
    // happens first, or the first picker made would load the choice again over the one set here.
    TAVODatePicker::load();
    TAVODatePicker::initDateFormatLocales(QVariantMap());
    QLocale::setDefault(QLocale(QStringLiteral("ja_JP")));
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
    QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
    ASSERT_EQ(TAVODatePicker::dateFormatLocaleIdentifier(), QStringLiteral("ja_JP"));
    TAVODatePickerButton button;
    EXPECT_EQ(button.datePicker()->locale().name(), QStringLiteral("en_GB"));
    TAVOTextDatePicker text;
    EXPECT_EQ(text.datePicker()->locale().name(), QStringLiteral("ja_JP"));
    QLocale::setDefault(QLocale::system());
    TAVODatePicker::initDateFormatLocales();
    TAVODatePicker::refreshDateFormatLocaleIfNeeded();
}

namespace {

QPushButton* calendarOKButton(QWidget* window)
{
    for (QPushButton* push : window->findChildren<QPushButton*>())
        if (push->text() == QLatin1String("OK"))
            return push;
    return nullptr;
}

// The centre of the calendar's cell for that day number of the month shown, in the window's coordinates.
QPoint calendarDay(TAVODatePickerButton* button, const QString& day)
{
    auto* view = button->datePicker()->calendar()->findChild<QAbstractItemView*>();
    for (int row = 1; row < view->model()->rowCount(); ++row)
        for (int column = 0; column < view->model()->columnCount(); ++column)
            if (view->model()->index(row, column).data().toString() == day)
                return view->viewport()->mapTo(button->datePickerWindow(), view->visualRect(view->model()->index(row, column)).center());
    return {};
}

struct CloseCase {
    const char* name;
    std::function<void(ButtonWindow&, QWidget* calendarWindow)> close;
    qint32 date;  // after closing
    int actions;  // of the calendar's picker, the Right Arrow's included
};

class DatePickerButtonClosing : public ::testing::TestWithParam<CloseCase> {};

} // namespace

// Each way of closing the calendar, after Right Arrow moved the date a day: OK keeps the date shown,
// Cancel puts back the one it opened with; the field that was being edited has the keyboard again.
TEST_P(DatePickerButtonClosing, KeepsOrPutsBackTheDate)
{
    const CloseCase& c = GetParam();
    ButtonWindow w;
    QSignalSpy sent(w.button->datePicker(), &TAVODatePicker::action);
    QSignalSpy buttonClicks(w.button, &QAbstractButton::clicked);
    whileOpen(w.button, [&](QWindow* window) {
        QTest::keyClick(window, Qt::Key_Right);
        c.close(w, w.button->datePickerWindow());
    });
    w.button->openDatePicker();
    EXPECT_FALSE(w.button->isDatePickerOpen());
    EXPECT_EQ(w.button->datePickerWindow(), nullptr);
    EXPECT_EQ(numberOf(w.button->dateValue()), c.date);
    EXPECT_EQ(sent.count(), c.actions);
    EXPECT_FALSE(w.button->savedDate().isValid());
    EXPECT_TRUE(w.field->hasFocus());
    EXPECT_EQ(buttonClicks.count(), 0); // a click on the button itself only closed the calendar
}

INSTANTIATE_TEST_SUITE_P(DatePickerButton, DatePickerButtonClosing, ::testing::Values(
    CloseCase{"OKButton", [](ButtonWindow&, QWidget* calendar) { QTest::mouseClick(calendarOKButton(calendar), Qt::LeftButton); }, 20230416, 1},
    CloseCase{"Return", [](ButtonWindow&, QWidget* calendar) { QTest::keyClick(calendar->windowHandle(), Qt::Key_Return); }, 20230416, 1},
    CloseCase{"Enter", [](ButtonWindow&, QWidget* calendar) { QTest::keyClick(calendar->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier); }, 20230416, 1},
    CloseCase{"Escape", [](ButtonWindow&, QWidget* calendar) { QTest::keyClick(calendar->windowHandle(), Qt::Key_Escape); }, 20230415, 2},
    CloseCase{"CancelButton", [](ButtonWindow& w, QWidget*) { w.button->cancelButton(); }, 20230415, 2},
    CloseCase{"ClickOnTheButtonAgain", [](ButtonWindow& w, QWidget*) {
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.button->geometry().center()); }, 20230416, 1},
    CloseCase{"ApplicationGoesToTheBackground", [](ButtonWindow&, QWidget*) {
        emit qApp->applicationStateChanged(Qt::ApplicationInactive); }, 20230416, 1},
    CloseCase{"DoubleClickOnADay", [](ButtonWindow& w, QWidget* calendar) {
        const QPoint day = calendarDay(w.button, QStringLiteral("20"));
        QTest::mouseClick(calendar->windowHandle(), Qt::LeftButton, {}, day);
        QTest::mouseDClick(calendar->windowHandle(), Qt::LeftButton, {}, day); }, 20230420, 2}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

namespace {

struct PlacementCase {
    const char* name;
    // Where the button's window stands, given the screen's free area.
    std::function<QPoint(const QRect& screen)> windowAt;
    // The point asked for, given the button's bottom-left corner on the screen and the screen.
    std::function<QPoint(const QPoint& below, const QRect& screen)> asked;
    // The calendar's top-left corner, given the button's frame on the screen and the calendar's size.
    std::function<QPoint(const QRect& button, const QSize& calendar)> expected;
};

class DatePickerButtonPlacement : public ::testing::TestWithParam<PlacementCase> {};

} // namespace

TEST_P(DatePickerButtonPlacement, TheCalendarStaysOnTheScreen)
{
    const PlacementCase& c = GetParam();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ButtonWindow w(c.windowAt(screen));
    const QRect button(w.button->mapToGlobal(QPoint(0, 0)), w.button->size());
    QRect shown;
    whileOpen(w.button, [&](QWindow* window) {
        shown = window->geometry();
        QTest::keyClick(window, Qt::Key_Return);
    });
    w.button->openDatePickerAtLocation(c.asked(QPoint(button.left(), button.bottom() + 1), screen));
    EXPECT_EQ(shown.size(), w.button->datePickerWindowSize());
    EXPECT_EQ(shown.topLeft(), c.expected(button, shown.size()));
}

INSTANTIATE_TEST_SUITE_P(DatePickerButton, DatePickerButtonPlacement, ::testing::Values(
    PlacementCase{"Below", [](const QRect& s) { return s.topLeft() + QPoint(100, 100); },
                  [](const QPoint& below, const QRect&) { return below; },
                  [](const QRect& b, const QSize&) { return QPoint(b.left(), b.bottom() + 1); }},
    PlacementCase{"AboveNearTheBottom", [](const QRect& s) { return QPoint(s.left() + 100, s.bottom() - 60); },
                  [](const QPoint& below, const QRect&) { return below; },
                  [](const QRect& b, const QSize& c) { return QPoint(b.left(), b.top() - c.height()); }},
    PlacementCase{"LeftOfTheButtonNearTheRightEdge", [](const QRect& s) { return QPoint(s.right() - 200, s.top() + 100); },
                  [](const QPoint& below, const QRect&) { return below; },
                  [](const QRect& b, const QSize& c) { return QPoint(b.left() - c.width(), b.bottom() + 1); }},
    PlacementCase{"RightOfTheButtonPastTheLeftEdge", [](const QRect& s) { return s.topLeft() + QPoint(100, 100); },
                  [](const QPoint& below, const QRect& s) { return QPoint(s.left() - 20, below.y()); },
                  [](const QRect& b, const QSize&) { return QPoint(b.right() + 1, b.bottom() + 1); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Holding an arrow key moves the date on every repeat; letting it go does nothing.
TEST(DatePickerButton, HeldArrowKeysRepeatAndKeyUpsDoNothing)
{
    ButtonWindow w;
    QSignalSpy sent(w.button->datePicker(), &TAVODatePicker::action);
    whileOpen(w.button, [](QWindow* window) {
        QTest::simulateEvent(window, true, Qt::Key_Down, {}, QString(), false);
        QTest::simulateEvent(window, true, Qt::Key_Down, {}, QString(), true);
        QTest::simulateEvent(window, true, Qt::Key_Down, {}, QString(), true);
        QTest::simulateEvent(window, false, Qt::Key_Down, {}, QString(), false);
        QTest::keyClick(window, Qt::Key_Return);
    });
    w.button->openDatePicker();
    EXPECT_EQ(numberOf(w.button->dateValue()), 20230506);
    EXPECT_EQ(sent.count(), 3);
}

namespace {
class DatePickerButtonEdge : public ::testing::TestWithParam<bool> {};
} // namespace

// The button's edge stands 3 : 1 against the window behind it, in a light and in a dark palette whose
// mid colour was left light.
TEST_P(DatePickerButtonEdge, TheEdgeOfTheButtonShows)
{
    QPalette palette(QColor(239, 239, 239), QColor(239, 239, 239));
    if (GetParam()) {
        palette = QPalette(QColor(60, 60, 60), QColor(45, 45, 45));
        palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
        palette.setColor(QPalette::Mid, QColor(184, 184, 184));
    }
    QWidget window;
    window.setPalette(palette);
    auto* button = new TAVODatePickerButton(&window);
    window.resize(60, 40);
    QImage image(window.size(), QImage::Format_RGB32);
    window.render(&image);
    const QColor behind = palette.color(QPalette::Window);
    // The edge: the left column of the button, at half its height.
    const QColor edge = image.pixelColor(button->x(), button->y() + button->height() / 2);
    EXPECT_GE(TAVONSColorAdditions::contrastRatio(edge, behind), 3.0);
    // Nor does it glare: a light mid colour left in a dark palette is not the edge.
    if (GetParam()) {
        EXPECT_LT(TAVONSColorAdditions::contrastRatio(edge, behind), TAVONSColorAdditions::contrastRatio(QColor(184, 184, 184), behind));
    }
}

INSTANTIATE_TEST_SUITE_P(DatePickerButton, DatePickerButtonEdge, ::testing::Bool(),
    [](const auto& testCase) { return testCase.param ? "dark" : "light"; });

// Opening while the last calendar's modal turn is still winding down ends that turn and opens again
// shortly after, at the button.
TEST(DatePickerButton, OpeningWhileTheLastCalendarWindsDownOpensAgainShortlyAfter)
{
    ButtonWindow w;
    bool retried = false;
    whileOpen(w.button, [&](QWindow*) {
        // The window has gone but its modal turn has not returned yet.
        w.button->datePickerWindow()->hide();
        w.button->openDatePicker();
        EXPECT_FALSE(w.button->isDatePickerOpen()); // not at once
    });
    w.button->openDatePicker();
    EXPECT_FALSE(w.button->isDatePickerOpen());
    // The retry opens the calendar again (and its own modal turn runs); close it when it shows.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, w.button, [&] {
        if (w.button->isDatePickerOpen()) {
            retried = true;
            QTest::keyClick(w.button->datePickerWindow()->windowHandle(), Qt::Key_Escape);
        }
    });
    poll.start(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return retried && !w.button->isDatePickerOpen(); }, 3000));
    EXPECT_EQ(numberOf(w.button->dateValue()), 20230415);
}

// The composite leads the keyboard through its text, then its button, then the view set after it.
TEST(TextDatePicker, TabGoesFromTheYearToTheButtonAndOnToTheNextView)
{
    QWidget window;
    auto* picker = new TAVOTextDatePicker(&window);
    auto* after = new QLineEdit(&window);
    after->move(0, 40);
    picker->setShowsDatePickerButton(true);
    picker->setNextKeyView(after);
    window.show();
    QApplication::setActiveWindow(&window);
    QDateTimeEdit* text = picker->datePicker()->textEditor();
    text->setFocus();
    picker->datePicker()->setSelectedSubfieldIndex(4);
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_TRUE(picker->datePickerButton()->hasFocus());
    QTest::keyClick(picker->datePickerButton(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    // Hidden again, the button leaves the loop: the text leads straight to the next view.
    picker->setShowsDatePickerButton(false);
    text->setFocus();
    picker->datePicker()->setSelectedSubfieldIndex(4);
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

// Small and mini control sizes give the small button and a smaller font; the composite fits both.
TEST(TextDatePicker, ControlSizesReachTheTextAndTheButton)
{
    TAVOTextDatePicker picker;
    picker.setShowsDatePickerButton(true);
    const qreal regular = picker.datePicker()->font().pointSizeF();
    picker.setControlSize(1);
    EXPECT_EQ(picker.datePickerButton()->size(), QSize(34, 20));
    EXPECT_LT(picker.datePicker()->font().pointSizeF(), regular);
    EXPECT_EQ(picker.width(), picker.datePicker()->width() + picker.datePickerButton()->width());
    EXPECT_EQ(picker.height(), std::max(picker.datePicker()->height(), picker.datePickerButton()->height()));
    picker.setControlSize(0);
    EXPECT_EQ(picker.datePickerButton()->size(), QSize(35, 23));
    EXPECT_EQ(picker.datePicker()->font().pointSizeF(), regular);
}
