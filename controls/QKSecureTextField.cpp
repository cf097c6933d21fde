/*
 * A line edit in password echo mode that withholds its text from dragging, input-method queries,
 * the copy and cut keys, and the copy and cut entries of the context menu.
 */
#include "controls/QKSecureTextField.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

QKSecureTextField::QKSecureTextField(QWidget* parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setDragEnabled(false);
}

QVariant QKSecureTextField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Only queries that would return text are answered empty; others, such as the cursor
    // rectangle, still reach QLineEdit.
    switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return QString();
    default:
        return QLineEdit::inputMethodQuery(query);
    }
}

void QKSecureTextField::keyPressEvent(QKeyEvent* event)
{
    // Whatever the echo mode has been set to since, the text stays off the clipboard.
    if (event == QKeySequence::Copy || event == QKeySequence::Cut) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void QKSecureTextField::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("edit-copy") || name == QLatin1String("edit-cut"))
            action->setEnabled(false);
    }
    // popup() returns while the menu is still open, so the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
