#pragma once
// A house table whose cells are widgets (views its delegate gives, see
// TAVOViewBasedTableViewDelegateProxy, or index widgets set by its owner): it keeps the table's keys,
// editing, copying and overlays, and shows the inset style's grid through an overlay that stays above
// the cell widgets and lets every click through to them. Its rows are drawn as QTableView draws them,
// over the house background: a row that has a row view is drawn by it (background, selection,
// drop-target look), the selection of a row without one is Qt's; the drop indicators are still drawn.
#include "views/TAVOTableView.h"

#include <QPointer>

class TAVOTableViewGridView;

class TAVOViewBasedTableView : public TAVOTableView {
    Q_OBJECT
public:
    explicit TAVOViewBasedTableView(QWidget* parent = nullptr);

    // The grid overlay; null while the inset grid mask is 0.
    TAVOTableViewGridView* gridView() const { return m_gridView; }
    // Creates, places and raises the overlay while the inset grid mask is set; removes it otherwise.
    void syncGridView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void gridStyleMaskDidChange() override { syncGridView(); }

private:
    QPointer<TAVOTableViewGridView> m_gridView;
};

// Draws the inset grid of the table it lies in, over the cell widgets; never receives the mouse.
class TAVOTableViewGridView : public QWidget {
    Q_OBJECT
public:
    explicit TAVOTableViewGridView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
