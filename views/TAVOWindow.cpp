#include "views/TAVOWindow_p.h"

#include "controls/QKNSWindowAdditions.h"
#include "controls/TAVOPopUpButton.h"
#include "foundation/TAVONSColorAdditions.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "views/QKDrawer.h"
#include "views/TAVOAppearance.h"
#include "views/QKNSWindowAdditionsKeyViews.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPushButton>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QImage& classBackgroundImage()
{
    static QImage image;
    return image;
}

// The mean colour of the picture's top rows (in points; all of it for a negative count), as one colour
// stands for it.
QColor meanColor(const QImage& picture, int rows = -1)
{
    QImage pixels = picture.convertToFormat(QImage::Format_ARGB32);
    if (rows >= 0)
        pixels = pixels.copy(0, 0, pixels.width(), std::clamp(int(std::ceil(rows * picture.devicePixelRatio())), 1, pixels.height()));
    double red = 0, green = 0, blue = 0, alpha = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const double a = qAlpha(line[x]);
            red += qRed(line[x]) * a;
            green += qGreen(line[x]) * a;
            blue += qBlue(line[x]) * a;
            alpha += a;
        }
    }
    if (alpha <= 0)
        return QColor(Qt::transparent);
    const double count = double(pixels.width()) * pixels.height();
    return QColor(qRound(red / alpha), qRound(green / alpha), qRound(blue / alpha), qRound(alpha / count));
}

const char* const kCancelButtonProperty = "TAVOCancelButton";

// The window whose dialog keys the widget's buttons answer: the nearest window above it.
const TAVOWindow* owningWindow(const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (const auto* window = qobject_cast<const TAVOWindow*>(w))
            return window;
    return nullptr;
}

template <typename Button>
Button* firstShownButton(const TAVOWindow* window, const std::function<bool(const Button*)>& wanted)
{
    for (Button* button : window->findChildren<Button*>())
        if (button->isVisible() && button->isEnabled() && owningWindow(button) == window && wanted(button))
            return button;
    return nullptr;
}

} // namespace

void TAVOWindow::setCancelButton(QAbstractButton* button, bool cancels)
{
    if (button)
        button->setProperty(kCancelButtonProperty, cancels);
}

QPushButton* TAVOWindow::defaultButton() const
{
    return firstShownButton<QPushButton>(this, [](const QPushButton* b) { return b->isDefault(); });
}

QAbstractButton* TAVOWindow::cancelButton() const
{
    return firstShownButton<QAbstractButton>(this, [](const QAbstractButton* b) {
        return b->property(kCancelButtonProperty).toBool();
    });
}

void TAVOWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool dialogKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
    if (dialogKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QAbstractButton* button = key == Qt::Key_Escape ? cancelButton() : defaultButton();
        // Without a default button Return presses the focused push button, as Space does; a pop-up
        // button, or one that opens a menu, is left to a click and Space.
        if (!button && key != Qt::Key_Escape) {
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            if (focused && !focused->menu() && !qobject_cast<TAVOPopUpButton*>(focused) && focused->isVisible() && focused->isEnabled() && owningWindow(focused) == this)
                button = focused;
        }
        if (button) {
            button->click();
            event->accept();
            return;
        }
        // An attached sheet keeps its dialog keys from the window it covers.
        if (m_isSheet && !isWindow()) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

bool TAVOWindow::focusNextPrevChild(bool next)
{
    // A sheet being hidden hands the focus out to the window around it, as Qt does.
    if (!isWindow() && isHidden())
        return QWidget::focusNextPrevChild(next);
    QWidget* loop = QKNSWindowAdditions::keyViewLoopOwner(this);
    if (next)
        QKNSWindowAdditions::selectNextKeyView(loop);
    else
        QKNSWindowAdditions::selectPreviousKeyView(loop);
    // Handled even when no view qualifies: the focus stays, and the key goes no further.
    return true;
}

std::optional<QRect> TAVOWindowDelegate::windowShouldChangeFrame(TAVOWindow*, const QRect&)
{
    return std::nullopt;
}

TAVOWindow::TAVOWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_private(std::make_unique<TAVOWindowPrivate>())
{
    // Shown as a sheet inside another window it must cover what lies beneath.
    setAutoFillBackground(true);
    m_canBecomeKeyWindow = !(windowFlags() & Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating, !m_canBecomeKeyWindow);
    updateBackgroundColorForSize(size());
    m_private->appearanceObservation = platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVOApplicationEffectiveAppearanceDidChange, nullptr,
        [this](const platform::Notification&) { updateBackgroundColorForSize(size()); });
    watchFocusLentToMenuBar();
}

TAVOWindow::~TAVOWindow()
{
    emit willBeDestroyed();
    // The children that go after this body move the focus: nothing may look at the private part then.
    disconnect(m_private->focusWatch);
    // Hidden while still a TAVOWindow: the deactivation and focus changes that hiding sends reach
    // observers that look at this window as one, not at a half-destroyed QWidget.
    if (isVisible())
        hide();
    platform::NotificationCenter::defaultCenter().removeObservation(m_private->appearanceObservation);
    if (m_attachedSheet)
        QKsetAttachedSheet(nullptr);
    // A sheet that goes while attached must not leave its parent blocked.
    if (auto* parent = qobject_cast<TAVOWindow*>(parentWidget()); parent && parent->m_attachedSheet == this)
        parent->forgetAttachedSheet();
}

QImage TAVOWindow::backgroundImage()
{
    QImage& image = classBackgroundImage();
    if (!image.isNull())
        return image;
    const QString colorString = platform::UserDefaults::standard().stringForKey(QStringLiteral("windowBackgroundColor"));
    if (platform::UserDefaults::standard().objectForKey(QStringLiteral("windowBackgroundColor")).isValid()) {
        image = QImage(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(TAVONSColorAdditions::colorFromCalibratedRGBString(colorString));
    } else {
        const QString path = platform::Bundle::main().pathForResource(QStringLiteral("windowbackground"),
                                                                      QStringLiteral("png"), QStringLiteral("images"));
        if (!path.isEmpty())
            image.load(path);
    }
    return image;
}

void TAVOWindow::resetBackgroundImage(const QImage& image)
{
    classBackgroundImage() = image;
}

QImage TAVOWindow::backgroundImageForSize(QSize size, qint64 mode, float backingScale, bool active)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    const QImage tile = backgroundImage();
    if (tile.isNull())
        return {};
    const double scale = backingScale < 1 ? 1.0 : double(backingScale);
    // The tile's size in points; the picture is one tile wide and repeats across the window.
    const double tw = tile.width() / tile.devicePixelRatio();
    const double th = tile.height() / tile.devicePixelRatio();
    const double h = size.height();
    QImage picture(qMax(1, int(tw * scale)), qMax(1, int(h * scale)), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double px = tile.devicePixelRatio();
    auto source = [&](double x, double y, double w, double hh) { return QRectF(x * px, y * px, w * px, hh * px); };
    if (mode == 1) {
        if (th >= h) {
            painter.drawImage(QRectF(0, 0, tw, h), tile, source(0, 0, tw, h));
        } else {
            // Upper half at the top, lower half at the bottom, the middle band stretched between.
            painter.drawImage(QRectF(0, 0, tw, th / 2), tile, source(0, 0, tw, th / 2));
            painter.drawImage(QRectF(0, th / 2, tw, h - th), tile, source(0, th / 2 - 1, tw, 2));
            painter.drawImage(QRectF(0, h - th / 2, tw, th / 2), tile, source(0, th / 2, tw, th / 2));
        }
    } else if (mode == 2) {
        painter.drawImage(QRectF(0, 0, tw, h), tile, source(0, 0, tw, th / 2));
    }
    if (!active) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(QRectF(0, 0, tw, h), QColor::fromRgbF(1, 1, 1, 0.4f));
    }
    return picture;
}

void TAVOWindow::setBackgroundMode(int mode)
{
    m_backgroundMode = mode;
    updateBackgroundColorForSize(size());
    update();
}

bool TAVOWindow::isActiveForBackground() const
{
    // A sheet shows the state of the window it is attached to.
    const QWidget* top = window();
    return top->isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void TAVOWindow::updateBackgroundColorForSize(QSize size)
{
    if (m_backgroundMode == NoBackground)
        return;
    if (TAVOAppearance::isDarkMode()) {
        // The light picture would put the palette's light text on a light ground: the palette's own
        // window colour serves in the dark appearance.
        if (m_private->backgroundPainted) {
            setPalette(QPalette());
            for (QMenuBar* bar : findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
                bar->setPalette(QPalette());
            m_private->backgroundPainted = false;
        }
        return;
    }
    const QImage picture =
        backgroundImageForSize(size, m_backgroundMode, float(QKNSWindowAdditions::backingScaleFactor(this)),
                               isActiveForBackground());
    if (picture.isNull())
        return;
    QPalette p = palette();
    // Styles shade their lines and frames from the window colour: a picture's brush would answer black.
    QBrush brush(picture);
    brush.setColor(meanColor(picture));
    p.setBrush(QPalette::Window, brush);
    setPalette(p);
    // Over a picture the styles draw a menu bar's lines dark, as for a textured window: the bar is a
    // plain band of the colour of the picture where it lies.
    for (QMenuBar* bar : findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly)) {
        QPalette plain;
        plain.setColor(QPalette::Window, meanColor(picture, bar->geometry().bottom() + 1));
        bar->setPalette(plain);
    }
    m_private->backgroundPainted = true;
}

bool TAVOWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Show && (m_private->keepInsideWhenShown || m_private->awaitingOwnFrame) && windowHandle())
        windowHandle()->installEventFilter(this);
    switch (event->type()) {
    case QEvent::Move:
        // A sheet's edge and shadow are drawn by the layer beneath it.
        if (auto* parent = qobject_cast<TAVOWindow*>(parentWidget()); parent && parent->m_private->sheetLayer)
            parent->m_private->sheetLayer->update();
        break;
    // The menu bar has its place by the time the window shows.
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
    // A switch between light and dark while the window is open: the light picture must go, or come back.
    case QEvent::ApplicationPaletteChange:
        if (isVisible())
            updateBackgroundColorForSize(size());
        if (event->type() != QEvent::ApplicationPaletteChange && isVisible())
            for (QKDrawer* drawer : drawers())
                if (QWidget* content = drawer->contentView())
                    content->update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

QList<QKDrawer*> TAVOWindow::drawers() const
{
    return findChildren<QKDrawer*>(Qt::FindDirectChildrenOnly);
}

void TAVOWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size() != event->oldSize())
        updateBackgroundColorForSize(event->size());
    // Whatever made the window larger (a frame set directly, a layout asking for more room), the
    // grown part must not leave the screen. A panel inside another window has no place of its own there.
    const QSize old = event->oldSize();
    if (!m_isSheet && isWindow() && isVisible() && old.isValid() && (event->size().width() > old.width() || event->size().height() > old.height())) {
        const QRect kept = placedOnItsScreen(geometry());
        if (kept != geometry())
            setGeometry(kept);
    }
    placeAttachedSheet();
}
