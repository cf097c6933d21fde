#pragma once
// The content of a popover: it gives itself and the popover's frame (its parent, when it has one) the
// application's light or dark palette and fills the frame with that palette's window colour, and does
// so again at every switch between light and dark.
#include <QColor>
#include <QWidget>

class QKPopoverView : public QWidget {
    Q_OBJECT
public:
    explicit QKPopoverView(QWidget* parent = nullptr);
    ~QKPopoverView() override;

    // Kept for the interface files that set it; nothing draws with it.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followApplicationAppearance();

    QColor m_backgroundColor;
};
