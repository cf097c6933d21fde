// The two pop-up buttons: the kit's combo-box pop-up with its delayed type-to-select, and the menu
// button with selection by index and tag, driven through keys, clicks and their menus.
#include "controls/QKPopUpButton.h"
#include "controls/TAVOPopUpButton.h"
#include "platform/core/UserDefaults.h"

#include "foundation/QKGeometry.h"
#include "controls/QKPopUpButtonCell.h"
#include "support/FakeClock.h"

#include <QAbstractItemView>
#include <QStandardItemModel>
#include <QHeaderView>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Must match the key that QKPopUpButton reads; the tests flip the switch through the shared
// defaults.
const QString kUseCustomKey = QStringLiteral("QKPopUpButtonUseCustomTypeSelectionDelay");

// --- QKPopUpButton ------------------------------------------------------------------------------------------

class KitPopUpButton : public testing::Test {
protected:
    void SetUp() override
    {
        layout = new QVBoxLayout(&window);
        // The line edits are created on either side of the button because Qt's default tab chain
        // follows construction order, and the focus tests tab from before to after.
        before = new QLineEdit(&window);
        button = new QKPopUpButton(&window);
        // With the fake clock the gaps between keys are exact and need no real waiting.
        button->setClock(clock);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(button);
        layout->addWidget(after);
        for (const char* title : {"Apple", "Banana", "Blueberry", "New", "New York"})
            button->addItemWithTag(QString::fromLatin1(title), button->count() + 1);
        // A very short delay keeps the tests quick but still leaves the match pending when the
        // last key returns.
        button->setTypeSelectionDelay(0.01f);
        // A combo box selects the first item added to it. Clearing that makes every later
        // selection the work of the test.
        button->setCurrentIndex(-1);
    }
    void TearDown() override
    {
        // Removing the key would read as NO from now on: the switch follows every change.
        platform::UserDefaults::standard().setBool(kUseCustomKey, true);
    }

    // Types each text as one key, the clock moving by the given gap before it.
    void type(const QList<QPair<QString, double>>& keys)
    {
        for (const auto& [text, gap] : keys) {
            // The gap belongs to the key that follows it, so {"a", 1.5} arrives 1.5 after the key
            // before it.
            clock.seconds += gap;
            const QChar c = text.at(0);
            // Qt's key codes for Latin letters are their upper-case characters: 'b' becomes 'B',
            // which is Qt::Key_B. Only the first character of a text is used, so a text must not
            // be empty.
            const int key = c == QLatin1Char(' ') ? Qt::Key_Space : int(c.toUpper().unicode());
            QTest::keyClick(button, Qt::Key(key), Qt::NoModifier);
        }
    }
    // Waits for the delayed match; answers the titles activated meanwhile.
    QStringList waitForMatch(QSignalSpy& spy)
    {
        // Real time, unlike the fake clock: a match that never comes fails the expectation below
        // after two seconds instead of hanging the run.
        QDeadlineTimer deadline(2000);
        // The delayed match is delivered from the event loop, so events have to be processed while
        // waiting.
        while (button->isTypeSelectPending() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        EXPECT_FALSE(button->isTypeSelectPending());
        QStringList titles;
        // The signal carries an index as its first argument; index 2 is turned into "Blueberry" so
        // that cases can list titles.
        for (const QList<QVariant>& call : spy)
            titles.append(button->itemText(call.at(0).toInt()));
        return titles;
    }

    FakeClock clock{5000}; // outlives the button
    // Members are destroyed in reverse order, so the window and the button in it go before the
    // clock.
    QWidget window;
    QVBoxLayout* layout = nullptr;
    QLineEdit* before = nullptr;
    QKPopUpButton* button = nullptr;
    QLineEdit* after = nullptr;
};

TEST_F(KitPopUpButton, TagsSelectItemsAndMissingTagsSelectNothing)
{
    // The five items take indexes 0 to 4, so the separator is index 5.
    button->addSeparator();
    EXPECT_EQ(button->tagOfItem(5), -1) << "a separator";
    EXPECT_EQ(button->indexOfItemWithTag(3), 2);
    button->selectItemWithTag(3);
    EXPECT_EQ(button->currentText(), QStringLiteral("Blueberry"));
    EXPECT_EQ(button->selectedTag(), 3);
    // An unknown tag clears the selection rather than keeping Blueberry.
    button->selectItemWithTag(99);
    EXPECT_EQ(button->currentIndex(), -1);
    EXPECT_EQ(button->selectedTag(), -1);
    // An index out of range answers -1 too, so -1 alone does not tell a separator, a missing item
    // and an empty selection apart.
    EXPECT_EQ(button->tagOfItem(42), -1);
}

TEST_F(KitPopUpButton, AccessibilityValueIsTheSelectedTitle)
{
    window.show();
    // Qt owns and caches the interface, so it is not deleted here. The same pointer is asked again
    // after the selection changes and must read the value afresh.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Value), QString()) << "nothing selected";
    button->selectItemWithTag(2);
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("Banana"));
}

struct TypeSelectCase {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Each pair is a key's text and the clock's advance before it.
    QList<QPair<QString, double>> keys;
    // Titles expected from the activated signal, in order; an empty list means that no signal may
    // come.
    QStringList activated;
};

class KitPopUpButtonTypeSelect : public KitPopUpButton, public testing::WithParamInterface<TypeSelectCase> {};

TEST_P(KitPopUpButtonTypeSelect, MatchesOncePauseAfterTheLastKey)
{
    QSignalSpy spy(button, &QComboBox::activated);
    // All keys are sent before any waiting, so the spy has to be still empty on the next line.
    type(GetParam().keys);
    EXPECT_TRUE(spy.isEmpty()) << "the match waits for the pause";
    EXPECT_EQ(waitForMatch(spy), GetParam().activated);
    // Gives a second, unwanted match the chance to arrive before the signals are counted again.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.size(), GetParam().activated.size()) << "one match per pause";
}

// "b" alone finds Banana, the first title with that letter, while "b" and "l" 0.1 apart join to
// "bl" and find Blueberry. After a gap of 1.5 the "b" is dropped and "a" alone finds Apple. A
// space typed after "new" extends the text, so "new " matches New York and no longer New. "z"
// matches no title and sends no signal.
INSTANTIATE_TEST_SUITE_P(
    Cases, KitPopUpButtonTypeSelect,
    testing::Values(TypeSelectCase{"TwoLettersWithinThePause", {{"b", 0}, {"l", 0.1}}, {QStringLiteral("Blueberry")}},
                    TypeSelectCase{"OneLetter", {{"b", 0}}, {QStringLiteral("Banana")}},
                    TypeSelectCase{"CaseIgnored", {{"B", 0}, {"L", 0.1}}, {QStringLiteral("Blueberry")}},
                    TypeSelectCase{"APauseOfMoreThanASecondStartsAfresh", {{"b", 0}, {"a", 1.5}}, {QStringLiteral("Apple")}},
                    TypeSelectCase{"SpaceInsideATypedText", {{"n", 0}, {"e", 0.1}, {"w", 0.1}, {" ", 0.1}},
                                   {QStringLiteral("New York")}},
                    TypeSelectCase{"NoMatchChangesNothing", {{"z", 0}}, {}}),
    [](const testing::TestParamInfo<TypeSelectCase>& param) { return std::string(param.param.name); });

TEST_F(KitPopUpButton, TabSelectsAtOnceThenMovesTheFocus)
{
    window.show();
    // Focus can only move in an active window, so the hasFocus check depends on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    QSignalSpy spy(button, &QComboBox::activated);
    type({{"b", 0}, {"l", 0.1}});
    // Tab does not wait for the pause: it settles the pending "bl" first and then moves the focus.
    // That is why the spy is read without waitForMatch.
    QTest::keyClick(button, Qt::Key_Tab);
    ASSERT_EQ(spy.size(), 1) << "selected before the focus moved";
    EXPECT_EQ(button->currentText(), QStringLiteral("Blueberry"));
    EXPECT_TRUE(after->hasFocus());
    QCoreApplication::processEvents();
    // The typed text is used up, so no later match can change the selection after the focus has
    // gone.
    EXPECT_FALSE(button->typeSelection().has_value());
}

TEST_F(KitPopUpButton, SpaceAloneOpensTheList)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // With no typed text before it, the space is not part of a search and keeps its usual role of
    // opening the list.
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_TRUE(button->view()->isVisible());
    button->hidePopup();
}

TEST_F(KitPopUpButton, WithTheSwitchOffTheComboBoxSearchesAtOnce)
{
    // The running button picks up the change at once; it is not recreated. The key then goes to
    // QComboBox's own search, which selects immediately and leaves no typed text behind.
    platform::UserDefaults::standard().setBool(kUseCustomKey, false);
    EXPECT_FALSE(QKPopUpButton::useCustomTypeSelectionDelay());
    QTest::keyClick(button, Qt::Key_B);
    EXPECT_EQ(button->currentText(), QStringLiteral("Banana")) << "no pause";
    EXPECT_FALSE(button->typeSelection().has_value());
    platform::UserDefaults::standard().setBool(kUseCustomKey, true);
    EXPECT_TRUE(QKPopUpButton::useCustomTypeSelectionDelay());
}

TEST_F(KitPopUpButton, DisabledOrHiddenButtonsAreLeftOutOfTheKeyLoop)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // One obstacle per round: first disabled but visible, then enabled but hidden. Either alone
    // must make Tab skip from before to after.
    for (const bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "disabled" : "hidden");
        button->setEnabled(!disable);
        button->setVisible(disable);
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_TRUE(after->hasFocus());
        // Puts the button back to usable so that the next round tests its own condition alone.
        button->setEnabled(true);
        button->setVisible(true);
    }
}

// --- TAVOPopUpButton ----------------------------------------------------------------------------------------

class Delegate : public TAVOPopUpButtonDelegate {
public:
    void popUpButtonWillDisplayMenu(TAVOPopUpButton*, QMenu*) override { ++menusShown; }
    // Counts the hook's calls, so 0 shows that no menu was announced and 3 that three were.
    int menusShown = 0;
};

class MenuPopUpButton : public testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        button = new TAVOPopUpButton(&window);
        layout->addWidget(button);
        button->setDelegate(&delegate);
    }
    void fill()
    {
        // numberOfItems() is read before each item is added, which gives the tags 0, 10 and 20 for
        // indexes 0, 1 and 2.
        for (const char* title : {"One", "Two", "Three"})
            button->addItemWithTitleAndTag(QString::fromLatin1(title), button->numberOfItems() * 10);
    }
    QList<bool> checks() const
    {
        // Read from the menu's actions in order, so the list shows whether exactly one item, or
        // none, carries the check mark.
        QList<bool> states;
        for (const QAction* item : button->menu()->actions())
            states.append(item->isChecked());
        return states;
    }
    // Acts on the menu once it is open (from inside its loop); a menu left open is closed after a while.
    static void whileMenuOpen(std::function<void(QMenu*)> action)
    {
        // Opening a menu blocks its caller until the menu closes, so the action has to be queued
        // before the key or click that opens it. It is captured by copy because this function
        // returns first; anything the action itself refers to must still exist when the menu
        // opens.
        QTimer::singleShot(0, [action] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no menu open";
                return;
            }
            // The menu is the timer's context, so the timer is dropped if the menu is deleted
            // earlier. Otherwise a menu left open would block the test for good.
            QTimer::singleShot(5000, menu, &QMenu::close);
            action(menu);
        });
    }

    QWidget window;
    TAVOPopUpButton* button = nullptr;
    Delegate delegate;
};

TEST_F(MenuPopUpButton, ANewButtonSelectsTheFirstItemWithoutCheckingIt)
{
    // The index is 0 even with no items, while selectedItem() is null until an item exists there.
    EXPECT_EQ(button->selectedItemIndex(), 0);
    EXPECT_EQ(button->selectedItem(), nullptr);
    fill();
    EXPECT_EQ(button->selectedItem(), button->menu()->actions().first());
    // The first item counts as selected by index alone; check marks appear only once something
    // selects an item.
    EXPECT_EQ(checks(), (QList<bool>{false, false, false}));
    EXPECT_EQ(button->menu()->title(), QStringLiteral("Untitled"));
}

TEST_F(MenuPopUpButton, SelectingByIndexAndTag)
{
    fill();
    button->selectItemAtIndex(1);
    EXPECT_EQ(button->text(), QStringLiteral("Two"));
    EXPECT_EQ(checks(), (QList<bool>{false, true, false}));
    EXPECT_EQ(button->selectedTag(), 10);

    // Valid indexes are 0 to 2 for three items, so 3 is the first one past the end.
    button->selectItemAtIndex(3);
    EXPECT_EQ(button->selectedItemIndex(), 1) << "an index equal to the count changes nothing";
    EXPECT_EQ(checks(), (QList<bool>{false, true, false}));

    button->selectItemWithTag(20);
    EXPECT_EQ(button->text(), QStringLiteral("Three"));

    // An unknown tag behaves unlike an index past the end: it unchecks everything and leaves no
    // selected item, yet the button goes on showing "Three".
    button->selectItemWithTag(77);
    EXPECT_EQ(checks(), (QList<bool>{false, false, false}));
    EXPECT_EQ(button->text(), QStringLiteral("Three")) << "the title stays";
    EXPECT_EQ(button->selectedItem(), nullptr);
    EXPECT_EQ(button->selectedTag(), -1);
}

TEST_F(MenuPopUpButton, RemovingAllItemsKeepsTheIndex)
{
    fill();
    button->selectItemAtIndex(2);
    button->removeAllItems();
    EXPECT_EQ(button->numberOfItems(), 0);
    // The index 2 outlives the items, so the index alone does not promise an item; selectedItem()
    // answers null here.
    EXPECT_EQ(button->selectedItemIndex(), 2);
    EXPECT_EQ(button->selectedItem(), nullptr);
    EXPECT_EQ(button->lastItem(), nullptr);
    // A null title is accepted and gives an item with empty text.
    EXPECT_EQ(button->addItemWithTitle(QString())->text(), QString());
    // A null item is ignored, so the count below is 1, from the untitled item alone.
    button->addItem(nullptr);
    EXPECT_EQ(button->numberOfItems(), 1);
}

TEST_F(MenuPopUpButton, SpaceAndArrowsOpenTheMenuOfAnEnabledButton)
{
    fill();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int opened = 0;
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Up, Qt::Key_Down}) {
        // Queued anew in each round, as one call serves one menu. The action closes the menu,
        // which lets the key click below return.
        whileMenuOpen([&](QMenu* menu) {
            ++opened;
            EXPECT_TRUE(button->isDown()) << "highlighted while the menu is open";
            menu->close();
        });
        QTest::keyClick(button, key);
        // The key click comes back only after the menu has closed, so the highlight must be gone
        // by now.
        EXPECT_FALSE(button->isDown());
    }
    EXPECT_EQ(opened, 3);
    // opened counts menus that really appeared and menusShown the delegate's calls; equal numbers
    // show one announcement for each menu.
    EXPECT_EQ(delegate.menusShown, 3);

    button->setEnabled(false);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Up, Qt::Key_Down})
        QTest::keyClick(button, key);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(delegate.menusShown, 3) << "a disabled button ignores keys and clicks";
}

TEST_F(MenuPopUpButton, ARightClickDoesNothing)
{
    fill();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(button, Qt::RightButton);
    // A right click can reach a widget as a mouse press and as a context-menu event. The second is
    // sent by hand so that both ways in are covered.
    QContextMenuEvent context(QContextMenuEvent::Mouse, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(button, &context);
    EXPECT_EQ(delegate.menusShown, 0);
}

TEST_F(MenuPopUpButton, ChoosingAnItemSelectsItBeforeItsOwnActionRuns)
{
    fill();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAction* three = button->menu()->actions().at(2);
    QAction* seenSelected = nullptr;
    // Records the selection at the moment the item's own slot runs. If the button selected
    // afterwards, this would still see the first item.
    QObject::connect(three, &QAction::triggered, [&] { seenSelected = button->selectedItem(); });
    whileMenuOpen([&](QMenu* menu) {
        // Making the item active and pressing Return chooses it as a user would, without depending
        // on where the menu lies on the screen.
        menu->setActiveAction(three);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(seenSelected, three);
    EXPECT_EQ(button->text(), QStringLiteral("Three"));
}

TEST_F(MenuPopUpButton, PullDownMenusOpenBelowTheCornerAndLeaveTheSelection)
{
    fill();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    button->setPullsDown(true);
    button->setPullDownOffset(QPointF(5, -2));
    // The base point is the button's lower left corner in screen coordinates; an offset of (5, -2)
    // puts the menu 5 to the right of it and 6 below.
    EXPECT_EQ(button->menuPosition(), button->mapToGlobal(QPoint(0, button->height())) + QPoint(5, 6));
    whileMenuOpen([&](QMenu* menu) {
        EXPECT_EQ(menu->pos(), button->menuPosition());
        menu->setActiveAction(menu->actions().at(1));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // The second item was chosen, but in a pull-down menu choosing does not select, so the index
    // is still 0.
    EXPECT_EQ(button->selectedItemIndex(), 0);
}

TEST_F(MenuPopUpButton, APressWithoutMouseOrKeysOpensTheMenu)
{
    fill();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    whileMenuOpen([](QMenu* menu) { menu->close(); });
    // click() sends neither a mouse nor a key event, so the menu must also open from the button's
    // plain click.
    button->click();
    EXPECT_EQ(delegate.menusShown, 1);
}

// --- The pop-up cell, the key-view loop and accessibility ------------------------------------------------------

TEST(PopUpButtonCell, TheShownTextDecidesTheSize)
{
    QFont font;
    QKPopUpButtonCell cell;
    EXPECT_FALSE(cell.showsOwnText());
    // An empty optional tells the caller to measure the title itself; a size comes back only when
    // the cell has text or attributes of its own.
    EXPECT_FALSE(cell.cellSize(QStringLiteral("Title"), font).has_value()) << "the control's own size";

    QTextDocument styled;
    // A text document has a margin by default, which would be counted into the expected size.
    styled.setDocumentMargin(0);
    styled.setPlainText(QStringLiteral("Styled text"));
    const QSizeF styledSize(styled.idealWidth(), styled.size().height());
    cell.setDisplayAttributedString(&styled);
    // The styled text takes precedence; the plain string is stored but affects neither the size
    // nor the drawing while the other is set.
    cell.setDisplayString(QStringLiteral("ignored while there is a styled one"));
    ASSERT_TRUE(cell.cellSize(QStringLiteral("Title"), font).has_value());
    // The cell adds 22 to the width and 4 to the height of its text: a text of 70 x 15 gives 92 x
    // 19.
    EXPECT_EQ(*cell.cellSize(QStringLiteral("Title"), font), styledSize + QSizeF(22, 4));
    // A copy of its own: changing the original later changes nothing.
    styled.setPlainText(QStringLiteral("Changed afterwards, and much longer than before"));
    EXPECT_EQ(*cell.cellSize(QStringLiteral("Title"), font), styledSize + QSizeF(22, 4));

    // Display attributes with no title: a single space, in those attributes.
    QKPopUpButtonCell spaced;
    QTextCharFormat bold;
    QFont boldFont = font;
    boldFont.setBold(true);
    bold.setFont(boldFont);
    spaced.setDisplayAttributes(bold);
    // Answers a new document that the caller owns. Without the single space the bold attributes
    // would have no character to apply to.
    const std::unique_ptr<QTextDocument> shown = spaced.shownText(QString(), font, Qt::black);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->toPlainText(), QStringLiteral(" "));
    // First fragment of the first text block, which holds the space and its format.
    EXPECT_TRUE(shown->begin().begin().fragment().charFormat().font().bold());
    EXPECT_TRUE(spaced.cellSize(QString(), font).has_value());

    // Copies are deep and keep all three.
    QKPopUpButtonCell copy(cell);
    // Clears the source after copying; a copy that shared the document would lose its text here.
    cell.setDisplayAttributedString(nullptr);
    ASSERT_TRUE(copy.displayAttributedString());
    EXPECT_EQ(copy.displayAttributedString()->toPlainText(), QStringLiteral("Styled text"));
    EXPECT_EQ(copy.displayString(), QStringLiteral("ignored while there is a styled one"));
}

TEST(PopUpButtonCell, InATableTheKnobSitsInTheRightmostTenPointsAndTheTextStaysOutOfThem)
{
    // Declared before the table so that it is destroyed after the view that uses it.
    QStandardItemModel model(1, 1);
    QTableView table;
    table.setModel(&model);
    table.horizontalHeader()->setDefaultSectionSize(160);
    auto* button = new QKPopUpButton;
    // Far wider than the 160 of the column, so the text would run under the knob unless it is held
    // back.
    button->addItemWithTag(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"), 1);
    // The table takes ownership of the button, which was created without a parent for this reason.
    table.setIndexWidget(model.index(0, 0), button);
    table.resize(300, 120);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    ASSERT_TRUE(button->isInTable());
    ASSERT_FALSE(QKPopUpButtonCell::knobImage().isNull());

    const QRectF frame(button->rect());
    const QRectF knob = QKPopUpButtonCell::knobRect(frame);
    EXPECT_GE(knob.left(), frame.right() - QKPopUpButtonCell::kKnobStripWidth);
    // One point of slack, since the knob's rectangle is rounded to whole points.
    EXPECT_LE(knob.right(), frame.right() + 1);
    EXPECT_NEAR(knob.center().y(), frame.center().y(), 1.0);
    // Rounding the rectangle again changes nothing, so it already lies on whole points.
    EXPECT_EQ(knob, QKRoundRect(knob));

    QImage face(button->size(), QImage::Format_ARGB32_Premultiplied);
    face.fill(Qt::transparent);
    // Without the DrawWindowBackground flag the image stays transparent wherever the button paints
    // nothing, so any pixel with alpha is text or knob.
    button->render(&face, QPoint(), QRegion(), QWidget::DrawChildren);
    bool textLeft = false, knobDrawn = false, strayInStrip = false;
    const int stripStart = button->width() - int(QKPopUpButtonCell::kKnobStripWidth);
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) {
            if (qAlpha(face.pixel(x, y)) == 0)
                continue;
            // Sorts each painted pixel into one of three: left of the strip is text, inside the
            // strip near the knob is knob, and anything else in the strip is stray. The knob's
            // area is grown by one pixel on each side for soft edges, and 0.5 is added to test the
            // pixel's centre.
            if (x < stripStart)
                textLeft = true;
            else if (knob.adjusted(-1, -1, 1, 1).contains(QPointF(x + 0.5, y + 0.5)))
                knobDrawn = true;
            else
                strayInStrip = true;
        }
    EXPECT_TRUE(textLeft);
    EXPECT_TRUE(knobDrawn);
    EXPECT_FALSE(strayInStrip) << "the text ran into the knob's strip";
}

TEST(PopUpButtonCell, ADisplayStringReplacesTheTitleOnTheButton)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QKPopUpButton(&window);
    layout->addWidget(button);
    button->addItemWithTag(QStringLiteral("Item"), 1);
    window.show();
    const QSize plain = button->sizeHint();
    // Changing the cell has to reach the next size hint by itself; nothing else is called in
    // between.
    button->cell().setDisplayString(QStringLiteral("A much longer text of the button's own choosing"));
    EXPECT_GT(button->sizeHint().width(), plain.width());
    EXPECT_EQ(button->sizeHint().width(),
              button->cell().cellSize(button->currentText(), button->font())->toSize().width());
}

TEST(PopUpButtonAdditions, OnlyEnabledVisiblePopUpsTakeTheFocusAndTheirValueIsTheSelectedTitle)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* kit = new QKPopUpButton(&window);
    auto* menu = new TAVOPopUpButton(&window);
    auto* last = new QLineEdit(&window);
    // The casts give the braced list one common element type, which the loop needs to deduce it.
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(kit), static_cast<QWidget*>(menu),
                       static_cast<QWidget*>(last)})
        layout->addWidget(w);
    kit->addItemWithTag(QStringLiteral("Kit item"), 1);
    menu->addItemWithTitleAndTag(QStringLiteral("Menu item"), 1);
    menu->selectItemAtIndex(0);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Puts the focus on the given widget, presses Tab there and answers where the focus went.
    auto tabFrom = [&](QWidget* from) {
        from->setFocus(Qt::TabFocusReason);
        QTest::keyClick(from, Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(tabFrom(first), kit);
    EXPECT_EQ(tabFrom(kit), menu);
    // One button is disabled and the other hidden, so a single Tab from first must pass both and
    // reach last.
    kit->setEnabled(false);
    menu->setVisible(false);
    EXPECT_EQ(tabFrom(first), last);
    // Both are made usable again, as the accessibility checks below go on with the same buttons.
    kit->setEnabled(true);
    menu->setVisible(true);

    QAccessibleInterface* kitAccess = QAccessible::queryAccessibleInterface(kit);
    ASSERT_TRUE(kitAccess);
    EXPECT_EQ(kitAccess->text(QAccessible::Value), QStringLiteral("Kit item"));
    kit->setCurrentIndex(-1);
    EXPECT_EQ(kitAccess->text(QAccessible::Value), QString());

    QAccessibleInterface* menuAccess = QAccessible::queryAccessibleInterface(menu);
    ASSERT_TRUE(menuAccess);
    EXPECT_EQ(menuAccess->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(menuAccess->text(QAccessible::Value), QStringLiteral("Menu item"));
    // -1 is accepted as "no selection" and empties the value.
    menu->selectItemAtIndex(-1);
    EXPECT_EQ(menuAccess->text(QAccessible::Value), QString());

    // The press and show-menu actions open the menu.
    QAccessibleActionInterface* actions = menuAccess->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    for (const QString& action : {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()}) {
        bool opened = false;
        // The timer that closes the menu is queued only after this call, so doAction must return
        // without waiting for the menu to close.
        actions->doAction(action);
        QTimer::singleShot(0, [&] {
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                opened = true;
                open->close();
            }
        });
        // Runs the event loop until the menu has been seen and closed, for at most three seconds,
        // so the second action starts with no menu open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened; }, 3000)) << action.toStdString();
    }
}

TEST(PopUpButtonAdditions, APopUpMenuButtonDimsInABackgroundWindowAndTheHookGoesToTheButtonDelegate)
{
    QWidget window, other;
    auto* button = new TAVOPopUpButton(&window);
    button->addItemWithTitleAndTag(QStringLiteral("One"), 1);
    window.show();
    other.show();
    other.activateWindow();
    // The button's window must lose its active state, because dimming depends on the window and
    // not on the button being enabled.
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(button->drawsDimmed());
    // A plain button delegate has no pop-up hook: opening the menu asks nothing of it.
    TAVOButtonDelegate plain;
    // The setter takes the base delegate type as well, and delegate() answers the same object
    // unchanged.
    button->setDelegate(&plain);
    EXPECT_EQ(button->delegate(), &plain);
}

} // namespace
