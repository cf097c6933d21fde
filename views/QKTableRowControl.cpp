/*
 * Works out from its geometry which list cell a control lies in, and builds focus permission,
 * highlighting and keyboard movement on that. placeOf searches afresh at each call, so the answer
 * follows a control that is scrolled or moved. When editing ends, the list proposes a cell, for
 * Tab its delegate may change it, and the focus moves only if a control there can take it. The
 * text functions give the highlighted look either straight through a painter or as a changed copy
 * of a document.
 */
#include "views/QKTableRowControl.h"

#include "controls/TAVOChiseledText.h"
#include "views/QKTableRowView.h"
#include "views/TAVOListView.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOOutlineViewDelegate.h"
#include "views/TAVOTableView.h"
#include "views/TAVOTableViewDelegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace QKTableRowControl {

std::optional<Place> placeOf(const QWidget* control)
{
    if (!control)
        return std::nullopt;
    for (const QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(w));
        // A view that holds the control outside its viewport is passed over and the search goes on
        // outwards. The first view with the control in its viewport decides: if it is no house
        // list, the result is empty even when a house list lies further out.
        if (!view || !view->viewport()->isAncestorOf(control))
            continue;
        auto* list = dynamic_cast<TAVOListView*>(view);
        if (!list)
            return std::nullopt;
        const QPoint centre = control->mapTo(view->viewport(), control->rect().center());
        Place place;
        place.list = list;
        place.index = view->indexAt(centre);
        // With no cell under the centre, the row still comes from the point, but the column is -1,
        // as for any invalid index. Callers therefore check row and column separately.
        place.row = place.index.isValid() ? list->rowForIndex(place.index) : list->rowAtPoint(centre);
        place.column = place.index.column();
        return place;
    }
    return std::nullopt;
}

bool shouldHighlight(const QWidget* control)
{
    const auto place = placeOf(control);
    if (!place || place->row < 0)
        return false;
    if (place->list->shouldHighlightCellsOfRow(place->row))
        return true;
    // The list may have no view for this row; its own answer above then stands alone.
    const QKTableRowView* rowView = place->list->rowViewAtRow(place->row);
    return rowView && (rowView->isSelected() || rowView->isTargetForDropOperation());
}

QFont highlightedFont(const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    return bold;
}

void drawHighlightedText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                         Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(highlightedFont(font));
    // Measured after the bold font is set, so that the text is cut to the width it is really drawn
    // with.
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    // The list's standard shadow; its offset counts y upwards.
    const TAVOShadow& shadow = TAVOTableView::standardShadow();
    painter.setPen(shadow.color);
    // The shadow is drawn first so that the white text covers it. An offset of (0, -1) puts it 1
    // pixel below the text.
    painter.drawText(QRectF(rect).translated(shadow.offset.x(), -shadow.offset.y()), int(alignment), shown);
    painter.setPen(Qt::white);
    painter.drawText(rect, int(alignment), shown);
    painter.restore();
}

std::unique_ptr<QTextDocument> highlightedForm(const QTextDocument& text, const QFont& font)
{
    // Works on a clone, so the caller's document keeps its look.
    std::unique_ptr<QTextDocument> form(text.clone());
    bool hasFont = false;
    // One fragment with a family or point size of its own is enough to keep the document's default
    // font for all the rest; `font` is used only when no fragment has either.
    for (QTextBlock block = form->begin(); block.isValid() && !hasFont; block = block.next())
        for (auto it = block.begin(); !it.atEnd() && !hasFont; ++it)
            hasFont = it.fragment().charFormat().hasProperty(QTextFormat::FontFamilies) ||
                      it.fragment().charFormat().hasProperty(QTextFormat::FontPointSize);
    if (!hasFont)
        form->setDefaultFont(font);
    QFont bold = form->defaultFont();
    bold.setBold(true);
    form->setDefaultFont(bold);
    const TAVOShadow& shadow = TAVOTableView::standardShadow();
    QTextCharFormat highlighted;
    highlighted.setFontWeight(QFont::Bold);
    highlighted.setForeground(QColor(Qt::white));
    highlighted.setProperty(TAVOChiseledText::ShadowColorProperty, shadow.color);
    highlighted.setProperty(TAVOChiseledText::ShadowOffsetProperty, QSizeF(shadow.offset.x(), shadow.offset.y()));
    highlighted.setProperty(TAVOChiseledText::ShadowBlurRadiusProperty, double(shadow.blurRadius));
    QTextCursor cursor(form.get());
    cursor.select(QTextCursor::Document);
    // Merging replaces only the properties set above, so sizes, families and italics of the
    // fragments stay.
    cursor.mergeCharFormat(highlighted);
    return form;
}

namespace {

// Lives as the control's child; connects to the selection of the list the control lies in.
class SelectionFollower : public QObject {
public:
    SelectionFollower(QWidget* control, std::function<void()> changed)
        : QObject(control), m_control(control), m_changed(std::move(changed))
    {
        control->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The control may be made before it is put into a list, so the search waits for these
        // events.
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            follow();
        return false;
    }

private:
    void follow()
    {
        const auto place = placeOf(m_control);
        QItemSelectionModel* selection = place ? place->list->itemView()->selectionModel() : nullptr;
        // As m_selection is a QPointer, a destroyed model reads as null and cannot be mistaken for
        // a new one at the same address.
        if (selection == m_selection)
            return;
        // Without this, a control moved to another list would go on reacting to the old one.
        disconnect(m_connection);
        m_selection = selection;
        if (selection)
            m_connection = connect(selection, &QItemSelectionModel::selectionChanged, this, [this] {
                m_control->update();
                if (m_changed)
                    m_changed();
            });
    }

    QWidget* m_control;
    std::function<void()> m_changed;
    QPointer<QItemSelectionModel> m_selection;
    QMetaObject::Connection m_connection;
};

} // namespace

void followRowSelection(QWidget* control, std::function<void()> changed)
{
    // The control owns the follower as its parent. A second call adds a second follower, and both
    // then react to each change.
    new SelectionFollower(control, std::move(changed));
}

int movementForKey(const QKeyEvent* key)
{
    // Shift-Tab can arrive as Key_Backtab or as Key_Tab with Shift held; both must move backwards.
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Tab: return shift ? TAVOTextMovementBacktab : TAVOTextMovementTab;
    case Qt::Key_Backtab: return TAVOTextMovementBacktab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return TAVOTextMovementReturn;
    default: return TAVOTextMovementOther;
    }
}

bool refuseFocusUnlessAccepted(QWidget* control)
{
    if (QKTableRowControlAcceptsFirstResponder(control))
        return false;
    // A refusal implies a place, since controls outside a list are accepted. With the focus on the
    // list, its keys keep working.
    if (const auto place = placeOf(control))
        place->list->itemView()->setFocus(Qt::OtherFocusReason);
    return true;
}

namespace {

// The first control of a cell that can take the keyboard focus.
QWidget* firstValidKeyView(TAVOListView* list, int column, int row)
{
    QWidget* cell = list->itemView()->indexWidget(list->indexAtRow(row, column));
    if (!cell)
        return nullptr;
    // The cell's own widget is tried before its descendants.
    QList<QWidget*> candidates{cell};
    candidates += cell->findChildren<QWidget*>();
    // isVisibleTo ignores whether the window itself is shown. Widgets with a focus proxy are left
    // out because setFocus would go to the proxy instead.
    for (QWidget* w : candidates)
        if (w->isEnabled() && w->isVisibleTo(cell->window()) && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy() && QKTableRowControlAcceptsFirstResponder(w))
            return w;
    return nullptr;
}

} // namespace

bool didEndEditing(QWidget* control, int movement)
{
    const auto place = placeOf(control);
    if (!place || place->row < 0 || place->column < 0)
        return false;
    TAVOListView* list = place->list;
    if (movement == TAVOTextMovementOther || (movement == TAVOTextMovementReturn && list->returnKeyBehavior() != 1))
        return false;
    // Targets are pairs of column, then row; the delegate calls below take the same order.
    auto target = list->editTargetAfter(movement, place->column, place->row, false,
                                        [list](int column, int row) { return firstValidKeyView(list, column, row); });
    if (!target)
        return false;
    int column = target->first, row = target->second;
    if (movement == TAVOTextMovementTab) {
        if (auto* table = dynamic_cast<TAVOTableView*>(list); table && table->tableDelegate())
            table->tableDelegate()->tableViewWillTabToColumn(table, &column, &row, place->column, place->row);
        else if (auto* outline = dynamic_cast<TAVOOutlineView*>(list); outline && outline->outlineDelegate())
            outline->outlineDelegate()->tableViewWillTabToColumn(outline, &column, &row, place->column, place->row);
    }
    // Looked up again because the delegate may have changed the cell. If no control there can take
    // the focus, the function leaves before selection, scrolling or focus has changed.
    QWidget* next = firstValidKeyView(list, column, row);
    if (!next)
        return false;
    QAbstractItemView* view = list->itemView();
    view->selectionModel()->select(list->indexAtRow(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(list->indexAtRow(row, column));
    // The focus moves last, so the row is already selected and scrolled to when the focus handlers
    // run.
    next->setFocus(movement == TAVOTextMovementBacktab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

} // namespace QKTableRowControl

bool QKTableRowControlAcceptsFirstResponder(const QWidget* control)
{
    const auto place = QKTableRowControl::placeOf(control);
    // Permission is the default: no list, no cell, no delegate or a delegate without an opinion
    // all give true, and only an explicit false refuses.
    if (!place || place->column < 0 || !place->index.isValid())
        return true;
    if (auto* table = dynamic_cast<TAVOTableView*>(place->list); table && table->tableDelegate())
        return table->tableDelegate()->tableViewShouldEditTableColumn(table, place->column, place->row).value_or(true);
    // Outline delegates know the item by its index in column 0, where table delegates get the row
    // number.
    if (auto* outline = dynamic_cast<TAVOOutlineView*>(place->list); outline && outline->outlineDelegate())
        return outline->outlineDelegate()
            ->outlineViewShouldEditTableColumn(outline, place->column, place->index.siblingAtColumn(0))
            .value_or(true);
    return true;
}

std::optional<QString> QKCellExpansionToolTip(const QString& text, const QFont& font, const QRect& titleRect)
{
    // Text exactly as wide as the rect still fits: 120 in 120 gives no tool tip, 121 gives the
    // text.
    if (text.isEmpty() || QFontMetrics(font).horizontalAdvance(text) <= titleRect.width())
        return std::nullopt;
    return text;
}
