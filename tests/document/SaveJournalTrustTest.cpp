// The journal of saves under way and the settling of interrupted saves act only on what the program
// itself started: a journal or hidden folder that is a link, someone else's, open to others, without the
// save's token or naming no project package is left as it is (and logged), and an open never moves the
// project it was asked to open on the say of hidden names beside it, another local user's least of all.
#include "DocumentFixtures.h"

#include "shell/LYRProjectPackage.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// No process has this number (beyond any pid_max), so a note of it is of a save that ended.
constexpr qint64 kEndedProcess = 2147480000;
constexpr uid_t kOtherUser = 65534;
const QString kToken = QStringLiteral("6a1f0c52-94d3-4b7e-8d21-3f5e0b9a7c44");

void chownTree(const QString& path, uid_t owner)
{
    ::lchown(QFile::encodeName(path).constData(), owner, owner);
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        ::lchown(QFile::encodeName(it.next()).constData(), owner, owner);
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SaveJournalTrustTest : public DocumentTest {
public:
    void SetUp() override
    {
        DocumentTest::SetUp();
        if (::geteuid() != 0)
            GTEST_SKIP() << "other owners can be made only as the superuser";
        m_folder = path(QStringLiteral("projects"));
        m_victim = m_folder + QStringLiteral("/Book.lyrproj");
        writePackage(m_victim, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(m_victim, QStringLiteral("one.mov"));
    }
    void TearDown() override
    {
        QFile::remove(LYRProjectPackage::pendingSavesJournalPath());
        DocumentTest::TearDown();
    }

    QString companion(const char* suffix) const { return m_folder + QStringLiteral("/.Book.lyrproj.") + QString::fromLatin1(suffix); }

    // A complete package under the hidden name, as a save that got that far leaves it, with a token.
    void makeSavedPackage(const QString& where, const QString& token = kToken)
    {
        writePackage(where, {chapter(QStringLiteral("Planted"), {QStringLiteral("planted.mov")})},
                     {{QStringLiteral("description"), QStringLiteral("not the user's project")}});
        if (!token.isEmpty())
            writeFile(where + QLatin1Char('/') + LYRProjectPackage::kSaveTokenName, token.toUtf8() + '\n');
    }

    static QVariantMap note(const QVariant& path, const QString& token = kToken)
    {
        return {{QStringLiteral("path"), path}, {QStringLiteral("process"), kEndedProcess},
                {QStringLiteral("identity"), QStringLiteral("a boot long ago")}, {QStringLiteral("token"), token}};
    }

    static void writeJournal(const QString& file, const QVariantList& notes, mode_t mode = 0600)
    {
        writeFile(file, platform::PropertyList::toData(notes));
        ::chmod(QFile::encodeName(file).constData(), mode);
    }

    // The folder holding the project, every item with a digest of its content (links by their target).
    QMap<QString, QByteArray> folderState() const { return treeState(m_folder); }

    QString m_folder;
    QString m_victim;
};

// --- Hostile journals ---------------------------------------------------------------------------------------

struct JournalCase {
    const char* name;
    // Not the user's own journal: never written over or through.
    bool untrusted;
    std::function<void(SaveJournalTrustTest&, const QString& journal, const QVariantList& notes)> arrange;
};

class HostileJournal : public SaveJournalTrustTest, public ::testing::WithParamInterface<JournalCase> {};

// Beside the project a complete package under the hidden names, as an interrupted save would leave it:
// a journal that is not the user's own, or a note that names no package by a plain path, moves nothing.
TEST_P(HostileJournal, IsLeftAloneAndTheProjectStaysWhole)
{
    makeSavedPackage(companion("saved"));
    makeSavedPackage(companion("saving"));
    const QString journal = LYRProjectPackage::pendingSavesJournalPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(journal).absolutePath()));
    GetParam().arrange(*this, journal, {note(m_victim)});
    const auto before = folderState();
    const auto journalBefore = treeState(QFileInfo(journal).absolutePath());
    const QByteArray elsewhereBefore = treeState(m_dir.path()).value(QStringLiteral("/elsewhere.plist"));

    LogCapture log;
    LYRProjectPackage::recoverPendingSaves();
    EXPECT_EQ(folderState(), before);
    EXPECT_TRUE(log.contains(QStringLiteral("Left ")) || log.contains(QStringLiteral("Ignored "))) << log.messages().join(u'\n').toStdString();

    // A save elsewhere notes itself beside it, but never over or through what is not the user's journal.
    const QString elsewhere = path(QStringLiteral("elsewhere/New.lyrproj"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(elsewhere).absolutePath()));
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->saveToURL(elsewhere, LYRAudioBookProject::NSSaveOperation));
    EXPECT_EQ(folderState(), before);
    if (GetParam().untrusted) {
        EXPECT_EQ(treeState(QFileInfo(journal).absolutePath()), journalBefore);
        EXPECT_EQ(treeState(m_dir.path()).value(QStringLiteral("/elsewhere.plist")), elsewhereBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Journals, HostileJournal,
    ::testing::Values(
        JournalCase{"ALinkToAListElsewhere", true,
                    [](SaveJournalTrustTest& test, const QString& journal, const QVariantList& notes) {
                        const QString elsewhere = test.path(QStringLiteral("elsewhere.plist"));
                        SaveJournalTrustTest::writeJournal(elsewhere, notes);
                        ASSERT_TRUE(QFile::link(elsewhere, journal));
                    }},
        JournalCase{"OthersCanWriteIt", true,
                    [](SaveJournalTrustTest&, const QString& journal, const QVariantList& notes) {
                        SaveJournalTrustTest::writeJournal(journal, notes, 0666);
                    }},
        JournalCase{"AnotherUsersFile", true,
                    [](SaveJournalTrustTest&, const QString& journal, const QVariantList& notes) {
                        SaveJournalTrustTest::writeJournal(journal, notes);
                        ::chown(QFile::encodeName(journal).constData(), kOtherUser, kOtherUser);
                    }},
        JournalCase{"APathGivenAsData", false,
                    [](SaveJournalTrustTest& test, const QString& journal, const QVariantList&) {
                        SaveJournalTrustTest::writeJournal(journal, {SaveJournalTrustTest::note(test.m_victim.toUtf8())});
                    }},
        JournalCase{"APathThatIsNoProjectPackage", false,
                    [](SaveJournalTrustTest& test, const QString& journal, const QVariantList&) {
                        // Folders of the user's that happen to have such names.
                        test.writeFile(test.m_folder + QStringLiteral("/Notes/keep.txt"), "the user's");
                        test.writeFile(test.m_folder + QStringLiteral("/.Notes.saving/keep.txt"), "the user's");
                        test.makeSavedPackage(test.m_folder + QStringLiteral("/.Notes.saved"));
                        SaveJournalTrustTest::writeJournal(journal, {SaveJournalTrustTest::note(test.m_folder + QStringLiteral("/Notes"))});
                    }},
        JournalCase{"APathWithDotDot", false,
                    [](SaveJournalTrustTest& test, const QString& journal, const QVariantList&) {
                        SaveJournalTrustTest::writeJournal(
                            journal, {SaveJournalTrustTest::note(test.m_folder + QStringLiteral("/../projects/Book.lyrproj"))});
                    }}),
    [](const ::testing::TestParamInfo<JournalCase>& p) { return std::string(p.param.name); });

// --- Hostile hidden folders beside a noted project ----------------------------------------------------------

struct CompanionCase {
    const char* name;
    std::function<void(SaveJournalTrustTest&)> arrange;
};

class HostileCompanion : public SaveJournalTrustTest, public ::testing::WithParamInterface<CompanionCase> {};

// The user's own journal notes a save to the project; what stands under the hidden names is not what
// that save made or set aside: nothing moves, nothing is deleted, and the project opens as itself.
TEST_P(HostileCompanion, IsNeverUsedAndTheProjectStaysWhole)
{
    GetParam().arrange(*this);
    writeJournal(LYRProjectPackage::pendingSavesJournalPath(), {note(m_victim)});
    const auto before = folderState();
    const auto outside = treeState(path(QStringLiteral("outside")));

    LogCapture log;
    LYRProjectPackage::recoverPendingSaves();
    EXPECT_EQ(folderState(), before);
    EXPECT_EQ(treeState(path(QStringLiteral("outside"))), outside);
    EXPECT_TRUE(log.contains(QStringLiteral("Left "))) << log.messages().join(u'\n').toStdString();
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(m_victim));
    EXPECT_EQ(project->audioBook()->title(), QStringLiteral("Stored"));
    EXPECT_EQ(folderState(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Companions, HostileCompanion,
    ::testing::Values(
        CompanionCase{"ASavedLinkToAnotherFolder",
                      [](SaveJournalTrustTest& test) {
                          const QString target = test.path(QStringLiteral("outside/Elsewhere.lyrproj"));
                          test.makeSavedPackage(target);
                          ASSERT_TRUE(QFile::link(target, test.companion("saved")));
                      }},
        CompanionCase{"ASavedFolderOfAnotherUser",
                      [](SaveJournalTrustTest& test) {
                          test.makeSavedPackage(test.companion("saved"));
                          chownTree(test.companion("saved"), kOtherUser);
                      }},
        CompanionCase{"ASavedFolderWithoutTheToken",
                      [](SaveJournalTrustTest& test) { test.makeSavedPackage(test.companion("saved"), QStringLiteral("another save's")); }},
        CompanionCase{"AStagingLinkToAnotherFolder",
                      [](SaveJournalTrustTest& test) {
                          const QString target = test.path(QStringLiteral("outside/Staging"));
                          test.makeSavedPackage(target);
                          ASSERT_TRUE(QFile::link(target, test.companion("saving")));
                      }},
        CompanionCase{"AReplacedFolderThatIsNotWhatTheSaveSetAside",
                      [](SaveJournalTrustTest& test) { test.makeSavedPackage(test.companion("replaced")); }}),
    [](const ::testing::TestParamInfo<CompanionCase>& p) { return std::string(p.param.name); });

// --- Hidden names beside a project opened with no note --------------------------------------------------

TEST_F(SaveJournalTrustTest, HiddenNamesNoNoteAccountsForMoveNothingWhenTheProjectOpens)
{
    makeSavedPackage(companion("saving"));
    makeSavedPackage(companion("saved"));
    const auto before = folderState();
    LogCapture log;
    for (int open = 0; open < 2; ++open) {
        auto project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(m_victim)) << open;
        EXPECT_EQ(project->audioBook()->title(), QStringLiteral("Stored"));
        EXPECT_EQ(folderState(), before);
    }
    EXPECT_TRUE(log.contains(companion("saved"))) << log.messages().join(u'\n').toStdString();
}

// Another local user, in a shared folder where anyone may make items (sticky, mode 1777), puts a project
// of theirs under the hidden name beside the user's; with or without a note of the user's own save to
// that project, the user's open opens the user's project, every time, and moves nothing.
TEST_F(SaveJournalTrustTest, AnotherUsersHiddenProjectInAStickySharedFolderNeitherHidesNorReplacesIt)
{
    const QString shared = path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    m_folder = shared;
    m_victim = shared + QStringLiteral("/Book.lyrproj");
    writePackage(m_victim, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
    addTone(m_victim, QStringLiteral("one.mov"));
    for (const char* suffix : {"saved", "saving"}) {
        makeSavedPackage(companion(suffix));
        chownTree(companion(suffix), kOtherUser);
    }
    const auto before = folderState();
    for (bool noted : {false, true}) {
        if (noted)
            writeJournal(LYRProjectPackage::pendingSavesJournalPath(), {note(m_victim)});
        for (int open = 0; open < 2; ++open) {
            auto project = std::make_shared<LYRAudioBookProject>();
            ASSERT_TRUE(project->readFromURL(m_victim)) << noted << open;
            EXPECT_EQ(project->audioBook()->title(), QStringLiteral("Stored"));
            EXPECT_EQ(folderState(), before) << noted << open;
            EXPECT_FALSE(QFileInfo::exists(companion("replaced")));
        }
    }
}

// --- File modes ---------------------------------------------------------------------------------------------

class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Under the usual umask (022) the journal, which names the projects being saved, and its folder are
// private; a journal an earlier version left readable by others is read and made private too.
TEST_F(SaveJournalTrustTest, TheJournalAndItsFolderArePrivateWhateverTheUmask)
{
    UmaskScope umask(022);
    const QString journal = LYRProjectPackage::pendingSavesJournalPath();
    const QString folder = QFileInfo(journal).absolutePath();
    QDir(folder).removeRecursively();
    const QString target = path(QStringLiteral("elsewhere/New.lyrproj"));
    LYRProjectPackage::notePendingSave(target);
    EXPECT_EQ(modeOf(journal), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    LYRProjectPackage::clearPendingSave(target);

    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    writeJournal(journal, {note(m_victim)}, 0644);
    makeSavedPackage(LYRProjectPackage::stagingPath(m_victim));
    LYRProjectPackage::recoverPendingSaves();
    EXPECT_FALSE(QFileInfo::exists(LYRProjectPackage::stagingPath(m_victim))) << "the user's own note was not acted on";
    LYRProjectPackage::notePendingSave(target);
    EXPECT_EQ(modeOf(journal), mode_t(0600));
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    LYRProjectPackage::clearPendingSave(target);
}

} // namespace
