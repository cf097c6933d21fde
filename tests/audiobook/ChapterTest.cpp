// Chapters read from and written to their dictionary form, with load progress and refused entries.
#include "BookFixtures.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "support/LogCapture.h"

using ChapterLoad = PackageTest;

// A package without chapters is a valid empty book. The answer is an object with no chapters, not
// a null pointer, so callers can tell a new book from a refused load.
TEST_F(ChapterLoad, ACollectionWithoutChaptersIsEmptyAndPostsOnce)
{
    NotificationRecorder recorder(LYRAudioBookChapterCollectionLoadPercentCompleteNotification);
    auto collection = LYRAudioBookChapterCollection::initWithDictionary(QVariantMap{}, m_package);
    ASSERT_TRUE(collection);
    EXPECT_TRUE(collection->chapters().isEmpty());
    // The whole list is compared, so a starting 0.0 or a second 1.0 would fail too. With no
    // entries to walk through, just the closing post remains.
    EXPECT_EQ(recorder.fractions(LYRAudioBookChapterCollectionLoadPercentComplete), QList<double>{1.0});
}

// The two inputs are judged apart. A null variant and a plain text are refused as dictionaries
// even with a good package, while an empty map, which loads in the test above, is refused once the
// package path is null.
TEST_F(ChapterLoad, NoDictionaryOrNoPackageGivesNothing)
{
    EXPECT_FALSE(LYRAudioBookChapterCollection::initWithDictionary(QVariant(), m_package));
    EXPECT_FALSE(LYRAudioBookChapterCollection::initWithDictionary(QStringLiteral("chapters"), m_package));
    EXPECT_FALSE(LYRAudioBookChapterCollection::initWithDictionary(QVariantMap{}, QString()));
    EXPECT_FALSE(LYRAudioBookChapter::initWithDictionary(chapterEntry(QStringLiteral("x"), {}), QString()));
}

TEST_F(ChapterLoad, ChaptersLoadInOrderWithTheirKind)
{
    addTone(QStringLiteral("a.wav"));
    addTone(QStringLiteral("b.wav"));
    addTone(QStringLiteral("disc/01.wav"));
    // Both chapters name files relative to the package's Files folder, one of them in a subfolder.
    // The last argument marks the second entry as a CD chapter.
    const QVariantMap dictionary{{QStringLiteral("chapters"),
                                  QVariantList{chapterEntry(QStringLiteral("One"), {QStringLiteral("a.wav"), QStringLiteral("b.wav")}),
                                               chapterEntry(QStringLiteral("Disc"), {QStringLiteral("disc/01.wav")}, true)}}};
    auto collection = LYRAudioBookChapterCollection::initWithDictionary(dictionary, m_package);
    ASSERT_TRUE(collection);
    ASSERT_EQ(collection->chapters().size(), 2);
    const LYRAudioBookChapterPtr one = collection->chapters().at(0);
    const LYRAudioBookChapterPtr disc = collection->chapters().at(1);
    EXPECT_EQ(one->name(), QStringLiteral("One"));
    EXPECT_EQ(one->resourcePath(), m_package);
    ASSERT_EQ(one->files().size(), 2);
    EXPECT_EQ(one->files().at(1)->filePath(), QStringLiteral("b.wav"));
    // The parent is a plain pointer that does not own the chapter, so it is compared with the raw
    // address held by the shared pointer.
    EXPECT_EQ(one->files().at(0)->parent(), one.get());
    // Each tone lasts half a second by default, so two files add up to 1.0. The tolerance leaves
    // room for rounding to whole samples.
    EXPECT_NEAR(one->duration().seconds(), 1.0, 0.01);
    // The mark in the dictionary decides which class is built, so the kind is read back through
    // the type. The opposite check on the plain chapter shows that the subclass is not simply used
    // for both.
    EXPECT_NE(dynamic_cast<LYRAudioBookCDChapter*>(disc.get()), nullptr);
    EXPECT_EQ(dynamic_cast<LYRAudioBookCDChapter*>(one.get()), nullptr);
    EXPECT_EQ(collection->allFiles().size(), 3);
    EXPECT_TRUE(recordedErrorNames().isEmpty()) << recordedErrorNames().join(QLatin1Char(',')).toStdString();

    // Written back: the same entries, relative paths, and the CD mark again.
    const QVariantList written = collection->asDictionary().value(QStringLiteral("chapters")).toList();
    // Writing is checked against the values that were loaded, so a key that is read under one name
    // and written under another would show up here.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.at(0).toMap().value(QStringLiteral("files")).toList(),
              (QVariantList{QStringLiteral("a.wav"), QStringLiteral("b.wav")}));
    EXPECT_EQ(written.at(0).toMap().value(QStringLiteral("resourcePath")).toString(), m_package);
    EXPECT_EQ(written.at(1).toMap().value(QStringLiteral("isCDChapter")), QVariant(true));
    EXPECT_EQ(written.at(1).toMap().value(QStringLiteral("files")).toList(), QVariantList{QStringLiteral("disc/01.wav")});
}

TEST_F(ChapterLoad, TheStoredResourcePathIsNeverRead)
{
    addTone(QStringLiteral("a.wav"));
    QVariantMap entry = chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav")});
    // The path stored in the entry names another project. The chapter must take the package handed
    // to the loader instead, so a book that was moved or renamed still finds its files.
    entry.insert(QStringLiteral("resourcePath"), QStringLiteral("/somewhere/else.lyrproj"));
    auto chapter = LYRAudioBookChapter::initWithDictionary(entry, m_package);
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->resourcePath(), m_package);
}

TEST_F(ChapterLoad, ProgressRisesTwiceForEveryFileEntryAndEndsAtOne)
{
    addTone(QStringLiteral("a.wav"));
    addTone(QStringLiteral("b.wav"));
    addTone(QStringLiteral("c.wav"));
    // The four entries differ on purpose: one mixes a present and a missing file, one has no
    // files, one has just a missing file, and one is whole. Each is a quarter of the collection's
    // progress, whether it yields a chapter or not.
    const QVariantMap dictionary{
        {QStringLiteral("chapters"),
         QVariantList{chapterEntry(QStringLiteral("1"), {QStringLiteral("a.wav"), QStringLiteral("missing.wav")}),
                      chapterEntry(QStringLiteral("2"), {}),
                      chapterEntry(QStringLiteral("3"), {QStringLiteral("gone.wav")}),
                      chapterEntry(QStringLiteral("4"), {QStringLiteral("b.wav"), QStringLiteral("c.wav")})}}};
    // Both recorders must exist before the load, because the posts are sent while
    // initWithDictionary runs and cannot be collected afterwards.
    NotificationRecorder chapters(LYRAudioBookChapterLoadPercentCompleteNotification);
    NotificationRecorder collection(LYRAudioBookChapterCollectionLoadPercentCompleteNotification);
    auto book = LYRAudioBookChapterCollection::initWithDictionary(dictionary, m_package);
    ASSERT_TRUE(book);
    // Entry 3 stays although its single file is missing. A missing file is a state of the file,
    // not a reason to lose the chapter.
    EXPECT_EQ(book->chapters().size(), 3) << "only the entry without files is left out";

    const QList<double> fractions = collection.fractions(LYRAudioBookChapterCollectionLoadPercentComplete);
    EXPECT_EQ(checkProgress(fractions), QString());
    // Entries 1, 3 and 4 (missing files stay): 2n + 1 relayed + 1 own. Entry 2: no files: 1 own. Then
    // the final 1.0.
    EXPECT_EQ(fractions.size(), (5 + 1) + 1 + (3 + 1) + (5 + 1) + 1);
    EXPECT_EQ(fractions.at(0), 0.0);
    // Entry 1 has two files, so indexes 0 to 4 hold its 2 * 2 + 1 relayed posts and index 5 holds
    // the collection's own. One of four entries is then done, which gives 1 / 4 = 0.25.
    EXPECT_EQ(fractions.at(5), 0.25);
    // Relayed posts carry the name of the file being loaded, without its extension. The
    // collection's own post between entries has no file to name, so the key is absent there.
    EXPECT_EQ(collection.notes.at(0).value(LYRAudioBookChapterCollectionLoadCurrentFile).toString(), QStringLiteral("a"));
    EXPECT_FALSE(collection.notes.at(5).contains(LYRAudioBookChapterCollectionLoadCurrentFile));
    // The chapters post 2n + 1 times for n files: 5, 3 and 5. The entry without files adds nothing
    // here, though it still moves the collection's progress.
    EXPECT_EQ(chapters.notes.size(), 5 + 3 + 5);
}

// Refusal has two halves: a path that leads out of the Files folder must not be opened, and the
// entry must still survive a load and save. Dropping such entries would silently shorten the
// user's book.
TEST_F(ChapterLoad, EntriesThatLeaveThePackageAreNeverOpenedButKept)
{
    addTone(QStringLiteral("good.wav"));
    // A real audio file outside the package, reachable by every way out.
    QDir(m_dir.path()).mkpath(QStringLiteral("outside"));
    AudioFixtures::writeToneWav(m_dir.path() + QStringLiteral("/outside/secret.wav"));
    // This file lies inside the package but beside the Files folder. Resolved from Files, both
    // "../secret.wav" and "sub/../../secret.wav" end here, so being within the package folder is
    // not enough.
    AudioFixtures::writeToneWav(m_dir.path() + QStringLiteral("/Book.lyrproj/secret.wav"));
    // The two links have plain names without any "..", so looking at the text of the entry cannot
    // catch them. Their targets have to be resolved before the location is judged.
    QFile::link(m_dir.path() + QStringLiteral("/outside/secret.wav"), m_package + QStringLiteral("/Files/link.wav"));
    QFile::link(m_dir.path() + QStringLiteral("/outside"), m_package + QStringLiteral("/Files/linkedFolder"));
    // Of these nine entries seven are refused, one is empty and one is good. "./good.wav" is among
    // the refused although it leads to a file that exists: the spelling counts as well as the
    // place.
    const QStringList entries{QStringLiteral("../secret.wav"),
                              QStringLiteral("../../outside/secret.wav"),
                              m_dir.path() + QStringLiteral("/outside/secret.wav"),
                              QStringLiteral("sub/../../secret.wav"),
                              QStringLiteral("./good.wav"),
                              QStringLiteral("link.wav"),
                              QStringLiteral("linkedFolder/secret.wav"),
                              QString(),
                              QStringLiteral("good.wav")};
    LogCapture log;
    auto chapter = LYRAudioBookChapter::initWithDictionary(chapterEntry(QStringLiteral("c"), entries), m_package);
    ASSERT_TRUE(chapter);
    // Every entry that names a file stays, so that saving writes it back; only the empty one is left out.
    ASSERT_EQ(chapter->files().size(), entries.size() - 1);
    // The expected list is built from the original texts in their original order, minus the empty
    // one. Refused paths must therefore come back exactly as they were spelled, not cleaned up or
    // made absolute.
    QVariantList kept(entries.begin(), entries.end());
    kept.removeAll(QVariant(QString()));
    EXPECT_EQ(chapter->asDictionary().value(QStringLiteral("files")).toList(), kept);
    for (const LYRAudioBookFilePtr& file : chapter->files()) {
        const bool good = file->filePath() == QLatin1String("good.wav");
        EXPECT_EQ(file->isMissing(), !good) << file->filePath().toStdString();
        // A refused file also reports itself as missing, so the reason is what separates it from a
        // file that is simply not there.
        EXPECT_EQ(file->missingReason(), good ? LYRAudioBookFile::MissingReason::None
                                              : LYRAudioBookFile::MissingReason::OutsidePackage)
            << file->filePath().toStdString();
        // This binds just the refused files, whose length must be 0. The good file's length is
        // checked through the chapter's total below.
        EXPECT_EQ(file->duration().value, good ? file->duration().value : 0);
        EXPECT_FALSE(!good && file->AACSampleMovie());
    }
    EXPECT_NEAR(chapter->duration().seconds(), 0.5, 0.01) << "only the file inside counts";
    EXPECT_FALSE(log.contains(QStringLiteral("setFilePath:] failed"))) << "nothing was even tried";
    // The list holds exactly one name although eight of the nine entries were bad, so problems
    // within a chapter are gathered into one record and do not flood the user.
    EXPECT_EQ(recordedErrorNames(), QStringList{QStringLiteral("unableToOpenProjectFile")})
        << recordedErrorDetails().join(QLatin1Char('\n')).toStdString();
}

// One stored chapter entry that cannot be loaded. The entry is a variant, not a map, because some
// cases are not dictionaries at all. The label becomes part of the test's name, so it must be
// unique within its suite and hold just letters, digits and underscores.
struct BadChapterCase {
    const char* label;
    QVariant entry;
    const char* error; // recorded error name
};

// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadChapterCase& c, std::ostream* os) { *os << c.label; }

// Joins the package fixture, which supplies the folder on disk, with the parameter access that
// TEST_P needs for GetParam.
class BadChapterEntry : public PackageTest, public ::testing::WithParamInterface<BadChapterCase> {};

TEST_P(BadChapterEntry, IsDroppedWithAProblemRecordedWhileItsNeighboursLoad)
{
    addTone(QStringLiteral("a.wav"));
    QFile damaged(m_package + QStringLiteral("/Files/damaged.wav"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("RIFF....WAVEfmt nonsense");
    damaged.close();
    // The bad entry stands between two good ones, so the test notices both a load that stops at
    // the problem and one that loses what came before. Both neighbours name the same audio file,
    // which is allowed.
    const QVariantMap dictionary{
        {QStringLiteral("chapters"),
         QVariantList{chapterEntry(QStringLiteral("before"), {QStringLiteral("a.wav")}), GetParam().entry,
                      chapterEntry(QStringLiteral("after"), {QStringLiteral("a.wav")})}}};
    NotificationRecorder collection(LYRAudioBookChapterCollectionLoadPercentCompleteNotification);
    auto book = LYRAudioBookChapterCollection::initWithDictionary(dictionary, m_package);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->chapters().size(), 2);
    EXPECT_EQ(book->chapters().at(0)->name(), QStringLiteral("before"));
    EXPECT_EQ(book->chapters().at(1)->name(), QStringLiteral("after"));
    // Looks for the name anywhere in the list, so further problems recorded during the same load
    // do not break the test.
    EXPECT_TRUE(recordedErrorNames().contains(QLatin1String(GetParam().error)))
        << recordedErrorNames().join(QLatin1Char(',')).toStdString();
    // A dropped entry must still count as done. Otherwise the progress would have a gap or stop
    // short of 1.0.
    EXPECT_EQ(checkProgress(collection.fractions(LYRAudioBookChapterCollectionLoadPercentComplete)), QString());
}

// The cases go from the outside in: the entry itself, its files key, the list under that key, and
// then a single element. An element of the wrong type or an empty text costs the whole chapter
// when no usable file is left.
INSTANTIATE_TEST_SUITE_P(
    Entries, BadChapterEntry,
    ::testing::Values(
        BadChapterCase{"NotADictionary", QStringLiteral("chapter"), "unableToOpenProjectFile"},
        BadChapterCase{"NoFilesKey", QVariantMap{{QStringLiteral("name"), QStringLiteral("x")}}, "unableToOpenProjectFile"},
        BadChapterCase{"EmptyFiles", QVariantMap{{QStringLiteral("files"), QVariantList{}}}, "unableToOpenProjectFile"},
        BadChapterCase{"FilesNotAList", QVariantMap{{QStringLiteral("files"), QStringLiteral("a.wav")}}, "unableToOpenProjectFile"},
        BadChapterCase{"FileEntryNotText", QVariantMap{{QStringLiteral("files"), QVariantList{42}}}, "unableToOpenProjectFile"},
        BadChapterCase{"FileEntryEmpty", QVariantMap{{QStringLiteral("files"), QVariantList{QString()}}}, "unableToOpenProjectFile"}),
    [](const ::testing::TestParamInfo<BadChapterCase>& p) { return std::string(p.param.label); });

// Entries the program cannot read may still name the project's audio: they are kept where they stood
// and written back as they were, so that saving the book loses nothing and the clean-up at close
// finds them in the stored list.
class UnreadableChapterEntry : public PackageTest, public ::testing::WithParamInterface<BadChapterCase> {};

// The same kind of entry seen from the saving side. It yields no chapter, yet the collection
// remembers the raw value together with its position and merges it back when it writes the
// dictionary.
TEST_P(UnreadableChapterEntry, IsKeptAtItsPlaceAndWrittenBackUnchanged)
{
    addTone(QStringLiteral("a.wav"));
    const QVariantList stored{chapterEntry(QStringLiteral("before"), {QStringLiteral("a.wav")}), GetParam().entry,
                              chapterEntry(QStringLiteral("after"), {QStringLiteral("a.wav")})};
    auto book = LYRAudioBookChapterCollection::initWithDictionary(QVariantMap{{QStringLiteral("chapters"), stored}}, m_package);
    ASSERT_TRUE(book);
    ASSERT_EQ(book->chapters().size(), 2);
    ASSERT_EQ(book->unreadableChapterEntries().size(), 1);
    // The remembered position counts from 0 in the stored list, while the message for the user
    // counts from 1. The middle entry is therefore 1 here and "Chapter entry 2" in the text.
    EXPECT_EQ(book->unreadableChapterEntries().first().first, 1);
    EXPECT_TRUE(recordedErrorDetails().join(u'\n').contains(QStringLiteral("Chapter entry 2"))) << recordedErrorDetails().join(u'\n').toStdString();

    QVariantList written = book->asDictionary().value(QStringLiteral("chapters")).toList();
    // Two chapters plus one raw entry make three, although chapters() reports two. Code that takes
    // an index in chapters() for an index in the stored list would be off by one after the raw
    // entry.
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written.at(1), GetParam().entry);
    EXPECT_EQ(written.at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("before"));

    // Chapters removed and added around it: it stays, at most at the end.
    book->removeAllChapters();
    written = book->asDictionary().value(QStringLiteral("chapters")).toList();
    // The raw entry was remembered at position 1, but the list is now empty, so it lands at 0.
    // Removing all chapters does not remove it, since it is not a chapter.
    EXPECT_EQ(written, QVariantList{GetParam().entry});
}

// Each of these entries still holds the text "a.wav" somewhere: as the entry itself, in place of
// the list, inside a dictionary, or next to a number. The last case shows that one element of the
// wrong type makes the whole entry unreadable, even beside a good one.
INSTANTIATE_TEST_SUITE_P(
    Entries, UnreadableChapterEntry,
    ::testing::Values(
        BadChapterCase{"NotADictionary", QStringLiteral("a.wav"), "unableToOpenProjectFile"},
        BadChapterCase{"FilesAText", QVariantMap{{QStringLiteral("files"), QStringLiteral("a.wav")}}, "unableToOpenProjectFile"},
        BadChapterCase{"FilesADictionary",
                       QVariantMap{{QStringLiteral("files"), QVariantMap{{QStringLiteral("path"), QStringLiteral("a.wav")}}}},
                       "unableToOpenProjectFile"},
        BadChapterCase{"FileEntryNotText",
                       QVariantMap{{QStringLiteral("files"), QVariantList{QStringLiteral("a.wav"), qint64(42)}}},
                       "unableToOpenProjectFile"}),
    [](const ::testing::TestParamInfo<BadChapterCase>& p) { return std::string(p.param.label); });

// Here the value under "chapters" is itself a dictionary. It is treated as a single unreadable
// entry, so what is written is a list with that dictionary as its one element, and the audio it
// names is not lost.
TEST_F(ChapterLoad, AChapterListThatIsNotAListIsKeptAsItIs)
{
    const QVariant stored = QVariantMap{{QStringLiteral("files"), QVariantList{QStringLiteral("a.wav")}}};
    auto book = LYRAudioBookChapterCollection::initWithDictionary(QVariantMap{{QStringLiteral("chapters"), stored}}, m_package);
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->chapters().isEmpty());
    EXPECT_EQ(book->asDictionary().value(QStringLiteral("chapters")).toList(), QVariantList{stored});
}

// A bad name is milder than a bad file list: the chapter still loads, takes the default name, and
// the problem is recorded.
TEST_F(ChapterLoad, AWrongNameTypeKeepsTheDefaultName)
{
    addTone(QStringLiteral("a.wav"));
    QVariantMap entry = chapterEntry(QStringLiteral("x"), {QStringLiteral("a.wav")});
    entry.insert(QStringLiteral("name"), QVariantList{1, 2});
    auto chapter = LYRAudioBookChapter::initWithDictionary(entry, m_package);
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->name(), QStringLiteral("Untitled Chapter"));
    EXPECT_TRUE(recordedErrorNames().contains(QStringLiteral("unableToOpenProjectFile")));
}

// These initialisers work from files instead of stored entries, and they are stricter: a file that
// cannot be opened refuses the whole chapter, where the dictionary form keeps it and marks it
// missing.
TEST_F(ChapterLoad, FileBasedInitialisersPostTheirProgress)
{
    addTone(QStringLiteral("Chapter 01.wav"));
    addTone(QStringLiteral("b.wav"));
    NotificationRecorder recorder(LYRAudioBookChapterLoadPercentCompleteNotification);
    auto single = LYRAudioBookChapter::initWithFilePath(QStringLiteral("Chapter 01.wav"), m_package);
    ASSERT_TRUE(single);
    // A chapter made from one file takes its name from the file, without the extension. One made
    // from several paths has no single source and keeps the default name.
    EXPECT_EQ(single->name(), QStringLiteral("Chapter 01"));
    ASSERT_EQ(recorder.notes.size(), 2);
    EXPECT_EQ(recorder.notes.at(0).value(LYRAudioBookChapterLoadCurrentFile).toString(), QStringLiteral("Chapter 01"));
    EXPECT_EQ(recorder.notes.at(1).value(LYRAudioBookChapterLoadPercentComplete).toDouble(), 1.0);

    EXPECT_FALSE(LYRAudioBookChapter::initWithFilePath(QStringLiteral("missing.wav"), m_package));
    EXPECT_FALSE(LYRAudioBookChapter::initWithFilePath(QStringLiteral("b.wav"), QString()));
    EXPECT_FALSE(LYRAudioBookChapter::initWithFilePath(QStringLiteral("../Book.lyrproj/Files/b.wav"), m_package));

    // Drops the posts recorded so far, so that the list below belongs to the two-file chapter
    // alone.
    recorder.notes.clear();
    auto many = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("Chapter 01.wav"), QStringLiteral("b.wav")}, m_package);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->name(), QStringLiteral("Untitled Chapter"));
    EXPECT_EQ(many->files().size(), 2);
    // Two posts per file and one to close, so 2 * 2 + 1 = 5. The first file goes from 0 to 0.5,
    // the second from 0.5 to 1, and the closing post repeats 1.
    EXPECT_EQ(recorder.fractions(LYRAudioBookChapterLoadPercentComplete), (QList<double>{0, 0.5, 0.5, 1, 1}));
    EXPECT_FALSE(LYRAudioBookChapter::initWithFilePaths({QStringLiteral("b.wav"), QStringLiteral("nope.wav")}, m_package));
    // An empty list of paths is accepted and gives an empty chapter, unlike a stored entry with an
    // empty list, which is left out of the book.
    auto none = LYRAudioBookChapter::initWithFilePaths({}, m_package);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->files().isEmpty());

    auto file = LYRAudioBookFile::fileWithFilePath(QStringLiteral("b.wav"), m_package);
    ASSERT_TRUE(file);
    auto fromFile = LYRAudioBookChapter::initWithFile(file, m_package);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->name(), QStringLiteral("b"));
    // The chapter adopts the very file object it was given, so the caller's pointer sees the new
    // parent.
    EXPECT_EQ(file->parent(), fromFile.get());
    EXPECT_FALSE(LYRAudioBookChapter::initWithFile(nullptr, m_package));
    auto fromFiles = LYRAudioBookChapter::initWithFiles({file}, m_package);
    ASSERT_TRUE(fromFiles);
    EXPECT_TRUE(fromFile->files().isEmpty()); // the file moved to the new chapter
    // With no files there is nothing else to object to, so the null package alone causes the
    // refusal.
    EXPECT_FALSE(LYRAudioBookChapter::initWithFiles({}, QString()));
}

TEST_F(ChapterLoad, ANewResourcePathReopensEveryFileThere)
{
    // The length is set to 1.0 instead of the default 0.5, so the check after the move cannot pass
    // on a default value.
    addTone(QStringLiteral("a.wav"), 1.0);
    auto chapter = LYRAudioBookChapter::initWithDictionary(chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav")}), m_package);
    ASSERT_TRUE(chapter);
    const QString moved = m_dir.path() + QStringLiteral("/Moved.lyrproj");
    // The folder is moved on disk first. setResourcePath reopens the files at once, so they must
    // already be at the new place when it runs.
    ASSERT_TRUE(QDir().rename(m_package, moved));
    chapter->setResourcePath(moved);
    // The chapter hands the new path on to its files. Each file keeps its relative path, and the
    // absolute one is put together anew from the package, "/Files/" and that relative path.
    EXPECT_EQ(chapter->files().first()->resourcePath(), moved);
    EXPECT_NEAR(chapter->files().first()->duration().seconds(), 1.0, 0.01);
    EXPECT_EQ(chapter->files().first()->absoluteFilePath(), moved + QStringLiteral("/Files/a.wav"));
}
