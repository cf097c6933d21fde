#pragma once
// An arrow that points at a spot on the screen: a borderless window above the others rises below the
// focus point by one point every 0.03 second, pauses a tenth of a second 9 points below it, jumps back 20
// points below and starts again, until it is stopped. Screen coordinates, y downwards.
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QTimer>

class QLabel;
class QWidget;

class QKAnimatedAttentionGrabber : public QObject {
    Q_OBJECT
public:
    // A 128 x 128 window with the application's picture "attentionarrow".
    QKAnimatedAttentionGrabber();
    QKAnimatedAttentionGrabber(QPoint focusPoint, const QImage& image);
    ~QKAnimatedAttentionGrabber() override;

    QWidget* window() const { return m_window; }
    QLabel* imageView() const { return m_imageView; }
    void setFocusPoint(QPoint point) { m_focusPoint = point; }
    QPoint focusPoint() const { return m_focusPoint; }
    // Shows the picture; the window takes its size.
    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    // Where the window rests: centred under the focus point, its top edge 20 points below it.
    QPoint origin() const { return m_origin; }

    void start();
    // One move of the arrow (the timer's work; public for tests that drive it themselves).
    void step();
    void stop();
    bool isRunning() const { return m_stepTimer.isActive(); }
    // Milliseconds until the next step while running.
    int nextStepInterval() const { return m_stepTimer.interval(); }

private:
    QWidget* m_window = nullptr;
    QLabel* m_imageView = nullptr;
    QImage m_image;
    QPoint m_focusPoint;
    QPoint m_origin;
    QTimer m_stepTimer;
};
