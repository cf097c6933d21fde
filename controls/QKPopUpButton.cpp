/*
 * Extends a combo box with type-to-select, look-up by tag and a face drawn by its cell. Printable
 * keys gather in m_typeSelection and restart a one-shot timer; when it fires, or when Tab arrives,
 * typeSelect picks the first item whose title begins with that text. A pause of more than 1.0 on
 * the button's clock starts a new word. A process-wide switch, read once from the user defaults
 * and then observed, leaves key handling to QComboBox when off.
 */
#include "controls/QKPopUpButton.h"

#include "foundation/QKKVOClassShim.h"
#include "foundation/QKClock.h"
#include "platform/core/UserDefaults.h"

#include "controls/TAVONSViewAdditions.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <mutex>

namespace {

const QString kUseCustomTypeSelectionDelayKey = QStringLiteral("QKPopUpButtonUseCustomTypeSelectionDelay");

// Stays true when the user defaults hold no value for the key.
bool g_useCustomTypeSelectionDelay = true;

// Keys that keep their own meaning; Space only when no text is being typed.
bool isControlKey(int key)
{
    switch (key) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Escape:
    case Qt::Key_Space:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

} // namespace

QKPopUpButton::QKPopUpButton(QWidget* parent)
    : QComboBox(parent)
{
    load();
    m_typeSelectTimer.setSingleShot(true);
    connect(&m_typeSelectTimer, &QTimer::timeout, this, &QKPopUpButton::typeSelect);
}

QKPopUpButton::~QKPopUpButton() = default;

// --- Class-wide switch ------------------------------------------------------------------------------------

void QKPopUpButton::load()
{
    // Reached from the constructor and from the switch's getter, so the value is loaded whichever
    // comes first, and the observer is registered only once.
    static std::once_flag once;
    std::call_once(once, [] {
        platform::UserDefaults& defaults = platform::UserDefaults::standard();
        const QVariant value = defaults.objectForKey(kUseCustomTypeSelectionDelayKey);
        if (value.isValid())
            g_useCustomTypeSelectionDelay = value.toBool();
        // The observation lasts for the rest of the process.
        QKKVOClassShim::initWithClass<QKPopUpButton>().addObserverOfUserDefaults(defaults, kUseCustomTypeSelectionDelayKey);
    });
}

bool QKPopUpButton::useCustomTypeSelectionDelay()
{
    load();
    return g_useCustomTypeSelectionDelay;
}

void QKPopUpButton::observeValueForKeyPath(const QString& keyPath, const void*, const QVariantMap&, void*)
{
    // The change details are ignored and the value is read afresh from the defaults.
    if (keyPath == kUseCustomTypeSelectionDelayKey)
        g_useCustomTypeSelectionDelay = platform::UserDefaults::standard().boolForKey(kUseCustomTypeSelectionDelayKey);
}

void QKPopUpButton::setClock(const QKClock& clock)
{
    // Only the address is kept, so the clock must outlive the button.
    m_clock = &clock;
}

double QKPopUpButton::now() const
{
    return m_clock->now();
}

// --- Items and tags ---------------------------------------------------------------------------------------

void QKPopUpButton::addItemWithTag(const QString& title, qint64 tag)
{
    addItem(title, tag);
}

void QKPopUpButton::addSeparator()
{
    insertSeparator(count());
}

qint64 QKPopUpButton::tagOfItem(int index) const
{
    // An index outside the list, such as -1 for no selection, gives an invalid variant and
    // therefore -1.
    const QVariant tag = itemData(index, Qt::UserRole);
    return tag.isValid() ? tag.toLongLong() : -1;
}

int QKPopUpButton::indexOfItemWithTag(qint64 tag) const
{
    // Items without a tag also read as -1 in tagOfItem; the isValid test keeps a search for -1
    // from finding them.
    for (int i = 0; i < count(); ++i)
        if (itemData(i, Qt::UserRole).isValid() && tagOfItem(i) == tag)
            return i;
    return -1;
}

void QKPopUpButton::selectItemWithTag(qint64 tag)
{
    // An unknown tag gives index -1, which clears the selection.
    setCurrentIndex(indexOfItemWithTag(tag));
}

qint64 QKPopUpButton::selectedTag() const
{
    return tagOfItem(currentIndex());
}

// --- Type-to-select ---------------------------------------------------------------------------------------

void QKPopUpButton::typeSelect()
{
    if (!m_typeSelection)
        return;
    // The signals are emitted by hand because setCurrentIndex does not send activated, which
    // stands for a choice by the user. The typed text is kept: after N has selected an item, an E
    // typed soon enough searches for "ne".
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(*m_typeSelection, Qt::CaseInsensitive)) {
            setCurrentIndex(i);
            emit activated(i);
            emit textActivated(itemText(i));
            return;
        }
    }
}

bool QKPopUpButton::event(QEvent* event)
{
    // Tab and Backtab never reach keyPressEvent: the focus moves in QWidget::event.
    if (event->type() == QEvent::KeyPress && useCustomTypeSelectionDelay()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            m_typeSelectTimer.stop();
            // Text typed at 10.0 is still applied by a Tab at 10.5, but dropped by one at 11.2.
            if (now() - m_lastKeyDownTime > 1.0)
                m_typeSelection.reset();
            // Must run before the base class handles the event, so that the choice is made before
            // the focus leaves.
            typeSelect();
            m_typeSelection.reset();
        }
    }
    return QComboBox::event(event);
}

void QKPopUpButton::keyPressEvent(QKeyEvent* event)
{
    if (!useCustomTypeSelectionDelay()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    // Stopped at every key so that a pending selection cannot fire in the middle of a word.
    m_typeSelectTimer.stop();
    const double t = now();
    if (t - m_lastKeyDownTime > 1.0)
        m_typeSelection.reset();

    const int key = event->key();
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (isControlKey(key)) {
        // Space opens the list only when no word has been started; after "New" it joins the text,
        // so that "New York" can be typed.
        if (!(key == Qt::Key_Space && m_typeSelection)) {
            m_typeSelection.reset();
            QComboBox::keyPressEvent(event);
            return;
        }
    } else if (text.isEmpty() || !text.at(0).isPrint() || command) {
        // Keys without characters (Home, Page Up, function keys) and shortcuts keep their own meaning.
        QComboBox::keyPressEvent(event);
        return;
    }
    m_typeSelection = m_typeSelection.value_or(QString()) + text;
    // The delay is turned into milliseconds, 0.25 giving 250, and a negative one counts as 0. Each
    // further character starts the wait again.
    m_typeSelectTimer.start(std::max(0, int(m_typeSelectionDelay * 1000.0f)));
    // Set only when a character was added, so other keys do not prolong the word.
    m_lastKeyDownTime = t;
}

void QKPopUpButton::mousePressEvent(QMouseEvent* event)
{
    // Pending text is dropped so that it cannot change the selection while the mouse is in use.
    m_typeSelectTimer.stop();
    m_typeSelection.reset();
    QComboBox::mousePressEvent(event);
}

// --- The face ---------------------------------------------------------------------------------------------

bool QKPopUpButton::isInTable() const
{
    return TAVONSViewAdditions::superviewOfClass(this, QAbstractItemView::staticMetaObject) != nullptr;
}

namespace {
// The shown title: null without a selected item.
QString titleOf(const QKPopUpButton* button)
{
    return button->currentIndex() < 0 ? QString() : button->currentText();
}
} // namespace

void QKPopUpButton::paintEvent(QPaintEvent* event)
{
    const bool inTable = isInTable();
    if (!inTable && !m_cell.showsOwnText()) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    const QColor color = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    // In a table the style's bezel is left out, and the title takes the palette's Text colour
    // instead of ButtonText.
    if (inTable) {
        m_cell.drawInTable(painter, QRectF(rect()), titleOf(this), font(), palette().color(QPalette::Text));
        return;
    }
    // The bezel as the style draws it, then only the cell's own text in the title's place.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    // This draws only the frame and arrow; a combo box's label is a separate control element,
    // which is not drawn here.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Taken from the same option as the bezel, so the title keeps to the field beside the arrow.
    const QRect title = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    m_cell.drawInterior(painter, QRectF(title), titleOf(this), font(), color);
}

QSize QKPopUpButton::sizeHint() const
{
    // The cell decides the width, but the height never falls below the combo box's own: 80 × 14
    // beside a combo height of 25 gives 80 × 25.
    if (const std::optional<QSizeF> size = m_cell.cellSize(titleOf(this), font()))
        return size->toSize().expandedTo(QSize(0, QComboBox::sizeHint().height()));
    return QComboBox::sizeHint();
}

QSize QKPopUpButton::minimumSizeHint() const
{
    // With its own text the button may not shrink below its full size hint.
    return m_cell.showsOwnText() ? sizeHint() : QComboBox::minimumSizeHint();
}
