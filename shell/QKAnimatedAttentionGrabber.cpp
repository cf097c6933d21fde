/*
 * Animates a floating arrow window with a timer that each step arms again. start() fixes the
 * resting origin and begins the chain; step() reads the window's current position, moves it and
 * chooses the delay before the next step. stop() hides the window and breaks the chain.
 */
#include "shell/QKAnimatedAttentionGrabber.h"

#include "platform/core/Bundle.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>

namespace {
constexpr int kRestDistance = 20;
constexpr int kClosestDistance = 10;
constexpr int kStepMilliseconds = 30;
constexpr int kPauseMilliseconds = 100;
} // namespace

QKAnimatedAttentionGrabber::QKAnimatedAttentionGrabber()
{
    // Above every window, taking no input: the arrow only points.
    m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                        | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->resize(128, 128);
    m_imageView = new QLabel(m_window);
    m_imageView->setGeometry(m_window->rect());
    // Single shot, because step() rearms it with the delay it wants: the pause is just a longer
    // wait.
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &QKAnimatedAttentionGrabber::step);
    setImage(QImage(QStringLiteral(":/images/attentionarrow.png")));
}

QKAnimatedAttentionGrabber::QKAnimatedAttentionGrabber(QPoint focusPoint, const QImage& image)
    : QKAnimatedAttentionGrabber()
{
    setFocusPoint(focusPoint);
    setImage(image);
}

QKAnimatedAttentionGrabber::~QKAnimatedAttentionGrabber()
{
    // The window has no parent to delete it; the label goes with it as its child.
    delete m_window;
}

void QKAnimatedAttentionGrabber::setImage(const QImage& image)
{
    m_image = image;
    m_imageView->setPixmap(QPixmap::fromImage(image));
    // Points, not pixels: a 256-pixel picture at ratio 2 gives 128.
    const QSize size = image.isNull() ? QSize(128, 128) : image.deviceIndependentSize().toSize();
    m_imageView->resize(size);
    m_window->resize(size);
}

void QKAnimatedAttentionGrabber::start()
{
    // A focus point of (500, 300) and a 128-wide window give (436, 320). A focus point set later
    // moves the origin at the next start().
    m_origin = QPoint(m_focusPoint.x() - m_window->width() / 2, m_focusPoint.y() + kRestDistance);
    m_window->move(m_origin);
    m_window->show();
    m_window->raise();
    m_stepTimer.start(kStepMilliseconds);
}

void QKAnimatedAttentionGrabber::step()
{
    const int top = m_window->y();
    // Ten moves bring the distance from 20 to 10, the eleventh to 9 with the long wait, and the
    // step after that comes here and jumps back.
    if (top - m_focusPoint.y() < kClosestDistance) {
        m_window->move(m_origin);
        m_stepTimer.start(kStepMilliseconds);
        return;
    }
    m_window->move(m_window->x(), top - 1);
    m_stepTimer.start(m_window->y() - m_focusPoint.y() < kClosestDistance ? kPauseMilliseconds : kStepMilliseconds);
}

void QKAnimatedAttentionGrabber::stop()
{
    m_window->hide();
    m_stepTimer.stop();
}
