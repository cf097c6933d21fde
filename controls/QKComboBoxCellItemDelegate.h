#pragma once
// Draws the rows of a kit combo box's list: the first occurrence of the box's substring to highlight
// in bold (never in a disabled item) and each item's first-line indent; measures them so, that the
// list can be made as wide as its widest item.
#include <QStyledItemDelegate>

class QKComboBoxCell;

class QKComboBoxCellItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QKComboBoxCellItemDelegate(QKComboBoxCell* cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QKComboBoxCell* m_cell;
};
