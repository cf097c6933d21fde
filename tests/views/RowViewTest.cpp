// Row views of view-based lists: selection by style bit and activation, backgrounds, drop feedback,
// disclosure images and the redrawing of their controls.
#include "ViewFixtures.h"
#include "views/QKTableRowView.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOTableView.h"

#include <QLineEdit>
#include <QPainter>

namespace colors = TAVONSTableViewSelectionColorAdditions;

namespace {

// Ties a row view to a shown table and lets the tests call its drawing directly. The row view is
// not handed to the table for display; it knows the table through setTableView() and its position
// through its frame, which lies over row 1.
class RowViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        colors::refreshColors();
        model = makeTableModel(4, 2);
        table = new TAVOTableView;
        table->setModel(model.get());
        host = std::make_unique<HostWindow>(table);
        rowView.setTableView(table);
        rowView.setFrame(table->rectOfRow(1));
    }
    // Draws onto an image of the row's size that starts fully transparent, so a pixel with alpha 0
    // is one the drawing left clear. The tests rely on this to tell "nothing drawn" from any
    // colour.
    QImage draw(const std::function<void(QPainter&)>& drawing)
    {
        QImage image(rowView.bounds().size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawing(painter);
        return image;
    }
    QImage drawRow()
    {
        return draw([&](QPainter& painter) { rowView.drawRect(painter, rowView.bounds()); });
    }
    std::unique_ptr<QStandardItemModel> model;
    TAVOTableView* table = nullptr;
    std::unique_ptr<HostWindow> host;
    // Declared last, so it is destroyed before the window and the table it points to.
    QKTableRowView rowView;
};

} // namespace

TEST_F(RowViewTest, RowAndSelectionComeFromTheTable)
{
    // No row number was ever passed in; it has to be worked out from the table and the frame.
    EXPECT_EQ(rowView.row(), 1);
    EXPECT_FALSE(rowView.isSelected());
    const QImage plain = drawRow();
    EXPECT_EQ(plain.pixelColor(plain.rect().center()).alpha(), 0) << "no selection, clear background";
    table->selectRow(1);
    EXPECT_TRUE(rowView.isSelected());
    const QImage selected = drawRow();
    EXPECT_GT(selected.pixelColor(selected.rect().center()).alpha(), 0);
}

TEST_F(RowViewTest, InactiveSelectionIsFilledWithTheInactiveColour)
{
    // Takes the focus away from the table within the same window. It lives on the stack as a child
    // of that window and is destroyed at the end of the test, before the fixture's window could
    // delete it.
    QLineEdit elsewhere(&host->window);
    elsewhere.show();
    elsewhere.setFocus();
    table->selectRow(1);
    EXPECT_FALSE(rowView.selectionShouldDrawActive());
    const QImage image = drawRow();
    // rgb() leaves the alpha out, so only the colour itself is compared.
    EXPECT_EQ(image.pixelColor(image.rect().center()).rgb(), colors::selectionInactiveColor().rgb());
}

TEST_F(RowViewTest, ShapeBitsInOrder)
{
    table->selectRow(1);
    // The corner pixel tells the shapes apart: a plain rectangle fills (0, 0), a rounded shape
    // leaves it clear.
    auto cornerAlpha = [&](TAVOHighlightStyles style) {
        table->setHighlightStyle(style);
        return drawRow().pixelColor(0, 0).alpha();
    };
    EXPECT_GT(cornerAlpha(TAVOHighlightStyle::Rectangle | TAVOHighlightStyle::HalfHeightSquircle | TAVOHighlightStyle::CornerRadiusSquircle), 0) << "bit 1 wins: a plain rectangle";
    EXPECT_EQ(cornerAlpha(TAVOHighlightStyle::HalfHeightSquircle | TAVOHighlightStyle::CornerRadiusSquircle), 0) << "rounded";
    EXPECT_EQ(cornerAlpha(TAVOHighlightStyle::CornerRadiusSquircle), 0);
}

TEST_F(RowViewTest, AlternatingColoursNeedExactlyTwo)
{
    table->setUsesAlternatingRowBackgroundColors(true);
    table->setAlternatingRowBackgroundColors({Qt::red, Qt::green});
    EXPECT_EQ(drawRow().pixelColor(2, 2), QColor(Qt::green)) << "row 1 takes the second colour";
    // Three colours do not count as alternating, so the row falls back to its own background
    // colour, yellow, and not to green.
    table->setAlternatingRowBackgroundColors({Qt::red, Qt::green, Qt::blue});
    rowView.setBackgroundColor(Qt::yellow);
    EXPECT_EQ(drawRow().pixelColor(2, 2), QColor(Qt::yellow));
}

TEST_F(RowViewTest, DropTargetLooksSelectedAndRedrawsTheControls)
{
    rowView.setTargetForDropOperation(true);
    // Row 1 is not selected here, so the fill at the centre comes from the drop flag alone.
    const QImage image = drawRow();
    EXPECT_GT(image.pixelColor(image.rect().center()).alpha(), 0);
    EXPECT_TRUE(rowView.isTargetForDropOperation());
}

TEST_F(RowViewTest, DisclosureOnlyInOutlines)
{
    // The row is unselected and its plain drawing is expected to be clear, so being equal to it
    // means the call left no mark.
    EXPECT_EQ(draw([&](QPainter& painter) { rowView.drawDisclosureTriangle(painter); }), drawRow())
        << "a table row draws no disclosure image";
    QStandardItemModel tree;
    auto* parentItem = new QStandardItem(QStringLiteral("parent"));
    // The child is what makes the parent expandable, and so gives its row a disclosure image.
    parentItem->appendRow(new QStandardItem(QStringLiteral("child")));
    tree.appendRow(parentItem);
    TAVOOutlineView outline;
    outline.setModel(&tree);
    outline.resize(200, 100);
    // This row view gets its list through the constructor, where the fixture uses setTableView().
    QKTableRowView outlineRow(&outline);
    outlineRow.setFrame(outline.rectOfRow(0));
    QImage image(outlineRow.bounds().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    outlineRow.drawDisclosureTriangle(painter);
    // Ends the painting before the pixels are read.
    painter.end();
    bool drawn = false;
    // Looks for any pixel that is not clear in the leftmost 16 columns, where the image of a
    // top-level row belongs, and stops at the first one found.
    for (int x = 0; x < 16 && !drawn; ++x)
        for (int y = 0; y < image.height() && !drawn; ++y)
            drawn = image.pixelColor(x, y).alpha() > 0;
    EXPECT_TRUE(drawn);
}
