/*
 * Paints a highlighted row's text by lending the cell a restyled document for one paint call, then
 * restoring the saved cell.
 */
#include "views/QKTableRowViewPopUpButton.h"

#include "views/QKTableRowControl.h"

#include <QTextDocument>

QKTableRowViewPopUpButton::QKTableRowViewPopUpButton(QWidget* parent) : QKPopUpButton(parent)
{
    QKTableRowControl::followRowSelection(this, {});
}

bool QKTableRowViewPopUpButton::shouldHighlight() const
{
    return QKTableRowControl::shouldHighlight(this);
}

void QKTableRowViewPopUpButton::paintEvent(QPaintEvent* event)
{
    if (!shouldHighlight()) {
        QKPopUpButton::paintEvent(event);
        return;
    }
    // The highlighted form stands in for the shown text while drawing; the owner's text is put back.
    const QKPopUpButtonCell kept = cell();
    std::unique_ptr<QTextDocument> shown = kept.shownText(currentText(), font(), palette().color(QPalette::Text));
    // Without a document from the cell, the plain text is wrapped in one, margin-free, so that
    // highlightedForm has something to restyle.
    if (!shown) {
        shown = std::make_unique<QTextDocument>();
        shown->setDocumentMargin(0);
        shown->setDefaultFont(font());
        shown->setPlainText(currentText());
    }
    cell().setDisplayAttributedString(QKTableRowControl::highlightedForm(*shown, font()).get());
    QKPopUpButton::paintEvent(event);
    // Without this the white text would stay in the cell for later, unhighlighted paints.
    cell() = kept;
}
