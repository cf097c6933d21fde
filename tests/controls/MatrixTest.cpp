// A matrix of button cells that the keyboard moves through: Tab and Shift-Tab step through the usable
// cells and leave at either end, unusable cells are never made key, and the focus ring frames the key
// cell only while the matrix has the focus.
#include "controls/QKMatrix.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// before, a matrix of 2 x 2 radio cells (a, b / c, d), after.
struct Window {
    // Parent of every widget below, so destroying it deletes them all and none of the raw pointers
    // needs a delete.
    QWidget window;
    // Qt's default tab chain follows construction order. The three focusable widgets must be
    // created as before, matrix, after, or Tab would not lead from one to the next.
    QLineEdit* before = new QLineEdit(&window);
    QKMatrix* matrix = new QKMatrix(&window);
    QLineEdit* after = new QLineEdit(&window);
    QList<QRadioButton*> cells;
    Window()
    {
        auto* grid = new QGridLayout(matrix);
        for (int i = 0; i < 4; ++i) {
            auto* cell = new QRadioButton(QString(QChar(u'a' + i)), matrix);
            // Index to row and column: cell 2 (c) goes to row 1, column 0, and cell 3 (d) to row
            // 1, column 1.
            grid->addWidget(cell, i / 2, i % 2);
            cells.append(cell);
        }
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(matrix);
        layout->addWidget(after);
        window.show();
        window.activateWindow();
        // Keyboard focus exists only in an active window; without this wait focus() could still
        // answer null.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts outside the matrix, so each test decides when and from which side it
        // enters.
        before->setFocus(Qt::TabFocusReason);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
};

TEST(Matrix, CellsAreNumberedRowByRow)
{
    Window w;
    EXPECT_EQ(w.matrix->numberOfColumns(), 2);
    EXPECT_EQ(w.matrix->cells(), (QList<QAbstractButton*>{w.cells[0], w.cells[1], w.cells[2], w.cells[3]}));
    // The matrix holds the focus for its cells. A cell that took the focus itself would add a stop
    // to Qt's tab chain and break the comparisons of focus() with the matrix.
    for (QRadioButton* cell : w.cells)
        EXPECT_EQ(cell->focusPolicy(), Qt::NoFocus);
}

TEST(Matrix, TabStepsThroughUsableCellsAndLeavesAtTheEnds)
{
    Window w;
    // Cells 1 and 2 drop out for different reasons, which leaves 0 and 3. The first Tab enters at
    // 0, the second skips to 3, and the third finds no further cell and moves on to after.
    w.cells[1]->setEnabled(false);
    w.cells[2]->setProperty("transparent", true);
    QTest::keyClick(w.before, Qt::Key_Tab);
    ASSERT_EQ(w.focus(), w.matrix);
    EXPECT_EQ(w.matrix->keyCell(), w.cells[0]);
    QTest::keyClick(w.matrix, Qt::Key_Tab);
    EXPECT_EQ(w.matrix->keyCell(), w.cells[3]);
    EXPECT_EQ(w.focus(), w.matrix);
    QTest::keyClick(w.matrix, Qt::Key_Tab);
    EXPECT_EQ(w.focus(), w.after);

    // Coming back from the far side, one Backtab goes from 3 to 0 and the next leaves to before.
    w.matrix->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(w.matrix, Qt::Key_Backtab);
    EXPECT_EQ(w.matrix->keyCell(), w.cells[0]);
    QTest::keyClick(w.matrix, Qt::Key_Backtab);
    EXPECT_EQ(w.focus(), w.before);
}

TEST(Matrix, WithoutCellTraversalTabLeavesAtOnce)
{
    Window w;
    w.matrix->setTabKeyTraversesCells(false);
    // All four cells are usable here, so only the switched-off traversal can make a single Tab
    // reach after.
    w.matrix->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.matrix, Qt::Key_Tab);
    EXPECT_EQ(w.focus(), w.after);
}

TEST(Matrix, UnusableCellsAreNeverMadeKey)
{
    Window w;
    w.cells[1]->setEnabled(false);
    w.cells[2]->setProperty("transparent", true);
    w.cells[3]->setProperty("refusesFirstResponder", true);
    w.matrix->setKeyCell(w.cells[0]);
    // A refused cell leaves the earlier key cell in place instead of clearing it.
    for (const int i : {1, 2, 3}) {
        w.matrix->setKeyCell(w.cells[i]);
        EXPECT_EQ(w.matrix->keyCell(), w.cells[0]) << i;
    }
    // A click on a transparent cell does not make it key either.
    QTest::mouseClick(w.cells[2], Qt::LeftButton);
    EXPECT_EQ(w.matrix->keyCell(), w.cells[0]);
    // Cell 0 is the only usable one, so there is nothing to step to: the answer is null and the
    // key cell stays.
    EXPECT_EQ(w.matrix->selectNextKeyCell(), nullptr);
    EXPECT_EQ(w.matrix->keyCell(), w.cells[0]);
}

TEST(Matrix, FocusMovesADisabledLastKeyCellToTheNearestBefore)
{
    Window w;
    // The cell is made key while still enabled, because a disabled one would be refused. Taking
    // the focus then searches backwards from 3, passes disabled 2 and stops at 1, not at the first
    // cell.
    w.matrix->setKeyCell(w.cells[3]);
    w.cells[3]->setEnabled(false);
    w.cells[2]->setEnabled(false);
    w.matrix->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.matrix->keyCell(), w.cells[1]);
}

TEST(Matrix, ArrowsChooseAndSpacePresses)
{
    Window w;
    w.matrix->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.matrix, Qt::Key_Right);
    EXPECT_EQ(w.matrix->keyCell(), w.cells[1]);
    EXPECT_TRUE(w.cells[1]->isChecked());
    QTest::keyClick(w.matrix, Qt::Key_Left);
    EXPECT_TRUE(w.cells[0]->isChecked());
    // Radio buttons with one parent exclude each other, so this unchecks cell 0 and cell 3 starts
    // out unchecked.
    w.cells[2]->setChecked(true);
    w.matrix->setKeyCell(w.cells[3]);
    QTest::keyClick(w.matrix, Qt::Key_Space);
    EXPECT_TRUE(w.cells[3]->isChecked());
}

TEST(Matrix, FocusRingFramesTheKeyCellOnlyWhileFocused)
{
    Window w;
    w.matrix->setKeyCell(w.cells[0]);
    const QRect cell = w.cells[0]->geometry();
    // A row just outside the cell, where the ring runs.
    const auto ringPixels = [&] {
        const QImage image = w.matrix->grab().toImage();
        // Samples the background in the top row, at the right edge if the image reaches more than
        // 20 pixels past the cell, else at the left edge. With the cell ending at 60, a width of
        // 200 samples x = 199 and a width of 70 samples x = 0.
        const QRgb background = image.pixel(cell.right() + 20 < image.width() ? image.width() - 1 : 0, 0);
        int differing = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (const int y : {cell.top() - 1, cell.top() - 2, cell.bottom() + 1, cell.bottom() + 2})
                if (y >= 0 && y < image.height() && image.pixel(x, y) != background)
                    ++differing;
        return differing;
    };
    EXPECT_EQ(ringPixels(), 0);
    w.matrix->setFocus(Qt::TabFocusReason);
    // Four rows are sampled, so a cell 60 wide gives at most 240 differing pixels and must give
    // more than 30. The margin allows for gaps and soft edges in the ring.
    EXPECT_GT(ringPixels(), cell.width() / 2);
    w.after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ringPixels(), 0);
}

TEST(Matrix, TransparentCellsAreNotDrawn)
{
    Window w;
    const QImage drawn = w.cells[2]->grab().toImage();
    w.cells[2]->setProperty("transparent", true);
    // Grabs the whole matrix and cuts out the cell's area, which shows what is really painted
    // there, including anything the matrix draws.
    const QImage hidden = w.matrix->grab().toImage().copy(w.cells[2]->geometry());
    const QRgb background = hidden.pixel(0, 0);
    int marks = 0;
    // Each comparison adds 1 for a pixel unlike the corner, so a single leftover mark fails the
    // test.
    for (int y = 0; y < hidden.height(); ++y)
        for (int x = 0; x < hidden.width(); ++x)
            marks += hidden.pixel(x, y) != background;
    EXPECT_EQ(marks, 0);
    EXPECT_NE(drawn, hidden);
}

} // namespace
