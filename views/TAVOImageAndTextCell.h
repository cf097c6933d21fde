#pragma once
// A text cell that draws a small image in front of its text: the text is drawn, edited and selected in
// the area right of the image, so the editor never covers it. As an item delegate of the house lists it
// keeps their look (fonts, selection restyling, truncation) and moves the text into the text rect.
//
// The row's image is the provider's answer for the index when a provider is set, else the model's
// decoration, else the cell's own image. Without an image the cell draws, edits and measures as the
// plain house cell, but for 4 points more width.
#include "views/TAVOTableViewItemDelegate.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <functional>

class TAVOImageAndTextCell : public TAVOTableViewItemDelegate {
    Q_OBJECT
public:
    // The platform's image scaling values.
    enum ImageScaling { ScaleProportionallyDown = 0, ScaleAxesIndependently = 1, ScaleNone = 2, ScaleProportionallyUpOrDown = 3 };

    // Scaling 0, padding 3, image size the default text cell's height less 4 on both axes.
    explicit TAVOImageAndTextCell(QObject* parent = nullptr);
    // A cell with the same image, scaling, image size and padding (and provider).
    TAVOImageAndTextCell* copy(QObject* parent = nullptr) const;

    QImage image() const { return m_image; }
    void setImage(const QImage& image) { m_image = image; }
    int imageScaling() const { return m_imageScaling; }
    void setImageScaling(int scaling) { m_imageScaling = scaling; }
    QSizeF imageSize() const { return m_imageSize; }
    void setImageSize(const QSizeF& size) { m_imageSize = size; }
    qint64 imagetoTextPadding() const { return m_imageToTextPadding; }
    void setImageToTextPadding(qint64 padding) { m_imageToTextPadding = padding; }
    // The image of a row; an empty provider falls back to the decoration and the cell's own image.
    void setImageProvider(std::function<QImage(const QModelIndex&)> provider) { m_provider = std::move(provider); }
    QImage imageForIndex(const QModelIndex& index) const;

    // Geometry for the cell's own image (a null image: no image rect, the whole bounds for the text).
    QRectF imageRectForBounds(const QRectF& bounds) const { return imageRectForBounds(bounds, !m_image.isNull()); }
    QRectF titleRectForBounds(const QRectF& bounds) const { return titleRectForBounds(bounds, !m_image.isNull()); }
    QRectF imageRectForBounds(const QRectF& bounds, bool hasImage) const;
    QRectF titleRectForBounds(const QRectF& bounds, bool hasImage) const;
    // Where an image of natural size `image` is drawn in the image rect, and from which part of it.
    void imageDrawingRects(const QSizeF& image, const QRectF& imageRect, QRectF* source, QRectF* destination) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The row's image is drawn by the cell, never by the house cell as an icon.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QImage m_image;
    int m_imageScaling = ScaleProportionallyDown;
    QSizeF m_imageSize;
    qint64 m_imageToTextPadding = 3;
    std::function<QImage(const QModelIndex&)> m_provider;
    // Set while the row height is measured the house cell's way, icon included.
    mutable bool m_measuringRowHeight = false;
};
