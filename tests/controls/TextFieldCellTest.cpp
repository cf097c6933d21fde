// The text-field cell's geometry: centring in table mode and on request, the baseline adjustment, the
// editor's rect, the wider focus ring and the table-mode choice by view mode and ancestry.
#include "controls/QKTextFieldCell.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Checks the geometry of QKTextFieldCell as plain arithmetic on rects, so most tests need neither
// a window nor a shown widget. Each CentreCase row feeds one run of the parameterised title test.
// The tests after it reuse the same 24-point frame and 17-point cell for editing, then cover the
// focus ring, the table-mode choice and the painted strip.
struct CentreCase {
    const char* name;
    QRectF bounds;
    double cellHeight;
    qint64 baseline;
    bool table, centre;
    QRectF expected;
};

void PrintTo(const CentreCase& c, std::ostream* os) { *os << c.name; }

class TextFieldCellTitle : public ::testing::TestWithParam<CentreCase> {};

TEST_P(TextFieldCellTitle, IsCentredInTableModeOrOnRequest)
{
    const CentreCase& c = GetParam();
    QKTextFieldCell cell;
    cell.setBaselineAdjustment(c.baseline);
    cell.setCenterVertically(c.centre);
    // The platform rect is inset by 2 on both sides, which shows where each part of the result
    // comes from: x and width are the platform's in every case, while centring replaces y and
    // height.
    const QRectF platform(c.bounds.x() + 2, c.bounds.y(), c.bounds.width() - 4, c.bounds.height());
    EXPECT_EQ(cell.titleRectForBounds(c.bounds, platform, c.cellHeight, c.table), c.expected);
}

// BaselineAdjusted moves the centred top up by 1, from 52 to 51. LowFrame gives ceil((12 - 17) /
// 2) = -2 for the top, and 12 - (-2) = 14 for the height. PlainField passes a baseline of 3 that
// must have no effect without centring.
INSTANTIATE_TEST_SUITE_P(Cases, TextFieldCellTitle, ::testing::Values(
    // A 24-point row with a 17-point cell: ceil(3.5) = 4 below the row's top.
    CentreCase{"TableRow", {0, 48, 100, 24}, 17, 0, true, false, {2, 52, 96, 17}},
    CentreCase{"BaselineAdjusted", {0, 48, 100, 24}, 17, 1, true, false, {2, 51, 96, 17}},
    // A frame lower than the cell: the rect ends at the frame's bottom.
    CentreCase{"LowFrame", {0, 0, 100, 12}, 17, 0, true, false, {2, -2, 96, 14}},
    CentreCase{"CentredOnRequest", {0, 0, 100, 24}, 17, 0, false, true, {2, 4, 96, 17}},
    CentreCase{"PlainField", {0, 0, 100, 24}, 17, 3, false, false, {2, 0, 96, 24}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TextFieldCell, EditingTakesTheTitleRectInTableModeElseTheRaisedFrame)
{
    QKTextFieldCell cell;
    cell.setBaselineAdjustment(2);
    const QRectF frame(0, 0, 100, 24), platform(2, 0, 96, 24);
    // ceil(3.5) = 4, less the baseline of 2, puts the top at 2.
    EXPECT_EQ(cell.editingFrame(frame, platform, 17, true), QRectF(2, 2, 96, 17));
    EXPECT_EQ(cell.editingFrame(frame, platform, 17, false), QRectF(0, -2, 100, 24));
    // Centring on request leaves editing alone.
    cell.setCenterVertically(true);
    EXPECT_EQ(cell.editingFrame(frame, platform, 17, false), QRectF(0, -2, 100, 24));
}

TEST(TextFieldCell, TheFocusRingWidensOnlyInTableMode)
{
    // One more point at the left, right and bottom, two at the top: 50 + 2 wide and 20 + 3 high.
    EXPECT_EQ(QKTextFieldCell::focusRingFrame(QRectF(10, 10, 50, 20), true), QRectF(9, 8, 52, 23));
    EXPECT_EQ(QKTextFieldCell::focusRingFrame(QRectF(10, 10, 50, 20), false), QRectF(10, 10, 50, 20));
}

TEST(TextFieldCell, TableModeFollowsTheViewModeAndTheAncestors)
{
    QTableView table;
    auto* inTable = new QWidget(table.viewport());
    QWidget alone;
    QKTextFieldCell cell;
    EXPECT_TRUE(cell.isInTableMode(inTable));
    EXPECT_FALSE(cell.isInTableMode(&alone));
    cell.setViewMode(QKTextFieldCell::ViewModeTable);
    EXPECT_TRUE(cell.isInTableMode(&alone));
    cell.setViewMode(QKTextFieldCell::ViewModeNever);
    EXPECT_FALSE(cell.isInTableMode(inTable));
}

TEST(TextFieldCell, TheEditStripCoversTheTextColumnOverTheViewsHeight)
{
    QImage image(60, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::green);
    {
        QPainter painter(&image);
        QKTextFieldCell().drawEditBackground(painter, QRectF(10, 8, 30, 14), 30, palette);
    }
    // Rows 0 and 29 lie outside the rect's own 8 to 22, so only a strip of the full view height of
    // 30 colours them.
    EXPECT_EQ(image.pixelColor(20, 0), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(20, 29), QColor(Qt::green));
    EXPECT_EQ(qAlpha(image.pixel(5, 15)), 0);
    EXPECT_EQ(qAlpha(image.pixel(45, 15)), 0);
}

} // namespace
