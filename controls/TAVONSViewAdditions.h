#pragma once
// View-tree searches over widgets and smooth scrolling of scroll areas. A widget's subviews are its
// direct child widgets in stacking order (the first is the rearmost); a "clip view" is the viewport of
// a QAbstractScrollArea, whose scroll bars hold its bounds origin.
#include <QList>
#include <QPoint>
#include <QRect>

class QAbstractScrollArea;
class QAction;
class QObject;
class QString;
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
// Fits the view to its content. Controls, labels, text views and views with a layout take the size they
// ask for themselves (adjustSize). Any other view with subviews takes the frame of its subviews'
// bounding box: moved by the box's offset from its top left, as large as the box, the subviews moved
// back by that offset so that each stays where it was in the window. Nothing without subviews.
void sizeToFit(QWidget* view);
// The first object up the parent chain after the view whose class is exactly the class; nullptr when none.
QObject* nextResponderOfClass(const QWidget* view, const QMetaObject& cls);
// The first object up the parent chain after the view that inherits the class; nullptr when none.
QObject* nextResponderOfKindOfClass(const QWidget* view, const QMetaObject& cls);
// Takes every subview out of the view at once; they are hidden now and deleted on the next turn of the
// event loop, so a subview may call this from its own signal.
void removeAllSubviews(QWidget* view);
// The first direct subview that offers the action (a tool button's default action, or any action added
// to the widget); failing that the first answer of the same search in each subview in order.
QWidget* viewWithAction(const QWidget* view, const QAction* action);
// As nextViewAtPoint, but only siblings that inherit the class count, and nullptr when none answers.
QWidget* nextViewOfClass(const QWidget* view, const QMetaObject& cls, const QPoint& point);
// The direct subviews whose "tag" property equals the tag, in subview order; widgets without one have no tag.
QList<QWidget*> viewsWithTag(const QWidget* view, qint64 tag);
// Logs one line per descendant, "<class> ({{x, y}, {w, h}}) (Layer? YES|NO)", each level of descendants
// indented by two more blanks; "Layer" tells whether the widget has a native window of its own.
void debugHierarchy(const QWidget* view);
// The lines of debugHierarchy, each led by the prefix.
void debugHierarchyWithPrefix(const QWidget* view, const QString& prefix);
// Logs the view and then each ancestor, indented by two more blanks per level, with "(Autoresizes?  YES|NO)"
// telling whether it lays its subviews out (has a layout).
void debugHierarchyUpward(const QWidget* view);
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
