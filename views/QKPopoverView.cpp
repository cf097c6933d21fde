#include "views/QKPopoverView.h"

#include <QApplication>
#include <QEvent>

QKPopoverView::QKPopoverView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    // The view and its frame hold palettes of their own, which a switch of the application's does not
    // reach: the application itself tells of the switch.
    qApp->installEventFilter(this);
    followApplicationAppearance();
}

QKPopoverView::~QKPopoverView()
{
    qApp->removeEventFilter(this);
}

void QKPopoverView::followApplicationAppearance()
{
    // The application's palette is its appearance; a frame with a palette of its own is brought in line.
    const QPalette appearance = QApplication::palette();
    if (QWidget* frame = parentWidget()) {
        frame->setPalette(appearance);
        frame->setAutoFillBackground(true);
    }
    setPalette(appearance);
}

bool QKPopoverView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        followApplicationAppearance();
    return QWidget::event(event);
}

bool QKPopoverView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        followApplicationAppearance();
    return QWidget::eventFilter(watched, event);
}
