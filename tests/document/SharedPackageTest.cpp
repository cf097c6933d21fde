// One package written by more than this copy of the program (a second copy on another machine or in
// another session, a program that only drops files in): the clean-up at close deletes only what this
// copy knows it made obsolete, and a save whose list names a file that is not there says so.
#include "SharedPackageFixtures.h"

#include "platform/system/MachineIdentity.h"
#include "support/CopiesAtOnce.h"
#include "support/FaultFixtures.h"
#include "support/QtPrinters.h"
#include "support/Screenshot.h"

#include <sys/stat.h>

namespace {

// The other copy added audio and has not saved yet; this copy, unchanged, closes.
TEST_F(SharedPackageTest, AFileTheOtherCopyAddedStaysWhenThisCopyCloses)
{
    auto mine = openCopy();
    auto other = openCopy();
    const QString added = fileOf(addThroughWindow(*other, QStringLiteral("theirs")));
    ASSERT_TRUE(QFileInfo::exists(added));
    ASSERT_FALSE(mine->isDocumentEdited());

    closeWithoutSaving(*mine);
    EXPECT_TRUE(QFileInfo::exists(added)) << "the other copy's new audio was deleted";

    m_shownErrors.clear();
    ASSERT_TRUE(other->saveDocument());
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    auto reopened = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(reopened->readFromURL(m_package));
    ASSERT_EQ(reopened->audioBook()->allFiles().size(), 2);
    for (const LYRAudioBookFilePtr& file : reopened->audioBook()->allFiles())
        EXPECT_FALSE(file->isMissing()) << file->filePath().toStdString();
    closeWithoutSaving(*other);
}

// A program that only puts files into the package, in a subfolder or among the images, never writing the list.
TEST_F(SharedPackageTest, FilesAnotherProgramOnlyDroppedInStay)
{
    auto mine = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(mine->readFromURL(m_package));
    const QStringList dropped = dropIn();
    closeWithoutSaving(*mine);
    for (const QString& item : dropped)
        EXPECT_TRUE(QFileInfo::exists(m_package + QLatin1Char('/') + item)) << item.toStdString();
}

// The same files there before this copy opens the project: no list ever named them, no copy claims them.
TEST_F(SharedPackageTest, FilesAnotherProgramDroppedInBeforeTheOpenStay)
{
    const QStringList dropped = dropIn();
    auto mine = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(mine->readFromURL(m_package));
    closeWithoutSaving(*mine);
    for (const QString& item : dropped)
        EXPECT_TRUE(QFileInfo::exists(m_package + QLatin1Char('/') + item)) << item.toStdString();
}

struct LaterCopiesCase {
    const char* name;
    int laterCopies; // opened after the other copy's add, then closed in turn
    bool revert;     // each reverts before it closes
};

class OpenedAfterTheAdd : public SharedPackageTest, public ::testing::WithParamInterface<LaterCopiesCase> {};

// The other copy added audio and has not saved; copies that open the project after that and close
// it leave the audio where it is, and the other copy's save then names nothing missing.
TEST_P(OpenedAfterTheAdd, TheOtherCopysAudioStays)
{
    auto other = openCopy();
    const LYRAudioBookChapterPtr chapter = addWithImageThroughWindow(*other, QStringLiteral("theirs"));
    const QString added = fileOf(chapter);
    const QString picture = chapter ? chapter->absoluteImagePath() : QString();
    ASSERT_TRUE(QFileInfo::exists(added));

    QList<std::shared_ptr<LYRAudioBookProject>> later;
    for (int i = 0; i < GetParam().laterCopies; ++i)
        later.append(openCopy());
    for (const auto& copy : later) {
        if (GetParam().revert) {
            copy->updateChangeCount(true);
            ASSERT_TRUE(copy->revertToContentsOfURL(m_package));
        }
        closeWithoutSaving(*copy);
        EXPECT_TRUE(QFileInfo::exists(added)) << "the other copy's new audio was deleted";
        EXPECT_TRUE(QFileInfo::exists(picture)) << "the other copy's new chapter image was deleted";
    }

    m_shownErrors.clear();
    ASSERT_TRUE(other->saveDocument());
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    closeWithoutSaving(*other);
    auto reopened = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(reopened->readFromURL(m_package));
    ASSERT_EQ(reopened->audioBook()->allFiles().size(), 2);
    for (const LYRAudioBookFilePtr& file : reopened->audioBook()->allFiles())
        EXPECT_FALSE(file->isMissing()) << file->filePath().toStdString();
    closeWithoutSaving(*reopened);
    EXPECT_TRUE(notes().isEmpty()) << notes().join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Copies, OpenedAfterTheAdd,
                         ::testing::Values(LaterCopiesCase{"ThenCloses", 1, false}, LaterCopiesCase{"RevertsThenCloses", 1, true},
                                           LaterCopiesCase{"TwoMoreCopies", 2, false}),
                         [](const ::testing::TestParamInfo<LaterCopiesCase>& p) { return std::string(p.param.name); });

// While a copy has the project open its note is in the package, out of the book's sight; it goes at
// the close, and a Save As takes only the saving copy's note to the new place.
TEST_F(SharedPackageTest, EachOpenCopyHasANoteThatGoesWithIt)
{
    auto first = openCopy();
    auto second = openCopy();
    EXPECT_EQ(notes().size(), 2);
    EXPECT_EQ(second->audioBook()->allFiles().size(), 1);
    const QString elsewhere = path(QStringLiteral("Elsewhere.lyrproj"));
    ASSERT_TRUE(second->saveToURL(elsewhere, LYRAudioBookProject::NSSaveAsOperation));
    EXPECT_EQ(notes().size(), 1);
    EXPECT_EQ(QDir(elsewhere + QLatin1Char('/') + LYRProjectCopyNote::kFolderName).entryList(QDir::Files).size(), 1);
    closeWithoutSaving(*second);
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QLatin1Char('/') + LYRProjectCopyNote::kFolderName));
    closeWithoutSaving(*first);
    EXPECT_FALSE(QFileInfo::exists(m_package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName));
}

// A note is renewed in place (copies on other machines go by its time), and written again when another
// copy took it for an ended one's and removed it.
TEST_F(SharedPackageTest, ARenewedNoteIsFreshAndComesBackWhenRemoved)
{
    LYRProjectCopyNote note;
    ASSERT_TRUE(note.place(m_package, {QStringLiteral("Files/one.mov")}));
    const QByteArray path = QFile::encodeName(note.notePath());
    const struct timespec old[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
    note.renew();
    EXPECT_GT(QFileInfo(note.notePath()).lastModified().secsTo(QDateTime::currentDateTime()), -5);
    EXPECT_LT(QFileInfo(note.notePath()).lastModified().secsTo(QDateTime::currentDateTime()), 3600);
    ASSERT_TRUE(QFile::remove(note.notePath()));
    note.renew();
    EXPECT_TRUE(QFileInfo(note.notePath()).isFile());
    const QVariantList claims = platform::PropertyList::readFile(note.notePath()).toMap().value(QStringLiteral("claims")).toList();
    ASSERT_EQ(claims.size(), 1);
    EXPECT_EQ(claims.first().toMap().value(QStringLiteral("path")).toString(), QStringLiteral("Files/one.mov"));
    note.remove();
    EXPECT_FALSE(QFileInfo::exists(m_package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName));
}

// --- What ended copies left ---------------------------------------------------------------------------------

enum class Ending {
    CrashedHere,
    MachineRestartedSince,
    StoppedRenewingElsewhere,
    StillRenewingElsewhere,
    FileSinceReplaced,
    // A second machine made from a copy of this one's disk: the same machine identifier, a boot of its own.
    CloneRenewing,
    CloneOfAnotherName,
    CloneStartedLater,
};

struct EndingCase {
    const char* name;
    Ending ending;
    bool audioGoes;
};

class EndedCopy : public SharedPackageTest, public ::testing::WithParamInterface<EndingCase> {
protected:
    // Rewrites the note as the copy would have written it on another machine, or on this one before it
    // restarted, last renewed `age` seconds ago; the machine it ran on started `started` seconds from
    // this one's start, and is named `host` (this one's name when empty).
    static void rewriteAsElsewhere(const QString& note, qint64 age, bool thisMachine = false, qint64 started = -3600,
                                   const QString& host = QString())
    {
        QVariantMap values = platform::PropertyList::readFile(note).toMap();
        values.insert(QStringLiteral("boot"), QStringLiteral("another boot"));
        values.insert(QStringLiteral("bootTime"), platform::MachineIdentity::bootTime() + started);
        if (!thisMachine)
            values.insert(QStringLiteral("machine"), QStringLiteral("another machine"));
        if (!host.isEmpty())
            values.insert(QStringLiteral("host"), host);
        ASSERT_TRUE(platform::PropertyList::writeFile(note, values));
        const struct timespec times[2] = {{::time(nullptr) - age, 0}, {::time(nullptr) - age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(note).constData(), times, 0), 0);
    }

    // How the copy whose note and audio these are ended.
    void arrange(Ending ending, const QString& note, const QString& audio)
    {
        const qint64 up = platform::MachineIdentity::secondsSinceBoot();
        if ((ending == Ending::CloneStartedLater || ending == Ending::CloneOfAnotherName)
            && up + 60 > LYRProjectCopyNote::kStaleAfterSeconds - 3600)
            GTEST_SKIP() << "this machine has run for so long that a note from before its start is stale anyway";
        switch (ending) {
        case Ending::CrashedHere:
            break;
        case Ending::MachineRestartedSince:
            rewriteAsElsewhere(note, up + 60, true);
            break;
        case Ending::CloneRenewing:
            rewriteAsElsewhere(note, 60, true);
            break;
        case Ending::CloneOfAnotherName:
            rewriteAsElsewhere(note, up + 60, true, -3600, QStringLiteral("another-host"));
            break;
        case Ending::CloneStartedLater:
            // Its clock runs behind: the note seems older than this start, but its machine started later.
            rewriteAsElsewhere(note, up + 60, true, 600);
            break;
        case Ending::StoppedRenewingElsewhere:
            rewriteAsElsewhere(note, LYRProjectCopyNote::kStaleAfterSeconds + 3600);
            break;
        case Ending::StillRenewingElsewhere:
            rewriteAsElsewhere(note, 60);
            break;
        case Ending::FileSinceReplaced:
            ASSERT_TRUE(QFile::remove(audio));
            addTone(m_package, QStringLiteral("crashed.mov"), 0.5);
            break;
        }
    }
};

// A copy added audio and an image and ended without saving or closing; the next copy to close the
// project deletes them, unless the copy may still run (on another machine, renewing its note) or
// the file at that path is no longer the one it added.
TEST_P(EndedCopy, WhatItAddedGoesOnlyOnceItCannotRun)
{
    const QString audio = m_package + QStringLiteral("/Files/crashed.mov");
    const QString image = m_package + QStringLiteral("/Images/crashed.tiff");
    const QList<CopiesAtOnce::Answer> answers = CopiesAtOnce::forked(1, [&](int, QByteArray*) {
        auto copy = std::make_shared<LYRAudioBookProject>();
        if (!copy->readFromURL(m_package))
            return false;
        addTone(m_package, QStringLiteral("crashed.mov"));
        const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("crashed.mov")}, m_package);
        if (!chapter)
            return false;
        copy->audioBook()->addChapter(chapter);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::green);
        chapter->setImage(picture);
        copy->updateChangeCount(true);
        // Ends as a crash would: nothing closes the project, nothing is let go.
        static std::shared_ptr<LYRAudioBookProject> crashed;
        crashed = copy;
        return QFileInfo::exists(audio);
    });
    ASSERT_TRUE(answers.value(0).succeeded) << answers.value(0).text.toStdString();
    ASSERT_EQ(notes().size(), 1);
    const QString note = m_package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName + QLatin1Char('/') + notes().first();
    const QString picture = QDir(m_package + QStringLiteral("/Images")).entryList(QDir::Files).value(0);
    ASSERT_FALSE(picture.isEmpty());
    const QString imagePath = m_package + QStringLiteral("/Images/") + picture;

    arrange(GetParam().ending, note, audio);
    if (IsSkipped() || HasFatalFailure())
        return;

    auto mine = openCopy();
    closeWithoutSaving(*mine);
    EXPECT_EQ(QFileInfo::exists(audio), !GetParam().audioGoes);
    if (GetParam().ending != Ending::FileSinceReplaced) {
        EXPECT_EQ(QFileInfo::exists(imagePath), !GetParam().audioGoes);
    }
    EXPECT_EQ(notes().isEmpty(), GetParam().audioGoes || GetParam().ending == Ending::FileSinceReplaced)
        << "the note of an ended copy goes with what it left";
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/one.mov")));
}

INSTANTIATE_TEST_SUITE_P(Copies, EndedCopy,
                         ::testing::Values(EndingCase{"CrashedHere", Ending::CrashedHere, true},
                                           EndingCase{"MachineRestartedSince", Ending::MachineRestartedSince, true},
                                           EndingCase{"StoppedRenewingElsewhere", Ending::StoppedRenewingElsewhere, true},
                                           EndingCase{"StillRenewingElsewhere", Ending::StillRenewingElsewhere, false},
                                           EndingCase{"FileSinceReplaced", Ending::FileSinceReplaced, false},
                                           EndingCase{"CloneRenewing", Ending::CloneRenewing, false},
                                           EndingCase{"CloneOfAnotherName", Ending::CloneOfAnotherName, false},
                                           EndingCase{"CloneStartedLater", Ending::CloneStartedLater, false}),
                         [](const ::testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

// --- Notes that are not notes -------------------------------------------------------------------------------

enum class Impostor { Fifo, Link, Oversized, Damaged };

struct ImpostorCase {
    const char* name;
    Impostor impostor;
    bool ownFileGoes; // a file this copy added and removed again
};

class NoteImpostor : public SharedPackageTest, public ::testing::WithParamInterface<ImpostorCase> {};

// Among the notes lies something else: the close neither waits on it nor follows it; one that might
// be a note it cannot read keeps every file.
TEST_P(NoteImpostor, IsNeverWaitedOnOrFollowed)
{
    auto mine = openCopy();
    const LYRAudioBookChapterPtr chapter = addThroughWindow(*mine, QStringLiteral("mine"));
    const QString audio = fileOf(chapter);
    mine->audioBook()->removeChapter(chapter);
    mine->updateChangeCount(true);

    const QString folder = m_package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName;
    const QString impostor = folder + QStringLiteral("/0e8d9b2c-5f41-4a7e-9c3d-1b2a3c4d5e6f.plist");
    std::optional<FifoWatchdog> watchdog;
    switch (GetParam().impostor) {
    case Impostor::Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(impostor).constData(), 0600), 0);
        watchdog.emplace(impostor);
        break;
    case Impostor::Link: {
        // To a note claiming the file, of a copy that runs: as a link it is no note.
        const QString elsewhere = path(QStringLiteral("elsewhere.plist"));
        const QString relative = QStringLiteral("Files/") + QFileInfo(audio).fileName();
        ASSERT_TRUE(platform::PropertyList::writeFile(elsewhere, QVariantMap{{QStringLiteral("claims"),
            QVariantList{QVariantMap{{QStringLiteral("path"), relative}}}}}));
        ASSERT_TRUE(QFile::link(elsewhere, impostor));
        break;
    }
    case Impostor::Oversized:
        writeFile(impostor, QByteArray(LYRProjectCopyNote::kNoteLimit + 1, ' '));
        break;
    case Impostor::Damaged:
        writeFile(impostor, "<?xml damaged");
        break;
    }
    closeWithoutSaving(*mine);
    if (watchdog) {
        EXPECT_FALSE(watchdog->finish()) << "the close waited on the FIFO";
    }
    EXPECT_EQ(QFileInfo::exists(audio), !GetParam().ownFileGoes);
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/one.mov")));
    EXPECT_TRUE(QFileInfo(impostor).exists() || QFileInfo(impostor).isSymLink()) << "it is not the program's to remove";
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoteImpostor,
                         ::testing::Values(ImpostorCase{"Fifo", Impostor::Fifo, true}, ImpostorCase{"Link", Impostor::Link, true},
                                           ImpostorCase{"Oversized", Impostor::Oversized, false},
                                           ImpostorCase{"Damaged", Impostor::Damaged, false}),
                         [](const ::testing::TestParamInfo<ImpostorCase>& p) { return std::string(p.param.name); });

struct OwnFileCase {
    const char* name;
    bool savedBeforeTheRemoval;
};

class OwnFileRemoved : public SharedPackageTest, public ::testing::WithParamInterface<OwnFileCase> {};

// Audio and a chapter image this copy put in the package and then took out of the book again go at close.
TEST_P(OwnFileRemoved, IsCleanedUpAtClose)
{
    auto mine = openCopy();
    const LYRAudioBookChapterPtr chapter = addWithImageThroughWindow(*mine, QStringLiteral("mine"));
    ASSERT_TRUE(chapter);
    const QString audio = fileOf(chapter);
    const QString picture = chapter->absoluteImagePath();
    if (GetParam().savedBeforeTheRemoval) {
        ASSERT_TRUE(mine->saveDocument());
    }
    mine->audioBook()->removeChapter(chapter);
    mine->updateChangeCount(true);
    if (GetParam().savedBeforeTheRemoval) {
        ASSERT_TRUE(mine->saveDocument());
    }

    closeWithoutSaving(*mine);
    EXPECT_FALSE(QFileInfo::exists(audio));
    EXPECT_FALSE(QFileInfo::exists(picture));
    EXPECT_TRUE(QFileInfo::exists(m_package + QStringLiteral("/Files/one.mov")));
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnFileRemoved,
                         ::testing::Values(OwnFileCase{"BeforeAnySave", false}, OwnFileCase{"AndSavedAway", true}),
                         [](const ::testing::TestParamInfo<OwnFileCase>& p) { return std::string(p.param.name); });

// The audio and the image a chapter names were taken away before the save: the list is written, and
// the error window says which files it names that are not there; a later save with nothing new missing
// (an autosave) does not say it again.
TEST_F(SharedPackageTest, ASaveWhoseListNamesAMissingFileSaysSo)
{
    auto mine = openCopy();
    const LYRAudioBookChapterPtr chapter = addWithImageThroughWindow(*mine, QStringLiteral("gone"));
    ASSERT_TRUE(chapter);
    const QString audio = fileOf(chapter);
    const QString picture = chapter->absoluteImagePath();
    ASSERT_TRUE(QFile::remove(audio));
    ASSERT_TRUE(QFile::remove(picture));

    m_shownErrors.clear();
    m_shownDetails.clear();
    m_shownMessages.clear();
    EXPECT_TRUE(mine->saveDocument()) << "the changes are saved all the same";
    EXPECT_FALSE(mine->isDocumentEdited());
    EXPECT_EQ(m_shownErrors, QStringList{QStringLiteral("projectFilesMissing")});
    const QString details = m_shownDetails.join(u'\n');
    EXPECT_TRUE(details.contains(audio) && details.contains(picture)) << details.toStdString();
    const QString message = m_shownMessages.join(u'\n');
    EXPECT_TRUE(message.contains(QStringLiteral("saved")) && message.contains(QStringLiteral("not in the project package")))
        << message.toStdString();
    const QVariantMap stored = platform::PropertyList::readFile(m_package + QStringLiteral("/Audiobook.plist")).toMap();
    EXPECT_EQ(stored.value(QStringLiteral("chapters")).toList().size(), 2);

    m_shownErrors.clear();
    mine->audioBook()->setTitle(QStringLiteral("Again"));
    mine->updateChangeCount(true);
    ASSERT_TRUE(mine->saveDocument());
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
    closeWithoutSaving(*mine);
}

// For a person to judge (see support/Screenshot.h): the save's error window over the project window.
TEST_F(SharedPackageTest, Screenshot)
{
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    auto mine = openCopy();
    const LYRAudioBookChapterPtr chapter = addThroughWindow(*mine, QStringLiteral("Gone Chapter"));
    ASSERT_TRUE(QFile::remove(fileOf(chapter)));
    EXPECT_TRUE(showingTheErrorWindow([&] { mine->saveDocument(); },
                                      [](QWidget*) { captureScreen(screenshotPrefix() + QStringLiteral("-missingfiles.png")); }));
    closeWithoutSaving(*mine);
}

} // namespace
