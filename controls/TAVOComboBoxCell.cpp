/*
 * Passes typed text on as the list's highlight, raises the top of the text area, and settles the
 * value when an edit ends: the list is closed, the highlight cleared and the text compared with
 * the items.
 */
#include "controls/TAVOComboBoxCell.h"

TAVOComboBoxCell::TAVOComboBoxCell(QWidget* parent) : QKComboBox(parent) {}

void TAVOComboBoxCell::setDrawingRectHeightAdjustment(qint64 adjustment)
{
    m_drawingRectHeightAdjustment = adjustment;
    syncFieldEditorFrame();
}

QRect TAVOComboBoxCell::drawingRectForBounds(const QRect& platformRect) const
{
    return platformRect.adjusted(0, -int(m_drawingRectHeightAdjustment), 0, 0);
}

QRect TAVOComboBoxCell::fieldEditorFrame(const QRect& platformFrame) const
{
    return drawingRectForBounds(QKComboBox::fieldEditorFrame(platformFrame));
}

void TAVOComboBoxCell::typedTextChanged(const QString& typed)
{
    setSubstringToHighlight(typed);
}

void TAVOComboBoxCell::endEditing()
{
    if (menuIsVisible())
        hidePopup();
    // What the user typed last is what the list shows bold; the next edit starts plain.
    setSubstringToHighlight(QString());
    const QString value = currentText();
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(value, Qt::CaseInsensitive) == 0) {
            // With an item "Rock", typed "rock" becomes "Rock"; text already spelled that way is
            // not set again.
            if (itemText(i) != value)
                setEditText(itemText(i));
            return;
        }
    }
}
