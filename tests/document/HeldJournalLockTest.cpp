// Another copy of the program holds the lock of the journal of saves under way for long (stopped, or
// hung on a network volume): the launch and the open go on without waiting for it, the event loop
// running, and settle what is to be settled once it lets go; an open that must settle a save to its own
// package, and a save, wait for it with the loop running, show that they wait, and a save waits once.
#include "DocumentFixtures.h"

#include "shell/LYRPendingSavesJournal.h"
#include "shell/LYRProjectPackage.h"
#include "shell/LYRShellDocumentServices.h"
#include "support/FakeClock.h"
#include "support/FaultFixtures.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/Screenshot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Journal = LYRPendingSavesJournal;

// Another process that holds the journal's lock until it is let go. Plain system calls only: it runs
// in a child of this (threaded) process.
class OtherCopyHoldingTheLock {
public:
    OtherCopyHoldingTheLock()
    {
        const QString folder = QFileInfo(Journal::path()).absolutePath();
        QDir().mkpath(folder);
        const QByteArray name = QFile::encodeName(folder);
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::alarm(60); // a holder the test forgot ends by itself
            ::close(ready[0]);
            ::close(m_release[1]);
            const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(2);
            (void)!::write(ready[1], "r", 1);
            char byte;
            while (::read(m_release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        char byte = 0;
        m_holding = m_child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~OtherCopyHoldingTheLock() { letGo(); }
    OtherCopyHoldingTheLock(const OtherCopyHoldingTheLock&) = delete;
    OtherCopyHoldingTheLock& operator=(const OtherCopyHoldingTheLock&) = delete;

    bool isHolding() const { return m_holding; }
    // Once this returns, the lock is free: the holder has ended.
    void letGo()
    {
        if (m_child <= 0)
            return;
        ::close(m_release[1]);
        while (::waitpid(m_child, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_child = -1;
        m_holding = false;
    }

private:
    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
    bool m_holding = false;
};

// What progress windows were told, and whether the user pressed Cancel in one.
struct ProgressRecord {
    int made = 0;
    int opened = 0;
    int closed = 0;
    int turns = 0;
    bool cancelled = false;
    QStringList titles;
    QStringList steps;
};

// A progress window that records what it is told, and lets the test act at each turn.
class RecordingProgress final : public LYRProjectOpenProgress {
public:
    RecordingProgress(ProgressRecord& record, std::function<void(ProgressRecord&)> onTurn)
        : m_record(record), m_onTurn(std::move(onTurn))
    {
        ++m_record.made;
    }
    void open(const QString& title) override
    {
        ++m_record.opened;
        m_record.titles.append(title);
    }
    void setStep(const QString& step) override { m_record.steps.append(step); }
    void setProgress(float) override {}
    void runModalTurn() override
    {
        ++m_record.turns;
        if (m_onTurn)
            m_onTurn(m_record);
    }
    void close() override { ++m_record.closed; }
    bool isCancelled() const override { return m_record.cancelled; }

private:
    ProgressRecord& m_record;
    std::function<void(ProgressRecord&)> m_onTurn;
};

bool saysItWaits(const QString& step)
{
    return step.contains(QStringLiteral("another copy of Lyrwell"));
}

class HeldJournalLockTest : public DocumentTest {
public:
    void SetUp() override
    {
        DocumentTest::SetUp();
        m_folder = path(QStringLiteral("projects"));
        m_source = m_folder + QStringLiteral("/Book.lyrproj");
        m_target = m_folder + QStringLiteral("/Taken.lyrproj");
        writePackage(m_source, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(m_source, QStringLiteral("one.mov"));
    }
    void TearDown() override
    {
        Journal::whenFree({});
        Journal::setClock(QKClock::steady());
        QFile::remove(LYRProjectPackage::pendingSavesJournalPath());
        DocumentTest::TearDown();
    }

    // Book.lyrproj, retitled "New", saved as Taken.lyrproj by a copy killed once the new package was
    // whole beside its place: the journal notes that copy's save, which the next launch or open settles.
    void leaveAKilledSave()
    {
        auto project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(m_source));
        project->audioBook()->setTitle(QStringLiteral("New"));
        ASSERT_TRUE(KillAtStep::runUntil("putStagedPackageInPlace: put in place",
                                         [&] { project->saveToURL(m_target, LYRAudioBookProject::NSSaveAsOperation); }));
        ASSERT_FALSE(QFileInfo::exists(m_target));
        ASSERT_EQ(notesFor(m_target), 1);
    }

    static int notesFor(const QString& package)
    {
        const QList<LYRProjectPackage::PendingSave> notes = Journal::read();
        return int(std::count_if(notes.cbegin(), notes.cend(), [&](const auto& note) { return note.package == package; }));
    }

    // Whether the killed save has been settled: its package in place, its note gone.
    bool killedSaveSettled() const
    {
        return QFileInfo(m_target + QStringLiteral("/Audiobook.plist")).isFile() && notesFor(m_target) == 0;
    }

    static QString storedTitle(const QString& package)
    {
        return platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("title")).toString();
    }

    QString m_folder;
    QString m_source;
    QString m_target;
};

// What the event loop delivers while `act` runs and the other copy holds the lock: an event posted
// before it, which records whether it came during `act`.
struct DuringAct {
    bool inAct = false;
    bool deliveredInAct = false;
    bool delivered = false;
    bool heldWhenDelivered = false;

    template <typename Act>
    auto run(const OtherCopyHoldingTheLock& holder, Act act)
    {
        QTimer::singleShot(0, [this, &holder] {
            delivered = true;
            deliveredInAct = inAct;
            heldWhenDelivered = holder.isHolding();
        });
        inAct = true;
        const auto result = act();
        inAct = false;
        return result;
    }
};

// --- The launch and an open that has nothing of its own to settle -----------------------------------------

class WithoutWaiting : public HeldJournalLockTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(WithoutWaiting, GoOnAtOnceAndTheKilledSaveIsSettledOnceTheOtherCopyLetsGo)
{
    leaveAKilledSave();
    OtherCopyHoldingTheLock holder;
    ASSERT_TRUE(holder.isHolding());
    LogCapture log;
    DuringAct during;
    const bool done = during.run(holder, [&] {
        if (GetParam() == "Launch") {
            LYRProjectPackage::recoverPendingSaves();
            return true;
        }
        auto other = std::make_shared<LYRAudioBookProject>();
        return other->readFromURL(m_source) && other->audioBook()->title() == QStringLiteral("Stored");
    });
    EXPECT_TRUE(done);
    EXPECT_FALSE(killedSaveSettled()) << "settled while another copy held the lock";
    ASSERT_TRUE(waitFor([&] { return during.delivered; }));
    EXPECT_TRUE(during.heldWhenDelivered);
    EXPECT_FALSE(killedSaveSettled());
    EXPECT_FALSE(log.contains(QStringLiteral("held it too long")));

    holder.letGo();
    ASSERT_TRUE(waitFor([&] { return killedSaveSettled(); })) << "not settled once the lock came free";
    EXPECT_EQ(storedTitle(m_target), QStringLiteral("New"));
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Entries, WithoutWaiting, ::testing::Values("Launch", "OpenOfAnotherProject"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// --- An open whose own package a killed save left beside its place ----------------------------------------

class OpenWaiting : public HeldJournalLockTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(OpenWaiting, WaitsWithTheLoopRunningAndSaysSoInItsProgressWindow)
{
    const bool cancel = GetParam() == "Cancel";
    leaveAKilledSave();
    OtherCopyHoldingTheLock holder;
    ASSERT_TRUE(holder.isHolding());
    ProgressRecord progress;
    LYRDocumentServices::shared().makeOpenProgress = [&] {
        return std::make_unique<RecordingProgress>(progress, [&](ProgressRecord& window) {
            if (window.steps.isEmpty() || !saysItWaits(window.steps.last()))
                return;
            if (cancel)
                window.cancelled = true;
            else
                holder.letGo();
        });
    };
    DuringAct during;
    auto project = std::make_shared<LYRAudioBookProject>();
    const bool opened = during.run(holder, [&] { return project->readFromURL(m_target); });
    EXPECT_TRUE(during.deliveredInAct) << "the event loop did not run while the open waited";
    EXPECT_TRUE(std::any_of(progress.steps.cbegin(), progress.steps.cend(), saysItWaits)) << progress.steps.join(u'|').toStdString();
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u' ').toStdString();
    if (!cancel) {
        EXPECT_TRUE(opened);
        EXPECT_EQ(project->audioBook()->title(), QStringLiteral("New"));
        EXPECT_TRUE(killedSaveSettled());
        return;
    }
    // A cancelled open settles nothing while the lock is held, and opens nothing.
    EXPECT_FALSE(opened);
    EXPECT_TRUE(holder.isHolding());
    EXPECT_FALSE(killedSaveSettled());
    holder.letGo();
    EXPECT_TRUE(waitFor([&] { return killedSaveSettled(); })) << "not settled once the lock came free";
}

INSTANTIATE_TEST_SUITE_P(Ends, OpenWaiting, ::testing::Values("TheOtherCopyLetsGo", "Cancel"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// --- A save to a new place ----------------------------------------------------------------------------------

class SaveWaiting : public HeldJournalLockTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SaveWaiting, ShowsThatItWaitsAndWaitsOnce)
{
    const bool holdsOn = GetParam() == "TheOtherCopyHoldsOn";
    FakeClock clock;
    Journal::setClock(clock);
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(m_source));
    project->audioBook()->setTitle(QStringLiteral("Saved Elsewhere"));
    OtherCopyHoldingTheLock holder;
    ASSERT_TRUE(holder.isHolding());
    ProgressRecord windows;
    std::optional<bool> savedMeanwhile;
    LYRDocumentServices::shared().makeSaveWaitProgress = [&] {
        // The other copy lets go, or the save's patience runs out, at the wait's first turn; the
        // autosave's timer comes meanwhile.
        return std::make_unique<RecordingProgress>(windows, [&](ProgressRecord& window) {
            if (window.turns > 1)
                return;
            savedMeanwhile = project->saveDocument();
            if (holdsOn)
                clock.seconds += 60;
            else
                holder.letGo();
        });
    };
    LogCapture log;
    DuringAct during;
    const QString saved = m_folder + QStringLiteral("/Elsewhere.lyrproj");
    const bool ok = during.run(holder, [&] { return project->saveToURL(saved, LYRAudioBookProject::NSSaveAsOperation); });
    EXPECT_TRUE(ok) << m_shownErrors.join(u' ').toStdString();
    EXPECT_TRUE(during.deliveredInAct) << "the event loop did not run while the save waited";
    EXPECT_EQ(windows.made, 1) << "the wait was not shown, or shown more than once";
    EXPECT_EQ(windows.opened, 1);
    EXPECT_EQ(windows.closed, 1);
    EXPECT_EQ(windows.titles, QStringList{QStringLiteral("Saving Elsewhere")});
    EXPECT_TRUE(std::any_of(windows.steps.cbegin(), windows.steps.cend(), saysItWaits)) << windows.steps.join(u'|').toStdString();
    EXPECT_EQ(holder.isHolding(), holdsOn);
    EXPECT_EQ(log.contains(QStringLiteral("held it too long")), holdsOn);
    EXPECT_EQ(storedTitle(saved), QStringLiteral("Saved Elsewhere"));
    EXPECT_EQ(notesFor(saved), 0);
    EXPECT_EQ(project->fileURL(), saved);
    EXPECT_EQ(savedMeanwhile, std::optional<bool>(false)) << "a save started inside the waiting one";
    EXPECT_EQ(storedTitle(m_source), QStringLiteral("Stored"));
}

INSTANTIATE_TEST_SUITE_P(Ends, SaveWaiting, ::testing::Values("TheOtherCopyLetsGo", "TheOtherCopyHoldsOn"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// For a person to judge (see support/Screenshot.h): the progress windows of an open and of a save
// that wait for the other copy, which lets go once they are taken.
TEST_F(HeldJournalLockTest, Screenshot)
{
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    LYRShellDocumentServices::install();
    leaveAKilledSave();
    const auto waitingFor = [&](const QString& name, const std::function<bool()>& act) {
        OtherCopyHoldingTheLock holder;
        QTimer::singleShot(300, [&] {
            captureScreen(screenshotPrefix() + name);
            holder.letGo();
        });
        return act();
    };
    auto project = std::make_shared<LYRAudioBookProject>();
    EXPECT_TRUE(waitingFor(QStringLiteral("-openwait.png"), [&] { return project->readFromURL(m_target); }));
    EXPECT_TRUE(waitingFor(QStringLiteral("-savewait.png"), [&] {
        return project->saveToURL(m_folder + QStringLiteral("/A Book With A Rather Long Name.lyrproj"),
                                  LYRAudioBookProject::NSSaveAsOperation);
    }));
}

} // namespace
