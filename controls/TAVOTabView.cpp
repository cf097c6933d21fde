/*
 * Switches tabs and fits the window to the selected page. Clicks and calls from code both end in
 * selectTabViewItem(), which takes a custom view off its page, switches, resizes the window, puts
 * the view back, sets the focus and then tells the delegate. Between selections a custom view may
 * lie outside the widget tree, so the item has to delete it itself in that state. Pages without a
 * custom view are sized by TAVONSTabViewAdditions.
 */
#include "controls/TAVOTabView.h"

#include "controls/TAVONSTabViewAdditions.h"
#include "foundation/QKKitUtilities.h"

#include <QScreen>
#include <QTabBar>

// --- Items --------------------------------------------------------------------------------------------------

TAVOTabViewItem::TAVOTabViewItem(QWidget* parent) : QWidget(parent) {}

TAVOTabViewItem::~TAVOTabViewItem()
{
    // A custom view lying outside the tree while another tab was up still belongs to the item.
    if (m_customView && m_customView->parentWidget() != this)
        delete m_customView;
}

void TAVOTabViewItem::setImage(const QImage& image)
{
    m_image = image;
    // QTabWidget keeps its pages in an inner stacked widget, so the tab view is not the direct
    // parent and has to be searched for upwards.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tabView = qobject_cast<TAVOTabView*>(w)) {
            tabView->itemImageChanged(this);
            break;
        }
}

void TAVOTabViewItem::setCustomView(QWidget* view)
{
    if (m_customView == view)
        return;
    if (m_customView && m_customView->parentWidget() != this)
        delete m_customView;
    m_customView = view;
    if (view) {
        // The view waits without a parent until its page is selected; hidden, because a visible
        // widget without a parent is a window of its own.
        view->setParent(nullptr);
        view->hide();
    }
}

bool TAVOTabViewItem::isShowingCustomView() const
{
    // isVisibleTo() leaves out whether the item itself is on screen, so the answer also holds
    // while the window is hidden.
    return m_customView && m_customView->parentWidget() == this && m_customView->isVisibleTo(this);
}

void TAVOTabViewItem::takeAwayCustomView()
{
    // The page stands empty while the window takes the view's size, so nothing inside it is moved.
    if (m_customView && m_customView->parentWidget() == this) {
        m_customView->hide();
        m_customView->setParent(nullptr);
    }
}

void TAVOTabViewItem::installCustomView()
{
    if (!m_customView)
        return;
    m_customView->setParent(this);
    m_customView->move(0, 0);
    // setParent() leaves a widget hidden, so it must be shown again here.
    m_customView->show();
}

// --- The tab view -------------------------------------------------------------------------------------------

TAVOTabView::TAVOTabView(QWidget* parent) : QTabWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // setCurrentWidget() emits currentChanged as well; m_selecting keeps that from starting a
    // second selection inside the first. When the last tab goes, currentWidget() is null and the
    // selection is ignored.
    connect(this, &QTabWidget::currentChanged, this, [this] {
        if (!m_selecting)
            selectTabViewItem(currentWidget());
    });
}

int TAVOTabView::imageSideForLabelHeight(const QImage& image, int labelHeight)
{
    // Measured in device-independent pixels: an image 40 pixels high with a ratio of 2 counts as
    // 20, and before a label 16 high its side becomes 16.
    const int height = int(image.deviceIndependentSize().height());
    return height > labelHeight ? labelHeight : height;
}

int TAVOTabView::addTabViewItem(TAVOTabViewItem* item, const QString& label)
{
    const int index = addTab(item, label);
    itemImageChanged(item);
    return index;
}

void TAVOTabView::itemImageChanged(TAVOTabViewItem* item)
{
    const int index = indexOf(item);
    if (index < 0)
        return;
    const QImage image = item->image();
    setTabIcon(index, image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    if (!image.isNull()) {
        // The icon size applies to the whole tab bar, so the image set last decides it for every
        // tab.
        const int side = imageSideForLabelHeight(image, tabBar()->fontMetrics().height());
        setIconSize(QSize(side, side));
    }
}

void TAVOTabView::selectTabViewItem(QWidget* page)
{
    if (!page || indexOf(page) < 0)
        return;
    auto* item = qobject_cast<TAVOTabViewItem*>(page);
    QPointer<QWidget> responder;
    const bool custom = item && item->customView();
    if (custom) {
        QWidget* initial = item->initialFirstResponder();
        // Only a responder inside the custom view is kept; any other is replaced by null in the
        // item further down.
        responder = initial && item->customView()->isAncestorOf(initial) ? initial : nullptr;
        item->takeAwayCustomView();
    }
    m_selecting = true;
    setCurrentWidget(page);
    m_selecting = false;
    resizeToFitContent();
    if (custom && !item->isShowingCustomView()) {
        item->installCustomView();
        item->setInitialFirstResponder(responder);
        if (responder)
            responder->setFocus(Qt::OtherFocusReason);
    }
    if (m_delegate && item)
        m_delegate->tabViewReallyDidSelectTabViewItem(this, item);
}

void TAVOTabView::resizeToFitContent()
{
    auto* item = qobject_cast<TAVOTabViewItem*>(currentWidget());
    if (item && item->customView()) {
        // The view's own size is the target here, so it must not have been stretched or squeezed
        // by a layout beforehand.
        resizeToFitTabViewCustomView();
        return;
    }
    TAVONSTabViewAdditions::resizeToFitContent(this);
}

void TAVOTabView::resizeToFitTabViewCustomView()
{
    auto* item = qobject_cast<TAVOTabViewItem*>(currentWidget());
    QWidget* view = item ? item->customView() : nullptr;
    if (!view)
        return;
    const QSize page = item->size();
    // The window changes by the difference between view and page: a 400 x 300 view on a 360 x 340
    // page gives dw 40 and dh -40.
    const int dw = view->width() - page.width();
    const int dh = view->height() - page.height();
    QWidget* top = window();
    if (top == this || m_windowResizeMode == 0)
        return;
    QRectF frame = top->geometry();
    frame.setWidth(frame.width() + dw);
    frame.setHeight(frame.height() + dh);
    // Widgets count y downwards: keeping the top edge leaves y as it is.
    if (!(m_windowResizeMode & KeepTop)) {
        // With dh -40 the centre stays put when the top moves down 20; with neither vertical bit
        // set it moves down 40, which keeps the bottom edge.
        if (m_windowResizeMode & KeepVerticalCentre)
            frame.moveTop(frame.top() - dh / 2.0);
        else
            frame.moveTop(frame.top() - dh);
    }
    // Setting the width kept the left edge, so with dw 40 the frame moves left by 40 to hold the
    // right edge, or by 20 to hold the centre.
    if (m_windowResizeMode & KeepRight)
        frame.moveLeft(frame.left() - dw);
    else if (m_windowResizeMode & KeepHorizontalCentre)
        frame.moveLeft(frame.left() - dw / 2.0);
    // Moved, never shrunk, back onto the screen's visible area.
    if (const QScreen* screen = top->screen())
        frame = QKConstrainRectToRect(frame, QRectF(screen->availableGeometry()));
    // Without a layout nothing passes the window's new size on to the tab view, so it is resized
    // by the same difference.
    if (!top->layout() && parentWidget() == top)
        resize(width() + dw, height() + dh);
    // Halving an odd difference leaves half pixels; rounding outwards may add a pixel but never
    // cuts into the view's space.
    top->setGeometry(frame.toAlignedRect());
}
