// The audiobook's fields: defaults of a new book, text rules, presets, part length, cover and display form.
#include "BookFixtures.h"

#include "platform/core/UserDefaults.h"
#include "support/LogCapture.h"

// Checks the fields of LYRAudioBook in memory: what a new book starts with, and what the setters
// accept, replace or derive. The setters are not independent, which is what many tests are about:
// a preset sets the rates, the encoder reapplies the preset, and cover and frame style produce the
// display form. Preferences are loaded before each test, and "projectOptions" is removed before
// and after it, since a new book takes its starting values from there.
class AudioBook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to run before a book is made: the tests compare new books with the preferences and
        // with the user default for "chapterRenamingOptions".
        TAVOPreferences::load();
        platform::UserDefaults::standard().removeObject(QStringLiteral("projectOptions"));
    }
    void TearDown() override { platform::UserDefaults::standard().removeObject(QStringLiteral("projectOptions")); }
};

TEST_F(AudioBook, ANewBookTakesTheRegisteredDefaults)
{
    LYRAudioBook book;
    EXPECT_EQ(book.title(), QStringLiteral("Untitled Audiobook"));
    EXPECT_EQ(book.genre(), QStringLiteral("Audiobooks"));
    for (const QString& text : {book.author(), book.narratedBy(), book.copyright(), book.description(), book.comments(),
                                book.lyrics(), book.encodedBy()}) {
        EXPECT_TRUE(text.isEmpty());
        // QString tells null from empty. A new book must hold empty texts, because null has a
        // meaning of its own in setTitle().
        EXPECT_FALSE(text.isNull());
    }
    EXPECT_EQ(book.encodedWith(), TAVOPreferences::encodedWithFormat());
    EXPECT_EQ(book.date(), -1);
    EXPECT_EQ(book.coverFrameStyle(), 1);
    EXPECT_TRUE(book.image().isNull());
    EXPECT_TRUE(book.processedImage().isNull());
    EXPECT_EQ(book.audioFormat(), LYRAudioBook::AudioFormat::Audiobook);
    EXPECT_EQ(book.audioPreset(), 10);
    EXPECT_EQ(book.audioEncoder(), 0);
    // These rates are what preset 10 gives for encoder 0 in the table further down, so the
    // defaults agree with each other.
    EXPECT_EQ(book.audioDataRate(), 64000);
    EXPECT_EQ(book.audioChannels(), 1);
    EXPECT_EQ(book.audioSampleRate(), 32000);
    EXPECT_TRUE(book.audioPassthrough());
    EXPECT_EQ(book.partsStyle(), 0);
    EXPECT_EQ(book.partLength(), 12.0);
    EXPECT_EQ(book.importingAudioDataRate(), 64000);
    EXPECT_EQ(book.importingAudioChannels(), 1);
    EXPECT_EQ(book.importingAudioSampleRate(), 32000);
    EXPECT_EQ(book.importingAudioPreset(), 10);
    EXPECT_EQ(book.importingAudioEncoder(), 0);
    EXPECT_EQ(book.chapterRenamingOptions(),
              platform::UserDefaults::standard().dictionaryForKey(QStringLiteral("chapterRenamingOptions")));
    // Guards the comparison above, which would also hold if both sides were empty because no
    // defaults had been loaded.
    EXPECT_FALSE(book.chapterRenamingOptions().isEmpty());
    EXPECT_EQ(book.delegate(), nullptr);
    EXPECT_TRUE(book.chapters().isEmpty());
}

TEST_F(AudioBook, StoredValuesOfProjectOptionsAreTakenAsTheyStand)
{
    // The preset applies first; the stored rates then win, and no part-length check is made.
    platform::UserDefaults::standard().setObject(
        QStringLiteral("projectOptions"),
        QVariantMap{{QStringLiteral("preset"), 0}, {QStringLiteral("audioDataRate"), 96000},
                    {QStringLiteral("audioEncoder"), 10}, {QStringLiteral("partLength"), 0.5}});
    LYRAudioBook book;
    EXPECT_EQ(book.audioPreset(), 0);
    EXPECT_EQ(book.audioDataRate(), 96000);
    // The stored map replaces the registered one as a whole. Channels and sample rate are not in
    // it, so they read as 0 and not as the 2 and 44100 of preset 0; passthrough becomes false in
    // the same way.
    EXPECT_EQ(book.audioChannels(), 0);
    EXPECT_EQ(book.audioSampleRate(), 0);
    EXPECT_FALSE(book.audioPassthrough());
    EXPECT_EQ(book.audioEncoder(), 10);
    EXPECT_EQ(book.partLength(), 0.5);
}

TEST_F(AudioBook, TextsAreNeverNull)
{
    LYRAudioBook book;
    book.setTitle(QStringLiteral("A Title"));
    // A null title brings back the default name, while the empty but non-null text below is kept
    // as an empty title.
    book.setTitle(QString());
    EXPECT_EQ(book.title(), QStringLiteral("Untitled Audiobook"));
    book.setTitle(QLatin1String(""));
    EXPECT_EQ(book.title(), QString());
    using Setter = void (LYRAudioBook::*)(const QString&);
    using Getter = QString (LYRAudioBook::*)() const;
    // The title is not in this list because null gives it a default name. For these nine fields
    // null simply becomes an empty text.
    const std::pair<Setter, Getter> texts[] = {
        {&LYRAudioBook::setAuthor, &LYRAudioBook::author},       {&LYRAudioBook::setGenre, &LYRAudioBook::genre},
        {&LYRAudioBook::setNarratedBy, &LYRAudioBook::narratedBy}, {&LYRAudioBook::setCopyright, &LYRAudioBook::copyright},
        {&LYRAudioBook::setDescription, &LYRAudioBook::description}, {&LYRAudioBook::setComments, &LYRAudioBook::comments},
        {&LYRAudioBook::setLyrics, &LYRAudioBook::lyrics},       {&LYRAudioBook::setEncodedBy, &LYRAudioBook::encodedBy},
        {&LYRAudioBook::setEncodedWith, &LYRAudioBook::encodedWith},
    };
    // Each field is set to "x" first, so a setter that ignored null would leave "x" behind and
    // fail.
    for (const auto& [set, get] : texts) {
        (book.*set)(QStringLiteral("x"));
        EXPECT_EQ((book.*get)(), QStringLiteral("x"));
        (book.*set)(QString());
        EXPECT_FALSE((book.*get)().isNull());
        EXPECT_TRUE((book.*get)().isEmpty());
    }
}

struct PresetCase {
    qint32 encoder, preset, dataRate, channels, sampleRate;
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << "encoder " << c.encoder << " preset " << c.preset; }

class AudioBookPreset : public AudioBook, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(AudioBookPreset, SetsRatesAndTurnsPassthroughOn)
{
    const PresetCase c = GetParam();
    LYRAudioBook book;
    // Preset -10 comes first so that the change of encoder has no rates to reapply, and only the
    // last preset call can set them.
    book.setAudioPreset(-10);
    book.setAudioEncoder(c.encoder);
    // A data rate or sample rate of 1 appears in no row of the table, so a passing check means
    // that the preset replaced it.
    book.setAudioDataRate(1);
    book.setAudioChannels(1);
    book.setAudioSampleRate(1);
    book.setAudioPassthrough(false);
    book.setAudioPreset(c.preset);
    EXPECT_EQ(book.audioDataRate(), c.dataRate);
    EXPECT_EQ(book.audioChannels(), c.channels);
    EXPECT_EQ(book.audioSampleRate(), c.sampleRate);
    EXPECT_TRUE(book.audioPassthrough());
}

// The preset alone decides channels and sample rate, and the encoder only changes the data rate.
// Encoder 10 gets five eighths of what encoder 0 gets, for example 80000 instead of 128000.
INSTANTIATE_TEST_SUITE_P(Table, AudioBookPreset,
                         ::testing::Values(PresetCase{0, 0, 128000, 2, 44100}, PresetCase{0, 10, 64000, 1, 32000},
                                           PresetCase{0, 20, 32000, 1, 22050}, PresetCase{10, 0, 80000, 2, 44100},
                                           PresetCase{10, 10, 40000, 1, 32000}, PresetCase{10, 20, 20000, 1, 22050}));

// Preset -10 stands for rates chosen by hand, so it must not touch them. For encoder 5, which has
// no rates in the table, even preset 0 leaves the 48000 as it is.
TEST_F(AudioBook, CustomQualityAndUnknownEncodersChangeOnlyThePreset)
{
    LYRAudioBook book;
    book.setAudioDataRate(48000);
    book.setAudioPassthrough(false);
    book.setAudioPreset(-10);
    EXPECT_EQ(book.audioPreset(), -10);
    EXPECT_EQ(book.audioDataRate(), 48000);
    EXPECT_FALSE(book.audioPassthrough());
    book.setAudioEncoder(5);
    book.setAudioPreset(0);
    EXPECT_EQ(book.audioDataRate(), 48000);
}

// Because of this, rates chosen by hand have to be set after the encoder, unless the preset is
// -10.
TEST_F(AudioBook, ChangingTheEncoderReappliesThePreset)
{
    LYRAudioBook book;
    book.setAudioPreset(0);
    EXPECT_EQ(book.audioDataRate(), 128000);
    book.setAudioEncoder(10);
    EXPECT_EQ(book.audioDataRate(), 80000);
    EXPECT_EQ(book.audioChannels(), 2);
}

TEST_F(AudioBook, APartLengthBelowOneHourIsRefusedAndLogged)
{
    LogCapture log;
    LYRAudioBook book;
    // A valid value other than the default comes first, to show that a refused call keeps the last
    // good value and does not go back to 12.0.
    book.setPartLength(3.5);
    book.setPartLength(0.5);
    // NaN compares false with everything, so a plain test for "less than 1.0" would let it
    // through. The check has to refuse it as well.
    book.setPartLength(std::nan(""));
    EXPECT_EQ(book.partLength(), 3.5);
    EXPECT_TRUE(log.contains(QStringLiteral("Part length must be 1.0 or greater.")));
    // The limit itself is allowed.
    book.setPartLength(1.0);
    EXPECT_EQ(book.partLength(), 1.0);
}

TEST_F(AudioBook, ChapterRenamingOptionsOfNothingAreTheUserDefault)
{
    LYRAudioBook book;
    const QVariantMap mine{{QStringLiteral("chapterRenameFormat"), QStringLiteral("Part %c#")}};
    book.setChapterRenamingOptions(mine);
    EXPECT_EQ(book.chapterRenamingOptions(), mine);
    // No value at all means "use the user default", so the book's own options set above are
    // dropped.
    book.setChapterRenamingOptions(std::nullopt);
    EXPECT_EQ(book.chapterRenamingOptions(),
              platform::UserDefaults::standard().dictionaryForKey(QStringLiteral("chapterRenamingOptions")));
}

struct CoverCase {
    int width, height, wantWidth, wantHeight;
};

void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class AudioBookCover : public AudioBook, public ::testing::WithParamInterface<CoverCase> {};

// Covers are scaled down to fit a square of 1024 and keep their proportions; smaller ones keep
// their size. They are stored as ARGB32 whatever format comes in.
TEST_P(AudioBookCover, FitsIntoTheSquareAndIsNeverEnlarged)
{
    const CoverCase c = GetParam();
    QImage source(c.width, c.height, QImage::Format_RGB32);
    source.fill(QColor(200, 40, 40));
    LYRAudioBook book;
    book.setImage(source);
    EXPECT_EQ(book.image().size(), QSize(c.wantWidth, c.wantHeight));
    EXPECT_EQ(book.image().format(), QImage::Format_ARGB32);
    EXPECT_EQ(QColor(book.image().pixel(c.wantWidth / 2, c.wantHeight / 2)), QColor(200, 40, 40));
}

// The longer side decides: 2048 is halved to 1024, which makes 1536 into 768. For 3000 by 1001 the
// height is 1001 × 1024 / 3000 = 341.67, which is cut to 341 and not rounded.
INSTANTIATE_TEST_SUITE_P(Sizes, AudioBookCover,
                         ::testing::Values(CoverCase{2048, 1536, 1024, 768}, CoverCase{1000, 2000, 512, 1024},
                                           CoverCase{600, 400, 600, 400}, CoverCase{3000, 1001, 1024, 341}));

TEST_F(AudioBook, NoCoverMeansNoDisplayForm)
{
    LYRAudioBook book;
    QImage source(10, 10, QImage::Format_RGB32);
    source.fill(Qt::white);
    book.setImage(source);
    // The display form must exist first, or the check after the cover is removed would prove
    // nothing.
    EXPECT_FALSE(book.processedImage().isNull());
    book.setImage(QImage());
    EXPECT_TRUE(book.image().isNull());
    EXPECT_TRUE(book.processedImage().isNull());
}

TEST_F(AudioBook, TheDisplayFormAddsAFadedMirrorBelowTheCover)
{
    QImage source(600, 400, QImage::Format_RGB32);
    source.fill(QColor(0, 0, 255));
    // The single red row tells a mirror from a plain copy: only when mirrored does the band begin
    // with red.
    for (int x = 0; x < 600; ++x)
        source.setPixel(x, 399, qRgb(255, 0, 0)); // the lowest row is red
    LYRAudioBook book;
    book.setImage(source);
    const QImage shown = book.processedImage();
    // The display form is 88 rows higher than the cover of 400.
    ASSERT_EQ(shown.size(), QSize(600, 488));
    // The cover fills the rows above the band; the band's first row mirrors the cover's lowest row.
    EXPECT_EQ(QColor(shown.pixel(300, 200)), QColor(0, 0, 255));
    // Row 400 still shows the red edge of the cover, and the fading begins at 401. QColor made
    // from a pixel ignores its alpha, so the checks below use fromRgba().
    EXPECT_EQ(QColor(shown.pixel(300, 400)), QColor(255, 0, 0));
    const QColor top = QColor::fromRgba(shown.pixel(300, 401));
    EXPECT_GT(top.red(), 200);
    EXPECT_NEAR(top.alphaF(), 0.4, 0.03);
    // The band runs from 401 to 487, so 43 rows further is its middle. Opacity falls evenly from
    // 0.4 through 0.2 to almost nothing.
    const QColor bandMiddle = QColor::fromRgba(shown.pixel(300, 401 + 43));
    EXPECT_EQ(bandMiddle.blue(), 255);
    EXPECT_NEAR(bandMiddle.alphaF(), 0.2, 0.03);
    EXPECT_LT(QColor::fromRgba(shown.pixel(300, 487)).alphaF(), 0.02);

    // Style 0 has no mirror, so the display form is the cover itself.
    book.setCoverFrameStyle(0);
    EXPECT_EQ(book.processedImage(), book.image());
    // Setting the same style again does not rebuild the display form.
    QImage marker(1, 1, QImage::Format_ARGB32);
    marker.fill(Qt::green);
    // A rebuild would put the cover back in place of this green pixel.
    book.setProcessedImage(marker);
    book.setCoverFrameStyle(0);
    EXPECT_EQ(book.processedImage(), marker);
}

TEST_F(AudioBook, BuildStateAndDelegateAreKeptAsGiven)
{
    // Overrides nothing, so the call below gets the interface's own answer, which is to continue.
    // A delegate needs to implement only what it wants to know.
    struct Delegate : LYRAudioBookDelegate {
    } delegate;
    LYRAudioBook book;
    book.setDelegate(&delegate);
    EXPECT_EQ(book.delegate(), &delegate);
    EXPECT_TRUE(delegate.audiobookShouldContinueWithPhase(&book, 27, QStringLiteral("Writing Part Files"), 0.5));
    book.setCurrentChapterImageHash(7);
    book.setCurrentChapterImagePath(QStringLiteral("x"));
    EXPECT_EQ(book.currentChapterImageHash(), 7u);
    EXPECT_EQ(book.currentChapterImagePath(), QStringLiteral("x"));
}

TEST_F(AudioBook, TheBookFrameIsDrawnAtTheCoverSizeWithoutTheCover)
{
    LYRAudioBook book;
    // The frame takes its size from the cover, so without a cover there is none.
    EXPECT_TRUE(book.bookFrameImage().isNull());
    QImage cover(100, 150, QImage::Format_RGB32);
    cover.fill(Qt::yellow);
    book.setImage(cover);
    const QImage frame = book.bookFrameImage();
    ASSERT_EQ(frame.size(), QSize(100, 150));
    // The overlay's spine shades the left edge; its middle stays clear, and no cover colour shows.
    EXPECT_GT(qAlpha(frame.pixel(0, 75)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(50, 75)), 0);
    // Compares red and green only, the two channels that are full in yellow, and leaves alpha and
    // blue out.
    EXPECT_NE(QColor(frame.pixel(0, 75)).rgb() & 0xffff00, QColor(Qt::yellow).rgb() & 0xffff00);
}

// Needs no book: the picture is shared, and a null image would mean that it could not be loaded.
TEST_F(AudioBook, TheEmptyChapterImageComesFromTheBundle)
{
    EXPECT_FALSE(LYRAudioBook::emptyChapterImage().isNull());
}
