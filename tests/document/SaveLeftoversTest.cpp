// What a save to a new place that was killed leaves beside its destination when no trusted note of it
// is there to settle it: the open of the destination says where the project is and how to get it
// back (moving nothing), and a staging folder that holds nothing of a project goes at the next open
// or save beside it, while one that holds anything of a project stays.
#include "DocumentFixtures.h"

#include "shell/LYRProjectPackage.h"
#include "support/FaultFixtures.h"
#include "support/QtPrinters.h"
#include "support/Screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Passed to chown as both user and group. Giving a file away needs the superuser, so the cases
// that use it are skipped under any other effective user.
constexpr uid_t kOtherUser = 65534;
// Written with a newline as a staging folder's token, and its first 12 characters also serve as a
// folder name suffix in unnamedStaging.
const QString kToken = QStringLiteral("6a1f0c52-94d3-4b7e-8d21-3f5e0b9a7c44");

// Puts two good packages in one folder, the source to be opened and the destination to be saved
// over. Because the destination already exists, a Save As has an old package to set aside, and a
// kill can leave hidden names for both the old and the new one. The helpers are public since the
// case lambdas and free functions below call them from outside the class.
class SaveLeftoversTest : public DocumentTest {
public:
    void SetUp() override
    {
        DocumentTest::SetUp();
        m_folder = path(QStringLiteral("projects"));
        m_source = m_folder + QStringLiteral("/Book.lyrproj");
        m_target = m_folder + QStringLiteral("/Taken.lyrproj");
        writePackage(m_source, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(m_source, QStringLiteral("one.mov"));
        writePackage(m_target, {chapter(QStringLiteral("Old"), {QStringLiteral("old.mov")})});
        addTone(m_target, QStringLiteral("old.mov"));
    }
    void TearDown() override
    {
        // The journal's path comes from LYRProjectPackage, not from the test's own folder, so an
        // untrusted journal left here could reach the next test. For a link, this removes the link
        // and not its target.
        QFile::remove(LYRProjectPackage::pendingSavesJournalPath());
        DocumentTest::TearDown();
    }

    // The suffix may go on into the folder: "saving/Audiobook.plist" gives the list inside
    // ".Taken.lyrproj.saving".
    QString hidden(const QString& suffix) const { return m_folder + QStringLiteral("/.Taken.lyrproj.") + suffix; }

    // The journal of saves under way, there but not the user's own: a save goes on unnoted.
    void makeJournalUntrusted(const std::string& kind)
    {
        const QString journal = LYRProjectPackage::pendingSavesJournalPath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(journal).absolutePath()));
        // A well-formed list with no notes, so only the link, the mode or the owner sets this
        // journal apart from a usable one.
        const QByteArray empty = platform::PropertyList::toData(QVariantList());
        if (kind == "ALink") {
            const QString elsewhere = path(QStringLiteral("elsewhere.plist"));
            writeFile(elsewhere, empty);
            ASSERT_TRUE(QFile::link(elsewhere, journal));
            return;
        }
        writeFile(journal, empty);
        // The mode is set by chmod after writing because the umask would cut down a mode given at
        // creation. Every kind other than the two named in this function falls to the chown, which
        // needs the superuser.
        if (kind == "OthersCanWriteIt")
            ASSERT_EQ(::chmod(QFile::encodeName(journal).constData(), 0666), 0);
        else
            ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), kOtherUser, kOtherUser), 0);
    }

    // Book.lyrproj, changed, saved as Taken.lyrproj in a process killed at `step`.
    void saveAsKilledAt(const char* step)
    {
        // The title "New" tells the interrupted save's content from the "Stored" that the
        // fixture's packages open with. The step text must match one the save code reaches,
        // otherwise the assertion fails and names it.
        auto project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(m_source));
        project->audioBook()->setTitle(QStringLiteral("New"));
        project->updateChangeCount(true);
        ASSERT_TRUE(KillAtStep::runUntil(step, [&] { project->saveToURL(m_target, LYRAudioBookProject::NSSaveAsOperation); }))
            << "never reached " << step;
    }

    // A failed open gives a null string, which compares equal to QString() and differs from the
    // titles the tests use.
    QString openedTitle(const QString& package)
    {
        auto project = std::make_shared<LYRAudioBookProject>();
        return project->readFromURL(package) ? project->audioBook()->title() : QString();
    }

    QString m_folder;
    QString m_source;
    QString m_target;
};

// --- An interrupted save the journal cannot settle --------------------------------------------------------

class UntrustedJournal : public SaveLeftoversTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(UntrustedJournal, OpeningTheDestinationSaysWhereTheProjectIsAndMovesNothing)
{
    // Checked before anything is arranged, because this kind of journal can't be made without
    // changing its owner.
    if (GetParam() == "AnotherUsersFile" && ::geteuid() != 0)
        GTEST_SKIP() << "other owners can be made only as the superuser";
    makeJournalUntrusted(GetParam());
    // At this step the old destination is already set aside as "replaced" and the new package is
    // complete as "saved", but nothing stands under the destination's own name. The three
    // assertions that follow pin that state down, since the rest of the test means nothing without
    // it.
    saveAsKilledAt("putStagedPackageInPlace: put in place");
    ASSERT_FALSE(QFileInfo::exists(m_target));
    ASSERT_TRUE(QFileInfo(hidden(QStringLiteral("saved"))).isDir());
    ASSERT_TRUE(QFileInfo(hidden(QStringLiteral("replaced"))).isDir());
    const auto before = treeState(m_folder);

    // Emptied so that the exact comparison of errors sees only those of the open below.
    m_shownErrors.clear();
    m_shownMessages.clear();
    m_shownDetails.clear();
    EXPECT_EQ(openedTitle(m_target), QString());
    EXPECT_EQ(m_shownErrors, QStringList{QStringLiteral("unableToOpenProjectFile")});
    const QString message = m_shownMessages.join(u'\n');
    EXPECT_TRUE(message.contains(QStringLiteral("interrupted")) && message.contains(QStringLiteral("hidden folder")))
        << message.toStdString();
    const QString details = m_shownDetails.join(u'\n');
    // The expected texts hold curly quotes, so they are decoded as UTF-8; Latin-1 would garble
    // them and no match would be found.
    for (const char* text : {"It is not a project package folder.", "“.Taken.lyrproj.saved”", "“.Taken.lyrproj.replaced”",
                             "rename “.Taken.lyrproj.saved” to “Taken.lyrproj”"})
        EXPECT_TRUE(details.contains(QString::fromUtf8(text))) << text << " not in: " << details.toStdString();
    EXPECT_EQ(treeState(m_folder), before) << "something was moved on the say of an untrusted journal";

    // The advice works.
    ASSERT_TRUE(QFile::rename(hidden(QStringLiteral("saved")), m_target));
    // Getting "New" shows that the hidden package was the whole changed project and not the old
    // one.
    EXPECT_EQ(openedTitle(m_target), QStringLiteral("New"));
}

// Each value is both the kind given to makeJournalUntrusted and the test's name, so it must be
// made of characters GoogleTest allows in names.
INSTANTIATE_TEST_SUITE_P(Kinds, UntrustedJournal, ::testing::Values("ALink", "OthersCanWriteIt", "AnotherUsersFile"),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

// For a person to judge (see support/Screenshot.h): the error window of that open.
TEST_F(SaveLeftoversTest, Screenshot)
{
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    makeJournalUntrusted("OthersCanWriteIt");
    saveAsKilledAt("putStagedPackageInPlace: put in place");
    EXPECT_TRUE(showingTheErrorWindow([&] { openedTitle(m_target); },
                                      [](QWidget*) { captureScreen(screenshotPrefix() + QStringLiteral("-interruptedsave.png")); }));
}

// --- Staging folders that hold nothing of a project -------------------------------------------------------

struct StagingCase {
    // Becomes the test's name, so letters and digits only.
    const char* name;
    // Whether the staging folder is expected to be gone after the next open or save; if false, its
    // items must survive unchanged.
    bool removed;
    std::function<void(SaveLeftoversTest&)> arrange;
};

class LeftStaging : public SaveLeftoversTest, public ::testing::WithParamInterface<StagingCase> {
protected:
    // The staging folders beside the destination, and what they hold.
    QMap<QString, QByteArray> stagings() const
    {
        // Keys are paths relative to the folder with a leading slash. The prefix takes in
        // "saving", "saving-6a1f0c52-94d" and whatever lies inside them, but not "saved" or
        // "replaced".
        QMap<QString, QByteArray> found;
        for (auto [item, digest] : treeState(m_folder).asKeyValueRange())
            if (item.startsWith(QStringLiteral("/.Taken.lyrproj.saving")))
                found.insert(item, digest);
        return found;
    }
};

TEST_P(LeftStaging, GoesAtTheNextOpenBesideItOnlyWhenItHoldsNothingOfAProject)
{
    GetParam().arrange(*this);
    // GTEST_SKIP inside an arrange lambda returns from the lambda only, so the test has to stop
    // itself here.
    if (IsSkipped())
        return;
    const auto before = stagings();
    // Without this, a case that failed to make its folder would pass as "removed".
    ASSERT_FALSE(before.isEmpty());
    // Holds for each case: the staging leftovers must not keep the destination from opening, and
    // the killed saves among them stopped before touching it.
    EXPECT_EQ(openedTitle(m_target), QStringLiteral("Stored"));
    EXPECT_EQ(stagings().isEmpty(), GetParam().removed) << stagings().keys().join(u' ').toStdString();
    if (!GetParam().removed) {
        // Comparing the digests too catches a folder that was emptied in part or rewritten, not
        // just one that vanished.
        EXPECT_EQ(stagings(), before);
    }
}

TEST_P(LeftStaging, GoesAtTheNextSaveBesideItOnlyWhenItHoldsNothingOfAProject)
{
    GetParam().arrange(*this);
    if (IsSkipped())
        return;
    const auto before = stagings();
    ASSERT_FALSE(before.isEmpty());
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(m_source));
    project->audioBook()->setTitle(QStringLiteral("New"));
    project->updateChangeCount(true);
    // The result is required only where the leftover should go. In the other cases the test makes
    // no demand on whether the save succeeds, only that it spares what was there.
    const bool saved = project->saveToURL(m_target, LYRAudioBookProject::NSSaveAsOperation);
    if (GetParam().removed) {
        EXPECT_TRUE(saved);
        EXPECT_TRUE(stagings().isEmpty()) << stagings().keys().join(u' ').toStdString();
        EXPECT_EQ(openedTitle(m_target), QStringLiteral("New"));
    } else {
        // Looks up just the earlier items, so further staging entries would not fail the test.
        for (auto [item, digest] : before.asKeyValueRange())
            EXPECT_EQ(stagings().value(item), digest) << item.toStdString();
    }
}

QString unnamedStaging(const SaveLeftoversTest& test)
{
    // Gives ".Taken.lyrproj.saving-6a1f0c52-94d", the form of staging name with a piece of a token
    // in it.
    return test.hidden(QStringLiteral("saving-") + kToken.left(12));
}

// The default "none" is a marker for writing no token file at all. An empty array is different: it
// makes a token file of zero length, as the case "AnEmptyTokenOnly" needs.
void makeFolder(const QString& folder, const QByteArray& token = QByteArray("none"))
{
    ASSERT_TRUE(QDir().mkpath(folder));
    if (token != "none")
        DocumentTest::writeFile(folder + QLatin1Char('/') + LYRProjectPackage::kSaveTokenName, token);
}

INSTANTIATE_TEST_SUITE_P(
    Stagings, LeftStaging,
    ::testing::Values(
        StagingCase{"KilledWritingItsToken", true,
                    [](SaveLeftoversTest& test) {
                        // With a journal that isn't trusted the save goes unnoted, so the folder
                        // has to be judged by what it holds.
                        test.makeJournalUntrusted("OthersCanWriteIt");
                        test.saveAsKilledAt("makeStaging: write the token");
                    }},
        StagingCase{"KilledBeforeItsToken", true,
                    [](SaveLeftoversTest& test) {
                        test.makeJournalUntrusted("OthersCanWriteIt");
                        test.saveAsKilledAt("makeStaging: make the token");
                    }},
        StagingCase{"AnEmptyTokenOnly", true, [](SaveLeftoversTest& test) { makeFolder(unnamedStaging(test), ""); }},
        StagingCase{"ItsTokenOnly", true,
                    [](SaveLeftoversTest& test) { makeFolder(test.hidden(QStringLiteral("saving")), kToken.toUtf8() + '\n'); }},
        StagingCase{"HoldingAList", false,
                    [](SaveLeftoversTest& test) {
                        // A valid token doesn't make the folder disposable: the list written next
                        // to it is part of a project, so the folder stays.
                        makeFolder(test.hidden(QStringLiteral("saving")), kToken.toUtf8() + '\n');
                        test.writeFile(test.hidden(QStringLiteral("saving/Audiobook.plist")), "a list");
                    }},
        StagingCase{"HoldingAudio", false,
                    [](SaveLeftoversTest& test) {
                        // The same empty token as in a case that is removed; the audio file alone
                        // turns the outcome round.
                        makeFolder(unnamedStaging(test), "");
                        test.writeFile(unnamedStaging(test) + QStringLiteral("/Files/one.mov"), "audio");
                    }},
        StagingCase{"ATokenThatIsNoToken", false,
                    [](SaveLeftoversTest& test) { makeFolder(unnamedStaging(test), QByteArray(4096, 'x')); }},
        StagingCase{"ALinkToAnEmptyFolder", false,
                    [](SaveLeftoversTest& test) {
                        // The target lies outside the projects folder and is empty, so it is being
                        // a link that must keep this item in place.
                        makeFolder(test.path(QStringLiteral("empty")));
                        ASSERT_TRUE(QFile::link(test.path(QStringLiteral("empty")), unnamedStaging(test)));
                    }},
        StagingCase{"AnotherUsersEmptyFolder", false,
                    [](SaveLeftoversTest& test) {
                        // Ends this lambda alone; the tests see it through IsSkipped.
                        if (::geteuid() != 0)
                            GTEST_SKIP() << "other owners can be made only as the superuser";
                        makeFolder(unnamedStaging(test));
                        // Apart from its owner this is an empty folder without a token file, so
                        // ownership is what the case tests.
                        ASSERT_EQ(::chown(QFile::encodeName(unnamedStaging(test)).constData(), kOtherUser, kOtherUser), 0);
                    }}),
    [](const ::testing::TestParamInfo<StagingCase>& p) { return std::string(p.param.name); });

} // namespace
