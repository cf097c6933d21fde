// "Audiobook.plist": written as XML, read as XML or binary, version checks, defaults of missing keys,
// refused values, load progress, and a round trip over every field.
#include "BookFixtures.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyValues.h"
#include "platform/core/UserDefaults.h"
#include "support/LogCapture.h"

// Checks how an LYRAudioBook turns into a property list and back. Tests fill a book or a plain
// map, pass it through asDictionary() and a file in m_package, or hand the map straight to
// initWithDictionary(), and then compare the getters. The outcome of a read shows in three places:
// the returned pointer, which is null when nothing opens, the error record of QKErrorController,
// and for some cases a notification or a log line. The user default "projectOptions" feeds new
// books and missing keys, so the fixture removes it before and after each test. Parameterised
// fixtures derive from this one to run a single check over many stored values.
class AudioBookPlist : public PackageTest {
protected:
    void SetUp() override
    {
        // The base is set up first and torn down last, so the clean-up of this fixture runs while
        // the base's set-up still stands.
        PackageTest::SetUp();
        // New books take values from "projectOptions". An entry left by an earlier test would
        // change the defaults that the tests here compare with.
        platform::UserDefaults::standard().removeObject(QStringLiteral("projectOptions"));
    }
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(QStringLiteral("projectOptions"));
        PackageTest::TearDown();
    }

    // A book with every field away from its default, two chapters (one from a CD) and images.
    std::shared_ptr<LYRAudioBook> fullBook()
    {
        // The tones are real sound files inside the package. The chapters name them by relative
        // path, and expectSameBook() compares the durations read from them.
        addTone(QStringLiteral("one.wav"));
        addTone(QStringLiteral("two.wav"));
        addTone(QStringLiteral("cd/track 1.wav"));
        auto book = std::make_shared<LYRAudioBook>();
        auto chapter = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("one.wav"), QStringLiteral("two.wav")}, m_package);
        // The umlaut-free but non-ASCII dash and curly quotes make the name depend on correct text
        // encoding in both the XML and the binary form.
        chapter->setName(QStringLiteral("Erstes Kapitel — “Anfang”"));
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(QColor(10, 120, 30));
        chapter->setImage(picture);
        // A CD chapter has its own class, and reading has to restore that class. expectSameBook()
        // checks this with a cast, not with a field.
        auto cd = std::make_shared<LYRAudioBookCDChapter>();
        cd->setResourcePath(m_package);
        cd->addFile(LYRAudioBookFile::fileWithFilePath(QStringLiteral("cd/track 1.wav"), m_package));
        cd->setName(QStringLiteral("Disc 1"));
        book->addChapters({chapter, cd});
        book->setTitle(QStringLiteral("Der Titel"));
        book->setAuthor(QStringLiteral("A. Author"));
        book->setGenre(QStringLiteral("Fiction"));
        book->setNarratedBy(QStringLiteral("N. Arrator"));
        book->setDate(19990315);
        book->setCopyright(QStringLiteral("© 1999"));
        book->setDescription(QStringLiteral("Line one\nLine two"));
        // The characters <, & and > are markup in XML, so this text survives only if the writer
        // escapes them and the reader turns them back.
        book->setComments(QStringLiteral("comments <&> \"quoted\""));
        book->setLyrics(QStringLiteral("la la"));
        book->setEncodedBy(QStringLiteral("me"));
        book->setEncodedWith(QStringLiteral("something else"));
        QImage cover(200, 300, QImage::Format_RGB32);
        cover.fill(QColor(250, 200, 0));
        book->setImage(cover);
        book->setChapterRenamingOptions(QVariantMap{{QStringLiteral("chapterRenameFormat"), QStringLiteral("Teil %c#")},
                                                    {QStringLiteral("chapterRenameNumbersStart"), 3}});
        book->setCoverFrameStyle(0);
        book->setAudioFormat(LYRAudioBook::AudioFormat::Movie);
        // The order matters. Setting the encoder reapplies the current preset, and a preset
        // overwrites data rate, channels, sample rate and passthrough. Preset -10 leaves them
        // alone, so the values set after it stay. With preset 10 set last, encoder 10 would give
        // 40000 and not the 48000 wanted here.
        book->setAudioEncoder(10);
        book->setAudioPreset(-10);
        book->setAudioDataRate(48000);
        book->setAudioChannels(2);
        book->setAudioSampleRate(24000);
        book->setAudioPassthrough(false);
        book->setPartsStyle(5);
        // Has to be at least 1.0, because setPartLength() refuses smaller values and the book
        // would keep its default.
        book->setPartLength(2.5);
        book->setImportingAudioDataRate(96000);
        book->setImportingAudioChannels(2);
        book->setImportingAudioSampleRate(44100);
        book->setImportingAudioPreset(0);
        book->setImportingAudioEncoder(10);
        return book;
    }

    // Writes to the name that initWithFilePath() finds when it is given the package folder. The
    // result is false when the file could not be written, so callers assert it before they read.
    bool writePlist(const QVariant& value, platform::PropertyList::Format format = platform::PropertyList::Format::XML)
    {
        return platform::PropertyList::writeFile(m_package + QStringLiteral("/Audiobook.plist"), value, format);
    }

    // Skips the file, so a test can pass values that a property list cannot hold, such as an
    // invalid QVariant. Relative sound file paths are looked up in m_package.
    std::shared_ptr<LYRAudioBook> readMap(const QVariantMap& map) { return LYRAudioBook::initWithDictionary(map, m_package); }
};

// Compares through the getters, so a field lost both on writing and on reading is still noticed,
// which a comparison of two dictionaries could miss. Most checks go on after a failure to show
// every differing field at once. The size checks are ASSERTs, because the loops index both lists
// with the same number; they leave only this function, not the calling test.
void expectSameBook(const LYRAudioBook& a, const LYRAudioBook& b)
{
    EXPECT_EQ(a.title(), b.title());
    EXPECT_EQ(a.author(), b.author());
    EXPECT_EQ(a.genre(), b.genre());
    EXPECT_EQ(a.narratedBy(), b.narratedBy());
    EXPECT_EQ(a.date(), b.date());
    EXPECT_EQ(a.copyright(), b.copyright());
    EXPECT_EQ(a.description(), b.description());
    EXPECT_EQ(a.comments(), b.comments());
    EXPECT_EQ(a.lyrics(), b.lyrics());
    EXPECT_EQ(a.encodedBy(), b.encodedBy());
    EXPECT_EQ(a.encodedWith(), b.encodedWith());
    EXPECT_EQ(a.image().size(), b.image().size());
    // QImage's comparison also takes the pixel format into account. Both sides are brought to one
    // format so that only the picture itself counts.
    EXPECT_EQ(a.image().convertToFormat(QImage::Format_ARGB32), b.image().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(a.processedImage().size(), b.processedImage().size());
    EXPECT_EQ(a.chapterRenamingOptions(), b.chapterRenamingOptions());
    EXPECT_EQ(a.coverFrameStyle(), b.coverFrameStyle());
    EXPECT_EQ(a.audioFormat(), b.audioFormat());
    EXPECT_EQ(a.audioEncoder(), b.audioEncoder());
    EXPECT_EQ(a.audioPreset(), b.audioPreset());
    EXPECT_EQ(a.audioDataRate(), b.audioDataRate());
    EXPECT_EQ(a.audioChannels(), b.audioChannels());
    EXPECT_EQ(a.audioSampleRate(), b.audioSampleRate());
    EXPECT_EQ(a.audioPassthrough(), b.audioPassthrough());
    EXPECT_EQ(a.partsStyle(), b.partsStyle());
    EXPECT_EQ(a.partLength(), b.partLength());
    EXPECT_EQ(a.importingAudioDataRate(), b.importingAudioDataRate());
    EXPECT_EQ(a.importingAudioChannels(), b.importingAudioChannels());
    EXPECT_EQ(a.importingAudioSampleRate(), b.importingAudioSampleRate());
    EXPECT_EQ(a.importingAudioPreset(), b.importingAudioPreset());
    EXPECT_EQ(a.importingAudioEncoder(), b.importingAudioEncoder());
    ASSERT_EQ(a.chapters().size(), b.chapters().size());
    for (qsizetype i = 0; i < a.chapters().size(); ++i) {
        const LYRAudioBookChapter& ca = *a.chapters().at(i);
        const LYRAudioBookChapter& cb = *b.chapters().at(i);
        EXPECT_EQ(ca.name(), cb.name());
        EXPECT_EQ(ca.imagePath(), cb.imagePath());
        EXPECT_EQ(ca.imageSize(), cb.imageSize());
        EXPECT_EQ(ca.imageHash(), cb.imageHash());
        // Both casts must succeed or both must fail: a CD chapter read back as a plain chapter is
        // an error even if its name and files agree.
        EXPECT_EQ(dynamic_cast<const LYRAudioBookCDChapter*>(&ca) != nullptr,
                  dynamic_cast<const LYRAudioBookCDChapter*>(&cb) != nullptr);
        ASSERT_EQ(ca.files().size(), cb.files().size());
        for (qsizetype j = 0; j < ca.files().size(); ++j) {
            EXPECT_EQ(ca.files().at(j)->filePath(), cb.files().at(j)->filePath());
            EXPECT_EQ(ca.files().at(j)->duration(), cb.files().at(j)->duration());
        }
    }
    EXPECT_EQ(a.duration(), b.duration());
}

// The main round trip: book to dictionary, to XML file, to a second book. It expects equal fields,
// an equal dictionary and no recorded error.
TEST_F(AudioBookPlist, ABookWrittenAndReadBackIsTheSameBook)
{
    const std::shared_ptr<LYRAudioBook> book = fullBook();
    ASSERT_TRUE(writePlist(book->asDictionary()));
    QFile file(m_package + QStringLiteral("/Audiobook.plist"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Proves that the file is XML text. Without this check a writer that fell back to the binary
    // form would pass, since the reader takes both.
    EXPECT_TRUE(file.readAll().startsWith("<?xml"));
    const std::shared_ptr<LYRAudioBook> read = LYRAudioBook::initWithFilePath(m_package, m_package);
    ASSERT_TRUE(read);
    // The book remembers the package folder it was opened from, not the path of the property list
    // inside it.
    EXPECT_EQ(read->filePath(), m_package);
    expectSameBook(*book, *read);
    // Writing the opened book again must give the same dictionary, so opening and saving does not
    // change a project step by step.
    EXPECT_EQ(read->asDictionary(), book->asDictionary());
    EXPECT_TRUE(recordedErrorNames().isEmpty()) << recordedErrorDetails().join(QLatin1Char('\n')).toStdString();
}

// The reader is not told the format. The same call as for XML has to recognise the binary form
// from the file.
TEST_F(AudioBookPlist, ABinaryPropertyListReadsTheSame)
{
    const std::shared_ptr<LYRAudioBook> book = fullBook();
    ASSERT_TRUE(writePlist(book->asDictionary(), platform::PropertyList::Format::Binary));
    const std::shared_ptr<LYRAudioBook> read = LYRAudioBook::initWithFilePath(m_package, m_package);
    ASSERT_TRUE(read);
    expectSameBook(*book, *read);
}

// Uses a book with nothing set, so the types are checked on default values too. An empty text must
// still be written as a string, and -1 as an integer.
TEST_F(AudioBookPlist, EveryKeyIsWrittenWithItsType)
{
    LYRAudioBook book;
    const QVariantMap map = book.asDictionary();
    const QStringList texts{QStringLiteral("title"),    QStringLiteral("author"),      QStringLiteral("genre"),
                            QStringLiteral("narratedBy"), QStringLiteral("copyright"),  QStringLiteral("description"),
                            QStringLiteral("comments"), QStringLiteral("lyrics"),      QStringLiteral("encodedBy"),
                            QStringLiteral("encodedWith")};
    // value() gives an invalid QVariant for a missing key, whose type matches none of those
    // expected. The type check therefore also proves that the key was written.
    for (const QString& key : texts)
        EXPECT_EQ(map.value(key).typeId(), QMetaType::QString) << key.toStdString();
    const QStringList integers{QStringLiteral("version"), QStringLiteral("date"), QStringLiteral("year"),
                               QStringLiteral("coverFrameStyle"), QStringLiteral("audioFormat"),
                               QStringLiteral("audioEncoder"), QStringLiteral("preset"), QStringLiteral("audioDataRate"),
                               QStringLiteral("audioChannels"), QStringLiteral("audioSampleRate"),
                               QStringLiteral("partsStyle"), QStringLiteral("importingAudioPreset"),
                               QStringLiteral("importingAudioDataRate"), QStringLiteral("importingAudioChannels"),
                               QStringLiteral("importingAudioSampleRate"), QStringLiteral("importingAudioEncoder")};
    for (const QString& key : integers)
        EXPECT_EQ(map.value(key).typeId(), QMetaType::LongLong) << key.toStdString();
    EXPECT_EQ(map.value(QStringLiteral("audioPassthrough")).typeId(), QMetaType::Bool);
    EXPECT_EQ(map.value(QStringLiteral("partLength")).typeId(), QMetaType::Double);
    EXPECT_EQ(map.value(QStringLiteral("chapterRenamingOptions")).typeId(), QMetaType::QVariantMap);
    // toList() gives an empty list for a missing key as well, so this line alone does not show
    // that "chapters" exists; the count below does.
    EXPECT_EQ(map.value(QStringLiteral("chapters")).toList(), QVariantList{});
    EXPECT_EQ(map.value(QStringLiteral("version")).toLongLong(), 1);
    // -1 stands for "no date", and the year follows it instead of being worked out from it.
    EXPECT_EQ(map.value(QStringLiteral("date")).toLongLong(), -1);
    EXPECT_EQ(map.value(QStringLiteral("year")).toLongLong(), -1);
    // Without a cover the key is left out, because a property list has no null value to store in
    // its place.
    EXPECT_FALSE(map.contains(QStringLiteral("image")));
    // 10 texts, 16 integers and the four keys "audioPassthrough", "partLength",
    // "chapterRenamingOptions" and "chapters" make 30. Whoever adds a key to asDictionary() has to
    // add it here too.
    EXPECT_EQ(map.size(), texts.size() + integers.size() + 4);
    EXPECT_TRUE(platform::PropertyList::isValidPropertyList(map));
}

TEST_F(AudioBookPlist, TheCoverIsWrittenAsTiff)
{
    LYRAudioBook book;
    QImage cover(40, 30, QImage::Format_RGB32);
    cover.fill(Qt::red);
    book.setImage(cover);
    const QByteArray data = book.asDictionary().value(QStringLiteral("image")).toByteArray();
    // A TIFF file begins with "II*" in little-endian order or with "MM" in big-endian order;
    // either is accepted.
    EXPECT_TRUE(data.startsWith("II*") || data.startsWith("MM"));
}

// Dates are whole numbers in the form yyyymmdd. Dividing by 10000 would give 2024 for both dates
// below, but the second has to give 2025, so the year must come from calendar arithmetic.
TEST_F(AudioBookPlist, TheYearIsTheCalendarYearOfTheDate)
{
    LYRAudioBook book;
    book.setDate(20240229);
    EXPECT_EQ(book.asDictionary().value(QStringLiteral("year")).toLongLong(), 2024);
    book.setDate(20241301); // the thirteenth month carries into the next year
    EXPECT_EQ(book.asDictionary().value(QStringLiteral("year")).toLongLong(), 2025);
}

struct VersionCase {
    const char* label;
    QVariant version; // invalid: no key
    bool opens;
};

// GoogleTest finds this function by its name and uses it to show the parameter in messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.label; }

class AudioBookPlistVersion : public AudioBookPlist, public ::testing::WithParamInterface<VersionCase> {};

// A refused version has to show in three ways at once: no book, one notification and a named
// error. An accepted one must show none of them.
TEST_P(AudioBookPlistVersion, OnlyVersionOneOrNoneOpens)
{
    QVariantMap map{{QStringLiteral("title"), QStringLiteral("T")}};
    // An invalid QVariant leaves the key out altogether, which is not the same as a key with an
    // empty value.
    if (GetParam().version.isValid())
        map.insert(QStringLiteral("version"), GetParam().version);
    int tooNew = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, LYRAudioBookDocumentIsTooNewNotification, nullptr, [&tooNew](const platform::Notification&) { ++tooNew; });
    const std::shared_ptr<LYRAudioBook> book = readMap(map);
    // The callback writes to the local counter by reference, so the observer must be gone before
    // this function ends. Removing it before the checks also keeps the count to this one read.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(bool(book), GetParam().opens);
    EXPECT_EQ(tooNew, GetParam().opens ? 0 : 1);
    EXPECT_EQ(QKErrorController::containsErrorNamed(QStringLiteral("projectFileVersionTooNew")), !GetParam().opens);
    if (book) {
        EXPECT_EQ(book->title(), QStringLiteral("T"));
    }
}

// The number counts and not its type: "2" as text and 2.0 as a real are refused just like the
// integer 2. The labels become part of the test names, so they have to be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Versions, AudioBookPlistVersion,
                         ::testing::Values(VersionCase{"Missing", QVariant(), true}, VersionCase{"One", 1, true},
                                           VersionCase{"Two", 2, false}, VersionCase{"Large", 99, false},
                                           VersionCase{"TwoAsText", QStringLiteral("2"), false},
                                           VersionCase{"RealTwo", 2.0, false}),
                         [](const ::testing::TestParamInfo<VersionCase>& p) { return std::string(p.param.label); });

// Covers a missing value, a value of the wrong kind, a missing package path and a folder that does
// not exist.
TEST_F(AudioBookPlist, NoDictionaryOrNoPackageOpensNothing)
{
    EXPECT_FALSE(LYRAudioBook::initWithDictionary(QVariant(), m_package));
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToOpenProjectFile")));
    // The error record is shared and keeps its entries. Without clearing it, the next check would
    // find the error of the previous call.
    QKErrorController::removeAllErrors();
    EXPECT_FALSE(LYRAudioBook::initWithDictionary(QVariantList{}, m_package));
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToOpenProjectFile")));
    QKErrorController::removeAllErrors();
    // An empty dictionary alone is fine, as MissingKeysTakeTheirDefaults shows, so it is the null
    // package path that makes this call fail.
    EXPECT_FALSE(LYRAudioBook::initWithDictionary(QVariantMap{}, QString()));
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToOpenProjectFile")));
    EXPECT_FALSE(LYRAudioBook::initWithFilePath(m_package + QStringLiteral("/nowhere"), m_package));
}

// The XML stops in the middle of the dictionary. No part of it may be used, not even the key
// already seen: the result is null and an error is recorded.
TEST_F(AudioBookPlist, ADamagedPropertyListFileOpensNothing)
{
    QFile file(m_package + QStringLiteral("/Audiobook.plist"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<?xml version=\"1.0\"?><plist><dict><key>title</key>");
    // QFile buffers what is written. Closing it puts the text on disk before the reader opens the
    // same path.
    file.close();
    EXPECT_FALSE(LYRAudioBook::initWithFilePath(m_package, m_package));
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToOpenProjectFile")));
}

TEST_F(AudioBookPlist, MissingKeysTakeTheirDefaults)
{
    // These values differ from the ones a new book has without them: preset 20 and not 10, parts
    // style 10 and not 0, part length 4.0 and not 12.0. A match below therefore shows that the
    // user default was used.
    platform::UserDefaults::standard().setObject(
        QStringLiteral("projectOptions"),
        QVariantMap{{QStringLiteral("audioFormat"), 0}, {QStringLiteral("preset"), 20}, {QStringLiteral("audioEncoder"), 10},
                    {QStringLiteral("partsStyle"), 10}, {QStringLiteral("partLength"), 4.0}});
    const std::shared_ptr<LYRAudioBook> book = readMap(QVariantMap{});
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title(), QStringLiteral("Untitled Audiobook"));
    EXPECT_EQ(book->genre(), QStringLiteral("Audiobooks"));
    EXPECT_EQ(book->author(), QString());
    EXPECT_EQ(book->date(), -1);
    EXPECT_EQ(book->coverFrameStyle(), 1);
    EXPECT_TRUE(book->image().isNull());
    EXPECT_EQ(book->audioFormat(), LYRAudioBook::AudioFormat::MusicFile);
    EXPECT_EQ(book->partsStyle(), 10);
    EXPECT_EQ(book->partLength(), 4.0);
    // Without "audioEncoder" the encoder is AAC whatever the user default says, and the preset applies to it.
    EXPECT_EQ(book->audioEncoder(), 0);
    EXPECT_EQ(book->audioPreset(), 20);
    // The rates belong to encoder 0 with preset 20. With encoder 10 from the user default, the
    // same preset would have given 20000.
    EXPECT_EQ(book->audioDataRate(), 32000);
    EXPECT_EQ(book->audioSampleRate(), 22050);
    // A missing key is normal and must not be reported, unlike a key with an unusable value.
    EXPECT_TRUE(recordedErrorNames().isEmpty());
}

// Reading applies the preset for the encoder first and the stored rates after it, so a stored
// value wins and a missing one is filled from the preset.
TEST_F(AudioBookPlist, RatesComeFromThePresetUnlessStored)
{
    const QVariantMap base{{QStringLiteral("preset"), 10}, {QStringLiteral("audioEncoder"), 10}};
    const std::shared_ptr<LYRAudioBook> book = readMap(base);
    ASSERT_TRUE(book);
    // Preset 10 gives 40000 with encoder 10 but 64000 with encoder 0, so this value needs both
    // keys to have been read before the preset is applied.
    EXPECT_EQ(book->audioDataRate(), 40000);
    EXPECT_EQ(book->audioChannels(), 1);
    EXPECT_EQ(book->audioSampleRate(), 32000);
    EXPECT_TRUE(book->audioPassthrough());
    QVariantMap withRate = base;
    withRate.insert(QStringLiteral("audioDataRate"), 48000);
    // The preset switches passthrough on. The stored false has to be applied later, or it would be
    // lost.
    withRate.insert(QStringLiteral("audioPassthrough"), false);
    const std::shared_ptr<LYRAudioBook> other = readMap(withRate);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->audioDataRate(), 48000);
    EXPECT_FALSE(other->audioPassthrough());
}

// Reading keeps to the same lower limit as setPartLength(): 0.5 is dropped with a log line, and
// the book stays at its default of 12.0 hours.
TEST_F(AudioBookPlist, ThePartLengthBelowOneIsRefusedOnReading)
{
    // Has to exist before the read, since the line it looks for is logged during that call.
    LogCapture log;
    const std::shared_ptr<LYRAudioBook> book = readMap({{QStringLiteral("partLength"), 0.5}});
    ASSERT_TRUE(book);
    EXPECT_EQ(book->partLength(), 12.0);
    EXPECT_TRUE(log.contains(QStringLiteral("Part length must be 1.0 or greater.")));
}

// A year alone becomes the first of January: 1999 gives 19990101. The year -1 means none and must
// stay -1 rather than go through that calculation. When both keys are present, the date wins.
TEST_F(AudioBookPlist, TheDateComesFromTheYearWhenMissing)
{
    EXPECT_EQ(readMap({{QStringLiteral("year"), 1999}})->date(), 19990101);
    EXPECT_EQ(readMap({{QStringLiteral("year"), -1}})->date(), -1);
    EXPECT_EQ(readMap({})->date(), -1);
    EXPECT_EQ(readMap({{QStringLiteral("date"), 20010203}, {QStringLiteral("year"), 1999}})->date(), 20010203);
}

// Text is converted by its leading number, so "3.5 hours" gives 3.5, and "NO" is read as false.
// The expected values differ from a new book's, which has passthrough on and one importing
// channel, so ignored keys would be noticed.
TEST_F(AudioBookPlist, NumbersAreReadFromTextToo)
{
    const std::shared_ptr<LYRAudioBook> book = readMap({{QStringLiteral("audioFormat"), QStringLiteral("11")},
                                                        {QStringLiteral("partLength"), QStringLiteral("3.5 hours")},
                                                        {QStringLiteral("audioPassthrough"), QStringLiteral("NO")},
                                                        {QStringLiteral("importingAudioChannels"), 2.0}});
    ASSERT_TRUE(book);
    EXPECT_EQ(book->audioFormat(), LYRAudioBook::AudioFormat::Podcast);
    EXPECT_EQ(book->partLength(), 3.5);
    EXPECT_FALSE(book->audioPassthrough());
    EXPECT_EQ(book->importingAudioChannels(), 2);
}

struct WrongTypeCase {
    const char* key;
    QVariant value;
};

void PrintTo(const WrongTypeCase& c, std::ostream* os) { *os << c.key; }

class AudioBookPlistWrongType : public AudioBookPlist, public ::testing::WithParamInterface<WrongTypeCase> {};

// One bad value must cost only its own field: the book opens, an error is recorded, and the other
// keys are still read.
TEST_P(AudioBookPlistWrongType, IsRecordedAndTheRestLoads)
{
    addTone(QStringLiteral("a.wav"));
    const LYRAudioBook fresh;
    // Starts from a complete dictionary, so the value put in below is the only thing wrong with
    // it.
    QVariantMap map = fresh.asDictionary();
    map.insert(QStringLiteral("title"), QStringLiteral("Kept"));
    map.insert(QStringLiteral("chapters"), QVariantList{chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav")})});
    // Inserted last so that it also replaces "title" and "chapters" when one of those is the key
    // under test.
    map.insert(QLatin1String(GetParam().key), GetParam().value);
    const std::shared_ptr<LYRAudioBook> book = readMap(map);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->chapters().size(), QLatin1String(GetParam().key) == QLatin1String("chapters") ? 0 : 1);
    if (QLatin1String(GetParam().key) != QLatin1String("title")) {
        EXPECT_EQ(book->title(), QStringLiteral("Kept"));
    }
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToOpenProjectFile")));
    // The field keeps what a new book has.
    QVariantMap written = book->asDictionary();
    QVariantMap expected = fresh.asDictionary();
    // Title and chapters were changed by the test itself, so they are taken out on both sides
    // before the rest is compared with a new book.
    written.remove(QStringLiteral("chapters"));
    expected.remove(QStringLiteral("chapters"));
    written.remove(QStringLiteral("title"));
    expected.remove(QStringLiteral("title"));
    EXPECT_EQ(written, expected);
}

// Conversion goes one way: text can stand for a number, but the number 5 is no title. Raw data is
// not text, so the bytes "1" are no frame style, and a list holding one number is no date. 1e20 is
// a number, yet larger than a 64-bit integer can hold, about 9.2e18. The index in the test name
// keeps the two "image" cases apart.
INSTANTIATE_TEST_SUITE_P(
    Keys, AudioBookPlistWrongType,
    ::testing::Values(WrongTypeCase{"title", 5}, WrongTypeCase{"author", QVariantList{}},
                      WrongTypeCase{"genre", QVariantMap{}}, WrongTypeCase{"description", QByteArray("x")},
                      WrongTypeCase{"encodedWith", true}, WrongTypeCase{"date", QVariantList{1}},
                      WrongTypeCase{"coverFrameStyle", QByteArray("1")}, WrongTypeCase{"audioFormat", QVariantMap{}},
                      WrongTypeCase{"preset", QVariantList{}}, WrongTypeCase{"audioEncoder", QByteArray()},
                      WrongTypeCase{"audioDataRate", QVariantMap{}}, WrongTypeCase{"audioPassthrough", QVariantList{}},
                      WrongTypeCase{"partLength", QVariantMap{}}, WrongTypeCase{"partsStyle", 1e20},
                      WrongTypeCase{"image", QStringLiteral("cover")}, WrongTypeCase{"image", QByteArray("not an image")},
                      WrongTypeCase{"chapterRenamingOptions", QStringLiteral("x")},
                      WrongTypeCase{"importingAudioEncoder", QVariantList{}}, WrongTypeCase{"chapters", QStringLiteral("x")},
                      WrongTypeCase{"version", QVariantList{}}),
    [](const ::testing::TestParamInfo<WrongTypeCase>& p) { return std::string(p.param.key) + std::to_string(p.index); });

// A parts style the program does not offer would give the build no parts: it is read as a new book's,
// and the open says so, naming the key and the value; the styles it offers are read as they stand.
struct PartsStyleCase {
    qint64 stored;
    bool offered;
};

void PrintTo(const PartsStyleCase& c, std::ostream* os) { *os << c.stored; }

class AudioBookPlistPartsStyle : public AudioBookPlist, public ::testing::WithParamInterface<PartsStyleCase> {};

TEST_P(AudioBookPlistPartsStyle, IsReadOnlyWhenOffered)
{
    // The fallback is the user default and not a fixed 0. Style 5 makes the two distinguishable.
    platform::UserDefaults::standard().setObject(QStringLiteral("projectOptions"), QVariantMap{{QStringLiteral("partsStyle"), 5}});
    addTone(QStringLiteral("a.wav"));
    // One chapter with a real sound file gives the book something to build, so an empty parts list
    // below can only come from the style.
    const std::shared_ptr<LYRAudioBook> book =
        readMap({{QStringLiteral("chapters"), QVariantList{chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav")})}},
                 {QStringLiteral("partsStyle"), GetParam().stored}});
    ASSERT_TRUE(book);
    ASSERT_EQ(book->chapters().size(), 1);
    EXPECT_EQ(book->partsStyle(), GetParam().offered ? GetParam().stored : 5);
    EXPECT_FALSE(book->processDictionary().value(QStringLiteral("parts")).toList().isEmpty()) << "the book would build nothing";
    if (GetParam().offered) {
        EXPECT_TRUE(recordedErrorNames().isEmpty()) << recordedErrorDetails().join(u'\n').toStdString();
        return;
    }
    // Exactly one error is allowed, so the refused style may not be reported twice or bring other
    // errors with it.
    ASSERT_EQ(recordedErrorNames(), QStringList{QStringLiteral("unableToOpenProjectFile")});
    const QString details = recordedErrorDetails().value(0);
    EXPECT_TRUE(details.contains(QStringLiteral("\"partsStyle\""))) << details.toStdString();
    // The blank and the comma around the number make the match exact: for 7 it looks for " 7,",
    // which a 17 or a 70 would not satisfy.
    EXPECT_TRUE(details.contains(QStringLiteral(" %1,").arg(GetParam().stored))) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("(style 5)"))) << details.toStdString();
    // The replacement is also what gets written, so the refused value is gone after the next save.
    EXPECT_EQ(book->asDictionary().value(QStringLiteral("partsStyle")).toLongLong(), 5);
}

// The offered styles are the four numbers 0, 5, 10 and 20, not a range. 1 and 7 lie between them
// and are refused like -1 and 99.
INSTANTIATE_TEST_SUITE_P(Styles, AudioBookPlistPartsStyle,
                         ::testing::Values(PartsStyleCase{0, true}, PartsStyleCase{5, true}, PartsStyleCase{10, true},
                                           PartsStyleCase{20, true}, PartsStyleCase{1, false}, PartsStyleCase{7, false},
                                           PartsStyleCase{-1, false}, PartsStyleCase{99, false}),
                         [](const ::testing::TestParamInfo<PartsStyleCase>& p) {
                             // A test name cannot contain a minus sign, so -1 becomes "Minus1".
                             return (p.param.stored < 0 ? "Minus" + std::to_string(-p.param.stored) : std::to_string(p.param.stored));
                         });

// Here the user default itself is unusable, so there is nothing left to fall back on but 0. The
// last two lines show that an offered style from the same place is still taken.
TEST_F(AudioBookPlist, ANewBookNeverTakesAPartsStyleTheProgramDoesNotOffer)
{
    auto& defaults = platform::UserDefaults::standard();
    for (const qint64 style : {qint64(7), qint64(-1)}) {
        defaults.setObject(QStringLiteral("projectOptions"), QVariantMap{{QStringLiteral("partsStyle"), style}});
        EXPECT_EQ(LYRAudioBook().partsStyle(), 0) << style;
    }
    defaults.setObject(QStringLiteral("projectOptions"), QVariantMap{{QStringLiteral("partsStyle"), 20}});
    EXPECT_EQ(LYRAudioBook().partsStyle(), 20);
}

// Each chapter sends two notes per file and two more. One file gives 4, two files give 6, and the
// closing note makes 11.
TEST_F(AudioBookPlist, LoadProgressRisesToOneWithFileNames)
{
    addTone(QStringLiteral("a.wav"));
    addTone(QStringLiteral("b.wav"));
    const QVariantMap map{{QStringLiteral("chapters"),
                           QVariantList{chapterEntry(QStringLiteral("1"), {QStringLiteral("a.wav")}),
                                        chapterEntry(QStringLiteral("2"), {QStringLiteral("b.wav"), QStringLiteral("x.wav")})}}};
    // Starts to record before the read, because the notes are sent while the book loads.
    NotificationRecorder recorder(LYRAudioBookLoadPercentCompleteNotification);
    ASSERT_TRUE(readMap(map));
    EXPECT_EQ(checkProgress(recorder.fractions(LYRAudioBookLoadPercentComplete)), QString());
    // 2 × 1 + 1 + 1, then 2 × 2 + 1 + 1, then the final one.
    EXPECT_EQ(recorder.notes.size(), 4 + 6 + 1);
    // A file can be named in several notes, so each name is kept once, in the order first seen.
    // The names come without their extension, and "x" is reported although x.wav was never
    // created.
    QStringList files;
    for (const QVariantMap& info : recorder.notes)
        if (info.contains(LYRAudioBookLoadCurrentFile) && !files.contains(info.value(LYRAudioBookLoadCurrentFile).toString()))
            files.append(info.value(LYRAudioBookLoadCurrentFile).toString());
    EXPECT_EQ(files, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")}));
}

// An entry without files and an entry that is not a dictionary are both dropped. That is recorded
// as an error, but the book itself still opens.
TEST_F(AudioBookPlist, ABookWhoseChaptersAllFailStillOpensEmpty)
{
    const std::shared_ptr<LYRAudioBook> book = readMap(
        {{QStringLiteral("chapters"), QVariantList{chapterEntry(QStringLiteral("1"), {}), QStringLiteral("not a chapter")}}});
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->chapters().isEmpty());
    EXPECT_TRUE(QKErrorController::containsErrorNamed(QStringLiteral("unableToOpenProjectFile")));
}

// Puts each value under each key of a new book in turn. Only a version that is too new may stop
// the book from opening, and whatever opens must be fit to be saved again.
TEST_F(AudioBookPlist, AnyValueUnderAnyKeyLoadsWithoutHarm)
{
    addTone(QStringLiteral("a.wav"));
    // Contains empty and invalid values, numbers beyond the integer range, and containers where a
    // plain value belongs.
    const QVariantList values{QVariant(), QString(), QStringLiteral("\xF0\x9F\x98\x80 text"), -1, 0,
                              std::numeric_limits<qint64>::max(), -1e300, 1e300, true, QByteArray(),
                              QByteArray(5000, '\xff'), QVariantList{QVariantList{}}, QVariantMap{{QStringLiteral("x"), 1}},
                              QDateTime::fromSecsSinceEpoch(0, Qt::UTC)};
    const QVariantMap base = LYRAudioBook().asDictionary();
    QStringList keys = base.keys();
    keys.append(QStringLiteral("year"));
    for (const QString& key : std::as_const(keys)) {
        for (const QVariant& value : values) {
            QVariantMap map = base;
            // A stored date hides the year, so it is removed to let the values under "year" take
            // effect. When "date" is the key under test, the insert below puts it back.
            map.remove(QStringLiteral("date"));
            map.insert(QStringLiteral("chapters"), QVariantList{chapterEntry(QStringLiteral("c"), {QStringLiteral("a.wav")})});
            map.insert(key, value);
            const std::shared_ptr<LYRAudioBook> book = readMap(map);
            // A value that gives no number counts as 0 here and so opens, as do -1 and 0; the
            // largest 64-bit integer is refused.
            const bool tooNew = key == QLatin1String("version") && platform::integerValueOf(value).value_or(0) > 1;
            EXPECT_EQ(bool(book), !tooNew) << key.toStdString();
            if (book) {
                EXPECT_FALSE(book->title().isNull());
                // A bad value taken over unchanged would show up here, as a dictionary that cannot
                // be written to a property list.
                EXPECT_TRUE(platform::PropertyList::isValidPropertyList(book->asDictionary())) << key.toStdString();
            }
            // Keeps the errors of one combination from piling up over all the following ones.
            QKErrorController::removeAllErrors();
        }
    }
}

TEST_F(AudioBookPlist, ChapterEntriesOfAnyShapeLoadWithoutHarm)
{
    addTone(QStringLiteral("a.wav"));
    // Only the last two of the seven entries name a sound file as plain text. Wrong types under
    // "isCDChapter", "imagePath" and "name" do not cost the first of these its place.
    const QVariantList shapes{
        QVariant(), 7, QVariantList{}, QVariantMap{},
        QVariantMap{{QStringLiteral("files"), QVariantList{QVariantList{QStringLiteral("a.wav")}, QVariantMap{}, QVariant()}}},
        QVariantMap{{QStringLiteral("files"), QVariantList{QStringLiteral("a.wav")}}, {QStringLiteral("isCDChapter"), QVariantList{}},
                    {QStringLiteral("imagePath"), 5}, {QStringLiteral("name"), QVariantMap{}}},
        QVariantMap{{QStringLiteral("files"), QVariantList{QStringLiteral("a.wav"), QStringLiteral("a.wav")}},
                    {QStringLiteral("imagePath"), QString()}},
    };
    const std::shared_ptr<LYRAudioBook> book = readMap({{QStringLiteral("chapters"), shapes}});
    ASSERT_TRUE(book);
    ASSERT_EQ(book->chapters().size(), 2);
    // The same file named twice in a chapter is kept twice; duplicates are not merged.
    EXPECT_EQ(book->chapters().at(1)->files().size(), 2);
    EXPECT_TRUE(platform::PropertyList::isValidPropertyList(book->asDictionary()));
}
