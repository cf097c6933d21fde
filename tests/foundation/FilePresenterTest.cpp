// The file presenter following its item through renames and moves.
#include "foundation/QKFilePresenter.h"
#include "platform/core/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

namespace {

// The move notifications of one presenter; they are posted on the presenter's queue.
class MoveRecorder {
public:
    explicit MoveRecorder(QKFilePresenter* presenter)
    {
        // The presenter is given as the sender to listen to. The tests with two presenters depend
        // on this, since each recorder has to hold the moves of its own presenter alone.
        platform::NotificationCenter::defaultCenter().addObserver(
            this, QKFilePresenterPresentedItemDidMoveNotification, presenter, [this](const platform::Notification& n) {
                // The test thread polls count() while this handler runs on the presenter's queue,
                // hence the lock. Both lists grow in one locked step, so a count of n means n
                // senders as well.
                std::lock_guard lock(m_mutex);
                m_senders.append(n.sender);
                // The URL is read during delivery, so urls() shows what the presenter answered
                // when each notification arrived, not what it answers later.
                m_urls.append(static_cast<const QKFilePresenter*>(n.sender)->presentedItemURL());
            });
    }
    // The handler captures this, so the registration must end before the recorder does.
    ~MoveRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    qsizetype count() const { std::lock_guard lock(m_mutex); return m_urls.size(); }
    QStringList urls() const { std::lock_guard lock(m_mutex); return m_urls; }
    QList<const void*> senders() const { std::lock_guard lock(m_mutex); return m_senders; }
    // Gives up after ten seconds and processes Qt events meanwhile. n is a minimum, so a surplus
    // notification does not fail the wait; tests that care compare the list or the count
    // afterwards.
    bool waitFor(qsizetype n) const { return QTest::qWaitFor([&] { return count() >= n; }, 10000); }

private:
    mutable std::mutex m_mutex;
    QStringList m_urls;
    QList<const void*> m_senders;
};

// Returns the path so that a call can stand inside a presenter's constructor arguments. EXPECT is
// used because gtest's fatal ASSERT macros need a function returning void. The file is closed on
// return, before a presenter is given its path.
QString makeFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("audio");
    return path;
}

TEST(FilePresenter, FollowsItsItemThroughRenames)
{
    QTemporaryDir dir;
    const QString first = makeFile(dir.filePath(QStringLiteral("Chapter 1.m4a")));
    QKFilePresenter presenter(first);
    EXPECT_EQ(presenter.presentedItemURL(), first);
    ASSERT_TRUE(presenter.presentedItemOperationQueue());
    MoveRecorder moves(&presenter);
    presenter.startPresenting();
    // A second start must change nothing: the presenter still appears once in the coordinator's
    // list.
    presenter.startPresenting();
    EXPECT_TRUE(presenter.isPresenting());
    EXPECT_EQ(platform::FileCoordinator::filePresenters().count(&presenter), 1) << "registered once";

    const QString second = dir.filePath(QStringLiteral("Prologue.m4a"));
    ASSERT_TRUE(QFile::rename(first, second));
    ASSERT_TRUE(moves.waitFor(1));
    EXPECT_EQ(presenter.presentedItemURL(), second);
    EXPECT_EQ(moves.senders(), QList<const void*>{&presenter});

    const QString third = dir.filePath(QStringLiteral("Épilogue.m4a"));
    ASSERT_TRUE(QFile::rename(second, third));
    ASSERT_TRUE(moves.waitFor(2));
    // Exact comparison: one notification per rename, in order, with the URL already updated at
    // delivery.
    EXPECT_EQ(moves.urls(), (QStringList{second, third}));
    EXPECT_EQ(presenter.presentedItemURL(), third);

    presenter.stopPresenting();
    EXPECT_FALSE(presenter.isPresenting());
    EXPECT_TRUE(platform::FileCoordinator::filePresenters().isEmpty());
}

TEST(FilePresenter, FollowsAMoveIntoAnotherFolderThatHoldsAPresentedItem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
    QKFilePresenter moving(makeFile(dir.filePath(QStringLiteral("a/one.m4a"))));
    QKFilePresenter staying(makeFile(dir.filePath(QStringLiteral("b/two.m4a"))));
    MoveRecorder moves(&moving);
    moving.startPresenting();
    staying.startPresenting();
    const QString target = dir.filePath(QStringLiteral("b/one.m4a"));
    // The target folder already holds the other presenter's file, so the move has to be matched to
    // the right presenter: one changes its URL, its new neighbour keeps its own.
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("a/one.m4a")), target));
    ASSERT_TRUE(moves.waitFor(1));
    EXPECT_EQ(moving.presentedItemURL(), target);
    EXPECT_EQ(staying.presentedItemURL(), dir.filePath(QStringLiteral("b/two.m4a")));
}

TEST(FilePresenter, AStoppedPresenterIsToldNothing)
{
    QTemporaryDir dir;
    const QString stoppedPath = makeFile(dir.filePath(QStringLiteral("stopped.m4a")));
    QKFilePresenter stopped(stoppedPath);
    QKFilePresenter presenting(makeFile(dir.filePath(QStringLiteral("presenting.m4a"))));
    MoveRecorder stoppedMoves(&stopped);
    MoveRecorder presentingMoves(&presenting);
    stopped.startPresenting();
    presenting.startPresenting();
    stopped.stopPresenting();
    EXPECT_EQ(platform::FileCoordinator::filePresenters(), QList<platform::FilePresenter*>{&presenting});

    ASSERT_TRUE(QFile::rename(stoppedPath, dir.filePath(QStringLiteral("stopped, renamed.m4a"))));
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("presenting.m4a")), dir.filePath(QStringLiteral("presenting, renamed.m4a"))));
    // The renames are reported in order: once the second is in, the first would have been too.
    ASSERT_TRUE(presentingMoves.waitFor(1));
    EXPECT_EQ(stoppedMoves.count(), 0);
    // The old path is kept although no file is there any more.
    EXPECT_EQ(stopped.presentedItemURL(), stoppedPath);
}

TEST(FilePresenter, SubitemDeletionGoesAhead)
{
    QKFilePresenter presenter;
    bool called = false;
    // A non-null pointer that is never dereferenced. Starting from it, a null at the end proves
    // that the handler was really passed null.
    const platform::Error* given = reinterpret_cast<const platform::Error*>(&called);
    presenter.accommodatePresentedSubitemDeletionAtURL(QStringLiteral("/tmp/x"), [&](const platform::Error* error) {
        called = true;
        given = error;
    });
    // Checked without waiting, so the handler has to be called before the method returns.
    EXPECT_TRUE(called);
    EXPECT_EQ(given, nullptr);
}

} // namespace
