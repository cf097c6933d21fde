#pragma once
// The program's error window as a person meets it: while the watch lives, `look` sees the window once
// it shows, and the window is then closed with Return.
#include "foundation/QKErrorController.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

class ErrorWindowWatch {
public:
    explicit ErrorWindowWatch(std::function<void(QWidget*)> look) : m_look(std::move(look))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* window = shownWindow();
            if (!window || !window->isVisible())
                return;
            m_poll.stop();
            m_look(window);
            m_seen = true;
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Return);
        });
        m_poll.start();
    }
    // Whether the window came and has gone again.
    bool cameAndWent() const { return m_seen && !shownWindow(); }

private:
    static QWidget* shownWindow()
    {
        return qobject_cast<QWidget*>(QKErrorController::errorControllerForMainThread()->errorWindow());
    }

    std::function<void(QWidget*)> m_look;
    QTimer m_poll;
    bool m_seen = false;
};
