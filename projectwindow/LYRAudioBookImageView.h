#pragma once
// The cover well of the Cover and Build pages: its value is the book's real cover, but it draws a
// separate display image (the processed cover) in its place.
#include "views/TAVOImageView.h"

class LYRAudioBookImageView : public TAVOImageView {
    Q_OBJECT
public:
    explicit LYRAudioBookImageView(QWidget* parent = nullptr);

    // Null: the well draws its own image. Redraws at once.
    void setDisplayImage(const QImage& image);
    QImage displayImage() const { return m_displayImage; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_displayImage;
};
