#pragma once
// The one component that keeps the user's input away from what is blocked: modal sessions block every
// window but their own, and a sheet blocks the content of the window it covers. Blocked user input
// (mouse, keys, wheel, touch, context menus, shortcuts) is dropped before any widget sees it; focus that
// lands on a blocked widget is handed to the allowed one. Blocks nest: the innermost block that covers a
// widget decides, so a dialog or sheet begun during a run takes input while the run's block stands;
// Qt's own modal dialogs are left to Qt's modality.
#include <QString>
#include <QtGlobal>

class QObject;
class QWidget;

// Posted (no sender) whenever a block begins or ends: a modal session, a sheet or a run came or went.
inline const QString TAVOInputBlockerDidChangeNotification = QStringLiteral("TAVOInputBlockerDidChangeNotification");

namespace TAVOInputBlocker {

// Blocks input to every widget inside `scope` (every widget of the application when scope is null)
// except `allowed` and its descendants. Answers a token for unblock().
quint64 block(QWidget* scope, QWidget* allowed);
void unblock(quint64 token);

// Where the keyboard goes when input may reach only `allowed`: the first control inside it that takes
// the focus (a run's Cancel inside its sheet), else `allowed` itself.
QWidget* keyboardTargetIn(QWidget* allowed);

// True when user input sent to this receiver would be dropped now.
bool isBlocked(const QObject* receiver);

// Input for this receiver (an action every window offers, as Quit; the menu bar, whose items' own
// enabling decides what stays live) and for the widgets inside it is never dropped, whatever blocks
// stand; it goes with the receiver.
void letThrough(QObject* receiver);

} // namespace TAVOInputBlocker
