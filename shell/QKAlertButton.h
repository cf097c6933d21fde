#pragma once
// The buttons of the alert panel: copies of the form's template button that can count down, and the
// "Don't show this again" check box that toggles on a click anywhere in its frame (its text is a label
// drawn over it).
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

class QKAlert;
class QShortcut;

class QKAlertButton : public QPushButton {
    Q_OBJECT
public:
    explicit QKAlertButton(QWidget* parent = nullptr);
    ~QKAlertButton() override;

    // Shows n, n - 1, ... 1 one second apart while disabled, then the title it had, enabled again.
    void countdownForSeconds(qint64 seconds);
    void updateCountdown();
    QString postCountdownTitle() const { return m_postCountdownTitle; }
    void setPostCountdownTitle(const QString& title) { m_postCountdownTitle = title; }
    qint64 countdownWidth() const { return m_countdownWidth; }
    QKAlert* alert() const { return m_alert; }
    void setAlert(QKAlert* alert) { m_alert = alert; }

    // "\r" Return (and Enter), "\033" Escape, any other text that key; it works while the focus is
    // in the window that holds the button (set it once the button has its place there).
    void setKeyEquivalent(const QString& key);
    QString keyEquivalent() const { return m_keyEquivalent; }

    // The size that fits the title, the bezel's margins included.
    void sizeToFit();
    QSize sizeHint() const override;

    // The bezel is drawn inset from the frame, so that buttons standing edge to edge are apart.
    static constexpr int kBezelInset = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString m_postCountdownTitle;
    qint64 m_countdownWidth = 0;
    QKAlert* m_alert = nullptr;
    QString m_keyEquivalent;
    QTimer m_countdown;
    QList<QPointer<QShortcut>> m_shortcuts;
};

class QKAlertCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }
};
