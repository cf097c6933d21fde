/*
 * Puts up a small badge with a spinner and a label, either as a child of another window or as a
 * window of its own, and can run a modal session for it. The badge may be deleted along with a
 * parent that holds it, so the methods look at the guarded pointer first and setMessage(),
 * setWindowOrigin() and start() build a new badge when it is null. The spinner and label are
 * children of the badge, and their plain pointers are valid only while that pointer is set.
 * m_parked marks a badge that has no place yet: makeWindow() sets it, and setWindowOrigin() or the
 * next start() clears it.
 */
#include "shell/QKFloatingProgressController.h"

#include "platform/core/RunLoop.h"
#include "shell/TAVOApplication.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {
// The width before any message: the label starts at 29 and is 54 wide, which leaves 11 on its
// right. setMessage() changes the width from here by differences.
constexpr int kBadgeWidth = 94;
constexpr int kBadgeHeight = 48;
constexpr int kFadeMilliseconds = 50;
} // namespace

// The spinning indicator: twelve spokes, the brightest one going round.
class QKFloatingProgressSpinner : public QWidget {
public:
    explicit QKFloatingProgressSpinner(QWidget* parent) : QWidget(parent)
    {
        m_timer.setInterval(80);
        // Twelve ticks of 80 ms bring the bright spoke round once in 960 ms.
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_phase = (m_phase + 1) % 12;
            update();
        });
    }
    void startAnimation() { m_timer.start(); }
    void stopAnimation() { m_timer.stop(); }
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        const double radius = std::min(width(), height()) / 2.0;
        for (int i = 0; i < 12; ++i) {
            // Ticks since spoke i was the bright one; adding 12 keeps the remainder from going
            // negative. With m_phase 0, spoke 0 has age 0 and full opacity, while spoke 11 has age
            // 1 and spoke 1 has age 11, the faintest at 1 - 11/14, about 0.21.
            const int age = (m_phase - i + 12) % 12;
            painter.setPen(QPen(QColor::fromRgbF(0.25, 0.25, 0.25, 1.0 - age / 14.0), radius / 4.0, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
            painter.rotate(30);
        }
    }

private:
    QTimer m_timer;
    int m_phase = 0;
};

namespace {
// The badge: a light rounded rectangle with a grey border, drawn the same in light and dark palettes.
class Badge : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The border's pen is 2 wide and centred on the path, so an inset of 1 keeps its outer
        // half inside the widget.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        painter.fillPath(path, QColor::fromRgbF(0.93, 0.93, 0.93, 0.97));
        painter.setPen(QPen(QColor::fromRgbF(0.5, 0.5, 0.5), 2));
        painter.drawPath(path);
    }
};
} // namespace

std::unique_ptr<QKFloatingProgressController> QKFloatingProgressController::startWithMessage(const QString& message,
                                                                                           QWidget* parentWindow)
{
    // The message goes in before start(), which centres the badge by the width it has at that
    // moment.
    auto controller = std::make_unique<QKFloatingProgressController>();
    controller->setMessage(message);
    controller->setParentWindow(parentWindow);
    controller->start();
    return controller;
}

QKFloatingProgressController::QKFloatingProgressController()
{
    makeWindow(nullptr);
}

QKFloatingProgressController::~QKFloatingProgressController()
{
    // The session is ended while the badge still exists. If a parent has already deleted the
    // badge, the pointer is null and the delete does nothing.
    stopModal();
    delete m_window.data();
}

void QKFloatingProgressController::makeWindow(QWidget* parent)
{
    m_window = new Badge(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_window->setObjectName(QStringLiteral("floatingProgressBadge"));
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    m_window->resize(kBadgeWidth, kBadgeHeight);
    m_progressIndicator = new QKFloatingProgressSpinner(m_window);
    m_progressIndicator->setGeometry(11, 16, 16, 16);
    m_messageField = new QLabel(m_window);
    QFont bold = QGuiApplication::font();
    bold.setPointSizeF(bold.pointSizeF() * 0.85);
    bold.setBold(true);
    m_messageField->setFont(bold);
    // Dark text on the light badge, whatever the palette.
    QPalette palette = m_messageField->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.1, 0.1, 0.1));
    m_messageField->setPalette(palette);
    m_messageField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_messageField->setGeometry(29, 17 - 2, 54, 18);
    // Waits far off the screen until it is given a place.
    m_window->move(-10000, -10000);
    m_parked = true;
}

void QKFloatingProgressController::setMessage(const QString& message)
{
    if (!m_window)
        makeWindow(nullptr);
    // The badge follows the label's change in width: going from 54 to 80 takes a badge of 94 to
    // 120. Its top left corner stays, so a badge already shown grows to the right and is not
    // centred again.
    const int before = m_messageField->width();
    m_messageField->setText(message);
    m_messageField->resize(m_messageField->sizeHint().width(), m_messageField->height());
    m_window->resize(m_window->width() + m_messageField->width() - before, m_window->height());
    m_window->update();
}

void QKFloatingProgressController::setParentWindow(QWidget* parentWindow)
{
    m_parentWindow = parentWindow;
}

void QKFloatingProgressController::setWindowOrigin(QPoint origin)
{
    if (!m_window)
        makeWindow(nullptr);
    m_window->move(origin);
    m_parked = false;
}

void QKFloatingProgressController::start()
{
    if (!m_window)
        makeWindow(nullptr);
    QWidget* parent = m_parentWindow ? m_parentWindow->window() : nullptr;
    if (parent && m_window->parentWidget() != parent) {
        // Inside the parent's window, where it can be placed on every desktop.
        m_window->setParent(parent, Qt::Widget);
        m_window->setAttribute(Qt::WA_TranslucentBackground);
    }
    if (m_parked) {
        // A child is placed in its parent's coordinates, a window of its own in the screen's. In
        // an area of 800 by 600 at the origin, a badge of 94 by 48 lands at (353, 276).
        const QRect area = parent ? parent->rect()
                                  : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                      : QRect(0, 0, 800, 600));
        QRect frame(QPoint(), m_window->size());
        frame.moveCenter(area.center());
        m_window->move(frame.topLeft());
        m_parked = false;
    }
    m_progressIndicator->startAnimation();
    m_window->show();
    m_window->raise();
    if (parent && parent->isVisible()) {
        auto* effect = new QGraphicsOpacityEffect(m_window);
        // Transparent before events are next handled, so that the badge does not flash at full
        // strength ahead of the fade.
        effect->setOpacity(0.0);
        m_window->setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", m_window);
        fade->setDuration(kFadeMilliseconds);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        // Removing the effect also deletes it, and the badge is then painted directly again. Both
        // the animation and this connection end with the badge if it is deleted during the fade.
        connect(fade, &QPropertyAnimation::finished, m_window, [window = m_window] { window->setGraphicsEffect(nullptr); });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // A brief turn of the run loop before the caller goes on. It is far shorter than the fade, so
    // the fade and the spinner advance only as later events are handled.
    platform::RunLoop::runFor(0.001);
}

void QKFloatingProgressController::stop()
{
    if (!m_window)
        return;
    // Taken out of the parent, the badge is no longer deleted with it and belongs to this
    // controller alone.
    if (m_window->parentWidget()) {
        m_window->hide();
        m_window->setParent(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    m_window->hide();
    m_progressIndicator->stopAnimation();
}

bool QKFloatingProgressController::isSpinning() const
{
    return m_window && m_progressIndicator->isAnimating();
}

void QKFloatingProgressController::startModal()
{
    // The badge has to exist and be shown before the session is begun for it.
    start();
    if (TAVOApplication* app = TAVOApplication::shared())
        m_modalSession = app->beginModalSessionForWindow(m_window);
}

qint64 QKFloatingProgressController::runModal()
{
    TAVOApplication* app = TAVOApplication::shared();
    // Without an application object or a begun session there is nothing to turn, and the caller's
    // loop gets the abort code.
    return app && m_modalSession ? app->runModalSession(m_modalSession) : NSModalResponseAbort;
}

void QKFloatingProgressController::stopModal()
{
    // Without a session this only stops the badge, which is what the destructor relies on for a
    // badge that never ran modally.
    if (m_modalSession) {
        if (TAVOApplication* app = TAVOApplication::shared())
            app->endModalSession(m_modalSession);
        m_modalSession = nullptr;
    }
    stop();
}
