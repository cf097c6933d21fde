#pragma once
// One build of the project window, from the first check to the last clean-up, synchronously on the main
// thread: what its steps hand on to each other and what the window shows of it. The window keeps the
// last one after it ends, for its parts and whether it was cancelled. Main thread only.
#include "foundation/LYROutputFamily.h"
#include "foundation/QKErrorScope.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <optional>

class LYRAudioBook;
class LYRBuildRunHost;
struct TAVOModalSession;

class LYRBuildRun {
public:
    // The run reaches its window only through its host.
    explicit LYRBuildRun(LYRBuildRunHost& host) : m_host(host) {}
    LYRBuildRun(const LYRBuildRun&) = delete;
    LYRBuildRun& operator=(const LYRBuildRun&) = delete;

    // Builds the book into the output folder: true when every part reached it, whatever the hand-off
    // then gave.
    bool run();

    // --- What the window reads while the book writes ---
    // The book is writing; the progress callback answers NO once this is false.
    bool processing() const { return m_processing; }
    // The user stopped the build (Cancel, a declined question, closing the window during it).
    bool userCanceled() const { return m_userCanceled; }
    // The fraction written, 0 to 1.
    double progressPercentage() const { return m_progressPercentage; }
    void setProgressPercentage(double fraction) { m_progressPercentage = fraction; }
    // The window's modal session while the book writes.
    TAVOModalSession* modalSession() const { return m_modalSession; }
    void setModalSession(TAVOModalSession* session) { m_modalSession = session; }
    // The parts that reached the output folder.
    const QStringList& processedFilePaths() const { return m_processedFilePaths; }
    // The hand-off was asked for and did not take the parts: they are only in the output folder.
    bool handOffFailed() const { return m_deliveryFailed; }
    // The user's Cancel: the book's next progress callback answers NO.
    void cancel()
    {
        m_processing = false;
        m_userCanceled = true;
    }
    // Tests stand in for a build with this: it writes nothing, only the state the window reads.
    void setStateForTesting(bool processing, bool userCanceled, double progressPercentage)
    {
        m_processing = processing;
        m_userCanceled = userCanceled;
        m_progressPercentage = progressPercentage;
    }

private:
    // The steps, in the order run() takes them; each answers false once the build cannot go on,
    // having recorded why.
    void beginBuild();
    bool booksIsReady();
    bool foldersAreReady();
    bool outputFolderIsChosen();
    bool outputFolderIsWritable();
    bool tempFolderIsMade();
    bool spaceIsEnough();
    bool projectIsStillOpen();
    bool partsAreWritten();
    bool partsAreMoved();
    bool partsAreHandedOff();
    // Every build that began ends here: errors shown, temporary folder gone, completion told.
    bool finishBuild();

    // A step that ends the build early answers one of these: its errors are shown unless the user
    // chose the end.
    bool stop()
    {
        m_stopped = true;
        return false;
    }
    bool stopByUser()
    {
        m_userCanceled = true;
        return stop();
    }
    LYRAudioBook& book() const;

    LYRBuildRunHost& m_host;
    bool m_processing = false;
    bool m_userCanceled = false;
    double m_progressPercentage = 0;
    TAVOModalSession* m_modalSession = nullptr;
    QStringList m_processedFilePaths;

    // --- What the steps hand on ---
    QElapsedTimer m_clock;
    std::optional<QKErrorScope> m_errors;
    QString m_outputFolder;
    // The user defaults that say where this book goes and whom it is handed to.
    LYROutputFamily m_family;
    QString m_tempFolder;
    qint64 m_count = 0;
    bool m_deliveryFailed = false;
    // A step ended the build early, and whether it was the user's doing.
    bool m_stopped = false;
    bool m_succeeded = false;
    // The book was asked to write.
    bool m_writingBegan = false;
};
