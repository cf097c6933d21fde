// The image-and-text cell: where its image and text go, how the image is fitted, its width, copies, and
// the editor kept to the right of the image in a real outline.
#include "ViewFixtures.h"
#include "views/TAVOImageAndTextCell.h"
#include "views/TAVOOutlineView.h"

#include <QLineEdit>
#include <QPainter>

namespace {

QImage square(int side, const QColor& colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(ImageAndTextCell, TheImageSitsTwoPointsInAndCentredAndTheTextFollowsItsPadding)
{
    TAVOImageAndTextCell cell;
    EXPECT_EQ(cell.imagetoTextPadding(), 3);
    EXPECT_EQ(cell.imageScaling(), 0);
    cell.setImageSize(QSizeF(12, 12));
    cell.setImage(square(12, Qt::red));
    const QRectF bounds(0, 10, 100, 17);
    // ceil((17 - 12) / 2) = 3 below the top.
    EXPECT_EQ(cell.imageRectForBounds(bounds), QRectF(2, 13, 12, 12));
    EXPECT_EQ(cell.titleRectForBounds(bounds), QRectF(15, 10, 85, 17));
    // An amount wider than the bounds leaves nothing for the text.
    EXPECT_EQ(cell.titleRectForBounds(QRectF(0, 0, 10, 17)).width(), 0);
}

TEST(ImageAndTextCell, WithoutAnImageItIsAPlainTextCell)
{
    TAVOImageAndTextCell cell;
    const QRectF bounds(5, 5, 80, 20);
    EXPECT_EQ(cell.imageRectForBounds(bounds), QRectF());
    EXPECT_EQ(cell.titleRectForBounds(bounds), bounds);
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Plain")));
    QStyleOptionViewItem option;
    option.font = QApplication::font();
    TAVOTableViewItemDelegate plain;
    const int textOnly = plain.sizeHint(option, model.index(0, 0)).width();
    EXPECT_EQ(cell.sizeHint(option, model.index(0, 0)).width(), textOnly + 4);
    // An image adds its own width.
    model.item(0, 0)->setData(square(12, Qt::blue), Qt::DecorationRole);
    EXPECT_EQ(cell.sizeHint(option, model.index(0, 0)).width(), textOnly + 4 + 12);
    // Rows keep the height the house cell gives them with the image as its icon.
    EXPECT_EQ(cell.sizeHint(option, model.index(0, 0)).height(), plain.sizeHint(option, model.index(0, 0)).height());
}

struct FitCase {
    const char* name;
    int scaling;
    QSizeF image;
    QRectF source, destination;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class ImageAndTextCellFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ImageAndTextCellFit, TheImageIsFittedByItsScaling)
{
    const FitCase& c = GetParam();
    TAVOImageAndTextCell cell;
    cell.setImageScaling(c.scaling);
    QRectF source, destination;
    cell.imageDrawingRects(c.image, QRectF(2, 3, 12, 12), &source, &destination);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(destination, c.destination);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageAndTextCellFit, ::testing::Values(
    // The centre of a larger image at its natural size.
    FitCase{"NoneCutsAroundTheCentre", 2, QSizeF(40, 20), QRectF(14, 4, 12, 12), QRectF(2, 3, 12, 12)},
    FitCase{"AxesStretch", 1, QSizeF(40, 20), QRectF(0, 0, 40, 20), QRectF(2, 3, 12, 12)},
    // Enlarged to fit, centred, origin rounded.
    FitCase{"ProportionalEnlargesASmallImage", 0, QSizeF(6, 3), QRectF(0, 0, 6, 3), QRectF(2, 6, 12, 6)},
    FitCase{"ProportionalShrinksAWideImage", 3, QSizeF(24, 8), QRectF(0, 0, 24, 8), QRectF(2, 7, 12, 4)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ImageAndTextCell, ACopyKeepsItsSettingsAndItsOwnImage)
{
    TAVOImageAndTextCell cell;
    cell.setImageSize(QSizeF(16, 16));
    cell.setImageToTextPadding(5);
    cell.setImage(square(16, Qt::red));
    std::unique_ptr<TAVOImageAndTextCell> copy(cell.copy());
    EXPECT_EQ(copy->imageSize(), QSizeF(16, 16));
    EXPECT_EQ(copy->imagetoTextPadding(), 5);
    EXPECT_EQ(copy->image().pixelColor(0, 0), QColor(Qt::red));
    copy->setImage(square(16, Qt::green));
    EXPECT_EQ(cell.image().pixelColor(0, 0), QColor(Qt::red));
}

// In a real outline: the row's image is drawn in front of its text and the editor covers only the text.
TEST(ImageAndTextCell, TheEditorAndTheTextStayRightOfTheImage)
{
    auto model = std::make_unique<QStandardItemModel>(0, 1);
    auto* item = new QStandardItem(QStringLiteral("Chapter One"));
    item->setData(square(12, Qt::red), Qt::DecorationRole);
    item->setEditable(true);
    model->appendRow(item);
    auto* outline = new TAVOOutlineView;
    outline->setModel(model.get());
    auto* cell = new TAVOImageAndTextCell(outline);
    cell->setImageSize(QSizeF(12, 12));
    outline->setItemDelegateForColumn(0, cell);
    HostWindow host(outline);
    const QModelIndex index = model->index(0, 0);
    const QRect rowRect = outline->visualRect(index);

    QImage shot(outline->viewport()->size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    outline->viewport()->render(&shot);
    const QRectF frame = TAVOTableViewItemDelegate::frameOfCell(outline, 0, rowRect);
    const QRectF image = cell->imageRectForBounds(frame, true);
    EXPECT_EQ(shot.pixelColor(image.center().toPoint()), QColor(Qt::red));

    outline->edit(index);
    QApplication::processEvents();
    auto* editor = outline->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_GE(editor->geometry().left(), int(image.right()));
}

} // namespace
