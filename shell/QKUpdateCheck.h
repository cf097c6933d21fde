#pragma once
// Finds out whether a newer version of the program is published. The feed's address is the information
// list's QKUpdateCheckUpdatesURL (a packager sets it; the shipped list has none, and then a check says
// so and the automatic check does nothing). A worker thread downloads and reads the feed; the choice and
// every window run on the main thread. Nothing downloaded is run or installed: More Info and the links
// of the release notes open in the desktop's browser.
//
// Entry points: checkForUpdates() for the menu command (shows the checking window and one result window)
// and checkForUpdatesInBackground() for the launch (shows only an offered update).
#include "platform/core/Download.h"
#include "shell/QKUpdateCheckFeed.h"

#include <QObject>
#include <QUrl>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QPushButton;
class TAVOWindow;
namespace Ui {
class UpdateCheck;
}

class QKUpdateCheck : public QObject {
    Q_OBJECT
public:
    // The one instance with the windows of the form "UpdateCheck"; null without a widget application (the
    // next call tries again). It goes, its workers stopped and joined, when the application object does.
    static QKUpdateCheck* sharedUpdateCheck();
    // The application uses the shared instance; tests make their own. Needs a widget application.
    QKUpdateCheck();
    // Stops the running downloads and waits for their threads.
    ~QKUpdateCheck() override;

    // The feed's address from the information list; empty when none is set.
    static QUrl updatesURL();
    static bool isConfigured() { return !updatesURL().isEmpty(); }
    // QKUpdateCheckMoreInfoURL; empty when none is set or it is not a web address.
    static QUrl moreInfoFallbackURL();

    bool userPurchasedFromAppStore() const { return m_userPurchasedFromAppStore; }
    void setUserPurchasedFromAppStore(bool purchased) { m_userPurchasedFromAppStore = purchased; }
    QUrl moreInfoURL() const { return m_moreInfoURL; }
    void setMoreInfoURL(const QUrl& url) { m_moreInfoURL = url; }
    const std::optional<QKUpdateItem>& updateItem() const { return m_updateItem; }
    void setUpdateItem(const std::optional<QKUpdateItem>& item) { m_updateItem = item; }
    bool userInitiatedUpdateCheckInProgress() const { return m_userInitiatedUpdateCheckInProgress; }
    bool skipSkippedVersions() const { return m_skipSkippedVersions; }

    // What a worker hands back: the feed's root element, or why there is none.
    struct Updates {
        std::optional<QKUpdateFeedElement> root;
        QString failure;
    };
    // Downloads and reads the feed; any thread. A failure is logged.
    static Updates getUpdates(const QUrl& url, const platform::DownloadLimits& limits,
                              platform::DownloadCancellation* cancellation = nullptr);
    // The update to offer for this system and installation, or none.
    std::optional<QKUpdateItem> updateItemInUpdatesElement(const QKUpdateFeedElement& root);

    // The download's time limit, size cap and redirect limit (tests shorten the time limit).
    const platform::DownloadLimits& downloadLimits() const { return m_limits; }
    void setDownloadLimits(const platform::DownloadLimits& limits) { m_limits = limits; }
    // Checks whose worker has not handed back its result yet.
    int pendingChecks() const { return int(m_workers.size()); }

    // The windows and the form's views, for the application and its tests.
    TAVOWindow* updateCheckWindow() const { return m_updateCheckWindow.get(); }
    TAVOWindow* updateWindow() const { return m_updateWindow.get(); }
    TAVOWindow* noUpdatesWindow() const { return m_noUpdatesWindow.get(); }
    TAVOWindow* errorWindow() const { return m_errorWindow.get(); }
    Ui::UpdateCheck* ui() const { return m_ui.get(); }

public slots:
    // The menu command: ignored while a check the user asked for runs.
    void checkForUpdates();
    // The launch's silent check: shows nothing unless an update is offered.
    void checkForUpdatesInBackground();

    void checkForUpdates_Complete(const QKUpdateCheck::Updates& updates);
    void checkForUpdatesInBackground_Complete(const QKUpdateCheck::Updates& updates);

    void cancelUpdateCheckButton();
    void openUpdateCheckWindow();
    void closeUpdateCheckWindow();
    void openUpdateWindow();
    void closeUpdateWindow();
    void updateWindowMoreInfoButton();
    void updateWindowOKButton();
    void updateWindowSkipButton();
    void noUpdatesWindowOKButton();
    void openNoUpdatesWindow();
    void errorWindowMoreInfoButton();
    void errorWindowOKButton();
    // `reason` says what went wrong; empty keeps the form's general advice.
    void openErrorWindow(const QString& reason = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    // The workers' hand-over, on the main thread.
    void deliverFinishedChecks();

private:
    void load();
    void connectActions();
    // Starts the worker of one check; the `_Threaded` operations are its body.
    void startWorker(bool background);
    void checkForUpdates_Threaded(quint64 id, const QUrl& url, platform::DownloadLimits limits,
                                  std::shared_ptr<platform::DownloadCancellation> cancellation);
    void checkForUpdatesInBackground_Threaded(quint64 id, const QUrl& url, platform::DownloadLimits limits,
                                              std::shared_ptr<platform::DownloadCancellation> cancellation);
    void handOver(quint64 id, bool background, Updates updates);
    void stopWorkers();
    void showWindow(TAVOWindow* window);
    // Every window that closes ends the check the user asked for.
    void orderOutWindow(TAVOWindow* window);

    std::unique_ptr<QWidget> m_form;
    std::unique_ptr<Ui::UpdateCheck> m_ui;
    std::unique_ptr<TAVOWindow> m_updateCheckWindow;
    std::unique_ptr<TAVOWindow> m_updateWindow;
    std::unique_ptr<TAVOWindow> m_noUpdatesWindow;
    std::unique_ptr<TAVOWindow> m_errorWindow;
    QString m_errorAdvice; // the form's text of the error window's message field

    std::optional<QKUpdateItem> m_updateItem;
    QStringList m_unreadableItems; // of the last choice
    bool m_userPurchasedFromAppStore = false;
    bool m_userInitiatedUpdateCheckInProgress = false;
    bool m_skipSkippedVersions = false;
    QUrl m_moreInfoURL;
    platform::DownloadLimits m_limits;

    struct Worker {
        quint64 id;
        std::thread thread;
        std::shared_ptr<platform::DownloadCancellation> cancellation;
    };
    struct Finished {
        quint64 id;
        bool background;
        Updates updates;
    };
    std::vector<Worker> m_workers; // main thread only
    quint64 m_nextWorkerId = 1;
    std::mutex m_finishedMutex; // guards m_finished, which the workers fill
    std::deque<Finished> m_finished;
};
