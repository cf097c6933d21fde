#pragma once
// A segmented control that holds an image of its own; drawn and handled as any segmented control.
#include <QImage>
#include <QTabBar>

class TAVOSegmentedControlButton : public QTabBar {
    Q_OBJECT
public:
    explicit TAVOSegmentedControlButton(QWidget* parent = nullptr) : QTabBar(parent) {}
    void setImage(const QImage& image) { m_image = image; }
    QImage image() const { return m_image; }

private:
    QImage m_image;
};
