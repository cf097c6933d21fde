// Text fields that put their value back on Escape and are edited with a formatter of their own.
#include "controls/QKTextField.h"
#include "foundation/QKTimeIntervalFormatter.h"
#include "views/TAVOWindow.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Seconds shown as hours, minutes and seconds.
class ClockFormatter : public QKFormatter {
public:
    QString stringForObjectValue(const QVariant& value) const override
    {
        return m_clock.stringForObjectValue(QVariant(value.toDouble()));
    }
    bool getObjectValue(QVariant* value, const QString& string) const override
    {
        return m_clock.getObjectValue(value, string);
    }

private:
    QKTimeIntervalFormatter m_clock{0, 2};
};

// Seconds as a plain number.
class SecondsFormatter : public QKFormatter {
public:
    // QString::number adds no decimal point to a whole number, so 3723.0 reads "3723".
    QString stringForObjectValue(const QVariant& value) const override { return QString::number(value.toDouble()); }
    // The target is written only when the whole string parses. For "99x" the result is false and
    // the caller's value stays as it was.
    bool getObjectValue(QVariant* value, const QString& string) const override
    {
        bool ok = false;
        const double seconds = string.toDouble(&ok);
        if (ok)
            *value = seconds;
        return ok;
    }
};

// A window with a field and another field to move the focus to.
struct Window {
    // Declared before the two fields because they take its address as their parent while the
    // members are being initialised. The window then owns and deletes them.
    TAVOWindow window;
    QKTextField* field = new QKTextField(&window);
    QLineEdit* other = new QLineEdit(&window);
    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be
        // used in a constructor. The wait matters because a widget gets the keyboard focus only in
        // an active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Editing begins when a test moves the focus into the field.
        other->setFocus(Qt::TabFocusReason);
    }
};

// A field showing seconds as a clock, edited as plain seconds.
struct ClockWindow : Window {
    ClockFormatter clock;
    SecondsFormatter seconds;
    explicit ClockWindow(double value)
    {
        field->setFormatter(&clock);
        field->setEditingFormatter(&seconds);
        field->setObjectValue(value);
    }
};

// Follows one edit from start to end: focus swaps the formatters, Escape restores the text but
// keeps the edit open, and leaving the field swaps the formatters back. The value 3723 is 1 * 3600
// + 2 * 60 + 3, hence 1:02:03 on display.
TEST(TextField, EscapePutsBackTheValueShownWhenEditingBegan)
{
    ClockWindow w(3723.0);
    const ClockFormatter& clock = w.clock;
    const SecondsFormatter& seconds = w.seconds;
    EXPECT_EQ(w.field->text(), QStringLiteral("1:02:03"));

    w.field->setFocus(Qt::TabFocusReason);
    // Edited as plain seconds.
    EXPECT_EQ(w.field->text(), QStringLiteral("3723"));
    EXPECT_EQ(w.field->formatter(), &seconds);
    // While the edit lasts, the display formatter is parked here. It is null again once the edit
    // has ended.
    EXPECT_EQ(w.field->savedFormatter(), &clock);
    w.field->selectAll();
    // SecondsFormatter rejects this text, so the restore on Escape cannot depend on the typed text
    // being a valid value.
    QTest::keyClicks(w.field, QStringLiteral("99x"));
    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_EQ(w.field->text(), QStringLiteral("3723"));
    EXPECT_TRUE(w.field->hasFocus());

    // Ending the edit brings back the display formatter and the same time.
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.field->formatter(), &clock);
    EXPECT_EQ(w.field->savedFormatter(), nullptr);
    EXPECT_EQ(w.field->text(), QStringLiteral("1:02:03"));
    // The rejected "99x" has left no trace in the value.
    EXPECT_EQ(w.field->objectValue().toDouble(), 3723.0);
}

// The typed text goes through both formatters: SecondsFormatter reads "7200" as 7200.0 when the
// focus leaves, then ClockFormatter shows it as 2:00:00.
TEST(TextField, AnEditEndsWithTheNewValueInTheDisplayFormat)
{
    ClockWindow w(60.0);
    w.field->setFocus(Qt::TabFocusReason);
    w.field->selectAll();
    QTest::keyClicks(w.field, QStringLiteral("7200"));
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.field->objectValue().toDouble(), 7200.0);
    EXPECT_EQ(w.field->text(), QStringLiteral("2:00:00"));
}

TEST(TextField, WithoutAnEditingFormatterTheFieldIsEditedAsPlainText)
{
    Window w;
    ClockFormatter clock;
    w.field->setFormatter(&clock);
    w.field->setObjectValue(90.0);
    EXPECT_EQ(w.field->text(), QStringLiteral("0:01:30"));
    w.field->setFocus(Qt::TabFocusReason);
    // The missing editing formatter also replaces the display formatter during the edit, so the
    // bare value 90 appears as its own text.
    EXPECT_EQ(w.field->formatter(), nullptr);
    EXPECT_EQ(w.field->text(), QStringLiteral("90"));
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.field->formatter(), &clock);
    EXPECT_EQ(w.field->text(), QStringLiteral("0:01:30"));
}

TEST(TextField, WindowComingBackDoesNotStartAnotherEdit)
{
    Window w;
    w.field->setObjectValue(QStringLiteral("kept"));
    w.field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w.field, QStringLiteral(" typed"));
    // The two events imitate the window losing and regaining activation while the field stays the
    // focus widget. Were the second one to begin a new edit, " typed" would become the value to
    // restore and Escape would no longer bring back "kept".
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w.field, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(w.field, &in);
    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_EQ(w.field->text(), QStringLiteral("kept"));
}

// A menu left by Escape gives the keyboard to the menu bar, and Escape gives it back: the menu bar only
// borrows it, so the edit goes on, and Escape in the field still brings back the value it had before.
TEST(TextField, WalkingTheMenusByKeyboardKeepsTheEdit)
{
    Window w;
    auto* bar = new QMenuBar(&w.window);
    bar->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Nothing"));
    w.window.layout()->setMenuBar(bar);
    bar->show();
    w.field->setObjectValue(QStringLiteral("kept"));
    w.field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w.field, QStringLiteral(" typed")); // over the whole text, which the Tab selected
    // Alt and the menu's letter open it; Escape leaves it for the menu bar, a second Escape leaves that.
    QMenu* file = bar->actions().first()->menu();
    QTest::keyClick(w.field, Qt::Key_F, Qt::AltModifier);
    // The steps build on each other, so the test stops here if the menu is not up: the next key is
    // sent straight to the menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000)) << "Alt+F opened no menu";
    QTest::keyClick(file, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == bar; }, 2000)) << "the menu bar holds no keyboard";
    QTest::keyClick(bar, Qt::Key_Escape);
    ASSERT_EQ(QApplication::focusWidget(), w.field);
    // Two Escapes have been pressed by now, one for the menu and one for the bar. The typed text
    // is still there, so neither cancelled the edit.
    EXPECT_EQ(w.field->text(), QStringLiteral(" typed"));
    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_EQ(w.field->text(), QStringLiteral("kept"));
}

// A single Escape must do both jobs: restore the text and click the window's cancel button,
// exactly once.
TEST(TextField, EscapeGoesOnToTheWindowsCancelButton)
{
    Window w;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &w.window);
    w.window.layout()->addWidget(cancel);
    cancel->show();
    TAVOWindow::setCancelButton(cancel);
    int cancelled = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelled; });
    w.field->setText(QStringLiteral("before"));
    w.field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(w.field, QStringLiteral(" after"));
    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_EQ(w.field->text(), QStringLiteral("before"));
    EXPECT_EQ(cancelled, 1);
}

// One placement of the field and the focus expected after Escape. The view mode is optional
// because a field may have none, which behaves like the plain mode here.
struct TableCase {
    const char* name;
    std::optional<int> viewMode;
    bool inTable;
    bool tableTakesFocus;
};

void PrintTo(const TableCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextFieldEscapeInTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(TextFieldEscapeInTable, RestoresThenHandsTheFocusToTheTable)
{
    const TableCase& c = GetParam();
    TAVOWindow window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new QTableWidget(1, 1, &window);
    layout->addWidget(table);
    // Created without a parent; the table or the layout adopts it below.
    auto* field = new QKTextField;
    field->setViewMode(c.viewMode);
    if (c.inTable)
        table->setCellWidget(0, 0, field);
    else
        layout->addWidget(field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setText(QStringLiteral("old"));
    // The table has the focus first, so the field receives it from there. The mouse reason, unlike
    // Tab, does not select the text, so "er" is added to "old" and gives "older".
    table->setFocus(Qt::OtherFocusReason);
    field->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field, QStringLiteral("er"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QStringLiteral("old"));
    EXPECT_EQ(table->hasFocus(), c.tableTakesFocus);
    EXPECT_EQ(field->hasFocus(), !c.tableTakesFocus);
}

// The last case uses the mode of the first, but the table is only a sibling of the field. The
// focus then stays put, so this mode depends on ancestry.
INSTANTIATE_TEST_SUITE_P(ViewModes, TextFieldEscapeInTable,
                         ::testing::Values(TableCase{"FollowsTableInTable", 0, true, true},
                                           TableCase{"AlwaysTableInTable", 2, true, true},
                                           TableCase{"PlainModeInTable", 1, true, false},
                                           TableCase{"PlainCellInTable", std::nullopt, true, false},
                                           TableCase{"TableModeOutsideTable", 0, false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(TextField, ClicksPassThroughADisabledField)
{
    QWidget window;
    window.resize(200, 100);
    auto* behind = new QPushButton(QStringLiteral("behind"), &window);
    behind->setGeometry(0, 0, 200, 100);
    // Created after the button and therefore stacked above it, so an enabled field covers the
    // button at the clicked point.
    auto* field = new QKTextField(&window);
    field->setGeometry(10, 10, 120, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint inField = field->geometry().center();
    // The click goes to the native window, which leaves Qt to find the widget under the point.
    // Sent to the field directly, it would skip the very lookup being tested.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inField);
    EXPECT_EQ(clicks, 0);
    field->setEnabled(false);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inField);
    EXPECT_EQ(clicks, 1);
    // Enabling the field again must end the pass-through, so the count stays at 1.
    field->setEnabled(true);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, inField);
    EXPECT_EQ(clicks, 1);
}

} // namespace
