/*
 * Searches and edits trees of child widgets and animates scroll areas. The downward searches rest
 * on subviews() and keep its order, the upward ones follow the parent chain, and a null view
 * simply gives them nothing to find. A smooth scroll is a QVariantAnimation owned by its scroll
 * area and named in a dynamic property of that area, so that a later call can find and stop it.
 * Each animation in turn owns a watcher that listens for user input across the whole application.
 */
#include "controls/TAVONSViewAdditions.h"

#include "foundation/QKLog.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextEdit>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>

namespace TAVONSViewAdditions {

QList<QWidget*> subviews(const QWidget* view)
{
    QList<QWidget*> out;
    // Child windows, such as a dialog parented to the view, are left out. The list is a copy, so a
    // caller may reparent the widgets while walking it.
    if (view)
        for (QObject* child : view->children())
            if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
                out.append(static_cast<QWidget*>(child));
    return out;
}

QWidget* superviewOfClass(const QWidget* view, const QMetaObject& cls)
{
    for (QWidget* up = view ? view->parentWidget() : nullptr; up; up = up->parentWidget())
        if (up->metaObject()->inherits(&cls))
            return up;
    return nullptr;
}

QList<QWidget*> allSubviews(const QWidget* view)
{
    // With subviews A (holding a1) and B the list is A, a1, B.
    QList<QWidget*> out;
    for (QWidget* sub : subviews(view)) {
        out.append(sub);
        out += allSubviews(sub);
    }
    return out;
}

QWidget* firstValidKeyView(const QWidget* view)
{
    // Tests the TabFocus bit, so StrongFocus and WheelFocus pass and ClickFocus does not.
    for (QWidget* sub : allSubviews(view))
        if ((sub->focusPolicy() & Qt::TabFocus) && sub->isEnabled())
            return sub;
    return nullptr;
}

QWidget* subviewOfClass(const QWidget* view, const QMetaObject& cls)
{
    for (QWidget* sub : allSubviews(view))
        if (sub->metaObject()->inherits(&cls))
            return sub;
    return nullptr;
}

QWidget* nextViewAtPoint(const QWidget* view, const QPoint& point)
{
    QWidget* superview = view ? view->parentWidget() : nullptr;
    if (!superview)
        return nullptr;
    const QList<QWidget*> siblings = subviews(superview);
    // Later siblings lie in front, so the walk goes down from the view's own index: from index 2
    // it tries 1, then 0. A view that is a window is not among the siblings: indexOf gives -1, the
    // loop starts at -2 and does not run, and the superview is the answer.
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(view)) - 1; i >= 0; --i) {
        QWidget* sibling = siblings.at(i);
        if (sibling->isVisible() && sibling->geometry().contains(point))
            return sibling;
    }
    return superview;
}

QRect frameOfSubviews(const QWidget* view)
{
    QRect frame;
    // A null rectangle is replaced rather than united, so the first subview sets the start. Hidden
    // subviews count too.
    for (QWidget* sub : subviews(view))
        frame = frame.isNull() ? sub->geometry() : frame.united(sub->geometry());
    return frame;
}

namespace {

// The views that know their own fitting size.
bool sizesItself(const QWidget* view)
{
    // sizeToFit asks this before it looks at subviews, because several of these have inner child
    // widgets, such as a spin box's line edit or a text edit's viewport, that must not be moved
    // about as content.
    return view->layout() || qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QComboBox*>(view)
        || qobject_cast<const QLineEdit*>(view) || qobject_cast<const QAbstractSpinBox*>(view)
        || qobject_cast<const QAbstractSlider*>(view) || qobject_cast<const QLabel*>(view)
        || qobject_cast<const QProgressBar*>(view) || qobject_cast<const QTextEdit*>(view)
        || qobject_cast<const QPlainTextEdit*>(view);
}

} // namespace

void sizeToFit(QWidget* view)
{
    if (!view)
        return;
    if (sizesItself(view)) {
        view->adjustSize();
        return;
    }
    const QList<QWidget*> subs = subviews(view);
    if (subs.isEmpty())
        return;
    // Measured once, before anything moves. Subviews at (10, 20) sized 30 x 40 and at (50, 30)
    // sized 20 x 10 give a box at (10, 20) sized 60 x 40. They move to (0, 0) and (40, 10), and a
    // view at (100, 100) moves to (110, 120), so both stay in place on screen.
    const QRect box = frameOfSubviews(view);
    for (QWidget* sub : subs)
        sub->move(sub->pos() - box.topLeft());
    view->setGeometry(QRect(view->geometry().topLeft() + box.topLeft(), box.size()));
}

QObject* nextResponderOfClass(const QWidget* view, const QMetaObject& cls)
{
    // Compares meta-objects by address: a subclass with its own Q_OBJECT does not match, while one
    // without it shares its base's meta-object and counts as the base.
    for (QObject* up = view ? view->parent() : nullptr; up; up = up->parent())
        if (up->metaObject() == &cls)
            return up;
    return nullptr;
}

QObject* nextResponderOfKindOfClass(const QWidget* view, const QMetaObject& cls)
{
    for (QObject* up = view ? view->parent() : nullptr; up; up = up->parent())
        if (up->metaObject()->inherits(&cls))
            return up;
    return nullptr;
}

void removeAllSubviews(QWidget* view)
{
    for (QWidget* sub : subviews(view)) {
        sub->hide();
        sub->setParent(nullptr);
        // Once detached, the widget has no parent left to delete it, so this call is what frees
        // it.
        sub->deleteLater();
    }
}

QWidget* viewWithAction(const QWidget* view, const QAction* action)
{
    if (!action)
        return nullptr;
    const QList<QWidget*> direct = subviews(view);
    for (QWidget* sub : direct)
        if (sub->actions().contains(const_cast<QAction*>(action)))
            return sub;
    // Goes deeper only when no direct subview offers the action, so a direct subview wins over a
    // nested one that comes earlier in the order.
    for (QWidget* sub : direct)
        if (QWidget* found = viewWithAction(sub, action))
            return found;
    return nullptr;
}

QWidget* nextViewOfClass(const QWidget* view, const QMetaObject& cls, const QPoint& point)
{
    QWidget* superview = view ? view->parentWidget() : nullptr;
    if (!superview)
        return nullptr;
    const QList<QWidget*> siblings = subviews(superview);
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(view)) - 1; i >= 0; --i) {
        QWidget* sibling = siblings.at(i);
        if (sibling->metaObject()->inherits(&cls) && sibling->isVisible() && sibling->geometry().contains(point))
            return sibling;
    }
    return nullptr;
}

QList<QWidget*> viewsWithTag(const QWidget* view, qint64 tag)
{
    QList<QWidget*> out;
    for (QWidget* sub : subviews(view)) {
        const QVariant value = sub->property("tag");
        bool isNumber = false;
        // The conversion fills isNumber before it is read, as && runs left to right. A text such
        // as "abc" converts to 0, and the isNumber test keeps it from matching tag 0.
        if (value.isValid() && value.toLongLong(&isNumber) == tag && isNumber)
            out.append(sub);
    }
    return out;
}

namespace {

QString frameText(const QWidget* view)
{
    const QRect frame = view->geometry();
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

QString yesNo(bool value) { return value ? QStringLiteral("YES") : QStringLiteral("NO"); }

QString className(const QWidget* view) { return QString::fromLatin1(view->metaObject()->className()); }

// Only reads the attribute, so asking does not create a native window, as winId() would.
bool hasLayer(const QWidget* view) { return view->testAttribute(Qt::WA_NativeWindow); }

} // namespace

void debugHierarchy(const QWidget* view) { debugHierarchyWithPrefix(view, QString()); }

void debugHierarchyWithPrefix(const QWidget* view, const QString& prefix)
{
    for (QWidget* sub : subviews(view)) {
        QKLog(QStringLiteral("%@%@ (%@) (Layer? %@)"), prefix, className(sub), frameText(sub), yesNo(hasLayer(sub)));
        debugHierarchyWithPrefix(sub, prefix + QStringLiteral("  "));
    }
}

void debugHierarchyUpward(const QWidget* view)
{
    QString indent;
    for (const QWidget* up = view; up; up = up->parentWidget()) {
        QKLog(QStringLiteral("%@%@ (%@) (Layer? %@) (Autoresizes?  %@)"), indent, className(up), frameText(up),
              yesNo(hasLayer(up)), yesNo(up->layout() != nullptr));
        indent += QStringLiteral("  ");
    }
}

void smoothScrollPoint(QWidget* view, const QPoint& origin)
{
    // The search starts at the parent, so a view that is itself a scroll area scrolls the one
    // around it.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(superviewOfClass(view, QAbstractScrollArea::staticMetaObject)))
        QKNSClipViewAdditions::smoothScrollToPoint(area, origin);
}

} // namespace TAVONSViewAdditions

namespace QKNSClipViewAdditions {

namespace {

const char kAnimationProperty[] = "QKSmoothScrollAnimation";

void setOrigin(QAbstractScrollArea* area, const QPoint& origin)
{
    // A scroll bar limits the value to its range, so a target past the end of the content stops at
    // the end.
    area->horizontalScrollBar()->setValue(origin.x());
    area->verticalScrollBar()->setValue(origin.y());
}

// Ends a running smooth scroll at its target on the first user input.
class UserInputWatcher : public QObject {
public:
    // With the animation as its parent, the watcher is destroyed together with it. The filter sits
    // on the application because the input may be meant for any widget.
    UserInputWatcher(QAbstractScrollArea* area, QVariantAnimation* animation, QPoint target)
        : QObject(animation), m_area(area), m_animation(animation), m_target(target)
    {
        qApp->installEventFilter(this);
    }
    ~UserInputWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            // A mouse move without a pressed button is mere hovering and does not interrupt.
            if (m_area && m_animation && (event->type() != QEvent::MouseMove || QApplication::mouseButtons() != Qt::NoButton)) {
                // Stopped first, so that no later animation step overwrites the target position.
                m_animation->stop();
                setOrigin(m_area, m_target);
            }
            break;
        default:
            break;
        }
        // The base class answers false, so the event still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QAbstractScrollArea> m_area;
    QPointer<QVariantAnimation> m_animation;
    QPoint m_target;
};

} // namespace

void smoothScrollToPoint(QAbstractScrollArea* area, const QPoint& target)
{
    if (!area)
        return;
    // Two animations must not drive the same scroll bars at once.
    if (auto* running = area->property(kAnimationProperty).value<QVariantAnimation*>())
        running->stop();
    auto* animation = new QVariantAnimation(area);
    // OutCubic covers most of the way early: from y 0 to 800, half the time (150 ms) gives 1 -
    // 0.5^3 = 0.875 of the way, y 700.
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // Starts where the bars stand now, so taking over from a running scroll makes no jump.
    animation->setStartValue(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()));
    animation->setEndValue(target);
    QObject::connect(animation, &QVariantAnimation::valueChanged, area,
                     [area](const QVariant& value) { setOrigin(area, value.toPoint()); });
    QObject::connect(animation, &QVariantAnimation::finished, area, [area, animation]() {
        // Cleared only while it still names this animation, so that the entry of a newer one
        // survives.
        if (area->property(kAnimationProperty).value<QVariantAnimation*>() == animation)
            area->setProperty(kAnimationProperty, QVariant());
        animation->deleteLater();
    });
    new UserInputWatcher(area, animation, target);
    area->setProperty(kAnimationProperty, QVariant::fromValue(animation));
    animation->start();
}

bool isSmoothScrolling(const QAbstractScrollArea* area)
{
    const auto* animation = area ? area->property(kAnimationProperty).value<QVariantAnimation*>() : nullptr;
    // The state is tested too, since the property only tells which animation was started last.
    return animation && animation->state() == QAbstractAnimation::Running;
}

} // namespace QKNSClipViewAdditions
