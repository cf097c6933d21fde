#pragma once
// The width that fits a table column's data, and sizing the column to it (what a double click on the
// column's divider in the list views' header does). A column is a logical column of a QTableView or a
// QTreeView; its minimum and maximum widths are the header's section limits.
class QAbstractItemView;

namespace TAVONSTableColumnAdditions {

// The widest cell of the column over every row shown (each outline level adding its indentation, whole
// points), at least the minimum width, plus 16 for an outline's tree column and twice the list's
// intercell spacing, rounded up and at most the maximum width. While measuring, the house lists give
// every cell the look of a selected row, so that the width covers that look too.
float dataWidth(QAbstractItemView* view, int column);
// Sets the column's width to its data width; the header reports the resize as any other.
void sizeToFitData(QAbstractItemView* view, int column);

} // namespace TAVONSTableColumnAdditions
