// The pass-through decision of the build plan, with real AAC files in a project package.
#include "BookFixtures.h"
#include "PartFileFixtures.h"

#include <QLocale>

namespace {

// The tests need real files because the decision looks at the audio itself. Their lengths are then
// overstated, so that the first part's length gives away the rate the plan worked with.
class PassthroughPlan : public PackageTest {
protected:
    // A mono AAC-LC tone of one second at `rate` made by ffmpeg, opened as a file of the package.
    LYRAudioBookFilePtr aacFile(const QString& name, int rate)
    {
        AudioFixtures::Tone tone;
        tone.seconds = 1.0;
        tone.channels = 1;
        tone.sampleRate = rate;
        QString log;
        // The name carries only the rate, so two files of one rate ask for the same tone; the copy
        // below gives each its own name in the package.
        const QString made = AudioFixtures::makeTone(QStringLiteral("plan-%1.m4a").arg(rate),
                                                     {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                                                      QStringLiteral("48k")},
                                                     tone, &log);
        EXPECT_FALSE(made.isEmpty()) << log.toStdString();
        // The copy must lie in the package's Files folder before the file is opened by its bare
        // name.
        EXPECT_TRUE(AudioFixtures::copyFile(made, m_package + QStringLiteral("/Files/") + name));
        return LYRAudioBookFile::fileWithFilePath(name, m_package);
    }
    LYRAudioBookFilePtr wavFile(const QString& name)
    {
        addTone(name, 1.0);
        return LYRAudioBookFile::fileWithFilePath(name, m_package);
    }
    // HE-AAC written by our own writer.
    LYRAudioBookFilePtr heAacFile(const QString& name)
    {
        platform::AacEncoder::Settings settings;
        settings.profile = platform::AacEncoder::Profile::HeAac;
        settings.bitRate = 32000;
        EXPECT_TRUE(writeTonePart(m_package + QStringLiteral("/Files/") + name, settings, 44100));
        return LYRAudioBookFile::fileWithFilePath(name, m_package);
    }
    // A book of one chapter per file, 30 hours each in the plan's eyes, with parts made one per chapter.
    void fillBook(LYRAudioBook& book, const QList<LYRAudioBookFilePtr>& files, qint32 encoder, bool passthrough)
    {
        book.setAudioEncoder(encoder);
        book.setAudioPassthrough(passthrough);
        // Half the rate of the 44100 Hz files, so that the two rates give different longest parts:
        // 2147483647 samples last 27 whole hours (97200 s) at 22050 Hz and 13 (46800 s) at 44100
        // Hz.
        book.setAudioSampleRate(22050);
        book.setPartsStyle(20);
        for (const LYRAudioBookFilePtr& file : files) {
            ASSERT_TRUE(file);
            auto chapter = std::make_shared<LYRAudioBookChapter>();
            chapter->addFile(file);
            book.addChapter(chapter);
        }
    }
    static void makeLong(const LYRAudioBookFilePtr& file)
    {
        // 30 hours are 108000 s, or 4762800000 ticks, more than 32 bits hold, hence the qint64
        // before the multiplication.
        file->setDuration(platform::MediaTime(qint64(108000) * 44100, 44100));
    }
    // The length of the first part: the longest part allowed at the rate the plan chose.
    static double firstPart(const QVariantMap& plan)
    {
        const QVariantList parts = plan.value(QStringLiteral("parts")).toList();
        return parts.isEmpty() ? -1 : parts.first().toMap().value(QStringLiteral("duration")).toDouble();
    }
};

} // namespace

TEST_F(PassthroughPlan, AacLcFilesPassThroughAtTheirOwnRate)
{
    LYRAudioBook book;
    const LYRAudioBookFilePtr a = aacFile(QStringLiteral("a.m4a"), 44100);
    const LYRAudioBookFilePtr b = aacFile(QStringLiteral("b.m4a"), 44100);
    fillBook(book, {a, b}, 0, true);
    ASSERT_TRUE(a->AACSampleMovie());
    EXPECT_TRUE(book.canPassthroughAAC());
    EXPECT_EQ(book.passthroughObstacle(), QString());
    // The chapter shares this file object, so the new length reaches the plan though the book is
    // already filled. One long file is enough, because only the first part is read.
    makeLong(a);
    const QVariantMap plan = book.processDictionary();
    EXPECT_EQ(plan.value(QStringLiteral("passingThrough")), QVariant(true));
    // 13 hours at the source's 44100 Hz, not 27 at the book's 22050 Hz.
    EXPECT_EQ(firstPart(plan), 46800);

    book.setAudioPassthrough(false);
    EXPECT_FALSE(book.processDictionary().contains(QStringLiteral("passingThrough")));
    EXPECT_EQ(firstPart(book.processDictionary()), 97200);
    // The answer is about the files and the encoder; switching pass-through off does not change
    // it.
    EXPECT_TRUE(book.canPassthroughAAC());
}

TEST_F(PassthroughPlan, HeAacEncoderWithAacLcFilesEncodes)
{
    LYRAudioBook book;
    // An AAC-LC file passes with encoder 0, as in the test above; encoder 10 alone stands in the
    // way.
    fillBook(book, {aacFile(QStringLiteral("a.m4a"), 44100)}, 10, true);
    EXPECT_FALSE(book.canPassthroughAAC());
    EXPECT_EQ(book.passthroughObstacle(),
              QStringLiteral("Only AAC-LC audio passes through, with the AAC encoder; the HE-AAC encoder is chosen."));
    EXPECT_FALSE(book.processDictionary().contains(QStringLiteral("passingThrough")));
}

TEST_F(PassthroughPlan, FilesThatCannotShareOneStreamEncode)
{
    LYRAudioBook mixedRates;
    fillBook(mixedRates, {aacFile(QStringLiteral("a.m4a"), 44100), aacFile(QStringLiteral("b.m4a"), 22050)}, 0, true);
    EXPECT_FALSE(mixedRates.canPassthroughAAC());
    // Why, naming the file and its chapter, in the user's numbers.
    const QString chapter = mixedRates.chapters().at(1)->name();
    // The file is named without its extension, and the rates are written in the user's locale, so
    // the decimal sign expected here follows it too; four digits keep 22.05 whole.
    EXPECT_EQ(mixedRates.passthroughObstacle(),
              QStringLiteral("The file “b” in the chapter “%1” is %2 kHz Mono, the first file %3 kHz Mono.")
                  .arg(chapter, QLocale().toString(22.05, 'g', 4), QLocale().toString(44.1, 'g', 4)));

    LYRAudioBook withWav;
    fillBook(withWav, {aacFile(QStringLiteral("c.m4a"), 44100), wavFile(QStringLiteral("d.wav"))}, 0, true);
    EXPECT_FALSE(withWav.canPassthroughAAC());
    EXPECT_EQ(withWav.passthroughObstacle(), QStringLiteral("The file “d” in the chapter “%1” is not AAC-LC audio of one or two channels.")
                                                 .arg(withWav.chapters().at(1)->name()));

    LYRAudioBook wavFirst;
    // The same kinds of file in reverse order: a first file that cannot be copied rules the book
    // out as a later one does.
    fillBook(wavFirst, {wavFile(QStringLiteral("e.wav")), aacFile(QStringLiteral("f.m4a"), 44100)}, 0, true);
    EXPECT_FALSE(wavFirst.canPassthroughAAC());
}

TEST_F(PassthroughPlan, AacThatIsNotAacLcEncodesAtTheBookRate)
{
    LYRAudioBook book;
    const LYRAudioBookFilePtr file = heAacFile(QStringLiteral("he.m4a"));
    // Encoder 10 matches the file's own HE-AAC, which shows that agreement between the two is not
    // enough for copying.
    fillBook(book, {file}, 10, true);
    EXPECT_FALSE(book.canPassthroughAAC());
    makeLong(file);
    const QVariantMap plan = book.processDictionary();
    EXPECT_FALSE(plan.contains(QStringLiteral("passingThrough")));
    EXPECT_EQ(firstPart(plan), 97200);
    // 108000 s at 27 hours a part are 97200 + 10800 s; the source's 44100 Hz would have given
    // three parts.
    EXPECT_EQ(plan.value(QStringLiteral("parts")).toList().size(), 2);
}
