/*
 * Checks a feed for a newer version and opens the window that fits the outcome. Each configured
 * check gets its own worker thread, which downloads and parses the feed, puts the result into a
 * queue under a mutex and wakes the main thread. The main thread then joins that worker, chooses
 * an item and shows the result. Manual and background checks share this path and differ in what
 * they show and in whether skipped versions count. Workers touch no member data but the queue and
 * its mutex; the rest belongs to the main thread, and the workers must be joined before the object
 * goes.
 */
#include "shell/QKUpdateCheck.h"

#include "foundation/QKLog.h"
#include "foundation/QKVersion.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaults.h"
#include "views/TAVOWindow.h"

#include "ui_UpdateCheck.h"

#include <QApplication>
#include <QGuiApplication>

namespace {

QKUpdateCheck* g_shared = nullptr;

// Runs at the start of the application object's destruction, while widgets and the event loop still work.
void destroySharedUpdateCheck()
{
    delete g_shared;
    // Cleared so that a later call to sharedUpdateCheck() cannot return the deleted object.
    g_shared = nullptr;
}

const QString kUpdatesURLKey = QStringLiteral("QKUpdateCheckUpdatesURL");
const QString kMoreInfoURLKey = QStringLiteral("QKUpdateCheckMoreInfoURL");
// What the user reads: nothing here to act on but where the copy came from. The log names the key for
// whoever packages the program.
const QString kNotConfigured = QStringLiteral(
    "No update source is configured for this copy of %@, so it cannot look for newer versions. Newer "
    "versions come from wherever this copy was installed from.");
const QString kNotConfiguredLog = QStringLiteral(
    "No update source is configured: the information list names no QKUpdateCheckUpdatesURL.");

} // namespace

QKUpdateCheck* QKUpdateCheck::sharedUpdateCheck()
{
    if (g_shared)
        return g_shared;
    // The windows need a widget application; without one there is no instance yet.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    g_shared = new QKUpdateCheck;
    // Registered together with the instance, so that its threads are joined before the application
    // object is gone.
    qAddPostRoutine(destroySharedUpdateCheck);
    return g_shared;
}

QKUpdateCheck::QKUpdateCheck()
{
    load();
}

QKUpdateCheck::~QKUpdateCheck()
{
    stopWorkers();
}

void QKUpdateCheck::stopWorkers()
{
    // All downloads are cancelled before the first join, so that they wind down side by side and
    // the wait is not the sum of them all.
    for (Worker& worker : m_workers)
        worker.cancellation->cancel();
    // Destroying a std::thread that is still joinable ends the process, so the list may be cleared
    // only after this loop.
    for (Worker& worker : m_workers)
        worker.thread.join();
    m_workers.clear();
    std::lock_guard lock(m_finishedMutex);
    // Results handed over but not yet delivered are dropped, so they open no window any more.
    m_finished.clear();
}

QUrl QKUpdateCheck::updatesURL()
{
    // An entry of nothing but spaces counts as not set.
    const QString address = platform::Bundle::main().objectForInfoDictionaryKey(kUpdatesURLKey).toString().trimmed();
    return address.isEmpty() ? QUrl() : QUrl(address);
}

QUrl QKUpdateCheck::moreInfoFallbackURL()
{
    const QUrl url(platform::Bundle::main().objectForInfoDictionaryKey(kMoreInfoURLKey).toString().trimmed());
    const QString scheme = url.scheme().toLower();
    // A "file:" address or one without a host gives an empty URL, as if nothing were configured.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
               ? url
               : QUrl();
}

// --- Worker ------------------------------------------------------------------------------------------

QKUpdateCheck::Updates QKUpdateCheck::getUpdates(const QUrl& url, const platform::DownloadLimits& limits,
                                                 platform::DownloadCancellation* cancellation)
{
    // A result with a root is a success; without one, the failure text is what the log and the
    // error window show.
    Updates updates;
    if (url.isEmpty()) {
        updates.failure = kNotConfigured;
    } else {
        platform::Error error;
        const std::optional<QByteArray> data = platform::Download::fetch(url, limits, &error, cancellation);
        if (!data)
            updates.failure = error.localizedDescription();
        else
            updates.root = QKUpdateCheckFeed::parse(*data, &updates.failure);
    }
    if (!updates.root)
        QKLog(QStringLiteral("%@"), updates.failure);
    return updates;
}

void QKUpdateCheck::startWorker(bool background)
{
    // The number ties a result to its thread, since workers may finish in another order than they
    // started.
    const quint64 id = m_nextWorkerId++;
    // Shared by the list, which needs it to cancel, and by the thread, whose download uses it
    // through a plain pointer.
    auto cancellation = std::make_shared<platform::DownloadCancellation>();
    Worker worker{id, {}, cancellation};
    // Read here on the main thread. std::thread copies the address and the limits, so a later
    // setDownloadLimits() does not reach a running check.
    const QUrl url = updatesURL();
    if (background)
        worker.thread = std::thread(&QKUpdateCheck::checkForUpdatesInBackground_Threaded, this, id, url, m_limits, cancellation);
    else
        worker.thread = std::thread(&QKUpdateCheck::checkForUpdates_Threaded, this, id, url, m_limits, cancellation);
    // The worker may finish before it is in the list. That does no harm, because its result is
    // delivered by a queued call, which runs only after this method has returned to the event
    // loop.
    m_workers.push_back(std::move(worker));
}

void QKUpdateCheck::checkForUpdates_Threaded(quint64 id, const QUrl& url, platform::DownloadLimits limits,
                                             std::shared_ptr<platform::DownloadCancellation> cancellation)
{
    handOver(id, false, getUpdates(url, limits, cancellation.get()));
}

void QKUpdateCheck::checkForUpdatesInBackground_Threaded(quint64 id, const QUrl& url, platform::DownloadLimits limits,
                                                         std::shared_ptr<platform::DownloadCancellation> cancellation)
{
    handOver(id, true, getUpdates(url, limits, cancellation.get()));
}

void QKUpdateCheck::handOver(quint64 id, bool background, Updates updates)
{
    {
        // The inner block releases the lock before the main thread is woken, so that thread need
        // not wait for it.
        std::lock_guard lock(m_finishedMutex);
        m_finished.push_back({id, background, std::move(updates)});
    }
    // The result itself travels under the lock above; the queued call only wakes the main thread.
    QMetaObject::invokeMethod(this, "deliverFinishedChecks", Qt::QueuedConnection);
}

void QKUpdateCheck::deliverFinishedChecks()
{
    std::deque<Finished> finished;
    {
        std::lock_guard lock(m_finishedMutex);
        // Takes all waiting results at once, so that no worker is blocked while windows open. If
        // two workers finish close together, the first call may deliver both, and the second then
        // finds an empty queue.
        finished.swap(m_finished);
    }
    for (Finished& check : finished) {
        // The worker has handed over its last word; it ends at once.
        for (auto it = m_workers.begin(); it != m_workers.end(); ++it) {
            if (it->id == check.id) {
                // The join has to come before the erase, which would otherwise destroy a joinable
                // thread. The erase makes the iterator invalid, hence the break.
                it->thread.join();
                m_workers.erase(it);
                break;
            }
        }
        if (check.background)
            checkForUpdatesInBackground_Complete(check.updates);
        else
            checkForUpdates_Complete(check.updates);
    }
}

// --- Choice ------------------------------------------------------------------------------------------

std::optional<QKUpdateItem> QKUpdateCheck::updateItemInUpdatesElement(const QKUpdateFeedElement& root)
{
    QKLog(QStringLiteral("userPurchasedFromAppStore:  %@"),
          m_userPurchasedFromAppStore ? QStringLiteral("YES") : QStringLiteral("NO"));
    const platform::Bundle& bundle = platform::Bundle::main();
    QKUpdateCheckFeed::Installation installed;
    // A bundle version that is not a whole number becomes 0.
    installed.bundleVersion = bundle.bundleVersion().toLongLong();
    installed.version = bundle.shortVersion().isEmpty() ? QStringLiteral("0") : bundle.shortVersion();
    installed.systemVersion = QKOperatingSystemVersionString();
    installed.userPurchasedFromAppStore = m_userPurchasedFromAppStore;
    // The key's state is taken when the choice is made, not when the check was started.
    installed.optionKeyDown = QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier);
    installed.skipSkippedVersions = m_skipSkippedVersions;
    installed.skippedVersions = platform::UserDefaults::standard().dictionaryForKey(QStringLiteral("updateCheckSkippedVersions"));
    QKUpdateCheckFeed::Choice choice = QKUpdateCheckFeed::chooseUpdateItem(root, installed);
    // Replaced at each choice, so checkForUpdates_Complete() reads the list that belongs to the
    // choice it has just made.
    m_unreadableItems = choice.unreadable;
    for (const QString& unreadable : std::as_const(choice.unreadable))
        QKLog(QStringLiteral("Update item passed over: its %@ cannot be read."), unreadable);
    return choice.item;
}

// --- Checks ------------------------------------------------------------------------------------------

void QKUpdateCheck::checkForUpdates()
{
    // Only a manual check blocks another one; a running background check does not.
    if (m_userInitiatedUpdateCheckInProgress)
        return;
    m_userInitiatedUpdateCheckInProgress = true;
    m_skipSkippedVersions = false;
    if (!isConfigured()) {
        // Nothing to download: say so at once rather than show a check that cannot happen.
        QKLog(QStringLiteral("%@"), kNotConfiguredLog);
        // Goes through the common ending with no root, so the user gets the error window with the
        // program's name filled in and no thread is started.
        checkForUpdates_Complete({std::nullopt, platform::stringWithFormat(kNotConfigured, platform::Bundle::main().name())});
        return;
    }
    openUpdateCheckWindow();
    startWorker(false);
}

void QKUpdateCheck::checkForUpdatesInBackground()
{
    m_skipSkippedVersions = true;
    if (!isConfigured()) {
        QKLog(QStringLiteral("%@"), kNotConfiguredLog);
        return;
    }
    startWorker(true);
}

void QKUpdateCheck::checkForUpdatesInBackground_Complete(const Updates& updates)
{
    // A background result gives way to a manual check in progress, and a failed one ends here,
    // having only been logged.
    if (m_userInitiatedUpdateCheckInProgress || !updates.root)
        return;
    // A manual check may have run meanwhile; this check leaves out skipped versions whatever it set.
    m_skipSkippedVersions = true;
    // Chooses once just to learn whether there is anything to offer; checkForUpdates_Complete()
    // chooses again from the same root. With no item, no window opens, not even for unreadable
    // ones.
    if (!updateItemInUpdatesElement(*updates.root))
        return;
    checkForUpdates_Complete(updates);
}

void QKUpdateCheck::checkForUpdates_Complete(const Updates& updates)
{
    closeUpdateCheckWindow();
    // Empties the view first, so that content from an earlier check does not stay in it.
    m_ui->updateMessageWebView->setHtml(QString());
    if (!updates.root) {
        openErrorWindow(updates.failure);
        return;
    }
    const std::optional<QKUpdateItem> item = updateItemInUpdatesElement(*updates.root);
    if (!item) {
        // Unreadable items matter here only if nothing could be offered: "no updates" might then
        // be untrue, so the error window names them. If an item was found, they are just logged.
        if (!m_unreadableItems.isEmpty())
            openErrorWindow(QStringLiteral("The update information holds versions that cannot be read: %1.")
                                .arg(m_unreadableItems.join(QStringLiteral(", "))));
        else
            openNoUpdatesWindow();
        return;
    }
    setUpdateItem(item);
    QUrl moreInfo;
    // The item's own address goes before the feed's, and the first that passes wins. If the item
    // has a "file:" address and the feed an "https:" one with a host, the feed's is taken.
    for (const QString& candidate : {item->value(QStringLiteral("moreInfoURL")), QKUpdateCheckFeed::feedMoreInfoURL(*updates.root)}) {
        const QUrl url(candidate);
        const QString scheme = url.scheme().toLower();
        // Only a web page: a feed must not make the desktop open a file or start a program.
        if (!candidate.isEmpty() && url.isValid() && !url.host().isEmpty()
            && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))) {
            moreInfo = url;
            break;
        }
    }
    if (moreInfo.isEmpty())
        moreInfo = moreInfoFallbackURL();
    // Set even when the fallback is empty too, so that an address from an earlier check is not
    // kept.
    setMoreInfoURL(moreInfo);
    openUpdateWindow();
}
