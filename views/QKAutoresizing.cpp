/*
 * Keeps a view at its parent's size with an event filter: a change of parent moves the filter to
 * the new one, and either that or a parent's resize sets the view's geometry.
 */
#include "views/QKAutoresizing.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Owned by the view; watches the view for a new parent and the parent for a new size.
class FillParent : public QObject {
public:
    explicit FillParent(QWidget* view) : QObject(view), m_view(view)
    {
        view->installEventFilter(this);
        follow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::ParentChange)
            follow();
        else if (watched == m_parent && event->type() == QEvent::Resize)
            m_view->setGeometry(m_parent->rect());
        // Only observes, so the event still reaches its widget.
        return false;
    }

private:
    void follow()
    {
        if (m_parent)
            m_parent->removeEventFilter(this);
        m_parent = m_view->parentWidget();
        if (!m_parent)
            return;
        m_parent->installEventFilter(this);
        m_view->setGeometry(m_parent->rect());
    }

    QWidget* m_view;
    // Becomes null when the parent is destroyed, so follow() does not touch a dead widget.
    QPointer<QWidget> m_parent;
};

} // namespace

namespace QKAutoresizing {

void fillParent(QWidget* view)
{
    if (view)
        new FillParent(view);
}

} // namespace QKAutoresizing
