/*
 * Clears pixels through the composition mode, and only in the area that the paint event reports.
 */
#include "views/QKDrawerOriginalFrameWipeView.h"

#include "views/QKAutoresizing.h"

#include <QPainter>
#include <QPaintEvent>

QKDrawerOriginalFrameWipeView::QKDrawerOriginalFrameWipeView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QKAutoresizing::fillParent(this);
}

void QKDrawerOriginalFrameWipeView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // With the default source-over mode a transparent fill would change nothing; Clear sets colour
    // and alpha to zero.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(event->rect(), Qt::transparent);
}
