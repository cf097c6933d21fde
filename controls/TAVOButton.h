#pragma once
// The application's push button and the base of its special buttons (pop-up, popover, date picker and
// table-row buttons). On top of QPushButton it draws itself at 70 % opacity while its window is not the
// active one, pairs its image with a darkened image shown while pressed, asks a delegate before its
// shortcut (key equivalent) fires, and can move behind or in front of its siblings when its state
// changes. Its cell holds the drawing switch of a button that shows its border only under the mouse.
#include <QImage>
#include <QPushButton>

class QKeyEvent;
class TAVOButton;

// Optional hooks; the defaults reproduce a delegate that does not implement them.
class TAVOButtonDelegate {
public:
    virtual ~TAVOButtonDelegate() = default;
    // false stops the key equivalent.
    virtual bool buttonShouldPerformKeyEquivalent(TAVOButton*, QKeyEvent*) { return true; }
};

// The drawing switches of a button's face.
class TAVOButtonCell {
public:
    // The face shows its border only while the mouse is inside (a flat button otherwise).
    bool showsBorderOnlyWhileMouseInside() const { return m_showsBorderOnlyWhileMouseInside; }
    void setShowsBorderOnlyWhileMouseInside(bool shows) { m_showsBorderOnlyWhileMouseInside = shows; }
    // When set (the default), the bezel, interior and title are drawn at full intensity as if the border
    // were always shown.
    bool drawsFullIntensityWhenShowsBorderOnlyWhileMouseInside() const { return m_drawsFullIntensity; }
    void setDrawsFullIntensityWhenShowsBorderOnlyWhileMouseInside(bool draws) { m_drawsFullIntensity = draws; }
    // Whether a face drawn now, with the mouse inside or not, shows its border.
    bool drawsBorder(bool mouseInside) const;

private:
    bool m_showsBorderOnlyWhileMouseInside = false;
    bool m_drawsFullIntensity = true;
};

class TAVOButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool dimsInBackground READ dimsInBackground WRITE setDimsInBackground)
    Q_PROPERTY(bool movesToBackWhenOn READ movesToBackWhenOn WRITE setMovesToBackWhenOn)
    Q_PROPERTY(bool showsBorderOnlyWhileMouseInside READ showsBorderOnlyWhileMouseInside WRITE setShowsBorderOnlyWhileMouseInside)
    Q_PROPERTY(bool drawsFullIntensityWhenShowsBorderOnlyWhileMouseInside READ drawsFullIntensityWhenShowsBorderOnlyWhileMouseInside
                   WRITE setDrawsFullIntensityWhenShowsBorderOnlyWhileMouseInside)
public:
    explicit TAVOButton(QWidget* parent = nullptr);
    explicit TAVOButton(const QString& text, QWidget* parent = nullptr);
    ~TAVOButton() override;

    // Opacity of an enabled button in a window that is not active.
    static constexpr double kBackgroundOpacity = 0.7;

    TAVOButtonDelegate* delegate() const { return m_delegate; }
    // Not owned.
    void setDelegate(TAVOButtonDelegate* delegate) { m_delegate = delegate; }

    // Set and read only by subclasses; the button itself does not use it.
    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    bool dimsInBackground() const { return m_dimsInBackground; }
    void setDimsInBackground(bool dims);
    // Whether the next drawing dims: dimming on, enabled, inside a window, and that window not active.
    bool drawsDimmed() const;

    bool movesToBackWhenOn() const { return m_movesToBackWhenOn; }
    void setMovesToBackWhenOn(bool moves) { m_movesToBackWhenOn = moves; }

    // The image; the pressed image becomes the image darkened by 20 % where it is opaque (none without
    // an image).
    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    QImage alternateImage() const { return m_alternateImage; }
    // The image darkened by 20 % over its opaque pixels; transparent pixels stay transparent.
    static QImage darkenedImage(const QImage& image);

    TAVOButtonCell& cell() { return m_cell; }
    const TAVOButtonCell& cell() const { return m_cell; }
    bool showsBorderOnlyWhileMouseInside() const { return m_cell.showsBorderOnlyWhileMouseInside(); }
    void setShowsBorderOnlyWhileMouseInside(bool shows);
    bool drawsFullIntensityWhenShowsBorderOnlyWhileMouseInside() const
    {
        return m_cell.drawsFullIntensityWhenShowsBorderOnlyWhileMouseInside();
    }
    void setDrawsFullIntensityWhenShowsBorderOnlyWhileMouseInside(bool draws);

    // The key-equivalent rule: a key release never performs; a delegate answering false stops it;
    // otherwise the key fires the button when it is the button's shortcut. Answers whether it fired.
    bool performKeyEquivalent(QKeyEvent* event);

    // Moves the button behind its siblings when it is on, in front of them otherwise (only when it moves
    // to the back when on and has a superview).
    void reorderForState();

protected:
    // Draws the face with the painter (already set up on the widget or on an off-screen image); the
    // dimming wraps it. Subclasses draw their own face here.
    virtual void drawButton(QPainter& painter);
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUp();
    void takeImageFromForm();

    TAVOButtonDelegate* m_delegate = nullptr;
    TAVOButtonCell m_cell;
    QImage m_image;
    QImage m_alternateImage;
    bool m_active = false;
    bool m_dimsInBackground = true;
    bool m_movesToBackWhenOn = false;
    bool m_imageTaken = false;
};
