#pragma once
// A button that shows a popover attached to itself when it is clicked (released inside), or when Space
// or the Down arrow is pressed while it has the keyboard focus. The popover is a widget of the caller's
// that the button keeps, shown as a small window of its own above the button (below it when there is
// no room above). A press released outside shows no popover and puts the popover indicator on the
// button instead.
#include "controls/TAVOButton.h"

#include <QPointer>

class QKPopoverButton : public TAVOButton {
    Q_OBJECT
public:
    explicit QKPopoverButton(QWidget* parent = nullptr);
    ~QKPopoverButton() override;

    // The popover's content; the button takes it over (it is deleted with the button). Null clears it.
    void setPopover(QWidget* content);
    QWidget* popover() const { return m_popover; }
    // Shows the popover relative to the button's bounds, preferring the edge above it.
    void showPopover();
    bool mouseIsDown() const { return m_mouseIsDown; }
    // The bundle image shown after a press released outside the button.
    static QImage popoverIndicatorImage();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> m_popover;
    bool m_mouseIsDown = false;
};
