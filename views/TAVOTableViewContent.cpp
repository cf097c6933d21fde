// What the house table copies, pastes and shows while it is empty.
#include "views/TAVOTableView.h"
#include "views/TAVOTableViewEmptyStringOverlayView.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>
#include <QTimer>

namespace {

// Copied text is offered under this type as well as plain text, so a program that knows tables can
// paste cells.
const QString kTabularTextType = QStringLiteral("text/tab-separated-values");

} // namespace

QString TAVOTableView::stringFromSelection() const
{
    return stringFromSelectedRows(false);
}

void TAVOTableView::copy()
{
    // The delegate is offered the new data object first. Both nullopt and false fall through to
    // the selection's text, which is added to that same object, so anything the delegate wrote
    // before declining stays beside it. The clipboard owns the object after setMimeData.
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    auto* mime = new QMimeData;
    if (m_delegate && m_delegate->addDataToPasteboard(mime, this).value_or(false)) {
        clipboard->setMimeData(mime);
        return;
    }
    const QString text = stringFromSelection();
    mime->setText(text);
    mime->setData(kTabularTextType, text.toUtf8());
    clipboard->setMimeData(mime);
}

void TAVOTableView::paste()
{
    if (!m_delegate)
        return;
    const QMimeData* pasted = QApplication::clipboard()->mimeData();
    // Only an explicit false stops the paste; nullopt compares unequal to it and goes on to
    // addDataFromPasteboard. validateMenuItem is stricter and turns nullopt into a disabled item.
    if (m_delegate->canAddDataFromPasteboard(pasted, this) == std::optional<bool>(false))
        return;
    m_delegate->addDataFromPasteboard(pasted, this);
}

bool TAVOTableView::validateMenuItem(const QString& actionName) const
{
    // The delegate's hooks take a non-const table, hence the cast in this const method.
    auto* self = const_cast<TAVOTableView*>(this);
    if (actionName == QLatin1String("copy:")) {
        if (m_delegate)
            if (const auto answer = m_delegate->canAddDataToPasteboard(self))
                return *answer;
        return m_copyToClipboardStyle != 0 && numberOfRows() > 0;
    }
    if (actionName == QLatin1String("paste:")) {
        if (m_delegate)
            if (const auto answer = m_delegate->canAddDataFromPasteboard(QApplication::clipboard()->mimeData(), self))
                return *answer;
        return false;
    }
    if (actionName == QLatin1String("selectAll:"))
        return numberOfRows() > 0;
    return true;
}

void TAVOTableView::reloadData()
{
    syncEmptyStringOverlayView();
    // The selection is read before the layout is redone, so that it can be put back afterwards.
    const QList<int> rows = selectedRows();
    doItemsLayout();
    // All or nothing: if rows 2 and 5 were selected and five rows remain, 5 < 5 fails and neither
    // is reselected here.
    if (m_preservesSelectionAfterReloadData && !rows.isEmpty() && rows.last() < numberOfRows()) {
        QItemSelection selection;
        for (int row : rows)
            selection.select(indexAtRow(row, 0), indexAtRow(row, std::max(0, numberOfColumns() - 1)));
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    viewport()->update();
}

void TAVOTableView::syncEmptyStringOverlayView()
{
    // The overlay exists only while there are no rows. The pointer is cleared at once, although
    // deletion waits for the event loop, so a later call can build a new one.
    if (numberOfRows() != 0) {
        if (m_overlay) {
            m_overlay->hide();
            m_overlay->deleteLater();
            m_overlay = nullptr;
        }
        return;
    }
    if (!m_overlay) {
        m_overlay = new TAVOTableViewEmptyStringOverlayView(viewport());
        m_overlay->setTableView(this);
        m_overlay->show();
    }
    // This runs for an existing overlay too, which is how resizeEvent keeps it covering the
    // viewport.
    m_overlay->raise();
    m_overlay->setGeometry(viewport()->rect());
    QTimer::singleShot(1, this, [this] {
        viewport()->update();
        // Rows may have arrived before the timer fires and removed the overlay, so it is tested
        // again. With the table as context, the call is dropped if the table is gone.
        if (m_overlay)
            m_overlay->update();
    });
}

void TAVOTableView::setEmptyString(const QString& text)
{
    m_emptyString = text;
    syncEmptyStringOverlayView();
}

void TAVOTableView::setEmptyAttributedString(const QString& richText)
{
    m_emptyAttributedString = richText;
    syncEmptyStringOverlayView();
}
