/*
 * Draws an image well and lets the user fill or empty it by clipboard, keys or drops. Pastes and
 * drops go through takeImageFrom, which either sets a new image or keeps the old one; the user's
 * changes then end in sendAction, while setImage alone only repaints. With no image, paintEvent
 * can show a placeholder: a ready-made one, or a dashed border and a text drawn anew in colours
 * fitted to the background. viewDidMoveToWindow ties repaints to the window and has to run again
 * when that window or its native handle changes.
 */
#include "views/TAVOImageView.h"

#include "foundation/QKGeometry.h"
#include "controls/QKNSBezierPathAdditions.h"
#include "foundation/TAVONSColorAdditions.h"
#include "foundation/QKVersion.h"
#include "platform/core/NotificationCenter.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

// How far a plain placeholder text keeps from the well's edges: the frame lies 2 to 5 in, and the text
// stands clear of it.
constexpr int kPlaceholderTextRoom = 16;

} // namespace

TAVOImageView::TAVOImageView(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(m_editable);
}

// The observer's lambda holds this, so it must be gone before the well is.
TAVOImageView::~TAVOImageView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void TAVOImageView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void TAVOImageView::setImageScaling(int scaling)
{
    m_imageScaling = scaling;
    update();
}

// Qt delivers drag events only to widgets that accept drops, so the two settings have to change
// together.
void TAVOImageView::setEditable(bool editable)
{
    m_editable = editable;
    setAcceptDrops(editable);
}

void TAVOImageView::setDefaultImageAttributedString(const QVariant& value)
{
    auto* text = value.value<QTextDocument*>();
    setDefaultImageAttributedString(text);
}

void TAVOImageView::setDefaultImageAttributedString(const QTextDocument* text)
{
    // The well owns a clone, so the caller keeps its document and may change or delete it
    // afterwards.
    if (text)
        m_defaultImageAttributedString.reset(text->clone());
    else
        m_defaultImageAttributedString.reset();
}

QColor TAVOImageView::defaultImageStringColor() { return QApplication::palette().color(QPalette::PlaceholderText); }

// A palette's placeholder colour is often half-transparent text of the light palette, which a dark
// palette that sets only its main colours keeps: it is brought to a readable contrast here.
QColor TAVOImageView::placeholderTextColor() const
{
    return TAVONSColorAdditions::colorWithContrast(palette().color(QPalette::PlaceholderText), backgroundColorBehind(), 4.5);
}

QColor TAVOImageView::placeholderFrameColor() const
{
    return TAVONSColorAdditions::colorWithContrast(palette().color(QPalette::PlaceholderText), backgroundColorBehind(), 3.0);
}

// Gives the one colour that the placeholder's contrast is measured against. A plain brush answers
// directly; a textured one is averaged over the rows the well covers.
QColor TAVOImageView::backgroundColorBehind() const
{
    const QBrush brush = palette().brush(backgroundRole());
    if (brush.style() != Qt::TexturePattern)
        return brush.color();
    // The window's picture is one column wide and as high as the window: the rows beside the well.
    const QImage picture = brush.textureImage().isNull() ? brush.texture().toImage() : brush.textureImage();
    if (picture.isNull())
        return brush.color();
    const double scale = picture.devicePixelRatio();
    // Window coordinates become picture rows: at a ratio of 2, a well 40 below the window's top
    // and 100 high covers rows 80 up to, but not including, 280. The clamps keep at least one row,
    // even for a well outside the picture, so the division by rows below is never by zero.
    const int top = std::clamp(int(mapTo(window(), QPoint()).y() * scale), 0, picture.height() - 1);
    const int bottom = std::clamp(int((mapTo(window(), QPoint()).y() + height()) * scale), top + 1, picture.height());
    double red = 0, green = 0, blue = 0;
    for (int y = top; y < bottom; ++y) {
        const QColor c = TAVONSColorAdditions::opaqueColorOver(picture.pixelColor(picture.width() / 2, y), palette().color(QPalette::Window));
        red += c.redF();
        green += c.greenF();
        blue += c.blueF();
    }
    const int rows = bottom - top;
    return QColor::fromRgbF(float(red / rows), float(green / rows), float(blue / rows));
}

// An enabled well counts as dimmed while it has no window around it or that window is hidden. In a
// visible window only the window's activation decides.
bool TAVOImageView::isDimmed() const
{
    const QWidget* win = window();
    const bool hasWindow = win != this;
    if (isEnabled() && (!hasWindow || !win->isVisible()))
        return true;
    return hasWindow && !win->isActiveWindow();
}

QRectF TAVOImageView::drawingRect() const { return QRectF(contentsRect()); }

// Both proportional modes shrink to fit and keep the aspect ratio: 200 by 100 in a 100 by 100 area
// gives factors 0.5 and 1, the smaller wins, and the result is 100 by 50, placed 25 down.
// Truncating keeps the offset from the area's corner whole. A value without a case of its own
// fills the area, stretching the image.
QRectF TAVOImageView::destinationRect(const QSizeF& image, const QRectF& d, int scaling)
{
    switch (scaling) {
    case ScaleProportionallyDown:
    case ScaleProportionallyUpOrDown: {
        const float sx = image.width() > d.width() ? float(d.width() / image.width()) : 1.0f;
        const float sy = image.height() > d.height() ? float(d.height() / image.height()) : 1.0f;
        const float s = std::min(sx, sy);
        // Never enlarged, whichever of the two proportional modes.
        const QSizeF size = (scaling == ScaleProportionallyUpOrDown || s < 1) ? image * double(s) : image;
        return QRectF(d.x() + std::trunc((d.width() - size.width()) / 2),
                      d.y() + std::trunc((d.height() - size.height()) / 2), size.width(), size.height());
    }
    case ScaleNone:
        return QKCenterRectInRect(QRectF(QPointF(), image), d);
    default:
        return d;
    }
}

QImage TAVOImageView::defaultImageBorder() const
{
    const double dpr = devicePixelRatioF();
    const int w = width(), h = height();
    QImage border(QSize(int(w * dpr), int(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    border.setDevicePixelRatio(dpr);
    border.fill(Qt::transparent);
    if (w <= 0 || h <= 0)
        return border;
    // An eighth of the shorter side, cut to a whole number and capped at 16: a side of 100 gives
    // 12, 128 and above give 16. paintEvent and drawDropHighlight use the same formula, so their
    // corners follow the frame's.
    const float radius = float(std::min(std::trunc(std::min(w, h) * 0.125), 16.0));
    QPainter painter(&border);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(placeholderFrameColor(), 3));
    painter.drawPath(QKNSBezierPathAdditions::bezierPathWithRoundedRect(QRectF(0, 0, w, h).adjusted(2, 2, -2, -2), radius));
    // Source mode makes the transparent fills erase the line; in the default mode they would
    // change nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Dashes: gaps of 2g between dashes of length R, symmetric about the middle of each side. A side
    // too short for one whole period keeps its line solid.
    const auto clearStrips = [&](double length, bool alongWidth) {
        // For a side of 200 with radius 16, a is 81, the period 22, n is 3 and the remainder 15.
        // Spreading that over the three periods gives g = 5.5: gaps of 11 and dashes of 16, and
        // three steps of 27 make up the 81 exactly. A side of 20 with radius 2 has a = 5 and a
        // period of 8, so n is 0 and nothing is cleared.
        const double a = length / 2 - radius - 3;
        const double period = 6 + radius;
        const double n = std::trunc(a / period);
        if (n < 1)
            return;
        const double rem = std::fmod(a, period);
        const float g = float(3 + (rem / n) / 2);
        const auto clear = [&](double start) {
            if (alongWidth) {
                painter.fillRect(QRectF(start, 0, 2 * g, h), Qt::transparent);
            } else {
                // Measured from the bottom edge, as the y-up drawing does.
                painter.fillRect(QRectF(0, length - start - 2 * g, w, 2 * g), Qt::transparent);
            }
        };
        // The first gap straddles the middle, 94.5 to 105.5 on that side of 200. The loop then
        // clears mirrored pairs outwards, starting at 67.5 and 121.5, 40.5 and 148.5, 13.5 and
        // 175.5, and ends because 13.5 is no longer above twice the radius.
        const double first = float(std::trunc(length / 2) - g);
        clear(first);
        double a0 = first, b0 = first;
        while (a0 > 2 * radius) {
            a0 -= 2 * g + radius;
            b0 += 2 * g + radius;
            clear(a0);
            clear(b0);
        }
    };
    clearStrips(w, true);
    clearStrips(h, false);
    return border;
}

QImage TAVOImageView::defaultImage() const
{
    if (!m_defaultImage.isNull())
        return m_defaultImage;
    QImage image = defaultImageBorder();
    std::unique_ptr<QTextDocument> text;
    if (m_defaultImageAttributedString) {
        text.reset(m_defaultImageAttributedString->clone());
    } else if (!m_defaultImageString.isNull()) {
        text = std::make_unique<QTextDocument>();
        QFont font = QApplication::font();
        font.setBold(true);
        font.setPixelSize(18); // points of the drawing space, one per logical pixel
        text->setDefaultFont(font);
        QTextOption option;
        option.setAlignment(Qt::AlignHCenter);
        text->setDefaultTextOption(option);
        text->setPlainText(m_defaultImageString);
        QTextCursor all(text.get());
        all.select(QTextCursor::Document);
        // Only the colour is merged into the characters. Their size still comes from the
        // document's default font, which is what lets the loop below shrink them.
        QTextCharFormat colour;
        colour.setForeground(placeholderTextColor());
        all.mergeCharFormat(colour);
    }
    if (text) {
        QFont font = text->defaultFont();
        font.setStyleStrategy(QFont::NoSubpixelAntialias);
        text->setDefaultFont(font);
        text->setDocumentMargin(0);
        const double textWidth = width() - 20;
        text->setTextWidth(textWidth);
        // A plain text too big for a small well steps down in size until it fits inside the frame with
        // room round it, as a large well's text has: no word wider than that, no more lines than it holds.
        if (!m_defaultImageAttributedString) {
            const double widthRoom = width() - 2 * kPlaceholderTextRoom;
            const double textRoom = height() - 2 * kPlaceholderTextRoom;
            // In a 200 by 100 well the text wraps at 180, and the size drops one pixel at a time
            // while the widest line exceeds 168 or the height exceeds 68. It stops at 9 pixels
            // even if the text still does not fit.
            for (int pixels = font.pixelSize(); pixels > 9 && (text->idealWidth() > widthRoom || text->size().height() > textRoom);
                 --pixels) {
                font.setPixelSize(pixels - 1);
                text->setDefaultFont(font);
            }
        }
        const double textHeight = text->size().height();
        const QRectF area = QKCenterRectInRect(QRectF(0, 0, textWidth, textHeight), QRectF(0, 0, width(), height()));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(area.topLeft());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = palette();
        // Reaches only text without a colour of its own, so a rich text's explicit colours are
        // kept.
        context.palette.setColor(QPalette::Text, placeholderTextColor());
        text->documentLayout()->draw(&painter, context);
    }
    return image;
}

void TAVOImageView::paintEvent(QPaintEvent* event)
{
    const bool dimmed = isDimmed();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage image = m_image;
    if (!image.isNull()) {
        // QFrame opens its own painter, and a widget takes one at a time, so this one is closed
        // around the call. Reopening resets its state, hence the render hint is set again.
        painter.end();
        QFrame::paintEvent(event); // the well without its image
        painter.begin(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target = destinationRect(image.deviceIndependentSize(), drawingRect(), m_imageScaling);
        painter.setOpacity(dimmed ? 0.7 : 1.0);
        painter.drawImage(target, image);
        painter.setOpacity(1.0);
    } else if (m_drawsDefaultImage) {
        const QImage placeholder = defaultImage();
        if (!placeholder.isNull())
            painter.drawImage(QRectF(rect()), placeholder);
    } else {
        painter.end();
        QFrame::paintEvent(event);
        painter.begin(this);
    }
    if (hasFocus() && m_editable) {
        // A ring in the highlight colour just inside the placeholder's dashed frame, which stays as it
        // is: the style's dotted focus frame would be lost on the dashes.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        const float radius = float(std::min(std::trunc(std::min(width(), height()) * 0.125), 16.0));
        painter.drawRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), radius, radius);
    }
    if (m_dropHighlighted)
        drawDropHighlight(painter);
}

void TAVOImageView::drawDropHighlight(QPainter& painter) const
{
    // The colours and weight of the lists' frame around a row a drop goes onto, over the whole well.
    namespace colors = TAVONSTableViewSelectionColorAdditions;
    colors::load();
    const QColor fill = colors::selectionActiveColor();
    QColor outline = colors::selectionOutlineActiveColor();
    // The factors multiply the alpha a colour already has: a fill at 0.5 ends as a tint of 0.075.
    outline.setAlphaF(0.9f * outline.alphaF());
    QColor tint = fill;
    tint.setAlphaF(0.15f * fill.alphaF());
    const float radius = float(std::min(std::trunc(std::min(width(), height()) * 0.125), 16.0));
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    painter.fillPath(shape, tint);
    painter.setPen(QPen(outline, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void TAVOImageView::setDropHighlighted(bool highlighted)
{
    if (m_dropHighlighted == highlighted)
        return;
    m_dropHighlighted = highlighted;
    update();
}

// Tries local files first, in order, and the first that decodes wins; then TIFF data, then
// whatever image the data offers. On failure m_image is untouched. imageRefused is emitted only
// when there was a local file or image data to refuse, so plain text fails silently. Whether the
// well is editable is not tested here, and no action is sent: both are left to the callers.
bool TAVOImageView::takeImageFrom(const QMimeData* mime)
{
    if (!mime)
        return false;
    QString firstFile;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        if (firstFile.isEmpty())
            firstFile = url.toLocalFile();
        QImage loaded(url.toLocalFile());
        if (!loaded.isNull()) {
            setImage(loaded);
            return true;
        }
    }
    QImage loaded;
    const bool tiff = mime->hasFormat(QStringLiteral("image/tiff"));
    if (tiff)
        loaded.loadFromData(mime->data(QStringLiteral("image/tiff")));
    // Other programs here put images on the clipboard as PNG rather than TIFF.
    if (loaded.isNull() && mime->hasImage())
        loaded = qvariant_cast<QImage>(mime->imageData());
    if (loaded.isNull()) {
        if (!firstFile.isEmpty())
            emit imageRefused(tr("“%1” is not an image that can be read. The image stays as it was.")
                                  .arg(QFileInfo(firstFile).fileName()));
        else if (tiff || mime->hasImage())
            emit imageRefused(tr("The image could not be read. The image stays as it was."));
        return false;
    }
    setImage(loaded);
    return true;
}

bool TAVOImageView::takeImageFromFile(const QString& path)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    return takeImageFrom(&files);
}

void TAVOImageView::sendAction() { emit action(this); }

// Looks only at what kind of data is there: a copied local file is enough, whatever it contains.
// If it turns out to be no image, takeImageFrom refuses it with a message.
bool TAVOImageView::canPaste() const
{
    if (!m_editable || !isEnabled())
        return false;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return false;
    if (mime->hasImage() || mime->hasFormat(QStringLiteral("image/tiff")))
        return true;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void TAVOImageView::paste()
{
    if (canPaste() && takeImageFrom(QApplication::clipboard()->mimeData()))
        sendAction();
}

void TAVOImageView::copy()
{
    if (canCopy())
        QApplication::clipboard()->setImage(m_image);
}

void TAVOImageView::cut()
{
    if (!canDelete())
        return;
    // Before the deletion, which leaves nothing to copy.
    copy();
    deleteImage();
}

void TAVOImageView::deleteImage()
{
    if (!canDelete())
        return;
    setImage(QImage());
    sendAction();
}

void TAVOImageView::redraw() { update(); }

void TAVOImageView::keyPressEvent(QKeyEvent* event)
{
    // Paste is consumed even when nothing can be pasted, whereas copy, cut and the delete keys
    // pass on to QFrame when they do not apply.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    if (event->matches(QKeySequence::Copy) && canCopy()) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::Cut) && canDelete()) {
        cut();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && canDelete()) {
        deleteImage();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TAVOImageView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(event);
}

// Stricter about files than canPaste: it looks into them, so a drag of text files is turned away
// on entry. Folders do not count, and one readable image among several files is enough.
bool TAVOImageView::offersImage(const QMimeData* mime)
{
    if (!mime)
        return false;
    if (mime->hasImage() || mime->hasFormat(QStringLiteral("image/tiff")))
        return true;
    const QList<QUrl> urls = mime->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) {
        if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
            return false;
        // The reader looks at the content, not the name: a sound named .png is no image.
        QImageReader reader(url.toLocalFile());
        reader.setDecideFormatFromContent(true);
        return reader.canRead();
    });
}

void TAVOImageView::dragEnterEvent(QDragEnterEvent* event)
{
    const bool taken = m_editable && isEnabled() && offersImage(event->mimeData());
    if (taken)
        event->acceptProposedAction();
    else
        event->ignore();
    setDropHighlighted(taken);
}

void TAVOImageView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropHighlighted(false);
    QFrame::dragLeaveEvent(event);
}

void TAVOImageView::dropEvent(QDropEvent* event)
{
    // A drop arrives instead of a leave event, so the highlight has to go here, on success and
    // refusal alike.
    setDropHighlighted(false);
    // A drop that brings no image is refused, so the drag's source keeps what it dragged.
    if (!m_editable || !takeImageFrom(event->mimeData())) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    sendAction();
}

void TAVOImageView::viewDidMoveToWindow()
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removed first: this runs again on reparenting and on later shows, and registrations would
    // otherwise pile up or stay tied to an old window.
    center.removeObserver(this);
    QWidget* win = window();
    m_observedWindow = win == this ? nullptr : win;
    if (!m_observedWindow)
        return;
    center.addObserver(this, QStringLiteral("NSWindowWillBeginSheetNotification"), win,
                       [this](const platform::Notification&) { redraw(); });
    // The handle exists only once the window is native, so it can be null before the first show.
    // UniqueConnection keeps repeated calls from connecting twice; it works with a member
    // function, not with a lambda.
    if (QWindow* handle = win->windowHandle())
        connect(handle, &QWindow::screenChanged, this, &TAVOImageView::redraw, Qt::UniqueConnection);
    redraw();
}

bool TAVOImageView::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        viewDidMoveToWindow();
        break;
    case QEvent::Show:
        // ParentChange reaches only the widget that was moved, so when an ancestor moves to
        // another window the difference is noticed here. The second test comes true once a native
        // handle exists, and lets screenChanged be connected.
        if (window() != m_observedWindow || (m_observedWindow && m_observedWindow->windowHandle()))
            viewDidMoveToWindow();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        redraw();
        break;
    default:
        break;
    }
    return QFrame::event(e);
}

// The layer answers only tell which drawing path the well takes; Qt widgets have one.
bool TAVOImageView::wantsLayer() const { return QKCompareVersions(QKOperatingSystemVersion(), QKMakeVersion(10, 14, 0)) >= 0; }
bool TAVOImageView::wantsUpdateLayer() const { return wantsLayer(); }
// The opposite of wantsLayer: true below 10.14, false from 10.14 on.
bool TAVOImageView::canDrawSubviewsIntoLayer() const { return !wantsLayer(); }
