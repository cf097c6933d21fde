#pragma once
// The cells of the house table and outline views: text (with an optional small image) drawn in the
// model's font, colour and alignment, truncated at the tail, inside the cell frame of the list (its
// cell inset, and the narrowing of the first and last columns under highlight bits 2 and 4). Cells of
// selected rows are restyled: white text, and bold with the standard shadow under highlight bit 16.
// Without highlight bit 64 the platform draws the selection behind the cell.
#include <QFont>
#include <QStyledItemDelegate>

class TAVOListView;

class TAVOTableViewItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // How a cell is drawn: its text, font, colour, alignment, image and frame.
    struct PreparedCell {
        QString text;
        QFont font;
        QColor color;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        QIcon icon;
        QSize iconSize;
        QRect frame;
        bool highlighted = false; // restyled as selected
        bool shadow = false;
    };
    // The cell as it would be drawn in `rect` (the view's rect of the cell).
    PreparedCell preparedCell(const TAVOListView* list, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const;
    // The rect inset by the list's cell inset and narrowed for the rounded selection shapes.
    static QRect frameOfCell(const TAVOListView* list, int column, const QRect& rect);

    // Wide enough for the selected look too (bold text), inside the narrowed cell frame.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A combo box ends its edit first (its value takes an item's exact spelling).
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
