#pragma once
// Text fields whose text is stored in a project: characters that the project's XML cannot hold
// (control characters, U+FFFE, U+FFFF, unpaired surrogates, NUL) are left out as they arrive, typed or
// pasted, and the field says so in a tool tip at the caret. Main thread only.
#include <QPoint>
#include <QString>

class QLineEdit;
class QWidget;

// Keeps the field's text storable from now on.
void QKKeepTextStorable(QLineEdit* field);

// What the field says when it has left characters out.
QString QKUnstorableTextLeftOutMessage();
// Says it at the widget's caret position (`at`, in the widget's coordinates).
void QKShowUnstorableTextLeftOut(QWidget* widget, const QPoint& at);
