#pragma once
// What the controls inside the rows of a house list share: where a control sits (its list, row and
// column, found from where it lies on the list's viewport), whether its row is highlighted, whether it
// may take the keyboard focus (only where the list's delegate lets that cell be edited), the whole
// text as a tool tip when it is cut off, and handing the end of editing to the list, which moves it on
// to the next control that can take it.
#include <QFont>
#include <QModelIndex>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QPainter;
class QRect;
class QTextDocument;
class QWidget;
class TAVOListView;

namespace QKTableRowControl {

struct Place {
    TAVOListView* list = nullptr;
    QModelIndex index;
    int row = -1;
    int column = -1;
};

// Nothing when the control lies in no house list's row.
std::optional<Place> placeOf(const QWidget* control);
// True when the control's row draws the selected look: the row is selected, or its row view is
// selected or the target of a drop.
bool shouldHighlight(const QWidget* control);
// The font a highlighted row's text is drawn in.
QFont highlightedFont(const QFont& font);
// The text white and bold over the list's standard shadow.
void drawHighlightedText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font,
                         Qt::Alignment alignment);
// The highlighted form of a styled text: the list's standard shadow over the whole text, every font
// bold (`font` first, where the text sets none of its own), and white.
std::unique_ptr<QTextDocument> highlightedForm(const QTextDocument& text, const QFont& font);
// Redraws the control, and calls `changed`, whenever the selection of the list it lies in changes (the
// list is found each time the control is shown or moved to another parent).
void followRowSelection(QWidget* control, std::function<void()> changed);
// The editing movement of a key: Tab, Backtab (Shift-Tab too), Return (and Enter), else Other.
int movementForKey(const QKeyEvent* key);
// When the control may not take the focus, gives it to its list instead; true when it did so.
bool refuseFocusUnlessAccepted(QWidget* control);
// Ends the editing of a row control with a movement (TAVOTextMovement): Tab and Backtab, and Return
// where the list's Return behaviour moves on, take the focus to the next control that can take it, its
// row selected alone. False when the control lies in no list or nothing takes the focus.
bool didEndEditing(QWidget* control, int movement);

} // namespace QKTableRowControl

// True unless the control lies in a list row whose delegate refuses to let that cell be edited.
bool QKTableRowControlAcceptsFirstResponder(const QWidget* control);
// The whole text when, drawn in the font, it does not fit the title rect on one line; nothing otherwise.
std::optional<QString> QKCellExpansionToolTip(const QString& text, const QFont& font, const QRect& titleRect);
