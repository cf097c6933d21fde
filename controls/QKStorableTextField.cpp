/*
 * Filters a line edit after each user edit, restoring the caret and explaining the loss in a tool
 * tip.
 */
#include "controls/QKStorableTextField.h"

#include "platform/core/PropertyList.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPoint>
#include <QToolTip>

QString QKUnstorableTextLeftOutMessage()
{
    return QCoreApplication::translate("QKStorableTextField",
                                       "Control characters and other characters a project cannot store were left out.");
}

void QKShowUnstorableTextLeftOut(QWidget* widget, const QPoint& at)
{
    if (!widget)
        return;
    QToolTip::showText(widget->mapToGlobal(at), QKUnstorableTextLeftOutMessage(), widget);
}

void QKKeepTextStorable(QLineEdit* field)
{
    if (!field)
        return;
    // setText() does not emit textEdited, so the call below cannot re-enter this handler; text set
    // by code is not filtered.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        if (platform::PropertyList::isStorableText(text))
            return;
        // The caret stays after what was typed, less what was left out before it.
        const int caret = field->cursorPosition();
        // The filtered prefix gives the new caret: for "a", a control character and "b" with the
        // caret at 2, it is 1.
        const qsizetype before = platform::PropertyList::storableText(text.left(caret)).size();
        field->setText(platform::PropertyList::storableText(text));
        field->setCursorPosition(int(before));
        // setText() clears the modified flag, although the user did edit.
        field->setModified(true);
        QKShowUnstorableTextLeftOut(field, QPoint(0, field->height()));
    });
}
