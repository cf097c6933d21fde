#pragma once
// The progress sheet of the add run: the step text, a bar from 0 to 1 and Cancel, shown inside the
// project window over a layer that keeps input away from the rest of the window. A stand-in until the
// shared progress window takes its place; it also forwards the fraction to the window-icon progress.
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class TAVOWindow;

class LYRAddFilesProgressSheet : public QWidget {
    Q_OBJECT
public:
    explicit LYRAddFilesProgressSheet(QWidget* parentWindow);
    // The keyboard goes back to the view of the window that had it when the sheet came.
    ~LYRAddFilesProgressSheet() override;

    void setStep(const QString& text);
    QString step() const;
    void setProgress(double fraction);
    double progress() const;
    QPushButton* cancelButton() const { return m_cancel; }

    // The window-icon progress: a fraction, or a negative value to restore the plain icon. Set by the
    // application once its icon drawing is there; empty until then.
    static std::function<void(double)>& applicationIconProgress();

Q_SIGNALS:
    void canceled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape is Cancel, as in every dialog.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    QLabel* m_step;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    TAVOWindow* m_panel;
    QString m_fullStep;
    QPointer<QWidget> m_focusBefore;
};
