#pragma once
// Hands the keyboard back once a window that a command opened over the project window has gone: the
// project window becomes active again and the view that had the focus there gets it back, so that
// Delete, the arrows and Shift+Up act at once.
#include <QPointer>
#include <QWidget>

class LYRFocusReturn {
public:
    explicit LYRFocusReturn(QWidget* window) : m_window(window), m_focus(window ? window->focusWidget() : nullptr) {}
    ~LYRFocusReturn()
    {
        if (!m_window || !m_window->isVisible())
            return;
        m_window->activateWindow();
        if (m_focus && m_focus->window() == m_window && m_focus->isVisible() && m_focus->isEnabled())
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    LYRFocusReturn(const LYRFocusReturn&) = delete;
    LYRFocusReturn& operator=(const LYRFocusReturn&) = delete;

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;
};
