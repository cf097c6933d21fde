#pragma once
// View-tree searches over widgets and smooth scrolling of scroll areas. A widget's subviews are its
// direct child widgets in stacking order (the first is the rearmost); a "clip view" is the viewport of
// a QAbstractScrollArea, whose scroll bars hold its bounds origin.
#include <QList>
#include <QPoint>
#include <QRect>

class QAbstractScrollArea;
class QWidget;
struct QMetaObject;

namespace TAVONSViewAdditions {

QList<QWidget*> subviews(const QWidget* view);
// The nearest ancestor (never the view itself) that inherits the class; nullptr when none.
QWidget* superviewOfClass(const QWidget* view, const QMetaObject& cls);
// Every descendant, depth first: each subview followed at once by its own descendants.
QList<QWidget*> allSubviews(const QWidget* view);
// The first descendant that can take keyboard focus by Tab, each subview before its descendants.
QWidget* firstValidKeyView(const QWidget* view);
// The first descendant that inherits the class, in the order of firstValidKeyView.
QWidget* subviewOfClass(const QWidget* view, const QMetaObject& cls);
// The nearest sibling behind the view that has a visible widget at the point (in the superview's
// coordinates): that sibling, else the superview; nullptr without a superview.
QWidget* nextViewAtPoint(const QWidget* view, const QPoint& point);
// The union of the subviews' frames; an empty rectangle without subviews.
QRect frameOfSubviews(const QWidget* view);
// Scrolls the nearest enclosing scroll area smoothly so that `origin` becomes its top-left content
// point; nothing when there is none.
void smoothScrollPoint(QWidget* view, const QPoint& origin);

} // namespace TAVONSViewAdditions

namespace QKNSClipViewAdditions {

// Animates the scroll area's origin to `target` in 0.3 seconds, easing out. A key press, click, drag or
// wheel turn anywhere in the application while it runs puts the area at the target at once.
void smoothScrollToPoint(QAbstractScrollArea* area, const QPoint& target);
// True while a smooth scroll of the area runs.
bool isSmoothScrolling(const QAbstractScrollArea* area);

} // namespace QKNSClipViewAdditions
