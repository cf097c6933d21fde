/*
 * Paints a calendar button and runs its pop-up calendar in a nested event loop. A click goes
 * through openDatePicker to openDatePickerAtLocation, which builds a new window around the one
 * long-lived picker, notes the date for Cancel and then blocks in trackDatePicker. OK, Cancel and
 * the application leaving the foreground merely quit that loop, as does the window when it hides.
 * The teardown follows in closeDatePicker once the loop has returned, and it takes the picker out
 * of the window so that the date outlives it.
 */
#include "controls/TAVODatePickerButton.h"

#include "controls/TAVODatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "foundation/TAVONSColorAdditions.h"
#include "platform/core/Bundle.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {

QString localized(const char* text) { return platform::Bundle::main().localizedString(QString::fromUtf8(text)); }

// The button's face: a rounded base (darker while pressed) with a small calendar drawn over it in the
// palette's text colour, so that both light and dark appearances read.
void drawButtonImage(QPainter& painter, const QRectF& rect, bool mini, bool pressed, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the centre of the one-wide edge pen on pixel centres, so
    // the edge stays sharp and inside rect.
    const QRectF base = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = mini ? 4 : 5;
    QColor face = palette.color(QPalette::Button);
    // A light face darkens and a dark one lightens, so the press shows in both appearances.
    if (pressed)
        face = face.lightness() > 128 ? face.darker(125) : face.lighter(140);
    QLinearGradient gradient(base.topLeft(), base.bottomLeft());
    gradient.setColorAt(0, face.lighter(106));
    gradient.setColorAt(1, face.darker(104));
    QPainterPath path;
    path.addRoundedRect(base, radius, radius);
    painter.fillPath(path, gradient);
    // The edge from the face and its text colour, so it suits any palette; it stands 3 : 1 against the
    // window while the button can be used.
    const QColor button = palette.color(QPalette::Button).toRgb(), text = palette.color(QPalette::ButtonText).toRgb();
    // 65 % face and 35 % text: a white face with black text gives a grey of 0.65 in each channel.
    QColor edge = QColor::fromRgbF(button.redF() * 0.65f + text.redF() * 0.35f, button.greenF() * 0.65f + text.greenF() * 0.35f,
                                   button.blueF() * 0.65f + text.blueF() * 0.35f);
    if (palette.currentColorGroup() != QPalette::Disabled)
        edge = TAVONSColorAdditions::colorWithContrast(edge, palette.color(QPalette::Window), 3.0);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(path);
    // The calendar glyph: a page with a bar across its top and a grid of days.
    const double w = mini ? 12 : 14, h = mini ? 11 : 13;
    const QRectF page(rect.center().x() - w / 2, rect.center().y() - h / 2, w, h);
    const QColor ink = palette.color(QPalette::ButtonText);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(page.adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    painter.fillRect(QRectF(page.left(), page.top(), page.width(), mini ? 3 : 3.5), ink);
    // The spacing follows the page width: at 14 wide the columns start 2.5, 5.96 and 9.42 from the
    // left, and the last dot ends near 11, inside the page. The rows start 6 and 9 below the top,
    // clear of the bar.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            painter.fillRect(QRectF(page.left() + 2.5 + col * (w - 5) / 2.6, page.top() + (mini ? 5 : 6) + row * 3, 1.6, 1.6), ink);
    painter.restore();
}

} // namespace

bool TAVODatePickerFunctionKeyButton::performKeyEquivalent(const QKeyEvent* event)
{
    if (event->type() == QEvent::KeyRelease)
        return false;
    // The combination includes the modifiers, so Shift with the key does not match a plain key.
    if (QKeySequence(event->keyCombination()) != shortcut())
        return false;
    click();
    return true;
}

bool TAVODatePickerFunctionKeyButton::event(QEvent* event)
{
    // QAbstractButton answers a shortcut with an animated click that fires after a short delay and
    // starts over when pressed again, so fast repeats would merge into one. Clicking here gives
    // each of them its own step.
    if (event->type() == QEvent::Shortcut) {
        click();
        return true;
    }
    return QPushButton::event(event);
}

TAVODatePickerWindow::TAVODatePickerWindow(QWidget* parent) : QWidget(parent, Qt::Popup)
{
    // A click elsewhere closes the calendar and is used up.
    setAttribute(Qt::WA_NoMouseReplay);
    setAutoFillBackground(false);
}

void TAVODatePickerWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Emitted however the window came to hide, which is how a click elsewhere ends the loop in
    // trackDatePicker. closeDatePicker hides the window too, but by then the loop has returned and
    // the quit does nothing.
    emit closed();
}

void TAVODatePickerWindow::paintEvent(QPaintEvent*)
{
    // The popover material: the window colour with a hairline edge.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    // A one-wide pen draws the right and bottom sides one pixel beyond the rectangle, so it is
    // made one smaller to keep them inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TAVODatePickerButton::TAVODatePickerButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(QString());
    setControlSize(0);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &TAVODatePickerButton::openDatePicker);

    // Made without a parent: each opening puts the picker into a new window and closeDatePicker
    // takes it out again, so the same picker and date serve every opening.
    m_datePicker = new TAVODatePicker;
    m_datePicker->setDatePickerStyle(TAVODatePicker::ClockAndCalendar);
    // The calendar names months and days in the user's language; only textual pickers write dates in
    // the locale chosen for the user's short date format.
    m_datePicker->setLocale(QLocale());
    m_datePicker->setBezeled(false);
    m_datePicker->setDrawsBackground(false);
    m_datePicker->setDatePickerElements(TAVODatePicker::YearMonthDay);
    m_datePicker->sizeToFit();
    m_datePicker->move(0, 0);
    // The picker's own accept signal ends the session the same way as the OK button.
    connect(m_datePicker, &TAVODatePicker::okButton, this, &TAVODatePickerButton::okButton);
    setAccessibleDescription(localized("date picker"));
}

TAVODatePickerButton::~TAVODatePickerButton()
{
    if (m_modalSession)
        m_modalSession->quit();
    delete m_datePickerWindow.data();
    delete m_datePicker;
}

QDateTime TAVODatePickerButton::dateValue() const { return m_datePicker->dateValue(); }
void TAVODatePickerButton::setDateValue(const QDateTime& date) { m_datePicker->setDateValue(date); }

void TAVODatePickerButton::setControlSize(int size)
{
    m_controlSize = size;
    // Sizes 1 and 2 share the smaller frame; any other value, 3 included, gets the larger one.
    // paintEvent makes the same split for the glyph, so change both together.
    const QSize frame = (size == 1 || size == 2) ? QSize(34, 20) : QSize(35, 23);
    setFixedSize(frame);
    update();
}

// The fixed size set by setControlSize is the current size, so a layout gets exactly that.
QSize TAVODatePickerButton::sizeHint() const { return size(); }

void TAVODatePickerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawButtonImage(painter, QRectF(rect()), m_controlSize == 1 || m_controlSize == 2, isDown(), palette());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
}

// Measures the localized title with a throwaway button, so a longer translation widens the real
// one. The 10 point font must match the one openDatePickerAtLocation gives its OK button, or the
// title may not fit.
QSize TAVODatePickerButton::okButtonSize() const
{
    QPushButton probe(localized("OK"));
    QFont font = probe.font();
    font.setPointSizeF(10);
    probe.setFont(font);
    const QSize hint = probe.sizeHint();
    return QSize(hint.width() + 10, hint.height());
}

QSize TAVODatePickerButton::datePickerWindowSize() const
{
    const QSize ok = okButtonSize();
    if (!m_datePicker)
        return QSize(16, 12 + ok.height() + 8);
    const QSize picker = m_datePicker->sizeHint();
    // The margins are 8 all round with 4 between picker and button. A picker of 200 × 180 with an
    // OK button of 50 × 24 gives 216 wide and 180 + 8 + 4 + 24 + 8 = 224 high.
    return QSize(picker.width() + 16, picker.height() + 8 + 4 + ok.height() + 8);
}

void TAVODatePickerButton::openDatePicker()
{
    openDatePickerAtLocation(mapToGlobal(QPoint(0, height())));
}

void TAVODatePickerButton::openDatePickerAtLocation(const QPoint& screenPoint)
{
    if (isDatePickerOpen())
        return;
    if (m_modalSession) {
        // A calendar still winding down: end it and try again shortly.
        m_modalSession->quit();
        // The old loop can return only after this call has, so the retry has to come from a timer;
        // waiting here would never end.
        QTimer::singleShot(10, this, &TAVODatePickerButton::openDatePicker);
        return;
    }
    QScreen* screen = this->screen();
    if (!screen)
        return;
    // Must come before the window is shown, because showing it moves the focus into the calendar.
    saveWindowFirstResponder();

    const QSize size = datePickerWindowSize();
    const QRect visible = screen->availableGeometry();
    const QPoint buttonOrigin = mapToGlobal(QPoint(0, 0));
    QPoint origin = screenPoint;
    // QRect::bottom() is the last row inside, hence the + 1. With a screen ending at 1080, a
    // window 224 high placed at 900 would reach 1124, so it goes above: a button whose top is at
    // 877 puts it at 653.
    if (origin.y() + size.height() > visible.bottom() + 1)
        origin.setY(buttonOrigin.y() - size.height()); // above the button
    // The room is counted from the button's left edge. A button at 1800 on a screen 1920 wide
    // leaves 120, too little for 216, so the window starts at 1584.
    if (size.width() > visible.right() + 1 - buttonOrigin.x())
        origin.setX(buttonOrigin.x() - size.width()); // to its left
    else if (visible.left() > origin.x())
        origin.setX(buttonOrigin.x() + width()); // to its right

    auto* window = new TAVODatePickerWindow(this);
    m_datePickerWindow = window;
    window->setGeometry(QRect(origin, size));

    const QSize ok = okButtonSize();
    const QSize picker = m_datePicker->sizeHint();
    m_datePicker->setParent(window);
    m_datePicker->setGeometry(8, 8, picker.width(), picker.height());
    // setParent() hides a widget, so the picker has to be shown again after each move into a
    // window.
    m_datePicker->show();

    QFont small = window->font();
    small.setPointSizeF(10);
    auto* okPush = new QPushButton(localized("OK"), window);
    okPush->setFont(small);
    // Lines the button up with the picker's right edge plus 5. In the 216 × 224 example it starts
    // at 163, 192, which leaves the 4 between it and the picker's bottom at 188.
    okPush->setGeometry(8 + picker.width() - ok.width() + 5, size.height() - 8 - ok.height(), ok.width(), ok.height());
    okPush->setShortcut(QKeySequence(Qt::Key_Return));
    connect(okPush, &QPushButton::clicked, this, &TAVODatePickerButton::okButton);
    // Qt::Key_Enter is the keypad's key and differs from Key_Return. A button holds one shortcut,
    // so the second key needs its own.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), window);
    connect(enter, &QShortcut::activated, this, &TAVODatePickerButton::okButton);
    setTabOrder(m_datePicker, okPush);

    const struct {
        Qt::Key key;
        void (TAVODatePickerButton::*slot)();
    } functionKeys[] = {{Qt::Key_Left, &TAVODatePickerButton::subtractDay},
                        {Qt::Key_Right, &TAVODatePickerButton::addDay},
                        {Qt::Key_Up, &TAVODatePickerButton::subtractWeek},
                        {Qt::Key_Down, &TAVODatePickerButton::addWeek}};
    for (const auto& entry : functionKeys) {
        auto* hidden = new TAVODatePickerFunctionKeyButton(window);
        // Placed outside the window instead of hidden, because Qt does not deliver shortcuts to a
        // widget that is not visible.
        hidden->setGeometry(-200, -200, 1, 1);
        hidden->setFlat(true);
        // Without focus the helper buttons stay out of the tab order, which leaves the picker and
        // OK.
        hidden->setFocusPolicy(Qt::NoFocus);
        hidden->setShortcut(QKeySequence(entry.key));
        hidden->setAutoRepeat(false);
        connect(hidden, &QPushButton::clicked, this, entry.slot);
    }
    auto* cancel = new QPushButton(localized("Cancel"), window);
    cancel->setFont(small);
    cancel->setGeometry(-200, 0, cancel->sizeHint().width() + 10, ok.height());
    cancel->setFocusPolicy(Qt::NoFocus);
    // Without this shortcut Escape would reach QWidget's own handling, which closes a pop-up
    // without putting the date back.
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel, &QPushButton::clicked, this, &TAVODatePickerButton::cancelButton);

    window->show();
    window->activateWindow();
    m_datePicker->setFocus(Qt::PopupFocusReason);
    if (m_delegate)
        m_delegate->datePickerButtonWillOpenDatePicker(this, m_datePicker);

    // Read after the delegate call, so a date the delegate sets while the calendar opens is the
    // one Cancel returns to and the one whose month is shown.
    m_savedDate = m_datePicker->dateValue();
    if (QCalendarWidget* calendar = m_datePicker->calendar())
        calendar->setCurrentPage(m_savedDate.date().year(), m_savedDate.date().month());

    // Connected for each opening and undone in closeDatePicker; otherwise the connections would
    // pile up.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            okButton();
    });
    trackDatePicker();
}

void TAVODatePickerButton::trackDatePicker()
{
    QEventLoop loop;
    // The loop lives on this stack frame, so the pointer is valid only until exec() returns and is
    // cleared right after.
    m_modalSession = &loop;
    connect(m_datePickerWindow.data(), &TAVODatePickerWindow::closed, &loop, &QEventLoop::quit);
    // If the window has already been hidden, closed() was emitted before the connection existed
    // and nothing would end the loop, so it is not started.
    if (m_datePickerWindow && m_datePickerWindow->isVisible())
        loop.exec();
    m_modalSession = nullptr;
    closeDatePicker();
}

void TAVODatePickerButton::okButton()
{
    // Only asks the loop to end; the window is taken down after the calling slot has returned. The
    // picker already holds the chosen date, so there is nothing to copy.
    if (m_modalSession)
        m_modalSession->quit();
}

void TAVODatePickerButton::cancelButton()
{
    if (m_savedDate.isValid())
        m_datePicker->setDateValue(m_savedDate);
    // Sent after the old date is back, so whoever followed the steps also learns of the return.
    m_datePicker->sendAction();
    okButton();
}

void TAVODatePickerButton::closeDatePicker()
{
    if (m_datePickerWindow) {
        // The delegate is called while the picker is still in its window and the saved date is
        // still set.
        if (m_delegate)
            m_delegate->datePickerButtonWillCloseDatePicker(this, m_datePicker);
        restoreWindowFirstResponder();
        TAVODatePickerWindow* window = m_datePickerWindow;
        m_datePicker->hide();
        // Must come before the window is deleted, since a QWidget deletes its children and would
        // take the picker with it.
        m_datePicker->setParent(nullptr);
        window->hide();
        window->deleteLater();
        m_datePickerWindow.clear();
        m_savedDate = QDateTime();
    }
    // Runs even when the window is already gone, so the connection to the application does not
    // outlast the session.
    disconnect(qApp, &QGuiApplication::applicationStateChanged, this, nullptr);
}

void TAVODatePickerButton::saveWindowFirstResponder()
{
    m_savedWindowFirstResponder.clear();
    QWidget* focus = QApplication::focusWidget();
    // Only a widget in the button's own window is remembered; focus in another window is left
    // alone.
    if (focus && focus->window() == window())
        m_savedWindowFirstResponder = focus;
}

void TAVODatePickerButton::restoreWindowFirstResponder()
{
    // The QPointer is null if the widget was destroyed while the calendar was open, and the window
    // test skips one that has moved elsewhere since.
    if (m_savedWindowFirstResponder && m_savedWindowFirstResponder->window() == window()) {
        m_savedWindowFirstResponder->setFocus(Qt::OtherFocusReason);
        m_savedWindowFirstResponder.clear();
    }
}

// Steps by whole days, negative for earlier ones, and reports each step through the picker's
// action, so listeners follow while the calendar is still open.
void TAVODatePickerButton::moveDate(int days)
{
    m_datePicker->setDateValue(QKNSDateAdditions::dateByAddingYears(m_datePicker->dateValue(), 0, 0, days, 0, 0, 0));
    m_datePicker->sendAction();
}

void TAVODatePickerButton::addDay() { moveDate(1); }
void TAVODatePickerButton::subtractDay() { moveDate(-1); }
void TAVODatePickerButton::addWeek() { moveDate(7); }
void TAVODatePickerButton::subtractWeek() { moveDate(-7); }
