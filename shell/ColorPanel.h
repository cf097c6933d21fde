#pragma once
// The application's one colour panel and the colour wells that use it. A well shows a colour; clicking
// it makes it the active well, which brings up the shared panel with the well's colour and the keys, and
// every colour picked in the panel goes to the active well at once. Only one well is active at a time.
// The panel works while a modal session runs (it takes input beside the modal window), as the wells of
// a modal sheet need it to. Escape (or a Close key) puts the panel away, which ends the well's turn and
// gives the keys back to the well.
#include "views/TAVOWindow.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>

class QColorDialog;
class ColorWell;

class ColorPanel : public TAVOWindow {
    Q_OBJECT
public:
    static ColorPanel* sharedColorPanel();
    // Whether the shared panel was made yet (asking does not make it).
    static bool sharedColorPanelExists();

    QColor color() const;
    void setColor(const QColor& color);
    // The well the panel's colours go to, or null.
    ColorWell* activeWell() const { return m_activeWell; }
    QColorDialog* colorChooser() const { return m_chooser; }

    void setVisible(bool visible) override;

private:
    ColorPanel();
    friend class ColorWell;
    void setActiveWell(ColorWell* well);

    QColorDialog* m_chooser = nullptr;
    QPointer<ColorWell> m_activeWell;
    bool m_settingColor = false;
};

class ColorWell : public QAbstractButton {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent = nullptr);
    ~ColorWell() override;

    QColor color() const { return m_color; }
    // Shows the colour (the active well also puts it into the panel); no signal.
    void setColor(const QColor& color);
    bool isActive() const;
    // Makes this the only active well and brings the panel up with its colour.
    void activate();
    // The panel stops sending colours here; it stays up.
    void deactivate();

    QSize sizeHint() const override;

signals:
    // A colour picked in the panel while the well was active.
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ColorPanel;
    void takeColorFromPanel(const QColor& color);

    QColor m_color = Qt::white;
};
