#include "projectwindow/LYRAddFilesProgressSheet.h"

#include "views/TAVOWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kBarRange = 1000;
}

LYRAddFilesProgressSheet::LYRAddFilesProgressSheet(QWidget* parentWindow) : QWidget(parentWindow)
{
    setObjectName(QStringLiteral("addFiles_Window"));
    setAttribute(Qt::WA_NoMousePropagation);
    // The panel paints the program's window background for its own size, in the light and the dark
    // appearance, as every sheet does; this layer around it shades the window and draws its edge.
    m_panel = new TAVOWindow(this, Qt::Widget);
    m_panel->setObjectName(QStringLiteral("addFiles_Panel"));
    m_step = new QLabel(m_panel);
    m_step->setObjectName(QStringLiteral("addFiles_Step_Field"));
    m_step->setTextFormat(Qt::PlainText);
    m_step->setMinimumWidth(360);
    m_step->setWordWrap(false);
    m_bar = new QProgressBar(m_panel);
    m_bar->setObjectName(QStringLiteral("addFiles_ProgressIndicator"));
    m_bar->setRange(0, kBarRange);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(QCoreApplication::translate("LYRAudioBookController", "Cancel"), m_panel);
    m_cancel->setObjectName(QStringLiteral("addFiles_Cancel_Button"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(m_step);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &LYRAddFilesProgressSheet::canceled);
    if (parentWindow)
        parentWindow->installEventFilter(this);
    place();
    show();
    raise();
    m_focusBefore = parentWindow ? parentWindow->focusWidget() : nullptr;
    m_cancel->setFocus();
}

LYRAddFilesProgressSheet::~LYRAddFilesProgressSheet()
{
    // Hidden, the sheet hands the keyboard on to whatever follows Cancel in the window; it belongs to
    // the view that had it (the window itself, on a page without one).
    hide();
    if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled() && !isAncestorOf(m_focusBefore))
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

void LYRAddFilesProgressSheet::place()
{
    if (!parentWidget())
        return;
    // The sheet hangs below the window's menu bar, which stays within reach (Quit, About).
    setGeometry(parentWidget()->rect().adjusted(0, TAVOWindow::sheetTopIn(parentWidget()), 0, 0));
    m_panel->adjustSize();
    const int w = std::min(m_panel->sizeHint().width(), width());
    m_panel->setGeometry((width() - w) / 2, 0, w, m_panel->sizeHint().height());
}

void LYRAddFilesProgressSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TAVOWindow::drawSheetSurroundings(painter, rect(), m_panel->geometry(), palette());
}

bool LYRAddFilesProgressSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void LYRAddFilesProgressSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_cancel->animateClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LYRAddFilesProgressSheet::setStep(const QString& text)
{
    // A long path is cut in the middle so that the file's name stays readable.
    m_step->setText(m_step->fontMetrics().elidedText(text, Qt::ElideMiddle, m_step->width() > 0 ? m_step->width() : 360));
    m_step->setToolTip(text);
    m_fullStep = text;
}

QString LYRAddFilesProgressSheet::step() const
{
    return m_fullStep;
}

void LYRAddFilesProgressSheet::setProgress(double fraction)
{
    m_bar->setValue(int(std::clamp(fraction, 0.0, 1.0) * kBarRange));
}

double LYRAddFilesProgressSheet::progress() const
{
    return double(m_bar->value()) / kBarRange;
}

std::function<void(double)>& LYRAddFilesProgressSheet::applicationIconProgress()
{
    static std::function<void(double)> hook;
    return hook;
}
