/*
 * Lets a push button count down while disabled and answer keys through shortcuts that its parent
 * widget holds. The countdown keeps its state in the button's own text: each timer tick reads the
 * number, shows the next one or puts the saved title back, then has the alert lay itself out
 * again. A key goes through animateClick(), so it ends in the same click signals as the mouse.
 */
#include "shell/QKAlertButton.h"

#include "shell/QKAlert.h"

#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <cmath>

QKAlertButton::QKAlertButton(QWidget* parent) : QPushButton(parent)
{
    m_countdown.setSingleShot(true);
    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, &QKAlertButton::updateCountdown);
}

// The pending step is a member timer and goes with the button; the key equivalents live in the window.
QKAlertButton::~QKAlertButton()
{
    // The shortcuts belong to the button's parent, which may have deleted them already; the
    // guarded pointers are then null and the delete does nothing.
    for (const QPointer<QShortcut>& shortcut : std::as_const(m_shortcuts))
        delete shortcut;
}

void QKAlertButton::sizeToFit()
{
    resize(sizeHint());
}

QSize QKAlertButton::sizeHint() const
{
    return QPushButton::sizeHint() + QSize(2 * kBezelInset, 0);
}

void QKAlertButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect.adjust(kBezelInset, 0, -kBezelInset, 0);
    painter.drawControl(QStyle::CE_PushButton, option);
}

bool QKAlertButton::hitButton(const QPoint& position) const
{
    return rect().adjusted(kBezelInset, 0, -kBezelInset, 0).contains(position);
}

void QKAlertButton::countdownForSeconds(qint64 seconds)
{
    seconds = qMax<qint64>(1, seconds);
    m_countdownWidth = qint64(std::ceil(width()));
    setEnabled(false);
    m_postCountdownTitle = text();
    setText(QString::number(seconds));
    m_countdown.start();
}

void QKAlertButton::updateCountdown()
{
    // For 3 seconds the button shows 3, 2 and 1, and the tick that finds 1 restores the title. The
    // text must stay a number until then, so nothing else may change it meanwhile.
    const qint64 shown = text().toLongLong();
    if (shown != 1) {
        m_countdown.start();
        setText(QString::number(shown - 1));
    } else {
        setText(m_postCountdownTitle);
        m_postCountdownTitle.clear();
        setEnabled(true);
        sizeToFit();
    }
    if (m_alert)
        m_alert->layoutSubviews();
}

void QKAlertButton::setKeyEquivalent(const QString& key)
{
    m_keyEquivalent = key;
    for (const QPointer<QShortcut>& old : std::as_const(m_shortcuts))
        delete old;
    m_shortcuts.clear();
    QWidget* holder = parentWidget() ? parentWidget() : this;
    if (key.isEmpty())
        return;
    QList<QKeySequence> keys;
    if (key == QStringLiteral("\r"))
        keys = {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    else if (key == QStringLiteral("\033"))
        keys = {QKeySequence(Qt::Key_Escape)};
    else
        keys = {QKeySequence(key)};
    for (const QKeySequence& sequence : keys) {
        auto* shortcut = new QShortcut(sequence, holder);
        m_shortcuts.append(shortcut);
        // Only inside the alert's own window: as a sheet it is a child of the window it covers.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // During a countdown the shortcut does nothing, so a key cannot cut it short.
            if (isEnabled() && isVisible())
                animateClick();
        });
    }
}
