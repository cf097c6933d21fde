/*
 * Runs a progress window whose labels, bar and button come from a form. A double given to the
 * indicator is clamped to its range, then scaled to whole steps of the QProgressBar beneath. A
 * click on Cancel goes through cancelButton_ to the delegate; the window itself neither stops any
 * work nor closes. Hiding or showing that button also changes the window's width, with
 * m_cancelHidden recording which state the width stands for.
 */
#include "shell/TAVOProgressWindow.h"

#include "platform/apps/DockTile.h"

#include "ui_ProgressWindow.h"

#include <QCloseEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

void TAVOProgressWindowDelegate::progressWindowCanceled(TAVOProgressWindow*) {}

// --- TAVOProgressField --------------------------------------------------------------------------------

QSize TAVOProgressField::minimumSizeHint() const
{
    // No minimum width, so that a long path cannot force the layout wider; paintEvent shortens
    // what does not fit.
    return QSize(0, fontMetrics().height());
}

void TAVOProgressField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // Only the drawn copy is shortened: text() still returns the whole string, and each repaint
    // elides afresh for the current width.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown,
                          foregroundRole());
}

// --- TAVOProgressIndicator ----------------------------------------------------------------------------

namespace {
// Steps of the integer bar underneath: fine enough that a thousandth of the range moves it.
constexpr int kSteps = 10000;
} // namespace

TAVOProgressIndicator::TAVOProgressIndicator(QWidget* parent)
    : QProgressBar(parent)
{
    setRange(0, kSteps);
    setValue(0);
}

void TAVOProgressIndicator::setMinValue(double value)
{
    m_minValue = value;
    // Fits the current value to the new range. Between two setters the range may be reversed:
    // going from 0 and 1 to 5 and 10, minimum first, the value 0 becomes 1 and the bar shows 0,
    // then setMaxValue(10) lifts the value to 5.
    setDoubleValue(m_doubleValue);
}

void TAVOProgressIndicator::setMaxValue(double value)
{
    m_maxValue = value;
    setDoubleValue(m_doubleValue);
}

void TAVOProgressIndicator::setDoubleValue(double value)
{
    // std::clamp needs its bounds in order, which a reversed range would break. NaN and infinities
    // become the low end, so that applyValue has a finite number to round.
    const double low = std::min(m_minValue, m_maxValue);
    const double high = std::max(m_minValue, m_maxValue);
    m_doubleValue = std::isfinite(value) ? std::clamp(value, low, high) : low;
    applyValue();
}

void TAVOProgressIndicator::applyValue()
{
    const double span = m_maxValue - m_minValue;
    // An empty or reversed range shows 0 rather than dividing by zero. In a range of 2 to 6, the
    // value 3 gives 0.25 and so 2500 steps.
    const double fraction = span > 0 ? (m_doubleValue - m_minValue) / span : 0;
    setValue(int(std::lround(fraction * kSteps)));
}

// --- TAVOProgressWindow -------------------------------------------------------------------------------

std::unique_ptr<TAVOProgressWindow> TAVOProgressWindow::progressWindow()
{
    return std::make_unique<TAVOProgressWindow>();
}

TAVOProgressWindow::TAVOProgressWindow()
    : TAVOWindow(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_ui(std::make_unique<Ui::ProgressWindow>())
{
    m_ui->setupUi(this);
    QFont bold = m_ui->titleField->font();
    bold.setBold(true);
    m_ui->titleField->setFont(bold);
    QFont small = m_ui->stepField->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_ui->stepField->setFont(small);
    const QImage icon = platform::DockTile::applicationIconImage();
    if (!icon.isNull())
        m_ui->iconView->setPixmap(QPixmap::fromImage(icon));
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &TAVOProgressWindow::cancelButton_);
    setCancelButton(m_ui->cancelButton);
    // Sizes the views now, so that the Cancel button's width is known before the window first shows.
    layout()->activate();
    m_cancelHidden = false;
}

// Defined here because unique_ptr needs the complete Ui::ProgressWindow to delete it, and the
// header only declares that type.
TAVOProgressWindow::~TAVOProgressWindow() = default;

QWidget* TAVOProgressWindow::progressView() const { return m_ui->progressView; }
QLabel* TAVOProgressWindow::iconView() const { return m_ui->iconView; }
TAVOProgressIndicator* TAVOProgressWindow::progressIndicator() const { return m_ui->progressIndicator; }
QLabel* TAVOProgressWindow::titleField() const { return m_ui->titleField; }
QLabel* TAVOProgressWindow::stepField() const { return m_ui->stepField; }
QPushButton* TAVOProgressWindow::cancelButton() const { return m_ui->cancelButton; }

void TAVOProgressWindow::cancelButton_()
{
    // The cast gives null for a missing delegate as well as for one without the hook; the click
    // then has no effect.
    if (auto* hook = dynamic_cast<TAVOProgressWindowDelegate*>(delegate()))
        hook->progressWindowCanceled(this);
}

void TAVOProgressWindow::setCancelHidden(bool hidden)
{
    // A repeated call must not change the width twice. Hiding a button 90 wide takes a window from
    // 480 to 390, and showing it again adds the 90 back.
    if (m_cancelHidden == hidden)
        return;
    QPushButton* button = m_ui->cancelButton;
    const int buttonWidth = button->width();
    button->setEnabled(!hidden);
    button->setVisible(!hidden);
    QRect frame = geometry();
    frame.setWidth(frame.width() + (hidden ? -buttonWidth : buttonWidth));
    setFrame(frame, true);
    m_cancelHidden = hidden;
}

void TAVOProgressWindow::closeEvent(QCloseEvent* event)
{
    // The window goes when its owner's work ends, not from the title bar.
    event->ignore();
}
