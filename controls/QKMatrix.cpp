/*
 * Keeps a single key cell for a set of buttons and paints its ring on an overlay widget that
 * covers the whole matrix. Buttons are adopted as they arrive or when the matrix is polished: they
 * give up their own focus, and their presses and events are routed here. Keys and presses end in
 * setKeyCell(), which redraws the ring, while focus and geometry changes redraw it directly. The
 * cell list is read afresh from the layout or children whenever it is needed.
 */
#include "controls/QKMatrix.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>

// Drawn over the cells, so that the ring is not hidden by the key cell's own drawing.
class QKMatrix::FocusRing : public QWidget {
public:
    explicit FocusRing(QKMatrix* matrix) : QWidget(matrix)
    {
        // The overlay lies on top of the cells, so without this it would swallow their clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    void setRing(const QRect& ring)
    {
        m_ring = ring;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_ring.isEmpty())
            return;
        // The ring of the focused control, in the highlight colour, whatever the style draws by itself.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        // A two pixel pen reaches one pixel to either side of its path; the inset of 1 keeps the
        // stroke inside the ring's rectangle.
        painter.drawRoundedRect(QRectF(m_ring).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    QRect m_ring;
};

QKMatrix::QKMatrix(QWidget* parent) : QWidget(parent), m_focusRing(new FocusRing(this))
{
    setFocusPolicy(Qt::StrongFocus);
}

QKMatrix::~QKMatrix() = default;

bool QKMatrix::isTransparentCell(const QAbstractButton* cell)
{
    return cell && cell->property("transparent").toBool();
}

bool QKMatrix::isUsableCell(const QAbstractButton* cell)
{
    // A property that was never set reads as false, so a plain enabled button is usable.
    return cell && cell->isEnabled() && !cell->property("refusesFirstResponder").toBool() && !isTransparentCell(cell);
}

int QKMatrix::numberOfColumns() const
{
    const auto* grid = qobject_cast<const QGridLayout*>(layout());
    return grid ? std::max(1, grid->columnCount()) : 1;
}

QList<QAbstractButton*> QKMatrix::cells() const
{
    QList<QAbstractButton*> cells;
    if (const auto* grid = qobject_cast<const QGridLayout*>(layout())) {
        for (int row = 0; row < grid->rowCount(); ++row)
            for (int column = 0; column < grid->columnCount(); ++column)
                if (QLayoutItem* item = grid->itemAtPosition(row, column))
                    if (auto* cell = qobject_cast<QAbstractButton*>(item->widget()))
                        cells.append(cell);
        return cells;
    }
    for (QObject* child : children())
        if (auto* cell = qobject_cast<QAbstractButton*>(child))
            cells.append(cell);
    return cells;
}

void QKMatrix::setKeyCell(QAbstractButton* cell)
{
    if (!cell || !isUsableCell(cell) || !cells().contains(cell))
        return;
    m_keyCell = cell;
    updateFocusRing();
}

QAbstractButton* QKMatrix::selectNextKeyCell()
{
    const QList<QAbstractButton*> all = cells();
    // With the key cell at index 2 the search starts at 3. A key cell no longer in the list has
    // index -1, so the search starts at 0.
    for (qsizetype i = m_keyCell ? all.indexOf(m_keyCell) + 1 : 0; i < all.size(); ++i) {
        if (isUsableCell(all[i])) {
            setKeyCell(all[i]);
            return m_keyCell;
        }
    }
    return nullptr;
}

QAbstractButton* QKMatrix::selectPreviousKeyCell()
{
    const QList<QAbstractButton*> all = cells();
    // With five cells and no key cell the search starts at 4; with the key cell at index 2 it
    // starts at 1.
    for (qsizetype i = (m_keyCell ? all.indexOf(m_keyCell) : all.size()) - 1; i >= 0; --i) {
        if (isUsableCell(all[i])) {
            setKeyCell(all[i]);
            return m_keyCell;
        }
    }
    return nullptr;
}

bool QKMatrix::event(QEvent* event)
{
    if (event->type() == QEvent::Polish)
        for (QAbstractButton* cell : cells())
            adoptCell(cell);
    // Tab and Shift-Tab step through the cells before they leave the matrix.
    if (event->type() == QEvent::KeyPress && m_tabKeyTraversesCells) {
        // Tab has to be caught here, because QWidget::event() would use it to move the focus
        // before keyPressEvent() sees it.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool backwards = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // At either end the selection returns null and the focus moves on; the key cell is
            // kept for when the focus comes back.
            if (!(backwards ? selectPreviousKeyCell() : selectNextKeyCell()))
                focusNextPrevChild(!backwards);
            return true;
        }
    }
    return QWidget::event(event);
}

void QKMatrix::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        if (m_keyCell)
            m_keyCell->click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down: {
        // Arrows follow the cell order, not the geometry: with three columns of usable cells, Down
        // from index 1 goes to 2, not 4.
        const bool forwards = event->key() == Qt::Key_Right || event->key() == Qt::Key_Down;
        // In a radio group the arrows choose as they move.
        if (QAbstractButton* cell = forwards ? selectNextKeyCell() : selectPreviousKeyCell())
            if (cell->isCheckable() && cell->autoExclusive())
                cell->click();
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void QKMatrix::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    const QList<QAbstractButton*> all = cells();
    if (!m_keyCell) {
        // The chosen cell of a radio group, else the first usable one.
        for (QAbstractButton* cell : all)
            if (cell->isChecked() && isUsableCell(cell))
                m_keyCell = cell;
        if (!m_keyCell)
            selectNextKeyCell();
    }
    // The key cell may have become unusable since it was chosen. Only one at either end of the
    // list is replaced, by the nearest usable cell inwards.
    if (m_keyCell && !isUsableCell(m_keyCell) && !all.isEmpty()) {
        if (m_keyCell == all.last())
            selectPreviousKeyCell();
        else if (m_keyCell == all.first())
            selectNextKeyCell();
    }
    updateFocusRing();
}

void QKMatrix::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    updateFocusRing();
}

void QKMatrix::updateFocusRing()
{
    m_focusRing->setGeometry(rect());
    m_focusRing->raise();
    // A cell at (10, 10) sized 80 × 20 gives a ring rectangle at (8, 8) sized 84 × 24, so the line
    // runs just outside the cell. An empty rectangle paints nothing.
    m_focusRing->setRing(hasFocus() && m_keyCell ? m_keyCell->geometry().adjusted(-2, -2, 2, 2) : QRect());
}

void QKMatrix::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // ChildAdded can arrive while the button is still being constructed, when the cast gives null;
    // ChildPolished then catches it.
    if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildAdded)
        if (auto* cell = qobject_cast<QAbstractButton*>(event->child()))
            adoptCell(cell);
}

// The matrix holds the focus for its cells; a pressed cell becomes the key cell.
void QKMatrix::adoptCell(QAbstractButton* cell)
{
    // Several events can bring the same button here; the mark keeps the pressed signal from being
    // connected twice.
    if (cell->property("QKMatrixCell").toBool())
        return;
    cell->setProperty("QKMatrixCell", true);
    cell->setFocusPolicy(Qt::NoFocus);
    cell->installEventFilter(this);
    connect(cell, &QAbstractButton::pressed, this, [this, cell] { setKeyCell(cell); });
}

bool QKMatrix::eventFilter(QObject* watched, QEvent* event)
{
    auto* cell = qobject_cast<QAbstractButton*>(watched);
    // A transparent cell is never drawn.
    if (event->type() == QEvent::Paint && isTransparentCell(cell))
        return true;
    // The ring is placed from the key cell's geometry, so it must follow when the layout moves or
    // resizes that cell.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && cell == m_keyCell)
        updateFocusRing();
    return QWidget::eventFilter(watched, event);
}
