#pragma once
// A small floating progress badge: a spinner and a short bold message on a light rounded badge. Over a
// parent window it sits centred inside that window, above its content, and fades in; without one it is
// a borderless window centred on the screen. It can also run as a modal session of its own, keeping the
// user out of every other window while work goes on.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QLabel;
class QWidget;
class QKFloatingProgressSpinner;
struct TAVOModalSession;

class QKFloatingProgressController : public QObject {
    Q_OBJECT
public:
    // A new controller with the message and parent set, already started.
    static std::unique_ptr<QKFloatingProgressController> startWithMessage(const QString& message, QWidget* parentWindow);
    QKFloatingProgressController();
    // Closes the badge.
    ~QKFloatingProgressController() override;

    QWidget* window() const { return m_window; }
    QWidget* progressIndicatorView() const { return m_window; }
    QKFloatingProgressSpinner* progressIndicator() const { return m_progressIndicator; }
    QLabel* messageField() const { return m_messageField; }
    QWidget* parentWindow() const { return m_parentWindow; }

    // Sets the text; the badge grows or shrinks by as much as the text's width changed.
    void setMessage(const QString& message);
    // The parent is not owned. Set it before start().
    void setParentWindow(QWidget* parentWindow);
    // Moves the badge (inside its parent while it has one).
    void setWindowOrigin(QPoint origin);
    // Centres the badge the first time, starts the spinner and shows the badge.
    void start();
    // Hides the badge, takes it out of its parent and stops the spinner.
    void stop();
    bool isSpinning() const;

    // Starts and begins a modal session for the badge; runModal() turns it once; stopModal() ends it.
    void startModal();
    qint64 runModal();
    void stopModal();
    TAVOModalSession* modalSession() const { return m_modalSession; }

private:
    void makeWindow(QWidget* parent);

    // The parent window deletes the badge with itself while it holds it.
    QPointer<QWidget> m_window;
    QKFloatingProgressSpinner* m_progressIndicator = nullptr;
    QLabel* m_messageField = nullptr;
    QPointer<QWidget> m_parentWindow;
    TAVOModalSession* m_modalSession = nullptr;
    bool m_parked = true;
};
