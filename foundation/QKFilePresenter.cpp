/*
 * Registers an object with the file coordinator and keeps the URL and queue that the coordinator
 * reads. Starting and stopping may be repeated without effect and have a mutex of their own, so
 * the URL and queue stay readable during registration. Destruction unregisters first and then
 * drains the queue.
 */
#include "foundation/QKFilePresenter.h"

#include "platform/core/NotificationCenter.h"
#include "platform/media/SerialQueue.h"

QKFilePresenter::QKFilePresenter() : m_queue(platform::SerialQueue::create(QStringLiteral("QKFilePresenter")))
{
}

QKFilePresenter::QKFilePresenter(const QString& presentedItemURL) : QKFilePresenter()
{
    setPresentedItemURL(presentedItemURL);
}

QKFilePresenter::~QKFilePresenter()
{
    stopPresenting();
    // Calls handed to the queue before the presenter was removed still find it whole.
    if (const std::shared_ptr<platform::SerialQueue> queue = presentedItemOperationQueue())
        queue->waitUntilIdle();
}

void QKFilePresenter::startPresenting()
{
    std::lock_guard lock(m_presentingMutex);
    if (m_presenting)
        return;
    platform::FileCoordinator::addFilePresenter(this);
    m_presenting = true;
}

void QKFilePresenter::stopPresenting()
{
    std::lock_guard lock(m_presentingMutex);
    if (!m_presenting)
        return;
    platform::FileCoordinator::removeFilePresenter(this);
    m_presenting = false;
}

bool QKFilePresenter::isPresenting() const
{
    std::lock_guard lock(m_presentingMutex);
    return m_presenting;
}

std::shared_ptr<platform::SerialQueue> QKFilePresenter::presentedItemOperationQueue() const
{
    std::lock_guard lock(m_mutex);
    // The caller shares ownership, so the queue outlives a replacement made while it is in use.
    return m_queue;
}

void QKFilePresenter::setPresentedItemOperationQueue(std::shared_ptr<platform::SerialQueue> queue)
{
    std::lock_guard lock(m_mutex);
    m_queue = std::move(queue);
}

QString QKFilePresenter::presentedItemURL() const
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

void QKFilePresenter::setPresentedItemURL(const QString& url)
{
    std::lock_guard lock(m_mutex);
    m_url = url;
}

void QKFilePresenter::presentedItemDidMoveToURL(const QString& newURL)
{
    // The URL is stored and its mutex released before posting, so an observer can read the new
    // place from the sender without a deadlock.
    setPresentedItemURL(newURL);
    platform::NotificationCenter::defaultCenter().post(QKFilePresenterPresentedItemDidMoveNotification, this);
}
