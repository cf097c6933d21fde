#pragma once
// Return and Enter press a dialog's default button, Escape its cancelling one, as in any dialog. The keys
// count when no control inside `window` took them for itself: a text field, or an open pop-up list that
// Return chooses from, keep theirs. Works for a sheet inside another window too.
class QPushButton;
class QWidget;

// A null cancel button leaves Escape alone. Disabled or hidden buttons are not pressed.
void QKBindDialogKeys(QWidget* window, QPushButton* defaultButton, QPushButton* cancelButton);

// Escape and the desktop's Close keys (Ctrl+W among them) close the window, as they do any panel. The
// keys are the window's own shortcuts, so they come before what a control inside would make of them.
void QKBindCloseKeys(QWidget* window);
