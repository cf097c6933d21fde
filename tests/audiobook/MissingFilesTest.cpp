// Entries of "Audiobook.plist" whose files cannot be opened stay in the book as missing files: they are
// reported once, count zero, stop the build and are written back unchanged; once the files are back,
// reopening finds them. Packages are written by hand, as XML and as binary property lists.
//
// The tests run as root, for whom permissions make no file unreadable: a folder standing where a file
// belongs, a damaged file and a dangling link are what fails to open here.
#include "BookFixtures.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyValues.h"
#include "support/Ffprobe.h"

using Reason = LYRAudioBookFile::MissingReason;
using platform::PropertyList;

namespace {

QString plistPath(const QString& package)
{
    return package + QStringLiteral("/Audiobook.plist");
}

// The project document's save, as far as the book is concerned: its dictionary form as XML.
bool saveBook(const LYRAudioBook& book, const QString& package)
{
    // The format is fixed to XML whatever the package was opened from. In the binary run of
    // MissingFilesPackage only the first open therefore reads a binary list; the reopens after a
    // save read XML.
    return PropertyList::writeFile(plistPath(package), book.asDictionary(), PropertyList::Format::XML);
}

// Each step falls back to an empty value, so a list without "chapters" gives an empty result
// instead of stopping here. firstChapterDifference then reports it as a wrong chapter count.
QVariantList storedChapters(const QString& package)
{
    return PropertyList::readFile(plistPath(package)).toMap().value(QStringLiteral("chapters")).toList();
}

// The first difference between the chapters of an original property list and those written back:
// every chapter with its name, its file entries in order, its image and its kind.
QString firstChapterDifference(const QVariantList& original, const QVariantList& saved)
{
    // The counts are compared first because the loop below indexes both lists with at(), which
    // needs the index to exist in each.
    if (original.size() != saved.size())
        return QStringLiteral("%1 chapters written back of %2").arg(saved.size()).arg(original.size());
    for (qsizetype i = 0; i < original.size(); ++i) {
        const QVariantMap a = original.at(i).toMap();
        const QVariantMap b = saved.at(i).toMap();
        // "files" is compared as a whole list, so a changed order counts as a difference as much
        // as a changed entry. A key absent on both sides compares equal, which is what chapters
        // without an image need.
        for (const QString& key : {QStringLiteral("name"), QStringLiteral("files"), QStringLiteral("imagePath")})
            if (a.value(key) != b.value(key))
                return QStringLiteral("chapter %1: \"%2\" differs").arg(i).arg(key);
        // The CD mark is compared by its truth, not by its stored form: "YES" in the original
        // comes back as a boolean true, and "NO" comes back as no key at all. An absent or
        // unreadable mark counts as false.
        const bool cdA = platform::boolValueOf(a.value(QStringLiteral("isCDChapter"))).value_or(false);
        const bool cdB = platform::boolValueOf(b.value(QStringLiteral("isCDChapter"))).value_or(false);
        if (cdA != cdB)
            return QStringLiteral("chapter %1: CD chapter %2 became %3").arg(i).arg(cdA).arg(cdB);
    }
    // The null string stands for "no difference". Callers compare with QString(), so a failing
    // test prints the description of the first difference instead of a bare false.
    return QString();
}

// Collects the entries in the order in which the book lists its missing files. The tests compare
// the whole list, so a change of that order fails them too.
QStringList missingEntries(const LYRAudioBook& book)
{
    QStringList entries;
    for (const LYRAudioBookFilePtr& file : book.missingFiles())
        entries.append(file->filePath());
    return entries;
}

} // namespace

// --- One entry that does not open ----------------------------------------------------------------------

struct UnopenableCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and where each label of a suite must be unique.
    const char* label;
    // The text as it stands in the chapter's "files" list. The book has to hand it back letter for
    // letter, even when it is absolute or climbs out with "..".
    const char* entry;
    Reason reason;
    bool there; // the file is in the package but refused: the message does not ask for it back
};

// The open's error tells what to do (and the build's, with its own `putBack`): put back what is not
// there, replace what is there but refused.
void expectMessageFor(bool there, const QString& putBack = QStringLiteral("Put them back"))
{
    // Only the first recorded error is looked at, so callers must have cleared older ones. The
    // function returns void because the ASSERT macros need that; when one fails, it leaves this
    // helper alone and the calling test goes on.
    const QList<QKErrorItemPtr> errors = QKErrorController::errorControllerForCurrentThread()->actualErrors();
    ASSERT_FALSE(errors.isEmpty());
    const QString title = errors.first()->title();
    const QString message = errors.first()->message();
    // Each expectation is an equality with a flag, so it checks both directions. With `there` true
    // the message must speak of unusable files and must not ask to put anything back; with `there`
    // false it is the reverse.
    EXPECT_EQ(message.contains(putBack), !there) << message.toStdString();
    EXPECT_EQ(message.contains(QStringLiteral("in the project package, but they cannot be used as audio")), there)
        << message.toStdString();
    EXPECT_EQ(title.contains(QStringLiteral("cannot be used")), there) << title.toStdString();
}

// GoogleTest finds this through the parameter's type, so it has to be in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.label; }

class UnopenableEntry : public PackageTest, public ::testing::WithParamInterface<UnopenableCase> {
protected:
    // Lays out the files for all the cases at once, although each test uses one entry. "nope.wav"
    // is left out on purpose, with and without its folder, since those cases need a path where
    // nothing exists.
    void makeEntries()
    {
        // The 24 bytes carry the RIFF and WAVE marks, but the four bytes after "fmt ", where the
        // chunk's length belongs, are "nons". Read as a little-endian number that is 0x736E6F6E,
        // some 1.9 billion bytes, far more than the file has.
        QFile damaged(m_package + QStringLiteral("/Files/damaged.wav"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("RIFF....WAVEfmt nonsense");
        damaged.close();
        ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Files/folder.wav")));
        // The first argument of QFile::link is where the link points, the second is the link
        // itself. "nowhere.wav" is not created, so the link exists while its target does not.
        ASSERT_TRUE(QFile::link(m_package + QStringLiteral("/Files/nowhere.wav"), m_package + QStringLiteral("/Files/dangling.wav")));
        // This file is a proper recording, so "link.wav" can be refused only for where it leads,
        // not for what it contains.
        ASSERT_TRUE(AudioFixtures::writeToneWav(m_dir.path() + QStringLiteral("/outside.wav")));
        ASSERT_TRUE(QFile::link(m_dir.path() + QStringLiteral("/outside.wav"), m_package + QStringLiteral("/Files/link.wav")));
    }
};

TEST_P(UnopenableEntry, StaysAsAMissingFileThatCountsZeroAndStopsTheBuild)
{
    makeEntries();
    // Both healthy chapters use this one file. It counts once for each of them, which gives the
    // two seconds expected below: 1.0 + 0 + 1.0.
    addTone(QStringLiteral("a.wav"), 1.0);
    const QString entry = QString::fromUtf8(GetParam().entry);
    const QVariantList chapters{chapterEntry(QStringLiteral("before"), {QStringLiteral("a.wav")}),
                                chapterEntry(QStringLiteral("lost"), {entry}),
                                chapterEntry(QStringLiteral("after"), {QStringLiteral("a.wav")})};
    const std::shared_ptr<LYRAudioBook> book = LYRAudioBook::initWithDictionary(
        QVariantMap{{QStringLiteral("chapters"), chapters}}, m_package);
    ASSERT_TRUE(book) << "a missing file is a recorded problem, not a failure to open";
    ASSERT_EQ(book->chapters().size(), 3);

    // value(0) gives a null pointer if the chapter has lost its entry, so the next check fails in
    // an orderly way, where at(0) on an empty list would break the run.
    const LYRAudioBookFilePtr file = book->chapters().at(1)->files().value(0);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->isMissing());
    EXPECT_EQ(file->missingReason(), GetParam().reason);
    EXPECT_EQ(file->filePath(), entry);
    // The name is the last path part without its extension: "disc 2/nope.wav" gives "nope", and
    // "/etc/hostname" gives "hostname".
    EXPECT_EQ(file->name(), QFileInfo(entry).completeBaseName());
    EXPECT_FALSE(file->AACSampleMovie());
    EXPECT_EQ(book->chapters().at(1)->duration(), platform::MediaTime(0, 600));
    EXPECT_NEAR(book->duration().seconds(), 2.0, 0.01) << "the missing file counts zero";
    EXPECT_EQ(missingEntries(*book), QStringList{entry});

    // Told once, naming the entry.
    EXPECT_EQ(recordedErrorNames(), QStringList{QStringLiteral("projectFilesMissing")});
    EXPECT_TRUE(recordedErrorDetails().value(0).contains(QFileInfo(entry).fileName()))
        << recordedErrorDetails().value(0).toStdString();
    expectMessageFor(GetParam().there);

    // Written back as it was.
    EXPECT_EQ(firstChapterDifference(chapters, book->asDictionary().value(QStringLiteral("chapters")).toList()), QString());

    // The error from opening has to go first. Otherwise the name list below would hold two names,
    // and expectMessageFor would read the opening's message instead of the build's.
    QKErrorController::removeAllErrors();
    EXPECT_FALSE(book->checkFilesBeforeBuild());
    EXPECT_EQ(recordedErrorNames(), QStringList{QStringLiteral("audiobookFilesMissing")});
    EXPECT_TRUE(recordedErrorDetails().value(0).contains(QStringLiteral("\"lost\"")));
    expectMessageFor(GetParam().there, QStringLiteral("Put the missing files back"));
}

// `there` does not follow from the file system alone. The dangling link exists as a link, and its
// target would lie inside the package, yet it is expected as OutsidePackage and the user is asked
// to put the file back. In these cases only CannotOpen goes with `there` being true.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnopenableEntry,
    ::testing::Values(UnopenableCase{"Missing", "nope.wav", Reason::DoesNotExist, false},
                      UnopenableCase{"MissingInAFolder", "disc 2/nope.wav", Reason::DoesNotExist, false},
                      UnopenableCase{"Damaged", "damaged.wav", Reason::CannotOpen, true},
                      UnopenableCase{"AFolderWhereTheFileBelongs", "folder.wav", Reason::CannotOpen, true},
                      UnopenableCase{"DanglingLink", "dangling.wav", Reason::OutsidePackage, false},
                      UnopenableCase{"LinkOutOfThePackage", "link.wav", Reason::OutsidePackage, false},
                      UnopenableCase{"AbsolutePath", "/etc/hostname", Reason::OutsidePackage, false},
                      UnopenableCase{"ParentFolder", "../outside.wav", Reason::OutsidePackage, false}),
    [](const ::testing::TestParamInfo<UnopenableCase>& p) { return std::string(p.param.label); });

// A project that already holds a file whose timing cannot be right (added before such files were
// refused, or damaged since) still opens whole: the file stays as an entry that does not open, told
// with its name and why, and written back as it was.
namespace {

struct TimingEntryCase {
    const char* label;
    AudioFixtures::ImpossibleTiming timing;
    // A piece of the sentence that the error's details must contain. It ties each kind of damage
    // to its own explanation, so a general "cannot open" would not pass.
    const char* why;
};

void PrintTo(const TimingEntryCase& c, std::ostream* os) { *os << c.label; }

class ImpossibleTimingEntry : public PackageTest, public ::testing::WithParamInterface<TimingEntryCase> {};

} // namespace

TEST_P(ImpossibleTimingEntry, StaysInTheProjectAndIsToldWithTheReason)
{
    AudioFixtures::Tone tone;
    tone.seconds = 2.5;
    const QString made = AudioFixtures::makeTone(QStringLiteral("timing.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")}, tone);
    ASSERT_FALSE(made.isEmpty());
    // The damage is done to the copy inside the package, so the file that makeTone returned keeps
    // its contents.
    const QString bad = m_package + QStringLiteral("/Files/bad.m4a");
    ASSERT_TRUE(AudioFixtures::copyFile(made, bad));
    ASSERT_TRUE(AudioFixtures::makeTimingImpossible(bad, GetParam().timing));
    addTone(QStringLiteral("a.wav"), 1.0);
    const QVariantList chapters{chapterEntry(QStringLiteral("One"), {QStringLiteral("a.wav")}),
                                chapterEntry(QStringLiteral("Two"), {QStringLiteral("bad.m4a")})};
    const std::shared_ptr<LYRAudioBook> book = LYRAudioBook::initWithDictionary(
        QVariantMap{{QStringLiteral("chapters"), chapters}}, m_package);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->chapters().size(), 2);
    EXPECT_EQ(missingEntries(*book), QStringList{QStringLiteral("bad.m4a")});
    // allFiles() runs through the chapters in order. Chapter "One" holds a single file, so index 1
    // is the damaged file of chapter "Two".
    EXPECT_EQ(book->allFiles().at(1)->missingReason(), Reason::CannotOpen);

    EXPECT_EQ(recordedErrorNames(), QStringList{QStringLiteral("projectFilesMissing")});
    const QString details = recordedErrorDetails().value(0);
    // The details give the full path of the file, while the missing entry above stays the short
    // text of the property list.
    EXPECT_TRUE(details.contains(bad)) << details.toStdString();
    EXPECT_TRUE(details.contains(QString::fromUtf8(GetParam().why))) << details.toStdString();
    // Details hold one line for each file, with line breaks only between them: no break means one
    // file. A reason that contained a line break of its own would fail here.
    EXPECT_EQ(details.count(QLatin1Char('\n')), 0) << "one line for the file: " << details.toStdString();
    expectMessageFor(true);
    EXPECT_EQ(firstChapterDifference(chapters, book->asDictionary().value(QStringLiteral("chapters")).toList()), QString());
    // Refusing a file must not delete or move it, because the entry that is written back still
    // refers to it.
    EXPECT_TRUE(QFileInfo::exists(bad)) << "the file stays in the package";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ImpossibleTimingEntry,
    ::testing::Values(TimingEntryCase{"ZeroSampleDelta", AudioFixtures::ImpossibleTiming::ZeroSampleDelta, "last no time"},
                      TimingEntryCase{"EditPastTheMediaEnd", AudioFixtures::ImpossibleTiming::EditPastTheMediaEnd, "past the end of its media"},
                      TimingEntryCase{"ZeroMediaTimescale", AudioFixtures::ImpossibleTiming::ZeroMediaTimescale, "timescale is 0 ticks a second"}),
    [](const ::testing::TestParamInfo<TimingEntryCase>& p) { return std::string(p.param.label); });

// One file gone and one there but refused: the message says what to do about each kind.
TEST_F(PackageTest, FilesGoneAndFilesRefusedAreToldApart)
{
    addTone(QStringLiteral("a.wav"), 1.0);
    QFile damaged(m_package + QStringLiteral("/Files/damaged.wav"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("RIFF....WAVEfmt nonsense");
    damaged.close();
    // Of the three entries two fail, each in its own way: "gone.wav" does not exist, "damaged.wav"
    // exists but is no usable audio. They are in different chapters, so one error has to gather
    // failures across the book.
    const QVariantList chapters{chapterEntry(QStringLiteral("One"), {QStringLiteral("a.wav"), QStringLiteral("gone.wav")}),
                                chapterEntry(QStringLiteral("Two"), {QStringLiteral("damaged.wav")})};
    const std::shared_ptr<LYRAudioBook> book = LYRAudioBook::initWithDictionary(QVariantMap{{QStringLiteral("chapters"), chapters}}, m_package);
    ASSERT_TRUE(book);
    EXPECT_EQ(recordedErrorNames(), QStringList{QStringLiteral("projectFilesMissing")});
    const QKErrorItemPtr error = QKErrorController::errorControllerForCurrentThread()->actualErrors().value(0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title(), QStringLiteral("Some of the project's audio files cannot be found or used"));
    // With both kinds present, the one message must carry both pieces of advice. expectMessageFor
    // cannot be used here, since it expects one kind to exclude the other.
    for (const char* text : {"\"missing\"", "put them back, or connect the disk", "cannot be used as audio", "replace them"})
        EXPECT_TRUE(error->message().contains(QString::fromUtf8(text))) << text << " not in: " << error->message().toStdString();
    // Two failing files give two lines and so one line break. The healthy "a.wav" must not add a
    // line.
    EXPECT_EQ(error->details().count(QLatin1Char('\n')), 1) << error->details().toStdString();

    QKErrorController::removeAllErrors();
    ASSERT_FALSE(book->checkFilesBeforeBuild());
    const QKErrorItemPtr built = QKErrorController::errorControllerForCurrentThread()->actualErrors().value(0);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->name(), QStringLiteral("audiobookFilesMissing"));
    EXPECT_EQ(built->title(), QStringLiteral("The audiobook cannot be built while files are missing or cannot be used"));
    for (const char* text : {"Put the files that no longer exist back", "cannot be used as audio", "replace them"})
        EXPECT_TRUE(built->message().contains(QString::fromUtf8(text))) << text << " not in: " << built->message().toStdString();
    EXPECT_EQ(built->details().count(QLatin1Char('\n')), 1) << built->details().toStdString();
}

// An MP3 kept as it is whose header counts 2^32 - 1 frames (some 31,000 hours in a file of a few
// seconds) opens at the length it plays, as ffmpeg decodes it: it is not missing, and the book may be built.
TEST_F(PackageTest, AnMp3WhoseHeaderStatesALengthItCannotHoldOpensAtTheLengthItPlays)
{
    AudioFixtures::Tone tone;
    tone.seconds = 2.0;
    const QString made = AudioFixtures::makeTone(QStringLiteral("kept.mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, tone);
    ASSERT_FALSE(made.isEmpty());
    const QString kept = m_package + QStringLiteral("/Files/kept.mp3");
    ASSERT_TRUE(AudioFixtures::copyFile(made, kept));
    // At 1152 samples a frame and 44100 samples a second, 4294967295 frames come to about 112
    // million seconds, or some 31,165 hours. An opening that believed the header would be wrong by
    // far more than any rounding.
    ASSERT_TRUE(AudioFixtures::setMp3FrameCount(kept, 0xFFFFFFFFu));
    // Counted after the header was changed and from the same copy, so the expected length comes
    // from decoding the very file that the book opens.
    const qint64 played = Ffprobe::decodedSampleCount(kept);
    // More than 44100 samples is more than one second. The check keeps the comparison of lengths
    // below from passing on an empty or cut-off decode.
    ASSERT_GT(played, 44100);
    addTone(QStringLiteral("a.wav"), 1.0);
    const QVariantList chapters{chapterEntry(QStringLiteral("One"), {QStringLiteral("a.wav")}),
                                chapterEntry(QStringLiteral("Two"), {QStringLiteral("kept.mp3")})};
    const std::shared_ptr<LYRAudioBook> book = LYRAudioBook::initWithDictionary(
        QVariantMap{{QStringLiteral("chapters"), chapters}}, m_package);
    ASSERT_TRUE(book);
    EXPECT_TRUE(recordedErrorNames().isEmpty()) << recordedErrorDetails().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(book->allFiles().at(1)->missingReason(), Reason::None);
    // The lengths must agree to the sample, with no tolerance: the decoded count over 44100 ticks
    // a second.
    EXPECT_EQ(book->allFiles().at(1)->duration(), platform::MediaTime(played, 44100));
    EXPECT_TRUE(book->checkFilesBeforeBuild());
    EXPECT_TRUE(recordedErrorNames().isEmpty()) << recordedErrorDetails().join(QLatin1Char('\n')).toStdString();
}

TEST_F(PackageTest, ABookWithAllFilesPresentMayBeBuilt)
{
    addTone(QStringLiteral("a.wav"));
    const std::shared_ptr<LYRAudioBook> book = LYRAudioBook::initWithDictionary(
        QVariantMap{{QStringLiteral("chapters"), QVariantList{chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav")})}}},
        m_package);
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->missingFiles().isEmpty());
    // The counterpart of the failing cases: the check returns true and, as the next line shows,
    // records nothing. A caller can therefore rely on the result without finding stray errors.
    EXPECT_TRUE(book->checkFilesBeforeBuild());
    EXPECT_TRUE(recordedErrorNames().isEmpty());
}

// --- A whole package: load, save, compare, restore, reopen ----------------------------------------------

class MissingFilesPackage : public PackageTest, public ::testing::WithParamInterface<PropertyList::Format> {
protected:
    // The test's parameter decides only how this first property list is written. Saves made later
    // in the tests go through saveBook.
    bool writeOriginal(const QVariantMap& map) { return PropertyList::writeFile(plistPath(m_package), map, GetParam()); }

    std::shared_ptr<LYRAudioBook> open()
    {
        // Errors pile up on the thread's controller. Clearing them before each open lets a test
        // compare the recorded names with this one opening.
        QKErrorController::removeAllErrors();
        return LYRAudioBook::initWithFilePath(m_package, m_package);
    }
};

// Runs one package through four stages that build on each other: open with files missing, save,
// reopen and save again, then restore the files and reopen. Each save overwrites the property list
// that the next open reads, so an entry lost at one stage shows in the comparisons after it.
TEST_P(MissingFilesPackage, EveryEntryIsKeptUntilTheFilesComeBack)
{
    addTone(QStringLiteral("good.wav"), 1.0);
    ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Files/folder.wav")));
    ASSERT_TRUE(QFile::link(m_package + QStringLiteral("/Files/elsewhere.wav"), m_package + QStringLiteral("/Files/dangling.wav")));
    QVariantMap opening = chapterEntry(QStringLiteral("Opening"), {QStringLiteral("good.wav"), QStringLiteral("missing.wav")});
    opening.insert(QStringLiteral("imagePath"), QStringLiteral("Opening")); // the image is gone too
    QVariantMap lost = chapterEntry(QStringLiteral("Lost"), {QStringLiteral("gone 1.wav"), QStringLiteral("disc/gone 2.wav")});
    // The two marks are stored as text on purpose. A reader that took any non-empty text for true
    // would turn "NO" into a CD chapter.
    lost.insert(QStringLiteral("isCDChapter"), QStringLiteral("YES"));
    QVariantMap unreadable = chapterEntry(QStringLiteral("Unreadable"), {QStringLiteral("folder.wav"), QStringLiteral("dangling.wav")});
    unreadable.insert(QStringLiteral("isCDChapter"), QStringLiteral("NO"));
    const QVariantMap escapes = chapterEntry(QStringLiteral("Escapes"), {QStringLiteral("../outside.wav"), QStringLiteral("/abs/path.wav")});
    const QVariantList chapters{opening, lost, unreadable, escapes};
    ASSERT_TRUE(writeOriginal({{QStringLiteral("title"), QStringLiteral("Kept Title")},
                               {QStringLiteral("image"), QByteArray("not an image")},
                               {QStringLiteral("chapters"), chapters}}));

    // Opens with every chapter, each problem recorded, the missing files named in one error.
    const std::shared_ptr<LYRAudioBook> book = open();
    ASSERT_TRUE(book);
    ASSERT_EQ(book->chapters().size(), 4);
    EXPECT_TRUE(dynamic_cast<LYRAudioBookCDChapter*>(book->chapters().at(1).get()));
    EXPECT_FALSE(dynamic_cast<LYRAudioBookCDChapter*>(book->chapters().at(2).get())) << "\"NO\" is false";
    // The order is that of the book: chapter by chapter, and within a chapter by its file list.
    // "good.wav" is the one entry of the eight that opens, so seven remain.
    const QStringList missing{QStringLiteral("missing.wav"),    QStringLiteral("gone 1.wav"),   QStringLiteral("disc/gone 2.wav"),
                              QStringLiteral("folder.wav"),     QStringLiteral("dangling.wav"), QStringLiteral("../outside.wav"),
                              QStringLiteral("/abs/path.wav")};
    EXPECT_EQ(missingEntries(*book), missing);
    const QStringList names = recordedErrorNames();
    // The name is counted here instead of comparing the whole list, because the lost chapter image
    // and the unusable cover record errors of their own.
    EXPECT_EQ(names.count(QStringLiteral("projectFilesMissing")), 1) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("fileDoesNotExist"))) << "the chapter image";
    EXPECT_TRUE(names.contains(QStringLiteral("unableToOpenProjectFile"))) << "the cover";
    // Several errors are recorded, in an order this test does not fix, so the right details are
    // picked by an entry that they must name. Seven files on a line each give six line breaks.
    const QString details = recordedErrorDetails().filter(QStringLiteral("gone 1.wav")).value(0);
    EXPECT_EQ(details.count(QLatin1Char('\n')), missing.size() - 1) << details.toStdString();
    for (const QString& entry : missing)
        EXPECT_TRUE(details.contains(entry)) << entry.toStdString();
    EXPECT_NEAR(book->duration().seconds(), 1.0, 0.01);
    EXPECT_EQ(book->title(), QStringLiteral("Kept Title"));

    // Saved, the property list holds every chapter and entry of the original.
    ASSERT_TRUE(saveBook(*book, m_package));
    EXPECT_EQ(firstChapterDifference(chapters, storedChapters(m_package)), QString());

    // Saved again after a reopen that still finds nothing: still the same.
    const std::shared_ptr<LYRAudioBook> again = open();
    ASSERT_TRUE(again);
    ASSERT_TRUE(saveBook(*again, m_package));
    EXPECT_EQ(firstChapterDifference(chapters, storedChapters(m_package)), QString());

    // The files come back: reopening finds them; what leaves the package stays refused.
    addTone(QStringLiteral("missing.wav"));
    addTone(QStringLiteral("gone 1.wav"));
    addTone(QStringLiteral("disc/gone 2.wav"));
    // The folder occupies the file's path, so it has to be removed before a recording can be
    // written there.
    ASSERT_TRUE(QDir(m_package + QStringLiteral("/Files/folder.wav")).removeRecursively());
    addTone(QStringLiteral("folder.wav"));
    // No entry names this file. It is the target of "dangling.wav", so creating it makes that link
    // lead to a recording inside the package, and the entry opens.
    addTone(QStringLiteral("elsewhere.wav"));
    const std::shared_ptr<LYRAudioBook> found = open();
    ASSERT_TRUE(found);
    EXPECT_EQ(missingEntries(*found), (QStringList{QStringLiteral("../outside.wav"), QStringLiteral("/abs/path.wav")}));
    // "good.wav" lasts 1.0 second and the five restored files half a second each, addTone's length
    // when none is given: 1.0 + 2.5 = 3.5 seconds. The two refused entries still add nothing.
    EXPECT_NEAR(found->duration().seconds(), 1.0 + 5 * 0.5, 0.01);
    ASSERT_TRUE(saveBook(*found, m_package));
    EXPECT_EQ(firstChapterDifference(chapters, storedChapters(m_package)), QString());
}

TEST_P(MissingFilesPackage, AFilesFolderLinkedOutOfThePackageKeepsTheChapters)
{
    // The audio sits on "another disk", reached through a link that the package rules refuse.
    QDir(m_package + QStringLiteral("/Files")).removeRecursively();
    const QString real = m_dir.path() + QStringLiteral("/OtherDisk/Files");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(AudioFixtures::writeToneWav(real + QStringLiteral("/a.wav")));
    ASSERT_TRUE(AudioFixtures::writeToneWav(real + QStringLiteral("/b.wav")));
    ASSERT_TRUE(QFile::link(real, m_package + QStringLiteral("/Files")));
    const QVariantList chapters{chapterEntry(QStringLiteral("One"), {QStringLiteral("a.wav")}),
                                chapterEntry(QStringLiteral("Two"), {QStringLiteral("b.wav"), QStringLiteral("a.wav")}, true)};
    ASSERT_TRUE(writeOriginal({{QStringLiteral("chapters"), chapters}}));

    const std::shared_ptr<LYRAudioBook> book = open();
    ASSERT_TRUE(book);
    ASSERT_EQ(book->chapters().size(), 2);
    // Missing files are counted by entry, not by distinct file: "a.wav" is in both chapters and
    // "b.wav" in one, which makes three.
    EXPECT_EQ(book->missingFiles().size(), 3);
    for (const LYRAudioBookFilePtr& file : book->allFiles())
        EXPECT_EQ(file->missingReason(), Reason::OutsidePackage);
    EXPECT_EQ(book->duration().value, 0);
    EXPECT_EQ(recordedErrorNames(), QStringList{QStringLiteral("projectFilesMissing")});
    ASSERT_TRUE(saveBook(*book, m_package));
    EXPECT_EQ(firstChapterDifference(chapters, storedChapters(m_package)), QString());

    // The folder moved into the package: found.
    ASSERT_TRUE(QFile::remove(m_package + QStringLiteral("/Files")));
    ASSERT_TRUE(QDir().rename(real, m_package + QStringLiteral("/Files")));
    const std::shared_ptr<LYRAudioBook> found = open();
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->missingFiles().isEmpty());
    // Three entries of two seconds each, writeToneWav's length when none is given. "a.wav" counts
    // twice, as it is used twice.
    EXPECT_NEAR(found->duration().seconds(), 3 * 2.0, 0.01);
    EXPECT_TRUE(recordedErrorNames().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Formats, MissingFilesPackage,
                         ::testing::Values(PropertyList::Format::XML, PropertyList::Format::Binary),
                         [](const ::testing::TestParamInfo<PropertyList::Format>& p) {
                             // Gives the runs readable names; without this function GoogleTest
                             // would number them.
                             return std::string(p.param == PropertyList::Format::XML ? "XML" : "Binary");
                         });

// --- "isCDChapter" of any stored kind --------------------------------------------------------------------

struct CDMarkCase {
    const char* label;
    // Held as a QVariant so that text, booleans, numbers and a list can all stand in the same
    // place of the property list.
    QVariant value;
    bool cd;
};

void PrintTo(const CDMarkCase& c, std::ostream* os) { *os << c.label; }

class CDMark : public PackageTest, public ::testing::WithParamInterface<CDMarkCase> {};

TEST_P(CDMark, IsReadAsThePlatformReadsTruthAndWrittenBackTheSame)
{
    addTone(QStringLiteral("a.wav"));
    QVariantMap entry = chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav")});
    entry.insert(QStringLiteral("isCDChapter"), GetParam().value);
    // The chapter collection is read without a book around it, since the mark is handled at that
    // level.
    const auto collection = LYRAudioBookChapterCollection::initWithDictionary(
        QVariantMap{{QStringLiteral("chapters"), QVariantList{entry}}}, m_package);
    ASSERT_TRUE(collection);
    ASSERT_EQ(collection->chapters().size(), 1);
    EXPECT_EQ(dynamic_cast<LYRAudioBookCDChapter*>(collection->chapters().first().get()) != nullptr, GetParam().cd);
    const QVariantMap written = collection->asDictionary().value(QStringLiteral("chapters")).toList().value(0).toMap();
    // What is kept is the truth of the mark, not its form: "T", "9" and the number 1 are all
    // written as boolean true. For a false mark the key is left out, and value() then gives an
    // invalid QVariant.
    EXPECT_EQ(written.value(QStringLiteral("isCDChapter")), GetParam().cd ? QVariant(true) : QVariant());
}

// A non-empty list is not a truth value and counts as false, while "9" is true and "0" is false.
// "TextNO" and "Textno" differ only in case, which is enough to keep the test names unique.
INSTANTIATE_TEST_SUITE_P(
    Values, CDMark,
    ::testing::Values(CDMarkCase{"TextNO", QStringLiteral("NO"), false}, CDMarkCase{"Textno", QStringLiteral("no"), false},
                      CDMarkCase{"TextFalse", QStringLiteral("false"), false}, CDMarkCase{"TextZero", QStringLiteral("0"), false},
                      CDMarkCase{"TextEmpty", QString(), false}, CDMarkCase{"BooleanFalse", false, false},
                      CDMarkCase{"NumberZero", 0, false}, CDMarkCase{"AList", QVariantList{1}, false},
                      CDMarkCase{"TextYES", QStringLiteral("YES"), true}, CDMarkCase{"Texttrue", QStringLiteral("true"), true},
                      CDMarkCase{"TextT", QStringLiteral("T"), true}, CDMarkCase{"TextNine", QStringLiteral("9"), true},
                      CDMarkCase{"BooleanTrue", true, true}, CDMarkCase{"NumberOne", 1, true}),
    [](const ::testing::TestParamInfo<CDMarkCase>& p) { return std::string(p.param.label); });
