#pragma once
// The overlay that shows a table's empty text, centred over the visible area in bold 15-point 50 per
// cent grey (or the rich text in its own style), only while the table has no rows. It lets the mouse
// through to the table.
#include <QWidget>

class TAVOTableView;

class TAVOTableViewEmptyStringOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit TAVOTableViewEmptyStringOverlayView(QWidget* parent = nullptr);
    void setTableView(TAVOTableView* table) { m_table = table; }
    TAVOTableView* tableView() const { return m_table; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TAVOTableView* m_table = nullptr;
};

// Draws an empty-list text centred in `area` (10 points in from each side); nothing when it does not fit.
void TAVODrawEmptyListText(QPainter& painter, const QRect& area, const QString& plain, const QString& richText);
