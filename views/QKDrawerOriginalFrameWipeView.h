#pragma once
// Erases what lies beneath it in its window, leaving those pixels fully transparent; what is drawn
// above it afterwards shows on a clear ground. Fills its parent and takes no clicks.
#include <QWidget>

class QKDrawerOriginalFrameWipeView : public QWidget {
    Q_OBJECT
public:
    explicit QKDrawerOriginalFrameWipeView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
