#include "views/TAVOImageAndTextCell.h"

#include "foundation/QKGeometry.h"
#include "views/TAVOListView.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace {

const TAVOListView* listOf(const QWidget* widget)
{
    return dynamic_cast<const TAVOListView*>(widget);
}

} // namespace

TAVOImageAndTextCell::TAVOImageAndTextCell(QObject* parent) : TAVOTableViewItemDelegate(parent)
{
    // The height of a one-line text cell in the application's font.
    const double height = QFontMetricsF(QApplication::font()).height() + 2;
    m_imageSize = QSizeF(height - 4, height - 4);
}

TAVOImageAndTextCell* TAVOImageAndTextCell::copy(QObject* parent) const
{
    auto* other = new TAVOImageAndTextCell(parent);
    other->m_image = m_image; // shared data: a new image set on the copy leaves this one alone
    other->m_imageScaling = m_imageScaling;
    other->m_imageSize = m_imageSize;
    other->m_imageToTextPadding = m_imageToTextPadding;
    other->m_provider = m_provider;
    return other;
}

QImage TAVOImageAndTextCell::imageForIndex(const QModelIndex& index) const
{
    if (m_provider) {
        const QImage provided = m_provider(index);
        if (!provided.isNull())
            return provided;
    }
    const QVariant decoration = index.data(Qt::DecorationRole);
    switch (decoration.typeId()) {
    case QMetaType::QImage: return decoration.value<QImage>();
    case QMetaType::QPixmap: return decoration.value<QPixmap>().toImage();
    case QMetaType::QIcon: {
        const QIcon icon = decoration.value<QIcon>();
        const QSize size = m_imageSize.toSize();
        return icon.pixmap(icon.actualSize(size.isValid() ? size : QSize(12, 12))).toImage();
    }
    default: return m_image;
    }
}

QRectF TAVOImageAndTextCell::imageRectForBounds(const QRectF& bounds, bool hasImage) const
{
    if (!hasImage)
        return QRectF();
    // 2 points in from the left edge, centred vertically with the offset rounded up.
    return QRectF(bounds.x() + 2, bounds.y() + std::ceil((bounds.height() - m_imageSize.height()) * 0.5), m_imageSize.width(),
                  m_imageSize.height());
}

QRectF TAVOImageAndTextCell::titleRectForBounds(const QRectF& bounds, bool hasImage) const
{
    if (!hasImage)
        return bounds;
    const double amount = imageRectForBounds(bounds, true).width() + double(m_imageToTextPadding);
    // The remainder of dividing the bounds at their minimum-x edge; empty when the amount takes it all.
    const double width = std::max(0.0, bounds.width() - amount);
    return QRectF(bounds.right() - width, bounds.y(), width, bounds.height());
}

void TAVOImageAndTextCell::imageDrawingRects(const QSizeF& image, const QRectF& r, QRectF* source, QRectF* destination) const
{
    const QRectF whole(QPointF(), image);
    QRectF from = whole, to;
    switch (m_imageScaling) {
    case ScaleNone:
        // Natural size, cut to the image rect around the image's centre.
        to = r;
        from = QKCenterRectInRect(QRectF(QPointF(), r.size()), whole);
        break;
    case ScaleAxesIndependently: to = r; break;
    default: {
        // Up as well as down, centred.
        const double scale = std::min(r.width() / image.width(), r.height() / image.height());
        to = QKCenterRectInRect(QRectF(QPointF(), image * scale), r);
        break;
    }
    }
    // Half to even, as the platform rounds by default.
    to.moveTopLeft(QPointF(std::nearbyint(to.x()), std::nearbyint(to.y())));
    *source = from;
    *destination = to;
}

void TAVOImageAndTextCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    TAVOTableViewItemDelegate::initStyleOption(option, index);
    if (m_measuringRowHeight)
        return;
    option->icon = QIcon();
    option->features &= ~QStyleOptionViewItem::HasDecoration;
}

QSize TAVOImageAndTextCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = TAVOTableViewItemDelegate::sizeHint(option, index);
    // Rows are as high as the house cell makes them with the row's mark as its icon.
    m_measuringRowHeight = true;
    size.setHeight(std::max(size.height(), TAVOTableViewItemDelegate::sizeHint(option, index).height()));
    m_measuringRowHeight = false;
    const QImage image = imageForIndex(index);
    size.setWidth(size.width() + 4 + (image.isNull() ? 0 : int(std::ceil(image.deviceIndependentSize().width()))));
    return size;
}

void TAVOImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QImage image = imageForIndex(index);
    // A row's mark (not a picture of its own) would melt into the highlight: on a highlighted row it
    // is drawn in the text's colour, as the text is.
    const bool ownPicture = m_provider && !m_provider(index).isNull();
    if (!image.isNull() && !ownPicture) {
        const PreparedCell cell = preparedCell(listOf(option.widget), option, index);
        if (cell.highlighted) {
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter tint(&image);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRect(QPoint(), image.deviceIndependentSize().toSize()), cell.color);
        }
    }
    if (image.isNull()) {
        TAVOTableViewItemDelegate::paint(painter, option, index);
        return;
    }
    const TAVOListView* list = listOf(option.widget);
    const QRectF frame = frameOfCell(list, index.column(), option.rect);
    const QRectF imageRect = imageRectForBounds(frame, true);
    const QRectF textRect = titleRectForBounds(frame, true);
    painter->save();
    if (list && !(list->highlightStyle().testFlag(TAVOHighlightStyle::OwnSelection)) && (option.state & QStyle::State_Selected)) {
        // The selection behind the whole cell, image included.
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        panel.text.clear();
        const QWidget* widget = option.widget;
        (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    } else if (option.backgroundBrush.style() != Qt::NoBrush) {
        painter->fillRect(imageRect, option.backgroundBrush);
    }
    QRectF source, destination;
    imageDrawingRects(image.deviceIndependentSize(), imageRect, &source, &destination);
    const double ratio = image.devicePixelRatio();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (option.widget && !option.widget->isEnabled())
        painter->setOpacity(0.5);
    painter->drawImage(destination, image,
                       QRectF(source.x() * ratio, source.y() * ratio, source.width() * ratio, source.height() * ratio));
    painter->restore();
    // The house cell draws the text in the text rect: its frame is moved right by the image's share.
    QStyleOptionViewItem textOption = option;
    textOption.rect.setLeft(option.rect.left() + int(std::lround(textRect.left() - frame.left())));
    TAVOTableViewItemDelegate::paint(painter, textOption, index);
}

void TAVOImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    TAVOTableViewItemDelegate::updateEditorGeometry(editor, option, index);
    if (imageForIndex(index).isNull())
        return;
    editor->setGeometry(titleRectForBounds(QRectF(editor->geometry()), true).toAlignedRect());
}
