#include "controls/TAVOChiseledTextField.h"

#include "platform/core/NotificationCenter.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextOption>

using namespace TAVOChiseledText;

namespace {

ClassColors& classColors()
{
    static ClassColors colors;
    return colors;
}

const QString kWillBeginSheet = QStringLiteral("NSWindowWillBeginSheetNotification");

} // namespace

TAVOChiseledTextField::TAVOChiseledTextField(QWidget* parent) : TAVOChiseledTextField(QString(), parent) {}

TAVOChiseledTextField::TAVOChiseledTextField(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    m_text.setDocumentMargin(0);
    initColors();
    initShadow();
    rebuildTextIfLabelChanged();
    activate();
}

TAVOChiseledTextField::~TAVOChiseledTextField() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

QColor TAVOChiseledTextField::activeColorOfClass() { return classColors().get(Active).resolved(nullptr); }
void TAVOChiseledTextField::setActiveColorOfClass(const QColor& c) { classColors().set(Active, c); }
QColor TAVOChiseledTextField::shadowActiveColorOfClass() { return classColors().get(ShadowActive).resolved(nullptr); }
void TAVOChiseledTextField::setShadowActiveColorOfClass(const QColor& c) { classColors().set(ShadowActive, c); }
QColor TAVOChiseledTextField::inactiveColorOfClass() { return classColors().get(Inactive).resolved(nullptr); }
void TAVOChiseledTextField::setInactiveColorOfClass(const QColor& c) { classColors().set(Inactive, c); }
QColor TAVOChiseledTextField::shadowInactiveColorOfClass() { return classColors().get(ShadowInactive).resolved(nullptr); }
void TAVOChiseledTextField::setShadowInactiveColorOfClass(const QColor& c) { classColors().set(ShadowInactive, c); }
QColor TAVOChiseledTextField::disabledColorOfClass() { return classColors().get(Disabled).resolved(nullptr); }
void TAVOChiseledTextField::setDisabledColorOfClass(const QColor& c) { classColors().set(Disabled, c); }
void TAVOChiseledTextField::initColorsOfClass() { classColors().reset(); }

void TAVOChiseledTextField::initColors()
{
    for (int i = 0; i < SlotCount; ++i)
        m_colors[i] = classColors().get(Slot(i));
}

void TAVOChiseledTextField::initShadow()
{
    m_shadowOffset = QSizeF(0, -1);
    m_shadowBlurRadius = 0;
}

QColor TAVOChiseledTextField::color(Slot slot) const { return m_colors[slot].resolved(this); }

void TAVOChiseledTextField::setColor(Slot slot, const QColor& c)
{
    m_colors[slot] = c.isValid() ? Color{c, {}} : classColors().get(slot);
    markNeedsSync();
}

QColor TAVOChiseledTextField::activeColor() const { return color(Active); }
void TAVOChiseledTextField::setActiveColor(const QColor& c) { setColor(Active, c); }
QColor TAVOChiseledTextField::shadowActiveColor() const { return color(ShadowActive); }
void TAVOChiseledTextField::setShadowActiveColor(const QColor& c) { setColor(ShadowActive, c); }
QColor TAVOChiseledTextField::inactiveColor() const { return color(Inactive); }
void TAVOChiseledTextField::setInactiveColor(const QColor& c) { setColor(Inactive, c); }
QColor TAVOChiseledTextField::shadowInactiveColor() const { return color(ShadowInactive); }
void TAVOChiseledTextField::setShadowInactiveColor(const QColor& c) { setColor(ShadowInactive, c); }
QColor TAVOChiseledTextField::disabledColor() const { return color(Disabled); }
void TAVOChiseledTextField::setDisabledColor(const QColor& c) { setColor(Disabled, c); }

void TAVOChiseledTextField::setShadowOffset(const QSizeF& offset)
{
    m_shadowOffset = offset;
    markNeedsSync();
}

void TAVOChiseledTextField::setShadowBlurRadius(float radius)
{
    m_shadowBlurRadius = radius;
    markNeedsSync();
}

QColor TAVOChiseledTextField::currentTextColor() const
{
    if (!isEnabled())
        return disabledColor();
    return m_isActive ? activeColor() : inactiveColor();
}

QColor TAVOChiseledTextField::currentShadowColor() const
{
    return m_isActive ? shadowActiveColor() : shadowInactiveColor();
}

std::optional<TAVOChiseledText::Shadow> TAVOChiseledTextField::currentShadow() const
{
    if (!isEnabled())
        return std::nullopt;
    return TAVOChiseledText::Shadow{currentShadowColor(), m_shadowOffset, m_shadowBlurRadius};
}

void TAVOChiseledTextField::markNeedsSync()
{
    m_needsSync = true;
    update();
}

void TAVOChiseledTextField::setStringValue(const QString& text)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    markNeedsSync();
}

QString TAVOChiseledTextField::stringValue() const { return m_text.toPlainText(); }

void TAVOChiseledTextField::setAttributedStringValue(const QTextDocument& text)
{
    // The label's own text follows, so that its size hint measures the same content.
    m_labelText = text.toHtml();
    setTextFormat(Qt::RichText);
    setText(m_labelText);
    m_text.setHtml(m_labelText);
    markNeedsSync();
}

const QTextDocument& TAVOChiseledTextField::attributedStringValue() const { return m_text; }

void TAVOChiseledTextField::setObjectValue(const QVariant& value)
{
    setStringValue(value.canConvert<QString>() ? value.toString() : QString());
}

void TAVOChiseledTextField::setIntValue(int value) { setObjectValue(value); }
void TAVOChiseledTextField::setIntegerValue(qint64 value) { setObjectValue(value); }
void TAVOChiseledTextField::setFloatValue(float value) { setObjectValue(value); }
void TAVOChiseledTextField::setDoubleValue(double value) { setObjectValue(value); }

void TAVOChiseledTextField::setEnabled(bool enabled)
{
    QLabel::setEnabled(enabled);
    markNeedsSync();
}

void TAVOChiseledTextField::rebuildTextIfLabelChanged()
{
    if (text() == m_labelText && !m_text.isEmpty() == !text().isEmpty())
        return;
    m_labelText = text();
    QFont f = font();
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    m_text.setDefaultFont(f);
    const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(m_labelText));
    if (rich)
        m_text.setHtml(m_labelText);
    else
        m_text.setPlainText(m_labelText);
    m_needsSync = true;
}

std::unique_ptr<QTextDocument> TAVOChiseledTextField::syncTextColorAndShadow()
{
    rebuildTextIfLabelChanged();
    recolor(m_text, currentTextColor(), currentShadow());
    ++m_syncCount;
    update();
    return std::unique_ptr<QTextDocument>(m_text.clone());
}

void TAVOChiseledTextField::viewWillDraw()
{
    rebuildTextIfLabelChanged();
    if (m_needsSync) {
        syncTextColorAndShadow();
        m_needsSync = false;
    }
}

void TAVOChiseledTextField::activate()
{
    m_isActive = true;
    syncTextColorAndShadow();
}

void TAVOChiseledTextField::deactivate()
{
    m_isActive = false;
    syncTextColorAndShadow();
}

void TAVOChiseledTextField::viewDidMoveToWindow()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    QWidget* win = window();
    m_observedWindow = nullptr;
    // A label that is its own, hidden window has no window yet; labels in popovers always look active.
    if ((win == this && !isVisible()) || isInPopoverWindow(this)) {
        activate();
        return;
    }
    m_observedWindow = win;
    center.addObserver(this, kWillBeginSheet, win, [this](const platform::Notification&) { deactivate(); });
    if (win->isActiveWindow())
        activate();
    else
        deactivate();
}

bool TAVOChiseledTextField::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        if (window() != m_observedWindow || e->type() == QEvent::ParentChange)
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
    case QEvent::EnabledChange:
        markNeedsSync();
        break;
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        m_labelText.clear();
        m_text.clear();
        markNeedsSync();
        break;
    default:
        break;
    }
    return QLabel::event(e);
}

QSize TAVOChiseledTextField::sizeHint() const
{
    // One point more for the shadow below the glyphs.
    return QLabel::sizeHint() + QSize(0, 1);
}

QSize TAVOChiseledTextField::minimumSizeHint() const { return QLabel::minimumSizeHint() + QSize(0, 1); }

void TAVOChiseledTextField::paintEvent(QPaintEvent* event)
{
    viewWillDraw();
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextOption option = m_text.defaultTextOption();
    option.setAlignment(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    m_text.setDefaultTextOption(option);
    m_text.setTextWidth(area.width());
    const double height = m_text.size().height();
    double y = area.top();
    if (alignment() & Qt::AlignVCenter)
        y += (area.height() - height - 1) / 2;
    else if (alignment() & Qt::AlignBottom)
        y += area.height() - height - 1;
    painter.setClipRect(rect());
    drawEngraved(painter, m_text, QPointF(area.left(), std::floor(y)));
}
