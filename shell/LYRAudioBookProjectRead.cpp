// Opening a package: the progress window, the renaming of old chapter files and the book's load.
#include "shell/LYRAudioBookProject.h"

#include "audiobook/LYRAudioBookLoadScope.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKLog.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "shell/LYRDocumentServices.h"
#include "shell/LYRPendingSavesJournal.h"
#include "shell/LYRProjectPackage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <mutex>
#include <thread>

namespace {
double nowSeconds()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
} // namespace

void LYRAudioBookProject::openProject_Open()
{
    if (!m_progressWindow && LYRDocumentServices::shared().makeOpenProgress)
        m_progressWindow = LYRDocumentServices::shared().makeOpenProgress();
    if (m_progressWindow) {
        m_progressWindow->open(QString());
        m_progressWindow->setProgress(0);
    }
    m_openProjectModalSession = true;
}

void LYRAudioBookProject::openProject_Close()
{
    if (m_progressWindow && m_openProjectModalSession)
        m_progressWindow->close();
    m_openProjectModalSession = false;
}

void LYRAudioBookProject::openProject_UpdateProgressPercentage(float fraction)
{
    if (m_progressWindow)
        m_progressWindow->setProgress(fraction);
}

void LYRAudioBookProject::audioBookLoadPercentCompleteNotification(const platform::Notification& notification)
{
    const double now = nowSeconds();
    if (now < m_nextProgressTime)
        return;
    openProject_UpdateProgressPercentage(notification.userInfo.value(LYRAudioBookLoadPercentComplete).toFloat());
    const QString file = notification.userInfo.value(LYRAudioBookLoadCurrentFile).toString();
    if (!file.isEmpty() && file != m_lastProgressFile) {
        if (m_progressWindow)
            m_progressWindow->setStep(tr("Loading") + QStringLiteral(" \"") + file + QLatin1Char('"'));
        m_lastProgressFile = file;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (m_progressWindow)
        m_progressWindow->runModalTurn();
    if (m_progressWindow && m_progressWindow->isCancelled())
        if (LYRAudioBookLoadScope* load = LYRAudioBookLoadScope::current())
            load->cancel();
    m_nextProgressTime = now + 0.1;
}

namespace {
// The property list read on a thread of its own. The reader posts to `loop` only while the opener
// still waits on it, under `lock`.
struct PropertyListRead {
    std::mutex lock;
    bool done = false;
    QEventLoop* loop = nullptr;
    QVariant dictionary;
    platform::Error error;
};
} // namespace

QVariant LYRAudioBookProject::openProject_ReadPropertyList(const QString& path, platform::Error* error, bool* cancelled)
{
    *cancelled = false;
    if (!m_progressWindow)
        return platform::PropertyList::readFile(path, error);
    auto read = std::make_shared<PropertyListRead>();
    QEventLoop loop;
    read->loop = &loop;
    std::thread reader([read, path] {
        platform::Error readError;
        QVariant dictionary = platform::PropertyList::readFile(path, &readError);
        std::lock_guard<std::mutex> locked(read->lock);
        read->dictionary = std::move(dictionary);
        read->error = readError;
        read->done = true;
        if (read->loop)
            QMetaObject::invokeMethod(read->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer turns;
    turns.setInterval(100);
    QObject::connect(&turns, &QTimer::timeout, &loop, [this, &loop] {
        m_progressWindow->runModalTurn();
        if (m_progressWindow->isCancelled())
            loop.quit();
    });
    turns.start();
    bool done = false;
    {
        std::lock_guard<std::mutex> locked(read->lock);
        done = read->done;
    }
    if (!done)
        loop.exec();
    turns.stop();
    std::unique_lock<std::mutex> locked(read->lock);
    read->loop = nullptr;
    if (!read->done) {
        // A cancelled open does not wait for the list: the reader finishes alone and drops it.
        locked.unlock();
        reader.detach();
        *cancelled = true;
        return {};
    }
    locked.unlock();
    reader.join();
    if (error)
        *error = read->error;
    return read->dictionary;
}

QString LYRAudioBookProject::journalWaitingText()
{
    return tr("Waiting for another copy of Lyrwell…");
}

bool LYRAudioBookProject::openProject_SettleInterrupted(const QString& path)
{
    bool stopped = false;
    LYRPendingSavesJournal::Waiting waiting;
    if (m_progressWindow) {
        waiting.shown = [this](bool shown) { m_progressWindow->setStep(shown ? journalWaitingText() : QString()); };
        waiting.turn = [this, &stopped](double) {
            m_progressWindow->runModalTurn();
            stopped = m_progressWindow->isCancelled();
            return !stopped;
        };
    }
    const LYRPendingSavesJournal::Patience patience(std::move(waiting));
    LYRProjectPackage::recoverInterruptedOperations(path);
    return !stopped;
}

bool LYRAudioBookProject::readFromURL(const QString& path, platform::Error* error)
{
    QKLog(QStringLiteral("Opening document:  %@"), path);
    openProject_Open();
    if (m_progressWindow) {
        m_progressWindow->open(QStringLiteral("%1 %2").arg(tr("Opening"), QFileInfo(path).completeBaseName()));
        m_progressWindow->setStep(QString());
    }
    platform::setError(error, platform::Error::userCancelled());
    QKErrorController::removeAllErrors();
    QKErrorScope scope(QStringLiteral("openingProject"));

    // A save or a renaming that a crash interrupted is settled before anything is read.
    bool cancelled = !openProject_SettleInterrupted(path);
    bool opened = false;
    QVariant dictionary;
    const QString plist = path + QLatin1Char('/') + kPropertyListName;
    // Why the package does not open, naming the file: the user may be able to mend it.
    QString refusal;
    // What the user is told in place of the general message, when there is more to say.
    QString refusalMessage;
    if (!cancelled && !TAVOFileManager_Category::isDirectoryAtPath(path)) {
        refusal = QStringLiteral("%1:  %2").arg(path, QStringLiteral("It is not a project package folder."));
        if (const auto left = LYRProjectPackage::projectLeftBeside(path)) {
            refusalMessage = left->message;
            refusal += QStringLiteral("\n\n") + left->details;
        }
    } else if (!cancelled) {
        platform::Error readError;
        dictionary = openProject_ReadPropertyList(plist, &readError, &cancelled);
        if (cancelled)
            dictionary = QVariant();
        else if (!dictionary.isValid())
            refusal = QStringLiteral("%1:  %2").arg(plist, (readError.localizedDescription() + QLatin1Char(' ')
                                                            + readError.localizedFailureReason()).trimmed());
        else if (dictionary.typeId() != QMetaType::QVariantMap)
            refusal = QStringLiteral("%1:  %2").arg(plist, QStringLiteral("It does not hold a dictionary."));
    }
    if (dictionary.typeId() == QMetaType::QVariantMap) {
        auto& center = platform::NotificationCenter::defaultCenter();
        m_nextProgressTime = 0;
        m_lastProgressFile.clear();
        // The book is made inside initWithDictionary, so its notifications are taken from any sender
        // while the load runs on this thread.
        center.addObserver(this, LYRAudioBookLoadPercentCompleteNotification, nullptr,
                           [this](const platform::Notification& n) { audioBookLoadPercentCompleteNotification(n); });
        QVariantMap map = dictionary.toMap();
        // A project from a newer version is refused before anything in it is touched.
        const qint64 version = map.value(QStringLiteral("version"), 1).toLongLong();
        if (version <= LYRAudioBook::kPropertyListVersion)
            LYRProjectPackage::renameLegacyFiles(map, path, {QStringLiteral("mov"), QStringLiteral("mp4")});
        LYRAudioBookLoadScope load;
        std::shared_ptr<LYRAudioBook> book = LYRAudioBook::initWithDictionary(map, path);
        center.removeObserver(this, LYRAudioBookLoadPercentCompleteNotification);
        cancelled = load.isCancelled();
        if (book) {
            m_fileURL = path;
            setAudioBook(book);
            updateChangeCount(false);
            m_diskState = LYRProjectDiskState::ofOpenedPackage(path, namedPaths());
            m_listedFiles.unite(m_diskState.knownFiles());
            noteKnownFiles();
            m_reportedMissing = missingNamedFiles(path).keys();
            opened = true;
        }
    } else if (!cancelled && !refusalMessage.isEmpty()) {
        addErrorWithMessage(QStringLiteral("unableToOpenProjectFile"), refusalMessage, refusal);
    } else if (!cancelled) {
        QKErrorController::addErrorNamed(QStringLiteral("unableToOpenProjectFile"), refusal);
    }
    scope.close();
    openProject_Close();
    // A cancelled open is no failure: what it met on the way is moot.
    if (cancelled) {
        QKErrorController::removeAllErrors();
        return false;
    }
    // Files that could not be opened do not stop the open, but the user hears of them.
    if (!opened || QKErrorController::hasActualErrors())
        QKErrorController::displayErrorsForParentWindow(nullptr);
    if (opened)
        platform::resetError(error);
    return opened;
}

bool LYRAudioBookProject::revertToContentsOfURL(const QString& path, platform::Error* error)
{
    const LYRProjectDiskState before = m_diskState;
    if (!readFromURL(path, error))
        return false;
    setFileURL(path);
    // The version read is the project's now, but what another writer added beside it since the last
    // load or save stays that writer's own.
    if (before.isTaken())
        m_diskState = LYRProjectDiskState::ofPackage(path, before, true, namedPaths());
    noteKnownFiles();
    return true;
}
