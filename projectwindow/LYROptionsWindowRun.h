#pragma once
// The modal run of an option window (Build Options, Audio Options): the window is centred on the
// caller's window (or on its screen), shown with the focus on a first control, and a local event loop
// waits until stop() gives the answer; closing the window from its title bar answers 0, as Cancel does.
// Main thread only.
#include <QObject>

class QEventLoop;
class QWidget;
class TAVOWindow;

class LYROptionsWindowRun : public QObject {
    Q_OBJECT
public:
    // Watches the window (not owned) for the duration of every run.
    LYROptionsWindowRun(TAVOWindow* window, QObject* parent);

    // Runs until stop() and answers its code; the window is hidden again afterwards.
    int run(QWidget* parent, QWidget* firstResponder);
    // Ends the run with the code (1 OK, 0 Cancel); nothing when no run is on.
    void stop(int code);
    bool isRunning() const { return m_loop != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAVOWindow* m_window;
    QEventLoop* m_loop = nullptr;
    int m_code = 0;
};
