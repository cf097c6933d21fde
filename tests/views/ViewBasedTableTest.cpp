// The view-based house table: the inset grid drawn by an overlay that stays above the cell widgets,
// lets clicks through to them, and exists only while the inset grid mask is set.
#include "ViewFixtures.h"
#include "views/TAVOViewBasedTableView.h"

#include <QAbstractItemModelTester>
#include <QPushButton>

namespace {

bool hasOpaquePixels(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

} // namespace

TEST(ViewBasedTable, TheInsetGridLiesAboveTheCellWidgetsAndLetsClicksThrough)
{
    auto model = makeTableModel(3, 2);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* table = new TAVOViewBasedTableView;
    table->setModel(model.get());
    HostWindow host(table);
    EXPECT_EQ(table->gridView(), nullptr);
    table->TAVOListView::setStyle(2);
    table->setGridStyleMask(TAVOGridSolidVertical);
    ASSERT_NE(table->gridView(), nullptr);
    EXPECT_EQ(table->gridView()->geometry(), table->viewport()->rect());

    // A cell widget added afterwards stays under the grid; clicks still reach it.
    auto* button = new QPushButton(QStringLiteral("Play"));
    table->setIndexWidget(model->index(1, 1), button);
    QApplication::processEvents();
    EXPECT_EQ(table->viewport()->children().last(), table->gridView());
    const QPoint onButton = button->geometry().center();
    EXPECT_EQ(table->viewport()->childAt(onButton), button);
    bool clicked = false;
    QObject::connect(button, &QPushButton::clicked, [&] { clicked = true; });
    QTest::mouseClick(table->viewport()->window()->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(button->window(), button->rect().center()));
    EXPECT_TRUE(clicked);

    QImage grid(table->gridView()->size(), QImage::Format_ARGB32_Premultiplied);
    grid.fill(Qt::transparent);
    table->gridView()->render(&grid, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(hasOpaquePixels(grid)) << "the vertical separators are drawn";

    table->setGridStyleMask(0);
    EXPECT_EQ(table->gridView(), nullptr);
    table->setIndexWidget(model->index(2, 1), new QPushButton(QStringLiteral("Play")));
    QApplication::processEvents();
    EXPECT_EQ(table->gridView(), nullptr) << "rows added afterwards make none";
}
