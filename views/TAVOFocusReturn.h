#pragma once
// Hands the keyboard back at the end of the scope: the view that had the focus in the window gets it
// back, so that Delete, the arrows and Shift+Up act at once. A view that went meanwhile (an item editor
// that the command committed) hands the focus to the nearest view around it that takes the focus, as
// the outline of its editor. After a window that a command opened over the window (a panel), the window
// becomes active again too.
#include <QPointer>
#include <QWidget>

class TAVOFocusReturn {
public:
    enum class Activation { Activate, Keep };
    explicit TAVOFocusReturn(QWidget* window, Activation activation = Activation::Activate)
        : m_window(window), m_focus(window ? window->focusWidget() : nullptr), m_activates(activation == Activation::Activate)
    {
        for (QWidget* w = m_focus ? m_focus->parentWidget() : nullptr; w && w != window; w = w->parentWidget())
            if (w->focusPolicy() != Qt::NoFocus) {
                m_around = w;
                break;
            }
    }
    ~TAVOFocusReturn()
    {
        if (!m_window || !m_window->isVisible())
            return;
        if (m_activates)
            m_window->activateWindow();
        for (QWidget* focus : {m_focus.data(), m_around.data()})
            if (focus && focus->window() == m_window && focus->isVisible() && focus->isEnabled()) {
                focus->setFocus(Qt::ActiveWindowFocusReason);
                return;
            }
    }
    TAVOFocusReturn(const TAVOFocusReturn&) = delete;
    TAVOFocusReturn& operator=(const TAVOFocusReturn&) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_around;
    bool m_activates;
};
