#include "projectwindow/LYRAudioBookController.h"

#include "audiobook/LYRAudioBook.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "shell/LYRAudioBookProject.h"
#include "ui_AudioBookController.h"
#include "views/TAVOWindow.h"

#include <QCloseEvent>

LYRAudioBookController::LYRAudioBookController(const QString& windowNibName) : m_windowNibName(windowNibName) {}

LYRAudioBookController::~LYRAudioBookController()
{
    destroyAutosaveTimer();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_audioBook && m_audioBook->delegate() == this)
        m_audioBook->setDelegate(nullptr);
    if (m_window)
        m_window->deleteLater();
}

TAVOWindow* LYRAudioBookController::window()
{
    if (!m_window) {
        m_window = new TAVOWindow();
        m_ui = std::make_unique<Ui::AudioBookController>();
        m_ui->setupUi(m_window);
        awakeFromNib();
        if (m_document)
            m_document->windowControllerDidLoadNib(this);
    }
    return m_window;
}

void LYRAudioBookController::awakeFromNib()
{
    if (m_document)
        setAudioBook(m_document->audioBook());
    setShouldCloseDocument(true);
    m_window->center();
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->installEventFilter(this);
}

void LYRAudioBookController::setDocument(LYRAudioBookProject* document)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    if (m_document)
        center.removeObserver(this, TAVODocumentWillCloseNotification, m_document);
    if (document) {
        center.addObserver(this, TAVODocumentWillCloseNotification, document,
                           [this](const platform::Notification& n) { documentWillCloseNotification(n); });
        if (platform::UserDefaults::standard().boolForKey(QStringLiteral("autosave")))
            initAutosaveTimer();
    } else {
        destroyAutosaveTimer();
    }
    m_document = document;
}

void LYRAudioBookController::setAudioBook(const std::shared_ptr<LYRAudioBook>& book)
{
    if (m_audioBook && m_audioBook->delegate() == this)
        m_audioBook->setDelegate(nullptr);
    m_audioBook = book;
    if (m_audioBook)
        m_audioBook->setDelegate(this);
}

void LYRAudioBookController::window_Build_Process_Cancel()
{
    processing = false;
    userCanceled = true;
}

void LYRAudioBookController::initAutosaveTimer()
{
    destroyAutosaveTimer();
    const qint64 minutes = platform::UserDefaults::standard().objectForKey(QStringLiteral("autosaveInterval")).toLongLong();
    m_autosaveTimer = new QTimer(this);
    // A zero or negative interval would save on every turn of the event loop.
    m_autosaveTimer->setInterval(std::chrono::seconds(std::max<qint64>(minutes, 1) * 60));
    connect(m_autosaveTimer, &QTimer::timeout, this, &LYRAudioBookController::autosave);
    m_autosaveTimer->start();
}

void LYRAudioBookController::destroyAutosaveTimer()
{
    delete m_autosaveTimer;
    m_autosaveTimer = nullptr;
}

void LYRAudioBookController::autosave()
{
    if (m_document && m_document->isDocumentEdited())
        m_document->saveDocument();
}

void LYRAudioBookController::close()
{
    if (m_window && m_window->isVisible()) {
        m_closing = true;
        m_window->close();
        m_closing = false;
    }
}

void LYRAudioBookController::documentWillCloseNotification(const platform::Notification& notification)
{
    if (notification.sender == m_document)
        close();
}

bool LYRAudioBookController::audiobookShouldContinueWithPhase(LYRAudioBook*, qint64, const QString&, double percent)
{
    if (userCanceled || !processing)
        return false;
    progressPercentage = percent;
    return !userCanceled && processing;
}

bool LYRAudioBookController::eventFilter(QObject* watched, QEvent* event)
{
    // The window's close command goes through the document's close check.
    if (watched == m_window && event->type() == QEvent::Close && !m_closing && m_shouldCloseDocument && m_document) {
        event->ignore();
        m_document->performClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
