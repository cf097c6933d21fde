// The kit's combo box: completion keeping the typed capitalisation, no completion while deleting,
// disabled items, the exact spelling at the end of an edit and the list that opens while typing.
#include "controls/QKComboBoxCell.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Four zero-width spaces at the end of an item's text mark it as disabled. Three are not enough,
// as DisabledItemsAreNeverSelected checks.
const QString kMarker(4, QChar(0x200B));

// Stands in for the owner of the box. An empty optional means "no opinion" and leaves the decision
// to the cell; a value overrides it.
class RecordingComboDelegate : public QKComboBoxCellDelegate {
public:
    void comboBoxCellWillPopUp(QKComboBoxCell*) override { ++willPopUp; }
    std::optional<bool> comboBoxCellShouldAutomaticallyPopUp(QKComboBoxCell*) override { return popUp; }
    std::optional<QString> comboBoxCellProposedStringValue(QKComboBoxCell*, const QString& value, const QString&,
                                                           int) override
    {
        return proposeUpper ? std::optional<QString>(value.toUpper()) : std::nullopt;
    }
    int willPopUp = 0;
    std::optional<bool> popUp;
    bool proposeUpper = false;
};

class ComboBoxCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both "Apple" and "apricot" begin with "ap", so the order of the items decides which one
        // completes. The third item carries the marker and is disabled.
        cell.addItems({QStringLiteral("Apple"), QStringLiteral("apricot"), QStringLiteral("Banana") + kMarker});
        // QComboBox makes the first item current when items are added to an empty box. Without
        // this and the next line the tests would start with "Apple" in the field.
        cell.setCurrentIndex(-1);
        cell.setEditText(QString());
        cell.show();
        // A failed ASSERT in SetUp skips the test body, so no keys are sent to a window that never
        // appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
        cell.lineEdit()->setFocus();
    }
    void TearDown() override { cell.hidePopup(); }
    QKComboBoxCell cell;
};

} // namespace

TEST_F(ComboBoxCellTest, CompletionKeepsWhatWasTyped)
{
    // After "A" the field shows "Apple" with "pple" selected; "P" replaces that selection, and
    // "AP" is completed again from the first match. The completed tail stays selected so that the
    // next key overwrites it.
    QTest::keyClicks(cell.lineEdit(), QStringLiteral("AP"));
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("APple"));
    EXPECT_EQ(cell.lineEdit()->selectedText(), QStringLiteral("ple"));
    cell.setEditText(QString());
    QTest::keyClicks(cell.lineEdit(), QStringLiteral("apr"));
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("apricot"));
    EXPECT_EQ(cell.lineEdit()->selectedText(), QStringLiteral("icot"));
}

TEST_F(ComboBoxCellTest, DeletingNeverCompletesAgain)
{
    QTest::keyClicks(cell.lineEdit(), QStringLiteral("ap"));
    ASSERT_EQ(cell.lineEdit()->text(), QStringLiteral("apple"));
    // The first Backspace removes just the selected "ple". If the change were completed again,
    // "ple" would come straight back and the text could never be shortened.
    QTest::keyClick(cell.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("ap"));
    QTest::keyClick(cell.lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("a"));
}

// The keys reach the text field through the box, as they do when a user types.
TEST_F(ComboBoxCellTest, TypingThroughTheBoxCompletesAndDeletesWithoutCompleting)
{
    cell.setFocus();
    QTest::keyClicks(&cell, QStringLiteral("aP"));
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("aPple"));
    QTest::keyClick(&cell, Qt::Key_Backspace);
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("aP"));
    QTest::keyClick(&cell, Qt::Key_Backspace);
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("a"));
    // Typing after a deletion completes again: "p" gives "apple" with "ple" selected, then "r"
    // replaces that part and "apr" matches apricot.
    QTest::keyClicks(&cell, QStringLiteral("pr"));
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("apricot"));
}

// The Edit menu cuts and deletes through the text field itself, with no key press.
TEST_F(ComboBoxCellTest, CutAndDeleteFromTheMenuNeverCompleteAgain)
{
    QTest::keyClicks(cell.lineEdit(), QStringLiteral("apric"));
    ASSERT_EQ(cell.lineEdit()->text(), QStringLiteral("apricot"));
    // Selects "ricot", so the cut leaves "ap", a prefix that would complete to "apple" had it been
    // typed.
    cell.lineEdit()->setSelection(2, 5);
    cell.lineEdit()->cut();
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("ap"));
    cell.lineEdit()->setSelection(1, 1);
    cell.lineEdit()->del();
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("a"));
    cell.lineEdit()->setSelection(0, 1);
    // Inserting text is not a deletion, so completion may run here. "Banana" is the one item
    // beginning with "B", and being disabled it is passed over.
    cell.lineEdit()->insert(QStringLiteral("B"));
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("B")) << "the disabled Banana completes nothing";
}

TEST_F(ComboBoxCellTest, DisabledItemsAreNeverSelected)
{
    EXPECT_TRUE(QKComboBoxCellAdditions::isDisabledInComboBoxes(QStringLiteral("x") + kMarker));
    EXPECT_FALSE(QKComboBoxCellAdditions::isDisabledInComboBoxes(QStringLiteral("x") + QString(3, QChar(0x200B))));
    EXPECT_FALSE(cell.shouldSelectItemAtIndex(2));
    cell.selectItemAtIndex(2);
    EXPECT_NE(cell.currentIndex(), 2);
    EXPECT_FALSE(cell.model()->index(2, 0).flags() & Qt::ItemIsEnabled);
    cell.setCurrentIndex(1);
    // Row 1 is the last enabled row, so Down has nowhere to go and the index must stay instead of
    // landing on row 2.
    QTest::keyClick(cell.lineEdit(), Qt::Key_Down);
    EXPECT_EQ(cell.currentIndex(), 1) << "the keys skip the disabled last item";
}

TEST_F(ComboBoxCellTest, EndOfEditingTakesTheItemsSpelling)
{
    cell.setEditText(QStringLiteral("apple"));
    cell.endEditing();
    EXPECT_EQ(cell.currentText(), QStringLiteral("Apple"));
    // Two items that differ just in case show which one wins when the text equals both.
    QKComboBoxCell twice;
    twice.addItems({QStringLiteral("apple"), QStringLiteral("APPLE")});
    twice.setEditText(QStringLiteral("Apple"));
    twice.endEditing();
    EXPECT_EQ(twice.currentText(), QStringLiteral("APPLE")) << "the last equal item wins";
    // Text that equals no item is kept as typed; ending the edit does not force a choice from the
    // list.
    cell.setEditText(QStringLiteral("pear"));
    cell.endEditing();
    EXPECT_EQ(cell.currentText(), QStringLiteral("pear"));
}

TEST_F(ComboBoxCellTest, SelectingKeepsTypedCapitalisationAndAsksTheDelegate)
{
    RecordingComboDelegate delegate;
    cell.setDelegate(&delegate);
    cell.setEditText(QStringLiteral("APR"));
    // The typed "APR" is a prefix of "apricot" apart from its case, so it is kept and the item
    // supplies just the remaining "icot".
    cell.selectItemAtIndex(1, true);
    EXPECT_EQ(cell.currentText(), QStringLiteral("APRicot"));
    delegate.proposeUpper = true;
    // The delegate's proposal is taken as the final text: it receives the item's value and returns
    // "APPLE", which replaces the field whole.
    cell.selectItemAtIndex(0);
    EXPECT_EQ(cell.currentText(), QStringLiteral("APPLE"));
}

TEST_F(ComboBoxCellTest, ListOpensWhileTypingOnlyWhenAllowed)
{
    RecordingComboDelegate delegate;
    cell.setDelegate(&delegate);
    cell.setAutomaticallyPopsUp(true);
    // An explicit false outweighs setAutomaticallyPopsUp(true), so typing leaves the list closed.
    delegate.popUp = false;
    QTest::keyClicks(cell.lineEdit(), QStringLiteral("b"));
    EXPECT_FALSE(cell.menuIsVisible());
    // With no opinion from the delegate the cell's own setting allows opening, so the closed list
    // below is due to the deletion alone.
    delegate.popUp = std::nullopt;
    QTest::keyClick(cell.lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(cell.menuIsVisible()) << "deleting never opens the list";
    cell.setEditText(QString());
    QTest::keyClicks(cell.lineEdit(), QStringLiteral("a"));
    EXPECT_TRUE(cell.menuIsVisible());
    // A count of one shows that neither the vetoed key nor the Backspace announced an opening.
    EXPECT_EQ(delegate.willPopUp, 1);
    EXPECT_EQ(cell.lineEdit()->text(), QStringLiteral("apple")) << "opening keeps the typed text";
}

TEST_F(ComboBoxCellTest, ReloadsOnceAtTheNextOpening)
{
    int reloads = 0;
    cell.setReloadHandler([&] { ++reloads; });
    cell.setReloadOnNextPopUp(true);
    cell.showPopup();
    // The list must be closed in between, so that the second showPopup is a real opening and shows
    // that the reload request was used up by the first.
    cell.hidePopup();
    cell.showPopup();
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(cell.reloadOnNextPopUp());
}
