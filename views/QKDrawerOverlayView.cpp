/*
 * Stops mouse and wheel input by accepting it in empty handlers, and paints a translucent shade
 * over whatever lies beneath.
 */
#include "views/QKDrawerOverlayView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

QKDrawerOverlayView::QKDrawerOverlayView(QWidget* parent) : QWidget(parent)
{
    // Keeps mouse events from passing on to the parent widget, even unaccepted ones.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
}

void QKDrawerOverlayView::paintEvent(QPaintEvent*)
{
    // The same light shade as the layer under a window's sheet.
    QPainter painter(this);
    QColor shade = palette().color(QPalette::Shadow);
    // An alpha of 48 out of 255 lets about four fifths of the content show through.
    shade.setAlpha(48);
    painter.fillRect(rect(), shade);
}

void QKDrawerOverlayView::mousePressEvent(QMouseEvent* event) { event->accept(); }
void QKDrawerOverlayView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void QKDrawerOverlayView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void QKDrawerOverlayView::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void QKDrawerOverlayView::wheelEvent(QWheelEvent* event) { event->accept(); }
