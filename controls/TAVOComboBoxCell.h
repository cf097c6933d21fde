#pragma once
// The application's combo box for boxes that hold a plain item list (the project window's author and
// genre boxes). Built on the kit box, so it completes typed text from its items ignoring case while
// keeping what the user typed, skips disabled items, sizes its list to the widest item and puts the
// value it had back on Escape; besides, its list shows the typed text bold inside the items, its text
// area can be moved up by a number of points, and at the end of an edit a value that equals an item
// ignoring case takes the first such item's spelling.
#include "controls/QKComboBox.h"

class TAVOComboBoxCell : public QKComboBox {
    Q_OBJECT
public:
    explicit TAVOComboBoxCell(QWidget* parent = nullptr);

    // Points by which the text area grows upward (its top moves up, its bottom stays).
    void setDrawingRectHeightAdjustment(qint64 adjustment);
    qint64 drawingRectHeightAdjustment() const { return m_drawingRectHeightAdjustment; }
    QRect drawingRectForBounds(const QRect& platformRect) const;

    // The first item that equals the value ignoring case gives its spelling.
    void endEditing() override;

protected:
    QRect fieldEditorFrame(const QRect& platformFrame) const override;
    void typedTextChanged(const QString& typed) override;

private:
    qint64 m_drawingRectHeightAdjustment = 0;
};
