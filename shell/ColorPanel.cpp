/*
 * Puts a Qt colour dialog inside one shared panel, made on first use, and lets button-like wells
 * take turns with it. A well's click registers the well with the panel, loads its colour into the
 * chooser and shows the panel; a pick then travels back from the chooser's signal through the
 * panel to the well, which emits its own signal. The panel's pointer to the active well is the
 * single record of whose turn it is: wells ask it and keep no flag of their own. Hiding the panel
 * ends the turn.
 */
#include "shell/ColorPanel.h"

#include "shell/QKDialogKeys.h"

#include <QColorDialog>
#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {
ColorPanel* g_sharedPanel = nullptr;
} // namespace

// --- Panel ----------------------------------------------------------------------------------------------

ColorPanel* ColorPanel::sharedColorPanel()
{
    if (!g_sharedPanel)
        g_sharedPanel = new ColorPanel;
    return g_sharedPanel;
}

bool ColorPanel::sharedColorPanelExists()
{
    return g_sharedPanel != nullptr;
}

ColorPanel::ColorPanel()
    : TAVOWindow(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("colorPanel"));
    setWindowTitle(tr("Colors"));
    setBackgroundMode(NoBackground);
    setWorksWhenModal(true);
    m_chooser = new QColorDialog(this);
    // Embedded: no buttons of its own; a colour counts as soon as it is picked.
    m_chooser->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel);
    // A QColorDialog is a top-level window by default, even with a parent; the plain widget flag
    // turns it into a child that the layout can hold.
    m_chooser->setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_chooser);
    connect(m_chooser, &QColorDialog::currentColorChanged, this, [this](const QColor& color) {
        if (!m_settingColor && m_activeWell)
            m_activeWell->takeColorFromPanel(color);
    });
    // The panel's own keys: the embedded chooser would take Escape as its own dialog's Cancel and hide
    // itself inside the panel.
    QKBindCloseKeys(this);
}

void ColorPanel::setVisible(bool visible)
{
    // Both states are read before the base call, because once the panel is hidden it is neither
    // visible nor the active window.
    const bool hiding = !visible && isVisible();
    const bool hadKeys = hiding && isActiveWindow();
    TAVOWindow::setVisible(visible);
    if (!hiding)
        return;
    QPointer<ColorWell> well = m_activeWell;
    setActiveWell(nullptr);
    if (!well)
        return;
    well->update();
    // The keys go back where they came from, so that the next Escape reaches the well's window.
    if (hadKeys && well->isVisible()) {
        well->window()->activateWindow();
        well->setFocus(Qt::OtherFocusReason);
    }
}

QColor ColorPanel::color() const
{
    return m_chooser->currentColor();
}

void ColorPanel::setColor(const QColor& color)
{
    // setCurrentColor() emits currentColorChanged before it returns. The flag stops that echo in
    // the constructor's handler, so a colour set by code never comes back to the well as a pick.
    m_settingColor = true;
    m_chooser->setCurrentColor(color);
    m_settingColor = false;
}

void ColorPanel::setActiveWell(ColorWell* well)
{
    // Only the well that loses its turn is repainted here; activate() and deactivate() repaint the
    // well they are called on.
    ColorWell* previous = m_activeWell;
    m_activeWell = well;
    if (previous && previous != well)
        previous->update();
}

// --- Well -----------------------------------------------------------------------------------------------

ColorWell::ColorWell(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { isActive() ? deactivate() : activate(); });
}

ColorWell::~ColorWell()
{
    if (isActive())
        ColorPanel::sharedColorPanel()->setActiveWell(nullptr);
}

void ColorWell::setColor(const QColor& color)
{
    m_color = color;
    if (isActive())
        ColorPanel::sharedColorPanel()->setColor(color);
    update();
}

bool ColorWell::isActive() const
{
    // The existence test comes first, so that painting or destroying a well does not create the
    // panel just to ask it.
    return ColorPanel::sharedColorPanelExists() && ColorPanel::sharedColorPanel()->activeWell() == this;
}

void ColorWell::activate()
{
    ColorPanel* panel = ColorPanel::sharedColorPanel();
    panel->setActiveWell(this);
    panel->setColor(m_color);
    // Sized and centred only when hidden: switching from one well to another leaves an open panel
    // where the user moved it.
    if (!panel->isVisible()) {
        panel->adjustSize();
        panel->centerForReal();
    }
    // The panel takes the keys, as the window of the colour being chosen.
    panel->makeKeyAndOrderFront();
    panel->m_chooser->setFocus(Qt::ActiveWindowFocusReason);
    update();
}

void ColorWell::deactivate()
{
    if (!isActive())
        return;
    ColorPanel::sharedColorPanel()->setActiveWell(nullptr);
    update();
}

void ColorWell::takeColorFromPanel(const QColor& color)
{
    // Stored directly, not through setColor(), which would push the colour back into the chooser
    // it has just come from.
    m_color = color;
    update();
    emit colorChanged(color);
}

QSize ColorWell::sizeHint() const
{
    // A font 16 pixels high gives h = 28 and a well of 56 x 28.
    const int h = fontMetrics().height() + 12;
    return QSize(h * 2, h);
}

void ColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.features = QStyleOptionButton::None;
    if (isActive() || isDown())
        option.state |= QStyle::State_Sunken | QStyle::State_On;
    else
        option.state |= QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    // The swatch, framed in the text colour so that white and black both show against either palette.
    const QRect swatch = rect().adjusted(6, 5, -6, -5);
    painter.setPen(QPen(palette().color(isActive() ? QPalette::Highlight : QPalette::WindowText), isActive() ? 2 : 1));
    painter.setBrush(m_color);
    // A 1-pixel outline reaches one pixel past the rectangle's right and bottom. In a 56 x 28 well
    // the swatch is 44 x 18, so 43 x 17 is drawn to fill exactly that.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}
