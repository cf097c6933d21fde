/*
 * Paints a second image through the base class by swapping it in for one paint and then restoring
 * the well's value.
 */
#include "projectwindow/LYRAudioBookImageView.h"

LYRAudioBookImageView::LYRAudioBookImageView(QWidget* parent) : TAVOImageView(parent) {}

void LYRAudioBookImageView::setDisplayImage(const QImage& image)
{
    m_displayImage = image;
    repaint();
}

void LYRAudioBookImageView::paintEvent(QPaintEvent* event)
{
    if (m_displayImage.isNull()) {
        TAVOImageView::paintEvent(event);
        return;
    }
    // The well's value stays the real cover before and after drawing.
    const QImage kept = image();
    // Set without redisplay, or each paint would ask for the next.
    setImageWithoutRedisplay(m_displayImage);
    TAVOImageView::paintEvent(event);
    setImageWithoutRedisplay(kept);
}
