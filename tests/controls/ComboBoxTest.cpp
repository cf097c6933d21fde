// The kit combo box control (saved value, editing formatter, Escape) and the application's combo box
// of the author and genre boxes (completion, the first item's spelling, the text area's adjustment).
#include "controls/TAVOComboBoxCell.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Shows numbers as "#<n>"; reads "#<n>" or "<n>".
class HashFormatter : public QKFormatter {
public:
    // The two settings give two formatters whose texts differ ("#5" and "5"), so the text shows
    // which one is in use.
    explicit HashFormatter(bool hash) : m_hash(hash) {}
    QString stringForObjectValue(const QVariant& value) const override
    {
        return (m_hash ? QStringLiteral("#") : QString()) + QString::number(value.toInt());
    }
    bool getObjectValue(QVariant* value, const QString& string) const override
    {
        bool ok = false;
        // Every "#" is dropped before parsing, so either formatter reads what the other wrote:
        // "#12" and "12" both give 12. On text that is no number the value stays untouched and
        // false is returned.
        const int n = QString(string).remove(QLatin1Char('#')).toInt(&ok);
        if (ok)
            *value = n;
        return ok;
    }

private:
    bool m_hash;
};

// A window with the box and a field to move the focus to.
template <typename Box> class BoxWindow {
public:
    // The constructor uses EXPECT because ASSERT returns from the function, which GoogleTest does
    // not allow in a constructor. Waiting for the active window matters, since focus events depend
    // on it.
    BoxWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        box = new Box;
        other = new QLineEdit;
        // The field first, so that it and not the box has the focus when the window opens.
        layout->addWidget(other);
        // Adding both widgets to the layout makes them children of the window, which deletes them;
        // the pointers below own nothing.
        layout->addWidget(box);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void focusBox() { box->setFocus(Qt::TabFocusReason); }
    void focusOther() { other->setFocus(Qt::TabFocusReason); }
    QWidget window;
    Box* box = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

TEST(ComboBox, EscapeAfterTypingRestoresTheSavedValue)
{
    BoxWindow<QKComboBox> w;
    w.box->addItems({QStringLiteral("Crime"), QStringLiteral("Drama")});
    w.box->setEditText(QStringLiteral("Drama"));
    EXPECT_FALSE(w.box->savedStringValue()) << "nothing saved before the box takes the focus";
    // With nothing saved, Escape has nothing to restore and leaves the text as it is.
    QTest::keyClick(w.box, Qt::Key_Escape);
    EXPECT_EQ(w.box->currentText(), QStringLiteral("Drama"));

    w.focusBox();
    EXPECT_EQ(w.box->savedStringValue(), QStringLiteral("Drama"));
    // The whole text is selected so that typing replaces "Drama"; "cr" is then completed to
    // "crime", keeping the typed small letters.
    w.box->lineEdit()->selectAll();
    QTest::keyClicks(w.box, QStringLiteral("cr"));
    EXPECT_EQ(w.box->currentText(), QStringLiteral("crime"));
    QTest::keyClick(w.box, Qt::Key_Escape);
    EXPECT_EQ(w.box->currentText(), QStringLiteral("Drama"));
    EXPECT_EQ(w.box->objectValue(), QVariant(QStringLiteral("Drama")));

    // After the edit ended Escape still restores what was saved when the focus came.
    w.box->lineEdit()->selectAll();
    QTest::keyClicks(w.box, QStringLiteral("cr"));
    w.focusOther();
    EXPECT_EQ(w.box->currentText(), QStringLiteral("Crime")) << "the end of the edit takes the item's spelling";
    // Called directly because the other field now has the keyboard. The saved value must outlive
    // the end of the edit for this to work.
    w.box->cancelOperation();
    EXPECT_EQ(w.box->currentText(), QStringLiteral("Drama"));
}

// A menu left by Escape gives the keyboard to the menu bar, and Escape gives it back: the menu bar only
// borrows it, so Escape in the box still brings back the value saved when the box took the focus.
TEST(ComboBox, WalkingTheMenusByKeyboardKeepsTheEdit)
{
    BoxWindow<QKComboBox> w;
    auto* bar = new QMenuBar(&w.window);
    bar->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Nothing"));
    w.window.layout()->setMenuBar(bar);
    bar->show();
    w.box->addItems({QStringLiteral("Crime"), QStringLiteral("Drama")});
    w.box->setEditText(QStringLiteral("Drama"));
    w.focusBox();
    w.box->lineEdit()->selectAll();
    QTest::keyClicks(w.box, QStringLiteral("cr"));
    // The unfinished edit the menus must not disturb. Had the text not changed, restoring "Drama"
    // at the end would prove nothing.
    ASSERT_EQ(w.box->currentText(), QStringLiteral("crime"));
    // Alt and the menu's letter open it; Escape leaves it for the menu bar, a second Escape leaves that.
    QMenu* file = bar->actions().first()->menu();
    // The "&" in "&File" makes F the menu's letter.
    QTest::keyClick(w.box, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000)) << "Alt+F opened no menu";
    QTest::keyClick(file, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == bar; }, 2000)) << "the menu bar holds no keyboard";
    QTest::keyClick(bar, Qt::Key_Escape);
    // The focus is back in the box. Were this treated as a new edit, "crime" would now be the
    // saved value and the next Escape would restore that instead of "Drama".
    ASSERT_EQ(QApplication::focusWidget(), w.box);
    QTest::keyClick(w.box, Qt::Key_Escape);
    EXPECT_EQ(w.box->currentText(), QStringLiteral("Drama"));
}

TEST(ComboBox, EditsWithTheEditingFormatterAndShowsTheNormalOneAfterwards)
{
    // Declared before the window so that they are destroyed after it: the box keeps pointers to
    // both formatters.
    HashFormatter shown(true), editing(false);
    BoxWindow<QKComboBox> w;
    w.box->setFormatter(&shown);
    w.box->setEditingFormatter(&editing);
    w.box->setObjectValue(5);
    EXPECT_EQ(w.box->currentText(), QStringLiteral("#5"));
    // Taking the focus swaps the formatters: the text is rebuilt from the value 5 without "#", and
    // the normal formatter is set aside as the saved one.
    w.focusBox();
    EXPECT_EQ(w.box->currentText(), QStringLiteral("5"));
    EXPECT_EQ(w.box->formatter(), &editing);
    EXPECT_EQ(w.box->savedFormatter(), &shown);
    w.box->lineEdit()->selectAll();
    QTest::keyClicks(w.box, QStringLiteral("12"));
    // Leaving ends the edit: "12" is read by the editing formatter, then the normal one returns
    // and shows the new value as "#12".
    w.focusOther();
    EXPECT_EQ(w.box->formatter(), &shown);
    EXPECT_EQ(w.box->savedFormatter(), nullptr);
    EXPECT_EQ(w.box->objectValue(), QVariant(12));
    EXPECT_EQ(w.box->currentText(), QStringLiteral("#12"));

    // Without an editing formatter the box edits unformatted.
    w.box->setEditingFormatter(nullptr);
    w.focusBox();
    // Null is what the box really uses while editing here, not a fallback to the normal formatter,
    // hence the bare "12".
    EXPECT_EQ(w.box->formatter(), nullptr);
    EXPECT_EQ(w.box->currentText(), QStringLiteral("12"));
    w.focusOther();
    EXPECT_EQ(w.box->currentText(), QStringLiteral("#12"));
}

// listTakesFocus tells whether Escape should move the keyboard to the table around the box.
struct EscapeFocusCase {
    int viewMode;
    bool insideList;
    bool listTakesFocus;
};

class ComboBoxEscapeInList : public ::testing::TestWithParam<EscapeFocusCase> {};

TEST_P(ComboBoxEscapeInList, HandsTheFocusBackToTheList)
{
    const EscapeFocusCase c = GetParam();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QTableWidget(2, 1);
    auto* holder = new QWidget;
    layout->addWidget(list);
    layout->addWidget(holder);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Both possible parents are in the same active window, so the cases differ just in the parent
    // and the view mode.
    auto* box = new QKComboBox(c.insideList ? list->viewport() : holder);
    box->setViewMode(c.viewMode);
    box->setGeometry(0, 0, 150, 24);
    box->show();
    box->setEditText(QStringLiteral("before"));
    // Taking the focus saves "before", the text that Escape has to bring back in all four cases.
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, QStringLiteral("x"));
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(box->currentText(), QStringLiteral("before"));
    // The focus must go to the table itself, not to the viewport that holds the box. Comparing the
    // two booleans checks both outcomes in one line.
    EXPECT_EQ(QApplication::focusWidget() == list, c.listTakesFocus);
}

// Modes 0 and 2 inside a table hand the focus back; mode 1 inside a table and mode 0 outside one
// do not.
INSTANTIATE_TEST_SUITE_P(Modes, ComboBoxEscapeInList,
                         ::testing::Values(EscapeFocusCase{0, true, true}, EscapeFocusCase{2, true, true},
                                           EscapeFocusCase{1, true, false}, EscapeFocusCase{0, false, false}));

// shown is the whole text after typing, and selected is the completed tail, empty when nothing
// matches.
struct CompletionCase {
    const char* typed;
    const char* shown;
    const char* selected;
};

class AppComboCompletion : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(AppComboCompletion, CompletesFromTheFirstMatchKeepingWhatWasTyped)
{
    const CompletionCase c = GetParam();
    BoxWindow<TAVOComboBoxCell> w;
    w.box->addItems({QStringLiteral("Audiobooks"), QStringLiteral("Audio Drama"), QStringLiteral("Crime")});
    w.box->setEditText(QString());
    w.focusBox();
    QTest::keyClicks(w.box, QString::fromUtf8(c.typed));
    EXPECT_EQ(w.box->lineEdit()->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(w.box->lineEdit()->selectedText(), QString::fromUtf8(c.selected));
    // Just the typed part is highlighted, not the completed text, and it is set even when no item
    // matches, as with "x".
    EXPECT_EQ(w.box->substringToHighlight(), QString::fromUtf8(c.typed)) << "the list shows the typed text bold";
    w.box->showPopup();
    // The end of an edit clears the substring, so finding it unchanged shows that opening the list
    // was not taken for one.
    EXPECT_EQ(w.box->substringToHighlight(), QString::fromUtf8(c.typed)) << "the list taking the focus ends no edit";
    w.box->hidePopup();
}

// "au" matches two items and the first supplies "diobooks". In "AUDIO D" the space rules out
// "Audiobooks", so the match moves on to "Audio Drama".
INSTANTIATE_TEST_SUITE_P(Cases, AppComboCompletion,
                         ::testing::Values(CompletionCase{"au", "audiobooks", "diobooks"},
                                           CompletionCase{"AUDIO D", "AUDIO Drama", "rama"},
                                           CompletionCase{"cRi", "cRime", "me"}, CompletionCase{"x", "x", ""}));

// value is the text when the focus leaves, stored what the box holds afterwards.
struct EndCase {
    const char* value;
    const char* stored;
};

class AppComboEndOfEditing : public ::testing::TestWithParam<EndCase> {};

TEST_P(AppComboEndOfEditing, TakesTheFirstEqualItemsSpelling)
{
    const EndCase c = GetParam();
    BoxWindow<TAVOComboBoxCell> w;
    // The first two items differ just in case. This box takes the first of them, whereas
    // QKComboBoxCell takes the last.
    w.box->addItems({QStringLiteral("Audiobooks"), QStringLiteral("AUDIOBOOKS"), QStringLiteral("Crime")});
    w.focusBox();
    w.box->setEditText(QString::fromUtf8(c.value));
    w.focusOther();
    EXPECT_EQ(w.box->currentText(), QString::fromUtf8(c.stored));
    EXPECT_EQ(w.box->substringToHighlight(), QString()) << "a new edit starts plain";
}

// "Fantasy" and the empty text equal no item and stay as they are.
INSTANTIATE_TEST_SUITE_P(Cases, AppComboEndOfEditing,
                         ::testing::Values(EndCase{"audiobooks", "Audiobooks"}, EndCase{"CRIME", "Crime"},
                                           EndCase{"Fantasy", "Fantasy"}, EndCase{"", ""}));

TEST(AppCombo, TextAreaGrowsUpwardByTheAdjustment)
{
    BoxWindow<TAVOComboBoxCell> w;
    // Taken after the window is shown and laid out, as the baseline for the comparisons below.
    const QRect platform = w.box->lineEdit()->geometry();
    w.box->setDrawingRectHeightAdjustment(2);
    const QRect adjusted = w.box->lineEdit()->geometry();
    // The top edge moves up by 2 while the bottom stays, so the height grows by 2 and the field is
    // not shifted as a whole.
    EXPECT_EQ(adjusted.top(), platform.top() - 2);
    EXPECT_EQ(adjusted.bottom(), platform.bottom());
    EXPECT_EQ(adjusted.height(), platform.height() + 2);
    // A resize lays out the edit field again, which would put back the platform's rectangle if the
    // adjustment were applied just once.
    w.box->resize(w.box->width() + 30, w.box->height());
    EXPECT_EQ(w.box->lineEdit()->geometry().top(), platform.top() - 2) << "kept through a resize";
    w.box->setDrawingRectHeightAdjustment(0);
    // The adjustment is measured from the platform's rectangle and not added to the previous one,
    // so 0 returns exactly to the start.
    EXPECT_EQ(w.box->lineEdit()->geometry().top(), platform.top());
}
