#include "controls/TAVOChiseledTextView.h"

#include "platform/core/NotificationCenter.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>

using namespace TAVOChiseledText;

namespace {

ClassColors& classColors()
{
    static ClassColors colors;
    return colors;
}

} // namespace

TAVOChiseledTextView::TAVOChiseledTextView(QWidget* parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    for (int i = 0; i < SlotCount; ++i)
        m_colors[i] = classColors().get(Slot(i));
    activate();
}

TAVOChiseledTextView::~TAVOChiseledTextView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

QColor TAVOChiseledTextView::activeColorOfClass() { return classColors().get(Active).resolved(nullptr); }
void TAVOChiseledTextView::setActiveColorOfClass(const QColor& c) { classColors().set(Active, c); }
QColor TAVOChiseledTextView::shadowActiveColorOfClass() { return classColors().get(ShadowActive).resolved(nullptr); }
void TAVOChiseledTextView::setShadowActiveColorOfClass(const QColor& c) { classColors().set(ShadowActive, c); }
QColor TAVOChiseledTextView::inactiveColorOfClass() { return classColors().get(Inactive).resolved(nullptr); }
void TAVOChiseledTextView::setInactiveColorOfClass(const QColor& c) { classColors().set(Inactive, c); }
QColor TAVOChiseledTextView::shadowInactiveColorOfClass() { return classColors().get(ShadowInactive).resolved(nullptr); }
void TAVOChiseledTextView::setShadowInactiveColorOfClass(const QColor& c) { classColors().set(ShadowInactive, c); }
QColor TAVOChiseledTextView::disabledColorOfClass() { return classColors().get(Disabled).resolved(nullptr); }
void TAVOChiseledTextView::setDisabledColorOfClass(const QColor& c) { classColors().set(Disabled, c); }
void TAVOChiseledTextView::initColorsOfClass() { classColors().reset(); }

QColor TAVOChiseledTextView::color(Slot slot) const { return m_colors[slot].resolved(this); }
void TAVOChiseledTextView::setColor(Slot slot, const QColor& c)
{
    m_colors[slot] = c.isValid() ? Color{c, {}} : classColors().get(slot);
}

QColor TAVOChiseledTextView::activeColor() const { return color(Active); }
void TAVOChiseledTextView::setActiveColor(const QColor& c) { setColor(Active, c); }
QColor TAVOChiseledTextView::shadowActiveColor() const { return color(ShadowActive); }
void TAVOChiseledTextView::setShadowActiveColor(const QColor& c) { setColor(ShadowActive, c); }
QColor TAVOChiseledTextView::inactiveColor() const { return color(Inactive); }
void TAVOChiseledTextView::setInactiveColor(const QColor& c) { setColor(Inactive, c); }
QColor TAVOChiseledTextView::shadowInactiveColor() const { return color(ShadowInactive); }
void TAVOChiseledTextView::setShadowInactiveColor(const QColor& c) { setColor(ShadowInactive, c); }
QColor TAVOChiseledTextView::disabledColor() const { return color(Disabled); }
void TAVOChiseledTextView::setDisabledColor(const QColor& c) { setColor(Disabled, c); }

QColor TAVOChiseledTextView::currentTextColor() const { return m_isActive ? activeColor() : inactiveColor(); }
QColor TAVOChiseledTextView::currentShadowColor() const
{
    return m_isActive ? shadowActiveColor() : shadowInactiveColor();
}
TAVOChiseledText::Shadow TAVOChiseledTextView::currentShadow() const
{
    return TAVOChiseledText::Shadow{currentShadowColor(), m_shadowOffset, m_shadowBlurRadius};
}

void TAVOChiseledTextView::setScrollingEnabled(bool enabled)
{
    m_scrollingEnabled = enabled;
    setVerticalScrollBarPolicy(enabled ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

std::unique_ptr<QTextDocument> TAVOChiseledTextView::syncTextColorAndShadow()
{
    recolor(*document(), currentTextColor(), currentShadow());
    viewport()->update();
    return std::unique_ptr<QTextDocument>(document()->clone());
}

void TAVOChiseledTextView::setAttributedStringValue(const QTextDocument& text)
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.insertFragment(QTextDocumentFragment(&text));
    syncTextColorAndShadow();
}

void TAVOChiseledTextView::setStringValue(const QString& text)
{
    QTextDocument plain;
    plain.setPlainText(text);
    setAttributedStringValue(plain);
}

void TAVOChiseledTextView::setObjectValue(const QVariant& value)
{
    const QString text = value.canConvert<QString>() ? value.toString() : QString();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor); // the first character's look
    const QTextCharFormat first = cursor.charFormat();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text, first);
    syncTextColorAndShadow();
}

void TAVOChiseledTextView::setEnabled(bool enabled)
{
    QTextEdit::setEnabled(enabled);
    syncTextColorAndShadow();
}

QRectF TAVOChiseledTextView::adjustScroll(const QRectF& proposed) const
{
    if (m_scrollingEnabled)
        return proposed;
    return QRectF(QPointF(0, 0), proposed.size());
}

void TAVOChiseledTextView::scrollContentsBy(int dx, int dy)
{
    if (!m_scrollingEnabled && (horizontalScrollBar()->value() != 0 || verticalScrollBar()->value() != 0)) {
        // Keep the text at its start: put the bars back, which scrolls the contents back too.
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
        return;
    }
    QTextEdit::scrollContentsBy(dx, dy);
}

void TAVOChiseledTextView::sizeToFit()
{
    document()->setTextWidth(viewport()->width());
    const int height = int(std::ceil(document()->size().height())) + 1 + frameWidth() * 2;
    resize(width(), height);
}

void TAVOChiseledTextView::activate()
{
    m_isActive = true;
    syncTextColorAndShadow();
}

void TAVOChiseledTextView::deactivate()
{
    m_isActive = false;
    syncTextColorAndShadow();
}

void TAVOChiseledTextView::viewDidMoveToWindow()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    QWidget* win = window();
    m_observedWindow = nullptr;
    if ((win == this && !isVisible()) || isInPopoverWindow(this)) {
        activate();
        return;
    }
    m_observedWindow = win;
    center.addObserver(this, QStringLiteral("NSWindowWillBeginSheetNotification"), win,
                       [this](const platform::Notification&) { deactivate(); });
    if (win->isActiveWindow())
        activate();
    else
        deactivate();
}

bool TAVOChiseledTextView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        viewDidMoveToWindow();
        break;
    case QEvent::Show:
        if (window() != m_observedWindow)
            viewDidMoveToWindow();
        break;
    case QEvent::WindowActivate:
        if (m_observedWindow)
            activate();
        break;
    case QEvent::WindowDeactivate:
        if (m_observedWindow)
            deactivate();
        break;
    case QEvent::PaletteChange:
        syncTextColorAndShadow();
        break;
    default:
        break;
    }
    return QTextEdit::event(e);
}

void TAVOChiseledTextView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPointF origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    drawEngraved(painter, *document(), origin);
}
