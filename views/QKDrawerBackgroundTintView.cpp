/*
 * Lays a translucent black over its parent's area when the palette is dark; the colour is worked
 * out at each paint, so nothing is cached.
 */
#include "views/QKDrawerBackgroundTintView.h"

#include "views/QKAutoresizing.h"

#include <QEvent>
#include <QPainter>

QKDrawerBackgroundTintView::QKDrawerBackgroundTintView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QKAutoresizing::fillParent(this);
}

QColor QKDrawerBackgroundTintView::tintColor() const
{
    // Lightness runs from 0 to 255: 127 still gets the tint, 128 does not.
    if (palette().color(QPalette::Window).lightness() < 128)
        return QColor::fromRgbF(0, 0, 0, 0.67f);
    return QColor(Qt::transparent);
}

void QKDrawerBackgroundTintView::paintEvent(QPaintEvent*)
{
    const QColor tint = tintColor();
    if (tint.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), tint);
}

bool QKDrawerBackgroundTintView::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        update();
    return QWidget::event(event);
}
