#pragma once
// What a window manager does and the offscreen platform does not: a window that shows is activated, and
// when the active window hides, the window activated before it that still shows is activated again.
// While a pop-up holds the keyboard and mouse grab, no activation reaches the application.
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

class WindowManagerStandIn : public QObject {
public:
    WindowManagerStandIn() { QCoreApplication::instance()->installEventFilter(this); }
    ~WindowManagerStandIn() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() != QEvent::Show && event->type() != QEvent::Hide) || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
            return false;
        m_stack.removeAll(widget);
        const bool grabbed = QApplication::activePopupWidget() != nullptr;
        if (event->type() == QEvent::Show) {
            m_stack.append(widget);
            if (!grabbed)
                widget->activateWindow();
            return false;
        }
        m_stack.removeAll(nullptr);
        if (!grabbed && !m_stack.isEmpty() && m_stack.last()->isVisible())
            m_stack.last()->activateWindow();
        return false;
    }

private:
    QList<QPointer<QWidget>> m_stack;
};
