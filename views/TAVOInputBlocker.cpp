#include "views/TAVOInputBlocker.h"

#include "platform/core/NotificationCenter.h"
#include "views/TAVOWindow.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

bool isLetThrough(const QObject* receiver);

struct Block {
    quint64 token;
    QPointer<QWidget> scope; // null: the whole application
    bool global;
    QPointer<QWidget> allowed;
};

bool isInside(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

class Filter : public QObject {
public:
    std::vector<Block> blocks;
    quint64 nextToken = 1;

    // The innermost block that covers the widget decides: a block begun later (an alert during a run, a
    // sheet during a modal session) lets its own widgets take input whatever earlier blocks keep out.
    // A window that works when modal is not covered by application-wide blocks.
    const Block* decidingBlock(const QWidget* widget) const
    {
        const auto* window = qobject_cast<const TAVOWindow*>(widget->window());
        const bool worksWhenModal = window && window->worksWhenModal();
        for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
            if (it->global ? worksWhenModal : (!it->scope || !isInside(widget, it->scope)))
                continue;
            return &*it;
        }
        return nullptr;
    }

    // Qt's own modal dialogs (file panels, message boxes) keep input to themselves already; one that
    // opens during a block must take it, with the pop-ups it opens (a completer's list).
    static bool isInQtModalDialog(const QWidget* widget)
    {
        const QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return false;
        if (isInside(widget, modal))
            return true;
        const QWidget* popup = QApplication::activePopupWidget();
        return popup && isInside(widget, popup);
    }

    // The block that keeps input away from the widget now, or null.
    const Block* blockingBlock(const QWidget* widget) const
    {
        if (isInQtModalDialog(widget))
            return nullptr;
        const Block* block = decidingBlock(widget);
        // A block whose allowed widget is gone still covers its scope.
        if (!block || (block->allowed && isInside(widget, block->allowed)))
            return nullptr;
        return block;
    }

    bool blocked(const QObject* receiver) const
    {
        if (blocks.empty() || !receiver || isLetThrough(receiver))
            return false;
        return covered(receiver);
    }

    // Whether a block covers the receiver, let through or not. An action's shortcut is covered unless
    // the action itself is let through: the menu bar and its menus are reachable, their items' keys are
    // not (a menu opened by hand shows each item's own enabling).
    bool covered(const QObject* receiver) const
    {
        if (receiver->isWidgetType())
            return blockingBlock(static_cast<const QWidget*>(receiver)) != nullptr;
        if (const auto* action = qobject_cast<const QAction*>(receiver)) {
            const QList<QObject*> owners = action->associatedObjects();
            for (QObject* o : owners)
                if (o->isWidgetType() && !covered(o))
                    return false;
            return hasGlobalBlock() || !owners.isEmpty();
        }
        return false;
    }

    bool hasGlobalBlock() const
    {
        for (const Block& b : blocks)
            if (b.global)
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (blocks.empty())
            return false;
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const Block* block = blockingBlock(widget);
            if (block && block->allowed) {
                QPointer<QWidget> target = block->allowed;
                // Not from inside the focus change itself, and only while the focus is still out of
                // reach: a view that gives the focus back at once (an edit committed) keeps it where
                // the allowed widget had put it, on a control inside.
                QTimer::singleShot(0, target, [this, target] {
                    const QWidget* now = QApplication::focusWidget();
                    if (target && target->isVisible() && (!now || blockingBlock(now)))
                        TAVOInputBlocker::keyboardTargetIn(target)->setFocus(Qt::OtherFocusReason);
                });
            }
            return false;
        }
        if (!isUserInput(event->type()))
            return false;
        if (blocked(watched)) {
            // A blocked view does not claim the key for itself: shortcuts are still looked up, and
            // those of blocked actions are dropped in their turn.
            if (event->type() == QEvent::ShortcutOverride)
                event->ignore();
            else
                event->accept();
            return true;
        }
        return false;
    }
};

QList<QPointer<QObject>>& letThroughReceivers()
{
    static QList<QPointer<QObject>> receivers;
    return receivers;
}

bool isLetThrough(const QObject* receiver)
{
    QList<QPointer<QObject>>& receivers = letThroughReceivers();
    receivers.removeAll(nullptr);
    const auto listed = [&receivers](const QObject* o) {
        return std::any_of(receivers.begin(), receivers.end(), [o](const QPointer<QObject>& r) { return r == o; });
    };
    if (listed(receiver))
        return true;
    // A widget goes with the one it belongs to: a menu's submenus, a menu bar's extension button.
    if (receiver && receiver->isWidgetType())
        for (const QWidget* w = static_cast<const QWidget*>(receiver)->parentWidget(); w; w = w->parentWidget())
            if (listed(w))
                return true;
    return false;
}

Filter* filter()
{
    static Filter* const f = new Filter;
    static QCoreApplication* installedOn = nullptr;
    if (QCoreApplication* app = QCoreApplication::instance(); app && app != installedOn) {
        app->installEventFilter(f);
        installedOn = app;
    }
    return f;
}

// Windows that go after the application (static owners at exit) unblock when no one listens any more.
void announceChange()
{
    if (QCoreApplication::instance())
        platform::NotificationCenter::defaultCenter().post(TAVOInputBlockerDidChangeNotification);
}

} // namespace

namespace TAVOInputBlocker {

quint64 block(QWidget* scope, QWidget* allowed)
{
    Filter* f = filter();
    const quint64 token = f->nextToken++;
    f->blocks.push_back(Block{token, scope, scope == nullptr, allowed});
    announceChange();
    return token;
}

void unblock(quint64 token)
{
    Filter* f = filter();
    if (std::erase_if(f->blocks, [token](const Block& b) { return b.token == token; }) > 0)
        announceChange();
}

bool isBlocked(const QObject* receiver)
{
    return filter()->blocked(receiver);
}

QWidget* keyboardTargetIn(QWidget* allowed)
{
    for (QWidget* w = allowed; w; w = w->nextInFocusChain()) {
        if (w != allowed && !isInside(w, allowed))
            break;
        if (w->focusPolicy() != Qt::NoFocus && w->isVisibleTo(allowed) && w->isEnabled())
            return w;
        if (w->nextInFocusChain() == allowed)
            break;
    }
    return allowed;
}

void letThrough(QObject* receiver)
{
    if (receiver && !isLetThrough(receiver))
        letThroughReceivers().append(receiver);
}

} // namespace TAVOInputBlocker
