// The build plan of books made of files with given lengths: every parts style, part length and boundary
// layout, the time lookups and the overall progress report.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "foundation/TAVOPreferences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// About 0.0016667 s, worked out in float and then widened, so it differs slightly from 1.0 / 600
// in double. Except with style 10, a book no longer than this gets no parts at all, and a shorter
// stretch inside a longer book, such as a 0.001 s chapter, joins a neighbouring part.
const double kEpsilon = double(1.0f / 600.0f);

struct Span {
    double start;
    double duration;
    QString name;
};

std::ostream& operator<<(std::ostream& os, const Span& s)
{
    return os << "{" << s.start << ", " << s.duration << ", " << s.name.toStdString() << "}";
}

// Files that are never opened: only their lengths matter to the plan.
LYRAudioBookFilePtr fileOf(double seconds)
{
    // No path is given. The length is rounded and not truncated because a product such as seconds
    // * 1e6 can fall just under the whole tick: 3600.001 s must become 3600001000 ticks.
    auto file = std::make_shared<LYRAudioBookFile>();
    // Microsecond ticks keep fractions such as 0.001 second exact.
    file->setDuration(platform::MediaTime(qint64(std::llround(seconds * 1e6)), 1000000));
    return file;
}

// Chapters given as lists of file lengths; chapter k is named "C<k+1>".
void fill(LYRAudioBook& book, const QList<QList<double>>& chapters, const QStringList& names = {})
{
    for (qsizetype k = 0; k < chapters.size(); ++k) {
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(k < names.size() ? names.at(k) : QStringLiteral("C%1").arg(k + 1));
        for (double seconds : chapters.at(k))
            chapter->addFile(fileOf(seconds));
        book.addChapter(chapter);
    }
}

QList<Span> partsOf(const QVariantMap& plan)
{
    QList<Span> spans;
    for (const QVariant& v : plan.value(QStringLiteral("parts")).toList()) {
        const QVariantMap p = v.toMap();
        spans.append({p.value(QStringLiteral("start")).toDouble(), p.value(QStringLiteral("duration")).toDouble(),
                      p.value(QStringLiteral("name")).toString()});
    }
    return spans;
}

// Empty when the parts cover [0, total] end to end; else the first gap or overlap.
QString tilingProblem(const QList<Span>& parts, double total)
{
    // Relative to the book's length, since rounding errors grow with it: 0.0001 s for a book of
    // 100000 s, but not under 1e-9 s.
    const double tolerance = 1e-9 * std::max(1.0, total);
    double end = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (std::abs(parts.at(i).start - end) > tolerance)
            return QStringLiteral("part %1 starts at %2, the one before ends at %3").arg(i).arg(parts.at(i).start, 0, 'f', 6).arg(end, 0, 'f', 6);
        if (!(parts.at(i).duration > 0))
            return QStringLiteral("part %1 is empty").arg(i);
        // Taken from the part's own start and not summed up, so that small errors do not pile up
        // over many parts.
        end = parts.at(i).start + parts.at(i).duration;
    }
    // An empty list passes whatever the total is; a test that cares about missing parts has to
    // check for them separately.
    if (!parts.isEmpty() && std::abs(end - total) > tolerance)
        return QStringLiteral("the parts end at %1 of %2").arg(end, 0, 'f', 6).arg(total, 0, 'f', 6);
    return QString();
}

class PlanFixture : public ::testing::Test {
protected:
    void SetUp() override { TAVOPreferences::load(); }
    // The user defaults outlive a test, so the two keys set by the tests here are removed, or
    // later books would be planned with them.
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::perChapterPartNameStyle);
        platform::UserDefaults::standard().removeObject(platform::UserDefaultKeys::projectOptions);
    }
    // Pass-through is off so that the plan uses the book's own rate; at the default 44100 Hz the
    // longest part is 13 hours. The hours should be at least 1, as setPartLength refuses less.
    static void configure(LYRAudioBook& book, qint32 style, double hours, qint32 rate = 44100)
    {
        book.setTitle(QStringLiteral("Book"));
        book.setAudioPassthrough(false);
        book.setPartsStyle(style);
        book.setPartLength(hours);
        book.setAudioSampleRate(rate);
    }
};

struct PlanCase {
    const char* name;
    // 0 cuts at file boundaries, 5 at chapter boundaries, 10 into equal lengths, and 20 makes
    // parts chapter by chapter; 7, which is none of these, gives no parts.
    qint32 style;
    // The longest part wanted with styles 0, 5 and 10; style 20 does not depend on it.
    double hours;
    // With style 20, 1 names a part after its chapter and 0 after the book, with a number.
    qint32 perChapterNames; // the user default
    QList<QList<double>> chapters;
    QList<Span> expected;
    QStringList chapterNames = {};
    qint32 rate = 44100;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class PlanCases : public PlanFixture, public ::testing::WithParamInterface<PlanCase> {};

const QString kP = QStringLiteral("Book, Part %1");

} // namespace

TEST_P(PlanCases, PartsStartsLengthsAndNames)
{
    const PlanCase& c = GetParam();
    platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::perChapterPartNameStyle, c.perChapterNames);
    LYRAudioBook book;
    configure(book, c.style, c.hours, c.rate);
    fill(book, c.chapters, c.chapterNames);
    const QVariantMap plan = book.processDictionary();
    const QList<Span> parts = partsOf(plan);
    ASSERT_EQ(parts.size(), c.expected.size()) << ::testing::PrintToString(parts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        EXPECT_NEAR(parts.at(i).start, c.expected.at(i).start, 1e-9) << "part " << i;
        EXPECT_NEAR(parts.at(i).duration, c.expected.at(i).duration, 1e-9) << "part " << i;
        EXPECT_EQ(parts.at(i).name, c.expected.at(i).name) << "part " << i;
    }
    EXPECT_EQ(tilingProblem(parts, plan.value(QStringLiteral("duration")).toDouble()), QString());
}

// Styles 0 and 5 cut at the last boundary before the limit, not on it: of three 1800 s files with
// a 3600 s limit, the first part takes one and the second the 3600 s left. With no boundary in
// reach the cut falls at the limit. Style 10 rounds the number of parts up: 36000 s by 14400 s is
// 2.5, so three parts of 12000 s. 108000 s by 72000 s would give two of 54000 s, above the longest
// 46800 s, so 46800, 46800 and 14400 s are expected.
INSTANTIATE_TEST_SUITE_P(
    Styles, PlanCases,
    ::testing::Values(
        PlanCase{"filesOfFortyMinutes", 0, 1, 1, {{2400}, {2400}}, {{0, 2400, kP.arg(1)}, {2400, 2400, kP.arg(2)}}},
        PlanCase{"fileLongerThanAPart", 0, 1, 1, {{9000}}, {{0, 3600, kP.arg(1)}, {3600, 3600, kP.arg(2)}, {7200, 1800, kP.arg(3)}}},
        PlanCase{"fileBoundaryAtTheLimitStartsTheNextPart", 0, 1, 1, {{1800, 1800, 1800}},
                 {{0, 1800, kP.arg(1)}, {1800, 3600, kP.arg(2)}}},
        PlanCase{"chapterEndsAtTheLimit", 5, 1, 1, {{1800}, {1800}, {1800}}, {{0, 1800, kP.arg(1)}, {1800, 3600, kP.arg(2)}}},
        // The next part starts exactly at the chapter boundary, not a tick later.
        PlanCase{"longChapterAfterABoundary", 5, 1, 1, {{1800}, {7200}},
                 {{0, 1800, kP.arg(1)}, {1800, 3600, kP.arg(2)}, {5400, 3600, kP.arg(3)}}},
        PlanCase{"tickShortChapterCannotEndAPart", 5, 1, 1, {{0.001}, {7200}},
                 {{0, 3600, kP.arg(1)}, {3600, 3600.001, kP.arg(2)}}},
        PlanCase{"tailShorterThanATick", 0, 1, 1, {{3600.001}}, {{0, 3600.001, QStringLiteral("Book")}}},
        PlanCase{"equalPartsOfTenHours", 10, 4, 1, {{36000}}, {{0, 12000, kP.arg(1)}, {12000, 12000, kP.arg(2)}, {24000, 12000, kP.arg(3)}}},
        PlanCase{"equalPartsAboveTheLongest", 10, 20, 1, {{108000}},
                 {{0, 46800, kP.arg(1)}, {46800, 46800, kP.arg(2)}, {93600, 14400, kP.arg(3)}}},
        PlanCase{"equalPartsOfATinyBook", 10, 1, 1, {{0.001}}, {{0, 0.001, QStringLiteral("Book")}}},
        PlanCase{"thirtyHourChapter", 20, 1, 1, {{108000}},
                 {{0, 46800, QStringLiteral("Intro, Part 1")}, {46800, 46800, QStringLiteral("Intro, Part 2")},
                  {93600, 14400, QStringLiteral("Intro, Part 3")}},
                 {QStringLiteral("Intro")}},
        PlanCase{"thirtyHourChapterAt22050", 20, 1, 1, {{108000}},
                 {{0, 97200, QStringLiteral("Intro, Part 1")}, {97200, 10800, QStringLiteral("Intro, Part 2")}},
                 {QStringLiteral("Intro")}, 22050},
        PlanCase{"perChapterTitled", 20, 1, 0, {{100}, {200}, {300}}, {{0, 100, kP.arg(1)}, {100, 200, kP.arg(2)}, {300, 300, kP.arg(3)}}},
        PlanCase{"perChapterNamed", 20, 1, 1, {{100}, {200}, {300}}, {{0, 100, "C1"}, {100, 200, "C2"}, {300, 300, "C3"}}},
        PlanCase{"zeroLengthChapter", 20, 1, 1, {{100}, {0}, {100}}, {{0, 100, "C1"}, {100, 100, "C3"}}},
        PlanCase{"tickShortChapterJoinsThePartBefore", 20, 1, 1, {{100}, {0.001}, {100}}, {{0, 100.001, "C1"}, {100.001, 100, "C3"}}},
        PlanCase{"tickShortFirstChapterJoinsTheNext", 20, 1, 1, {{0.001}, {100}}, {{0, 100.001, "C2"}}},
        PlanCase{"onePartByFiles", 0, 1, 1, {{100}, {200}}, {{0, 300, QStringLiteral("Book")}}},
        PlanCase{"onePartByChapters", 5, 2, 1, {{3600}, {3600}}, {{0, 7200, QStringLiteral("Book")}}},
        PlanCase{"onePartOfEqualParts", 10, 12, 1, {{3600}}, {{0, 3600, QStringLiteral("Book")}}},
        PlanCase{"tinyBookByFiles", 0, 1, 1, {{0.001}}, {}},
        PlanCase{"tinyBookByChapters", 5, 1, 1, {{0.001}}, {}},
        PlanCase{"tinyBookPerChapter", 20, 1, 1, {{0.001}}, {}},
        PlanCase{"unknownStyle", 7, 1, 1, {{100}}, {}},
        PlanCase{"noFiles", 0, 1, 1, {}, {}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(PlanFixture, PlanKeysDescribeTheBook)
{
    LYRAudioBook book;
    configure(book, 0, 1);
    fill(book, {{10, 20}, {30}});
    const QVariantMap plan = book.processDictionary();
    EXPECT_EQ(plan.value(QStringLiteral("name")).toString(), QStringLiteral("Book"));
    EXPECT_DOUBLE_EQ(plan.value(QStringLiteral("duration")).toDouble(), 60);
    EXPECT_FALSE(plan.contains(QStringLiteral("passingThrough")));
    // Compares shared pointers, so the plan must hold the book's own file objects, in book order.
    EXPECT_EQ(plan.value(QStringLiteral("files")).value<QList<LYRAudioBookFilePtr>>(), book.allFiles());
    const QVariantList chapters = plan.value(QStringLiteral("chapters")).toList();
    ASSERT_EQ(chapters.size(), 2);
    const QVariantMap second = chapters.at(1).toMap();
    EXPECT_EQ(second.value(QStringLiteral("name")).toString(), QStringLiteral("C2"));
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("start")).toDouble(), 30);
    EXPECT_DOUBLE_EQ(second.value(QStringLiteral("duration")).toDouble(), 30);
    EXPECT_FALSE(second.contains(QStringLiteral("imagePath")));
    const QVariantList files = chapters.at(0).toMap().value(QStringLiteral("files")).toList();
    ASSERT_EQ(files.size(), 2);
    EXPECT_DOUBLE_EQ(files.at(1).toMap().value(QStringLiteral("start")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(files.at(1).toMap().value(QStringLiteral("duration")).toDouble(), 20);
}

TEST_F(PlanFixture, PartLengthBelowAnHourIsTheNewBookDefault)
{
    // The setter refuses such a length, but the build options of the user defaults can still hold one.
    QVariantMap options = platform::UserDefaults::standard().dictionaryForKey(platform::UserDefaultKeys::projectOptions);
    for (double hours : {0.0, 0.25, -3.0}) {
        options.insert(QStringLiteral("partLength"), hours);
        platform::UserDefaults::standard().setObject(platform::UserDefaultKeys::projectOptions, options);
        // Style 20 is left out, since its parts do not depend on the part length.
        for (qint32 style : {0, 5, 10}) {
            LYRAudioBook book;
            // A book takes this length from the defaults when it is constructed, so they had to be
            // stored first; without the bad length in place the checks below would prove nothing.
            ASSERT_EQ(book.partLength(), hours);
            // The configure helper is not used, as it would set a part length of its own.
            book.setPartsStyle(style);
            book.setTitle(QStringLiteral("Book"));
            fill(book, {{20000}, {30000}});
            // Styles 0 and 5 cut at the boundary at 20000 s, style 10 into two halves of 25000 s;
            // a limit of one hour would give at least 14 parts.
            const QList<Span> parts = partsOf(book.processDictionary());
            // Twelve hours: 43200 seconds.
            ASSERT_EQ(parts.size(), 2) << "style " << style << ", " << hours << " hours";
            EXPECT_EQ(tilingProblem(parts, 50000), QString());
            EXPECT_LE(parts.first().duration, 43200);
        }
    }
}

// Every style, part length, sample rate and a set of generated boundary layouts: the parts tile the
// book, respect the limits, and the plan comes out the same every time.
TEST_F(PlanFixture, PartsTileEveryBookAndRepeat)
{
    // The fixed seed makes the engine repeat its numbers, but the distributions may turn them into
    // other values with another standard library, so a failure prints the whole layout.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> kind(0, 5);
    QList<QList<QList<double>>> layouts;
    for (int n = 0; n < 12; ++n) {
        QList<QList<double>> chapters;
        const int count = 1 + int(random() % 9);
        for (int c = 0; c < count; ++c) {
            QList<double> files;
            const int fileCount = 1 + int(random() % 3);
            for (int f = 0; f < fileCount; ++f) {
                // Whole hours and halves (boundaries on the limits), minutes, slivers and odd lengths.
                switch (kind(random)) {
                case 0: files.append(3600.0 * (1 + random() % 3)); break;
                case 1: files.append(1800.0); break;
                case 2: files.append(60.0 * (1 + random() % 50)); break;
                // 0, 0.001 or 0.002 s: nothing, a length just under kEpsilon and one just over it.
                case 3: files.append(0.001 * (random() % 3)); break;
                // Longer than the longest part at 44100 Hz (13 hours) and 48000 Hz (12), but not
                // at 22050 Hz (27), so under a part length of 100 hours the rate decides whether
                // the file has to be cut.
                case 4: files.append(3600.0 * 14 + 0.5); break;
                default: files.append(std::uniform_real_distribution<double>(1, 20000)(random)); break;
                }
            }
            chapters.append(files);
        }
        layouts.append(chapters);
    }
    for (qint32 names : {0, 1}) {
        platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::perChapterPartNameStyle, names);
        for (const auto& layout : layouts) {
            for (qint32 style : {0, 5, 10, 20}) {
                // 13 hours equals the longest part at 44100 Hz, exceeds it at 48000 Hz and stays
                // below it at 22050 Hz; 100 hours exceeds it at all three, so there the rate sets
                // the limit.
                for (double hours : {1.0, 1.5, 13.0, 100.0}) {
                    for (qint32 rate : {22050, 44100, 48000}) {
                        LYRAudioBook book;
                        configure(book, style, hours, rate);
                        fill(book, layout);
                        const QVariantMap plan = book.processDictionary();
                        const double total = plan.value(QStringLiteral("duration")).toDouble();
                        const QList<Span> parts = partsOf(plan);
                        const std::string where = "style " + std::to_string(style) + ", " + std::to_string(hours)
                                                  + " h, " + std::to_string(rate) + " Hz, " + ::testing::PrintToString(layout);
                        // Ends the test at the first broken tiling, as the same fault could
                        // otherwise repeat over many of the 1152 combinations.
                        ASSERT_EQ(tilingProblem(parts, total), QString()) << where;
                        // Style 10 alone gives a tiny book a part: for 0.001 s it makes one and
                        // the other styles none.
                        EXPECT_EQ(parts.isEmpty(), style == 10 ? total == 0 : total <= kEpsilon) << where;
                        // A part's samples must be countable in a signed 32-bit integer, and the
                        // limit is then cut to whole hours: 2147483647 / 44100 is 48695.8 s, or
                        // 13.5 hours, which gives 46800 s.
                        const double longest = std::trunc(2147483647.0 / rate / 3600.0) * 3600.0;
                        const double limit = style == 20 ? longest : std::min(longest, hours * 3600.0);
                        for (const Span& p : parts) {
                            // Stretches shorter than a tick join a neighbouring part.
                            EXPECT_LE(p.duration, limit + 0.01) << where;
                            EXPECT_FALSE(p.name.isEmpty()) << where;
                        }
                        // Planning again must not depend on anything the first call left in the
                        // book.
                        EXPECT_EQ(book.processDictionary(), plan) << where;
                    }
                }
            }
        }
    }
}

TEST_F(PlanFixture, TimeLookups)
{
    LYRAudioBook empty;
    EXPECT_EQ(empty.fileIndexAtTime(0), -1);
    EXPECT_EQ(empty.chapterIndexAtTime(5), -1);
    // Past the end this lookup answers the number of chapters, so 0 for an empty book and 2 at
    // time 100 below, where chapterIndexAtTime gives -1 and the last chapter's index.
    EXPECT_EQ(empty.chapterIndexAtTime2(5), 0);
    EXPECT_EQ(empty.fileAtTime(0), nullptr);

    LYRAudioBook book;
    fill(book, {{10, 20}, {30}});
    const QList<LYRAudioBookFilePtr> files = book.allFiles();
    EXPECT_EQ(book.fileIndexAtTime(0), 0);
    EXPECT_EQ(book.fileIndexAtTime(10), 0); // the end of an entry answers that entry
    EXPECT_EQ(book.fileIndexAtTime(10.5), 1);
    // Past the end the index stays on the last file, while fileAtTime gives null at 60.5.
    EXPECT_EQ(book.fileIndexAtTime(1000), 2);
    EXPECT_EQ(book.fileAtTime(30), files.at(1));
    EXPECT_EQ(book.fileAtTime(60.5), nullptr);
    EXPECT_DOUBLE_EQ(book.fileIndexEndTime(1), 30);
    EXPECT_DOUBLE_EQ(book.fileIndexEndTime(3), 0);
    EXPECT_DOUBLE_EQ(book.fileIndexEndTime(-1), 0);
    EXPECT_EQ(book.chapterIndexAtTime(30), 0);
    EXPECT_EQ(book.chapterIndexAtTime(31), 1);
    EXPECT_EQ(book.chapterIndexAtTime(100), 1);
    EXPECT_EQ(book.chapterIndexAtTime2(100), 2);
    EXPECT_EQ(book.chapterIndexAtTime2(31), 1);
    EXPECT_EQ(book.chapterAtTime(45), book.chapters().at(1));
    EXPECT_EQ(book.chapterAtTime(61), nullptr);
    EXPECT_DOUBLE_EQ(book.chapterIndexEndTime(1), 60);
}

namespace {

// Keeps the progress reports for later comparison and replies with the answer field, so that a
// test can let the build go on or stop it.
class Recorder : public LYRAudioBookDelegate {
public:
    bool audiobookShouldContinueWithPhase(LYRAudioBook*, qint64 phase, const QString& text, double percent) override
    {
        calls.append({phase, text, percent});
        return answer;
    }
    struct Call {
        qint64 phase;
        QString text;
        double percent;
    };
    QList<Call> calls;
    bool answer = true;
};

} // namespace

TEST_F(PlanFixture, ProgressIsOneFractionOfTheWholeBuild)
{
    LYRAudioBook book;
    Recorder recorder;
    book.setDelegate(&recorder);
    // The current part runs from 20 to 60 s of a 100 s book; the book needs no files, as the
    // report is worked out from the plan set below.
    const QVariantMap current{{QStringLiteral("start"), 20.0}, {QStringLiteral("duration"), 40.0}};
    QVariantMap plan{{QStringLiteral("duration"), 100.0}, {QStringLiteral("currentPart"), current},
                     {QStringLiteral("phase"), 27}, {QStringLiteral("percentageComplete"), 0.5}};
    book.setRunningProcessDictionary(plan);
    EXPECT_TRUE(book.updateDelegate());
    plan.insert(QStringLiteral("phase"), 21);
    plan.insert(QStringLiteral("percentageComplete"), 1.0);
    book.setRunningProcessDictionary(plan);
    recorder.answer = false;
    EXPECT_FALSE(book.updateDelegate());
    EXPECT_TRUE(book.processCanceled());
    plan.insert(QStringLiteral("phase"), 3);
    book.setRunningProcessDictionary(plan);
    // The canceled state follows the latest answer: a true after a false clears it.
    recorder.answer = true;
    EXPECT_TRUE(book.updateDelegate());
    EXPECT_FALSE(book.processCanceled());

    ASSERT_EQ(recorder.calls.size(), 3);
    EXPECT_EQ(recorder.calls.at(0).phase, 27);
    EXPECT_EQ(recorder.calls.at(0).text, QStringLiteral("Writing Part Files"));
    // Writing fills the first 97% of a part's share: 20 + 40 * 0.5 * 0.97 is 39.4 of 100 s, and
    // 0.98 of that fraction is 0.38612. The expected value goes through float as the reported one
    // does, so the two can be compared for equality.
    EXPECT_EQ(recorder.calls.at(0).percent, double(float(0.98 * (20 + 40 * 0.5 * 0.97) / 100)));
    EXPECT_EQ(recorder.calls.at(1).text, QStringLiteral("Joining Part Files"));
    // With the join complete the part counts in full: 20 + 40 is 60 of 100 s, and times 0.98 that
    // is 0.588.
    EXPECT_EQ(recorder.calls.at(1).percent, double(float(0.98 * 60 / 100)));
    EXPECT_EQ(recorder.calls.at(2).phase, 3);
    // Phase 3 is reported with neither a text nor a fraction, though the plan still holds a
    // percentageComplete of 1.0.
    EXPECT_EQ(recorder.calls.at(2).percent, 0.0);
    EXPECT_TRUE(recorder.calls.at(2).text.isEmpty());

    // The last part's join ends at 0.98; without a delegate the build stops.
    plan.insert(QStringLiteral("phase"), 21);
    plan.insert(QStringLiteral("currentPart"), QVariantMap{{QStringLiteral("start"), 60.0}, {QStringLiteral("duration"), 40.0}});
    book.setRunningProcessDictionary(plan);
    book.updateDelegate();
    EXPECT_EQ(recorder.calls.last().percent, double(0.98f));
    book.setDelegate(nullptr);
    EXPECT_FALSE(book.updateDelegate());
    EXPECT_TRUE(book.processCanceled());
}
