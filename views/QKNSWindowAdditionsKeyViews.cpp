// The key-view loop of the window additions: Tab and Shift-Tab land on a view that can take the focus,
// or leave the focus where it is, and never walk the loop for ever.
#include "views/QKNSWindowAdditionsKeyViews.h"

#include "views/TAVOWindow.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>
#include <QStyleHints>
#include <QWidget>

namespace QKNSWindowAdditions {

namespace {

const char* const kInitialFirstResponderProperty = "QKInitialFirstResponder";

// The widget that takes the focus when this one is given it.
const QWidget* deepestFocusProxy(const QWidget* widget)
{
    const QWidget* target = widget;
    for (int depth = 0; target && target->focusProxy() && depth < 16; ++depth)
        target = target->focusProxy();
    return target;
}

// A view of the walk that qualifies and is not the responder under another name (a widget that hands
// its focus on to the responder, as a spin box to its text).
bool qualifiesAfter(QWidget* window, QWidget* view, const QWidget* responder)
{
    if (!canTakeKeyFocus(window, view))
        return false;
    return view == responder || !responder || deepestFocusProxy(view) != deepestFocusProxy(responder);
}

// A scroll area's viewport: going backwards it stands for the scroll area, which the walk leaves.
QAbstractScrollArea* scrollAreaOfViewport(const QWidget* view)
{
    auto* area = view ? qobject_cast<QAbstractScrollArea*>(view->parentWidget()) : nullptr;
    return area && area->viewport() == view ? area : nullptr;
}

using Step = QWidget* (*)(QWidget*, QWidget*);

enum class WalkEnd { Found, LoopClosed, NoNext };

// Looks at `start` and the views after it (by `step`) until one qualifies, the loop closes on a view
// already visited (that view is the answer) or a view has no neighbour (null).
std::pair<QWidget*, WalkEnd> walk(QWidget* window, QWidget* start, const QWidget* responder, Step step,
                                  QSet<QWidget*>& visited)
{
    for (QWidget* current = start;;) {
        if (qualifiesAfter(window, current, responder))
            return {current, WalkEnd::Found};
        QWidget* neighbour = step(window, current);
        if (!neighbour)
            return {nullptr, WalkEnd::NoNext};
        if (visited.contains(neighbour))
            return {neighbour, WalkEnd::LoopClosed};
        visited.insert(neighbour);
        current = neighbour;
    }
}

bool isViewOf(QWidget* window, const QWidget* responder)
{
    return responder && responder != window && keyViewLoopOwner(responder) == window;
}

QWidget* answer(QWidget* window, QWidget* candidate)
{
    return canTakeKeyFocus(window, candidate) ? candidate : nullptr;
}

bool focus(QWidget* view, Qt::FocusReason reason)
{
    if (!view)
        return false;
    view->setFocus(reason);
    return true;
}

} // namespace

QWidget* keyViewLoopOwner(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->isWindow())
            return const_cast<QWidget*>(w);
        // A sheet shown inside its parent window is a window for the keyboard.
        if (const auto* sheet = qobject_cast<const TAVOWindow*>(w); sheet && sheet->QKisSheet())
            return const_cast<QWidget*>(w);
    }
    return nullptr;
}

namespace {

// The neighbour of the view in the window's loop, along Qt's focus chain in either direction.
QWidget* neighbourKeyView(QWidget* window, QWidget* view, bool forward)
{
    if (!window || !view)
        return nullptr;
    auto step = [forward](QWidget* w) { return forward ? w->nextInFocusChain() : w->previousInFocusChain(); };
    for (QWidget* w = step(view); w && w != view; w = step(w))
        if (w != window && keyViewLoopOwner(w) == window)
            return w;
    return nullptr;
}

} // namespace

QWidget* nextKeyView(QWidget* window, QWidget* view)
{
    return neighbourKeyView(window, view, true);
}

QWidget* previousKeyView(QWidget* window, QWidget* view)
{
    return neighbourKeyView(window, view, false);
}

QWidget* initialFirstResponder(QWidget* window)
{
    if (!window)
        return nullptr;
    const QPointer<QWidget> set = window->property(kInitialFirstResponderProperty).value<QPointer<QWidget>>();
    if (set && keyViewLoopOwner(set) == window)
        return set;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (canTakeKeyFocus(window, w))
            return w;
    return nullptr;
}

void setInitialFirstResponder(QWidget* window, QWidget* view)
{
    if (window)
        window->setProperty(kInitialFirstResponderProperty, QVariant::fromValue(QPointer<QWidget>(view)));
}

bool canTakeKeyFocus(QWidget* window, const QWidget* view)
{
    if (!window || !view || view == window || keyViewLoopOwner(view) != window)
        return false;
    if (view->isHidden() || !view->isVisibleTo(window) || !view->isEnabled())
        return false;
    // The desktop decides whether Tab reaches every control or only those that take text.
    const Qt::FocusPolicy tab =
        QGuiApplication::styleHints()->tabFocusBehavior() == Qt::TabFocusAllControls ? Qt::TabFocus : Qt::StrongFocus;
    return (view->focusPolicy() & tab) == tab;
}

QWidget* keyViewFollowingView(QWidget* window, QWidget* responder)
{
    if (!window)
        return nullptr;
    const bool isView = isViewOf(window, responder);
    QWidget* start = isView ? nextKeyView(window, responder) : initialFirstResponder(window);
    if (!start)
        return answer(window, initialFirstResponder(window));
    QSet<QWidget*> visited{start};
    const auto [candidate, end] = walk(window, start, isView ? responder : nullptr, nextKeyView, visited);
    return answer(window, end == WalkEnd::NoNext ? initialFirstResponder(window) : candidate);
}

QWidget* keyViewPrecedingView(QWidget* window, QWidget* responder)
{
    if (!window)
        return nullptr;
    const bool isView = isViewOf(window, responder);
    const QWidget* from = isView ? responder : nullptr;
    QWidget* start = isView ? previousKeyView(window, responder) : initialFirstResponder(window);
    QWidget* candidate = nullptr;
    QSet<QWidget*> visited;
    if (start) {
        visited.insert(start);
        candidate = walk(window, start, from, previousKeyView, visited).first;
    }
    if (QAbstractScrollArea* area = scrollAreaOfViewport(candidate)) {
        // Out of a view inside a scroll area to the view before the scroll area, not to its viewport.
        candidate = nullptr;
        if (QWidget* before = previousKeyView(window, area)) {
            if (visited.contains(before)) {
                candidate = before;
            } else {
                visited.insert(before);
                candidate = walk(window, before, from, previousKeyView, visited).first;
            }
        }
        if (!candidate)
            candidate = initialFirstResponder(window);
    }
    if (!candidate)
        candidate = initialFirstResponder(window);
    return answer(window, candidate);
}

bool selectKeyViewFollowingView(QWidget* window, QWidget* responder)
{
    return focus(keyViewFollowingView(window, responder), Qt::TabFocusReason);
}

bool selectKeyViewPrecedingView(QWidget* window, QWidget* responder)
{
    return focus(keyViewPrecedingView(window, responder), Qt::BacktabFocusReason);
}

bool selectNextKeyView(QWidget* window)
{
    return window && selectKeyViewFollowingView(window, window->focusWidget());
}

bool selectPreviousKeyView(QWidget* window)
{
    return window && selectKeyViewPrecedingView(window, window->focusWidget());
}

} // namespace QKNSWindowAdditions
