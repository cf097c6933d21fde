#pragma once
// A file presenter of the kit: while presenting, it follows its item when the item is renamed or moved
// (see platform::FileCoordinator for how far) and then posts QKFilePresenterPresentedItemDidMove with
// itself as the sender. Its callbacks run on its operation queue, a serial queue of its own.
#include "platform/system/FileCoordinator.h"

#include <QString>

#include <memory>
#include <mutex>

inline const QString QKFilePresenterPresentedItemDidMoveNotification = QStringLiteral("QKFilePresenterPresentedItemDidMove");

class QKFilePresenter : public platform::FilePresenter {
public:
    QKFilePresenter();
    explicit QKFilePresenter(const QString& presentedItemURL);
    // Stops presenting and waits for the callbacks already queued; never destroy it on its own queue.
    ~QKFilePresenter() override;
    QKFilePresenter(const QKFilePresenter&) = delete;
    QKFilePresenter& operator=(const QKFilePresenter&) = delete;

    void startPresenting();
    void stopPresenting();
    bool isPresenting() const;

    std::shared_ptr<platform::SerialQueue> presentedItemOperationQueue() const override;
    void setPresentedItemOperationQueue(std::shared_ptr<platform::SerialQueue> queue);
    QString presentedItemURL() const override;
    void setPresentedItemURL(const QString& url);

    // Stores the new place and posts QKFilePresenterPresentedItemDidMove.
    void presentedItemDidMoveToURL(const QString& newURL) override;

private:
    mutable std::mutex m_mutex; // the URL and the queue: read by the coordinator's thread too
    std::shared_ptr<platform::SerialQueue> m_queue;
    QString m_url;
    mutable std::mutex m_presentingMutex; // orders start and stop; never held by a callback
    bool m_presenting = false;
};
