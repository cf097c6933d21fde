// Copies of the program that cannot be seen or that have ended: another user's copy behind a /proc
// that hides it is taken to run until its note ages; a copy killed at any step of an add or of its
// clean-up leaves nothing that the next open and close do not take away; notes that claim what the
// clean-up never reaches or that are not text; a notes' folder that belongs to someone else.
#include "SharedPackageFixtures.h"

#include "platform/system/MachineIdentity.h"
#include "support/CopiesAtOnce.h"
#include "support/FaultFixtures.h"
#include "support/QtPrinters.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace {

constexpr uid_t kOtherUser = 65534;

// Keeps of the superuser's powers only the reach of files: to search (and with `write`, to write)
// whatever the permissions say. Not seeing other users' processes, nor signalling them.
bool keepOnlyFileAccess(bool write)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    data[0].permitted = (1u << CAP_DAC_READ_SEARCH) | (write ? (1u << CAP_DAC_OVERRIDE) | (1u << CAP_FOWNER) : 0u);
    data[0].effective = data[0].permitted;
    return ::syscall(SYS_capset, &header, data) == 0;
}

struct OtherUser {
    bool hidesProcesses = false; // /proc as hardened shared machines mount it (hidepid=2)
    bool writesEverywhere = false;
};

// Runs `part` in a child that acts as another user than the test's (the test runs as root: the
// child's files are that user's, and it sees processes as that user does) but can still reach the
// test's files. Answers part's answer; none where the system does not let the child become so.
std::optional<bool> asAnotherUser(const OtherUser& how, const std::function<bool()>& part)
{
    if (::geteuid() != 0)
        return std::nullopt;
    constexpr int kUnsupported = 79;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::alarm(60);
        if ((how.hidesProcesses
             && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                 || ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0))
            || ::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0
            || ::setresgid(0, kOtherUser, kOtherUser) != 0 || ::setresuid(0, kOtherUser, kOtherUser) != 0
            || !keepOnlyFileAccess(how.writesEverywhere))
            ::_exit(kUnsupported);
        // The test's process runs, and must be out of sight now.
        struct stat st;
        if (how.hidesProcesses && ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(parent)).constData(), &st) == 0)
            ::_exit(kUnsupported);
        ::_exit(part() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kUnsupported)
        return std::nullopt;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class CopyLeftoversTest : public SharedPackageTest {
protected:
    // Another copy opens the project and closes it.
    void openAndClose()
    {
        auto next = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(next->readFromURL(m_package));
        next->close();
        drainEvents();
    }

    // A copy of this user's that adds audio and ends as a crash would, in a child process.
    void crashAfterAnAdd(const QString& name)
    {
        const QList<CopiesAtOnce::Answer> answers = CopiesAtOnce::forked(1, [&](int, QByteArray*) {
            auto copy = std::make_shared<LYRAudioBookProject>();
            if (!copy->readFromURL(m_package))
                return false;
            addTone(m_package, name);
            const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths({name}, m_package);
            if (!chapter)
                return false;
            copy->audioBook()->addChapter(chapter);
            copy->updateChangeCount(true);
            static std::shared_ptr<LYRAudioBookProject> crashed;
            crashed = copy;
            return true;
        });
        ASSERT_TRUE(answers.value(0).succeeded) << answers.value(0).text.toStdString();
    }

    QString notesFolder() const { return m_package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName; }
};

// --- Another user's copy that /proc does not show ---------------------------------------------------------

struct HiddenCase {
    const char* name;
    bool runs; // the other user's copy still has the project open
};

class HiddenCopy : public CopyLeftoversTest, public ::testing::WithParamInterface<HiddenCase> {};

// The superuser's copy added audio; a copy of another user, who sees only their own processes, opens
// and closes the project. What a running copy added stays (and its save names nothing missing); what
// one that has ended left goes, its process number being free.
TEST_P(HiddenCopy, IsTakenToRunWhileItMayRun)
{
    std::shared_ptr<LYRAudioBookProject> theirs;
    QString added = m_package + QStringLiteral("/Files/crashed.mov");
    if (GetParam().runs) {
        // Without a window: the copy that closes the project is forked from this process, where no
        // other thread may hold a lock then.
        theirs = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(theirs->readFromURL(m_package));
        addTone(m_package, QStringLiteral("theirs.mov"));
        added = m_package + QStringLiteral("/Files/theirs.mov");
        theirs->audioBook()->addChapter(LYRAudioBookChapter::initWithFilePaths({QStringLiteral("theirs.mov")}, m_package));
        theirs->updateChangeCount(true);
    } else {
        crashAfterAnAdd(QStringLiteral("crashed.mov"));
    }
    ASSERT_TRUE(QFileInfo::exists(added));
    const std::optional<bool> closed = asAnotherUser({true, true}, [&] {
        auto mine = std::make_shared<LYRAudioBookProject>();
        if (!mine->readFromURL(m_package))
            return false;
        mine->close();
        return true;
    });
    if (!closed)
        GTEST_SKIP() << "needs the superuser, and a mount namespace with a /proc of its own that hides other users' processes";
    EXPECT_TRUE(*closed);
    EXPECT_EQ(QFileInfo::exists(added), GetParam().runs);
    if (!theirs)
        return;
    m_shownErrors.clear();
    ASSERT_TRUE(theirs->saveDocument());
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    closeWithoutSaving(*theirs);
}

INSTANTIATE_TEST_SUITE_P(Copies, HiddenCopy,
                         ::testing::Values(HiddenCase{"StillRunning", true}, HiddenCase{"Ended", false}),
                         [](const ::testing::TestParamInfo<HiddenCase>& p) { return std::string(p.param.name); });

// --- Copies killed at every step ----------------------------------------------------------------------------

// A copy adds a file through its window and is killed at each step in turn (the add done, it ends
// without a close); after each, another copy's open and close leave the package as it was before.
TEST_F(CopyLeftoversTest, AnAddKilledAtAnyStepLeavesNothingBehind)
{
    AudioFixtures::Tone tone;
    tone.seconds = 0.2;
    tone.channels = 1;
    tone.sampleRate = 8000;
    const QString source = path(QStringLiteral("in/voice.wav"));
    QDir().mkpath(QFileInfo(source).absolutePath());
    ASSERT_TRUE(AudioFixtures::writeToneWav(source, tone));
    const QMap<QString, QByteArray> before = treeState(m_package);
    QStringList reached;
    for (int step = 1;; ++step) {
        SCOPED_TRACE(step);
        reached.clear();
        const int ended = KillAtStep::run(step, [&] {
            auto copy = std::make_shared<LYRAudioBookProject>();
            if (!copy->readFromURL(m_package))
                return;
            copy->makeWindowControllers();
            LYRAudioBookController::of(copy)->adding().addFiles({source});
            static std::shared_ptr<LYRAudioBookProject> crashed;
            crashed = copy;
        }, &reached);
        ASSERT_GE(ended, 0);
        openAndClose();
        const QMap<QString, QByteArray> after = treeState(m_package);
        EXPECT_EQ(after.keys(), before.keys()) << "killed at " << reached.value(step - 1).toStdString();
        EXPECT_EQ(after, before) << "killed at " << reached.value(step - 1).toStdString();
        EXPECT_FALSE(QFileInfo::exists(notesFolder())) << QDir(notesFolder()).entryList(QDir::AllEntries | QDir::Hidden).join(u',').toStdString();
        if (ended == KillAtStep::kFinished || HasFailure())
            break;
    }
    EXPECT_TRUE(reached.contains(QStringLiteral("reservation: give the name"))) << reached.join(u',').toStdString();
}

// A copy removes a chapter of three files, saves, and is killed at each step of the clean-up of its
// close; the next copy's open and close take away the rest.
TEST_F(CopyLeftoversTest, ACloseKilledInItsCleanUpLeavesTheRestToTheNextCopy)
{
    const QStringList obsolete{QStringLiteral("two.mov"), QStringLiteral("three.mov"), QStringLiteral("four.mov")};
    const auto reset = [&] {
        QDir(m_package).removeRecursively();
        writePackage(m_package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")}), chapter(QStringLiteral("Two"), obsolete)});
        for (const QString& name : QStringList{QStringLiteral("one.mov")} + obsolete)
            addTone(m_package, name);
    };
    const auto removeAndClose = [&] {
        auto copy = std::make_shared<LYRAudioBookProject>();
        if (!copy->readFromURL(m_package))
            return;
        copy->audioBook()->removeChapter(copy->audioBook()->chapters().value(1));
        copy->updateChangeCount(true);
        if (copy->saveDocument())
            copy->close();
    };
    reset();
    QStringList reached;
    ASSERT_EQ(KillAtStep::run(1000, removeAndClose, &reached), KillAtStep::kFinished);
    const qsizetype start = reached.indexOf(QStringLiteral("clean-up at close"));
    ASSERT_GE(start, 0) << reached.join(u',').toStdString();
    ASSERT_GE(reached.count(QStringLiteral("clean-up: remove")), 3);
    for (qsizetype step = start + 1; step <= reached.size(); ++step) {
        SCOPED_TRACE(reached.value(step - 1).toStdString());
        reset();
        ASSERT_GE(KillAtStep::run(int(step), removeAndClose), 0);
        openAndClose();
        EXPECT_EQ(QDir(m_package + QStringLiteral("/Files")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("one.mov")});
        EXPECT_FALSE(QFileInfo::exists(notesFolder()));
    }
}

// --- Notes that are not as the program writes them, and a folder of someone else's ----------------------

enum class Oddity { ClaimsOutsideTheFolders, NotText };

struct OddNoteCase {
    const char* name;
    Oddity oddity;
};

class OddNote : public CopyLeftoversTest, public ::testing::WithParamInterface<OddNoteCase> {};

// An ended copy's note that claims what the clean-up never reaches goes all the same, and nothing it
// claims is touched; a note that is not UTF-8 text is refused as unreadable: it may claim anything.
TEST_P(OddNote, IsHandledAsWhatItIs)
{
    addTone(m_package, QStringLiteral("orphan.mov"));
    const QString list = m_package + QStringLiteral("/Audiobook.plist");
    const QByteArray listBefore = [&] { QFile f(list); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }();
    const bool outside = GetParam().oddity == Oddity::ClaimsOutsideTheFolders;
    leaveAsAnEndedCopy(m_package, outside ? QStringList{QStringLiteral("Audiobook.plist"), QStringLiteral("Files/../Audiobook.plist")}
                                          : QStringList{QStringLiteral("Files/orphan.mov")});
    if (!outside) {
        const QString note = notesFolder() + QLatin1Char('/') + QDir(notesFolder()).entryList(QDir::Files).value(0);
        QFile file(note);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        bytes.replace("an earlier boot</string>", "an earlier \xff\xfe boot</string>");
        writeFile(note, bytes);
    }
    openAndClose();
    EXPECT_EQ([&] { QFile f(list); return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray(); }(), listBefore);
    EXPECT_EQ(QFileInfo::exists(m_package + QStringLiteral("/Files/orphan.mov")), true);
    EXPECT_EQ(notes().isEmpty(), outside) << notes().join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Notes, OddNote,
                         ::testing::Values(OddNoteCase{"ClaimsOutsideTheFolders", Oddity::ClaimsOutsideTheFolders},
                                           OddNoteCase{"NotText", Oddity::NotText}),
                         [](const ::testing::TestParamInfo<OddNoteCase>& p) { return std::string(p.param.name); });

// The superuser's copy in a user's package leaves the notes' folder to the package's owner; where an
// earlier version left it the superuser's own, the user's copy cannot keep its note there and says so.
TEST_F(CopyLeftoversTest, ANotesFolderOfTheSuperuserInAUsersPackage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    QDirIterator it(m_package, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    ASSERT_EQ(::chown(QFile::encodeName(m_package).constData(), kOtherUser, kOtherUser), 0);
    while (it.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), kOtherUser, kOtherUser), 0);

    crashAfterAnAdd(QStringLiteral("crashed.mov"));
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(notesFolder()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser) << "the superuser's copy kept the folder to itself";

    QDir(notesFolder()).removeRecursively();
    ASSERT_TRUE(QDir().mkdir(notesFolder()));
    const std::optional<bool> told = asAnotherUser({false, false}, [&] {
        auto mine = std::make_shared<LYRAudioBookProject>();
        if (!mine->readFromURL(m_package))
            return false;
        return m_shownErrors.contains(QStringLiteral("projectOpenNoteKeptOut"));
    });
    if (!told)
        GTEST_SKIP() << "could not act as another user";
    EXPECT_TRUE(*told) << "the user's copy said nothing";
    QDir(m_package).removeRecursively();
}

} // namespace
