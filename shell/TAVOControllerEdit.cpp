// The Edit menu: Cut, Copy, Paste, Delete and Select All act on what has the keyboard focus, a text
// field, an image well or a list view (the chapter outline copies its selected rows as text), and are
// enabled by what that holds; the items follow the focused view's selection and content as they change.
#include "shell/TAVOControllerMenus_p.h"

#include "views/TAVOImageView.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOTableView.h"
#include "views/TAVOWindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The Audiobook menu's Remove of the application's menu bar, the project's Delete.
QAction* applicationRemoveItem()
{
    TAVOController* controller = TAVOController::sharedController();
    LYRProjectWindowMenus* menus = controller ? controller->projectWindowMenus() : nullptr;
    return menus ? menus->item(LYRProjectWindowMenus::Item::Remove) : nullptr;
}

bool clipboardHasText()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// The menu bar holds the focus only on loan, while the keyboard walks the menus (Alt, a menu left by
// Escape), and an open menu (a click, Alt and a letter, F10) while it is up: neither is ever what the
// Edit items act on.
bool isMenuFocus(const QWidget* focus)
{
    return qobject_cast<const QMenuBar*>(focus) || qobject_cast<const QMenu*>(focus);
}

QWidget* textOf(QWidget* focus)
{
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit())
        return combo->lineEdit();
    return focus;
}

bool canEditLine(const QLineEdit* field, TAVOEditCommand command)
{
    const bool shown = field->echoMode() == QLineEdit::Normal;
    switch (command) {
    case TAVOEditCommand::Cut: return shown && !field->isReadOnly() && field->hasSelectedText();
    case TAVOEditCommand::Copy: return shown && field->hasSelectedText();
    case TAVOEditCommand::Paste: return !field->isReadOnly() && clipboardHasText();
    case TAVOEditCommand::Delete: return !field->isReadOnly() && field->hasSelectedText();
    case TAVOEditCommand::SelectAll: return !field->text().isEmpty();
    }
    return false;
}

template <typename TextView>
bool canEditText(const TextView* view, TAVOEditCommand command)
{
    const bool selection = view->textCursor().hasSelection();
    switch (command) {
    case TAVOEditCommand::Cut: return !view->isReadOnly() && selection;
    case TAVOEditCommand::Copy: return selection;
    case TAVOEditCommand::Paste: return !view->isReadOnly() && view->canPaste();
    case TAVOEditCommand::Delete: return !view->isReadOnly() && selection;
    case TAVOEditCommand::SelectAll: return !view->document()->isEmpty();
    }
    return false;
}

template <typename TextView>
void editText(TextView* view, TAVOEditCommand command)
{
    switch (command) {
    case TAVOEditCommand::Cut: view->cut(); break;
    case TAVOEditCommand::Copy: view->copy(); break;
    case TAVOEditCommand::Paste: view->paste(); break;
    case TAVOEditCommand::Delete: {
        QTextCursor cursor = view->textCursor();
        cursor.removeSelectedText();
        view->setTextCursor(cursor);
        break;
    }
    case TAVOEditCommand::SelectAll: view->selectAll(); break;
    }
}

// Copy, Paste (where the list has it) and Select All of a list view.
template <typename ListView>
void editList(ListView* view, TAVOEditCommand command)
{
    if (command == TAVOEditCommand::Copy)
        view->copy();
    else if (command == TAVOEditCommand::SelectAll)
        view->selectAll();
    else if constexpr (requires { view->paste(); }) {
        if (command == TAVOEditCommand::Paste)
            view->paste();
    }
}

} // namespace

bool TAVOCanEdit(QWidget* target, TAVOEditCommand command)
{
    if (!target)
        return false;
    if (const auto* field = qobject_cast<const QLineEdit*>(target))
        return canEditLine(field, command);
    if (const auto* text = qobject_cast<const QTextEdit*>(target))
        return canEditText(text, command);
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(target))
        return canEditText(plain, command);
    if (auto* outline = qobject_cast<TAVOOutlineView*>(target)) {
        // Copy puts the selected rows on the clipboard as text; Delete is the project's Remove.
        switch (command) {
        case TAVOEditCommand::Copy: return outline->copyToClipboardStyle() != 0 && !outline->selectedRows().isEmpty();
        case TAVOEditCommand::SelectAll: return outline->numberOfRows() > 0;
        case TAVOEditCommand::Delete: {
            LYRProjectWindowController* controller = TAVOProjectWindowController();
            QAction* remove = controller && controller->isMenuTarget() ? applicationRemoveItem() : nullptr;
            return remove && outline->window() == controller->window() && controller->validateMenuItem(remove);
        }
        default: return false;
        }
    }
    if (const auto* well = qobject_cast<const TAVOImageView*>(target)) {
        switch (command) {
        case TAVOEditCommand::Cut:
        case TAVOEditCommand::Delete: return well->canDelete();
        case TAVOEditCommand::Copy: return well->canCopy();
        case TAVOEditCommand::Paste: return well->canPaste();
        case TAVOEditCommand::SelectAll: return false;
        }
        return false;
    }
    if (const auto* table = qobject_cast<const TAVOTableView*>(target)) {
        switch (command) {
        case TAVOEditCommand::Copy: return table->validateMenuItem(QStringLiteral("copy:"));
        case TAVOEditCommand::Paste: return table->validateMenuItem(QStringLiteral("paste:"));
        case TAVOEditCommand::SelectAll: return table->validateMenuItem(QStringLiteral("selectAll:"));
        default: return false;
        }
    }
    return false;
}

namespace {

void edit(QWidget* target, TAVOEditCommand command)
{
    if (TAVOMenusBlocked() || !TAVOCanEdit(target, command))
        return;
    if (auto* field = qobject_cast<QLineEdit*>(target)) {
        switch (command) {
        case TAVOEditCommand::Cut: field->cut(); break;
        case TAVOEditCommand::Copy: field->copy(); break;
        case TAVOEditCommand::Paste: field->paste(); break;
        case TAVOEditCommand::Delete: field->del(); break;
        case TAVOEditCommand::SelectAll: field->selectAll(); break;
        }
    } else if (auto* text = qobject_cast<QTextEdit*>(target)) {
        editText(text, command);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) {
        editText(plain, command);
    } else if (auto* outline = qobject_cast<TAVOOutlineView*>(target)) {
        if (command == TAVOEditCommand::Delete)
            applicationRemoveItem()->trigger();
        else
            editList(outline, command);
    } else if (auto* well = qobject_cast<TAVOImageView*>(target)) {
        switch (command) {
        case TAVOEditCommand::Cut: well->cut(); break;
        case TAVOEditCommand::Copy: well->copy(); break;
        case TAVOEditCommand::Paste: well->paste(); break;
        case TAVOEditCommand::Delete: well->deleteImage(); break;
        case TAVOEditCommand::SelectAll: break;
        }
    } else if (auto* table = qobject_cast<TAVOTableView*>(target)) {
        editList(table, command);
    }
}

} // namespace

QWidget* TAVOController::editTarget() const
{
    QWidget* focus = QApplication::focusWidget();
    if (isMenuFocus(focus)) {
        // The view the focus came from, while it is in the window of the menus.
        QWidget* behind = m_menus ? m_menus->editTarget.data() : nullptr;
        const QWidget* window = focus->window() == focus ? QApplication::activeWindow() : focus->window();
        focus = behind && behind->window() == window && behind->isVisible() ? behind : nullptr;
    }
    return textOf(focus);
}

void TAVOController::followEditTarget(QWidget* focus)
{
    if (isMenuFocus(focus))
        return;
    // Every item follows what the focused view holds: a text's selection and emptiness, a list's
    // selection and rows, a well's image.
    for (const QMetaObject::Connection& connection : std::as_const(m_menus->editTargetConnections))
        disconnect(connection);
    m_menus->editTargetConnections.clear();
    m_menus->editTarget = focus;
    focus = textOf(focus);
    const auto follow = [this](auto* sender, auto... signal) {
        (m_menus->editTargetConnections.append(connect(sender, signal, this, &TAVOController::scheduleMenuValidation)), ...);
    };
    m_menus->editTargetSelection = {};
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        follow(field, &QLineEdit::selectionChanged, &QLineEdit::textChanged);
        // Only what the user selects while the field (or its combo box) has the focus counts: a field
        // deselects as the focus leaves it.
        const QPointer<QWidget> owner = m_menus->editTarget;
        const auto remember = [this, field, owner] {
            if (owner && owner->hasFocus())
                m_menus->editTargetSelection = {int(field->selectionStart()), int(field->selectionLength()),
                                                field->hasSelectedText() && field->cursorPosition() == field->selectionStart()};
        };
        remember();
        m_menus->editTargetConnections.append(connect(field, &QLineEdit::selectionChanged, this, remember));
    } else if (auto* text = qobject_cast<QTextEdit*>(focus))
        follow(text, &QTextEdit::selectionChanged, &QTextEdit::textChanged);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        follow(plain, &QPlainTextEdit::selectionChanged, &QPlainTextEdit::textChanged);
    else if (auto* well = qobject_cast<TAVOImageView*>(focus))
        follow(well, &TAVOImageView::action);
    else if (auto* list = qobject_cast<QAbstractItemView*>(focus); list && list->model()) {
        if (list->selectionModel())
            follow(list->selectionModel(), &QItemSelectionModel::selectionChanged);
        follow(list->model(), &QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
               &QAbstractItemModel::modelReset, &QAbstractItemModel::layoutChanged);
    }
}

// The menu bar takes the keyboard only on loan (Alt, a menu left by Escape), as an open menu does; but
// a text field deselects when the focus leaves it for the bar. It gets its selection back at once, so
// that it shows and Cut and Copy still find it.
void TAVOController::giveBackSelectionLentToMenuBar(QWidget* old)
{
    auto* field = qobject_cast<QLineEdit*>(textOf(old));
    if (!field || old != m_menus->editTarget || field->hasSelectedText())
        return;
    const Menus::TextSelection selection = m_menus->editTargetSelection;
    if (selection.start < 0 || selection.length <= 0 || selection.start + selection.length > field->text().size())
        return;
    if (selection.cursorAtStart)
        field->setSelection(selection.start + selection.length, -selection.length);
    else
        field->setSelection(selection.start, selection.length);
}

// --- Edit menu ---------------------------------------------------------------------------------------------------

void TAVOController::cut() { edit(editTarget(), TAVOEditCommand::Cut); }
void TAVOController::copy() { edit(editTarget(), TAVOEditCommand::Copy); }
void TAVOController::paste() { edit(editTarget(), TAVOEditCommand::Paste); }
void TAVOController::delete_() { edit(editTarget(), TAVOEditCommand::Delete); }
void TAVOController::selectAll() { edit(editTarget(), TAVOEditCommand::SelectAll); }
