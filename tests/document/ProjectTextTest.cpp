// Texts stored in the project that XML cannot hold: control characters, U+FFFE and U+FFFF, unpaired
// surrogates and NUL, in chapter names, the title, the author and the rename pattern. The saved
// property list is read by independent XML readers, and the project reopens with every other character
// of each text kept, a NUL cutting nothing short.
#include "DocumentFixtures.h"

#include <QProcess>
#include <QStandardPaths>
#include <string_view>

namespace {

using namespace std::literals;

class ProjectTextTest : public DocumentTest {};

QString withUnstorable(const QString& before, const QString& after)
{
    // The ten units go between two ordinary parts, so the expected result is simply both parts
    // joined: "Title" and "End" come back as "TitleEnd". `after` must not begin with a low
    // surrogate, or it would pair with the final U+D800 and form a valid character.
    QString text = before;
    for (const char16_t c : {u'\0', u'\x01', u'\x08', u'\x0B', u'\x0C', u'\x1B', u'\x1F', u'\xFFFE', u'\xFFFF', u'\xD800'})
        text += QChar(c);
    return text + after;
}

struct Reader {
    const char* program;
    QStringList arguments; // the file comes last
};

TEST_F(ProjectTextTest, TextsXmlCannotHoldAreLeftOutAndEverythingElseIsKept)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    // A new project has no place on disk yet, so its first save asks for one; this is the answer.
    // The save also creates the package the audio is then added to.
    m_savePanelAnswers = {package};
    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->saveDocument());
    addTone(package, QStringLiteral("one.wav"));
    auto chapter = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("one.wav")}, package);
    ASSERT_TRUE(chapter);
    // The tab and the character beyond U+FFFF must survive. The latter is stored as two
    // surrogates, so a filter dropping every surrogate would destroy it.
    chapter->setName(withUnstorable(QStringLiteral("Before"), QStringLiteral("After\tTab \U0001F4D6")));
    LYRAudioBook& book = *project->audioBook();
    book.addChapter(chapter);
    book.setTitle(withUnstorable(QStringLiteral("Title"), QStringLiteral("End")));
    book.setAuthor(withUnstorable(QStringLiteral("An"), QStringLiteral("Author")));
    QVariantMap rename = book.chapterRenamingOptions();
    rename.insert(QStringLiteral("chapterRenameFormat"), withUnstorable(QStringLiteral("%c#"), QStringLiteral(" %cn")));
    // 8589934592 does not fit in 32 bits and would become 0 if cut to them.
    rename.insert(QStringLiteral("chapterRenameNumbersStart"), qint64(1) << 33);
    book.setChapterRenamingOptions(rename);
    project->updateChangeCount(true);
    ASSERT_TRUE(project->saveDocument());

    const QString plist = package + QStringLiteral("/Audiobook.plist");
    // Both programs exit with a nonzero code when the file is not well-formed XML, and both take
    // the path as their last argument.
    const Reader readers[] = {
        {"python3", {QStringLiteral("-c"), QStringLiteral("import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])")}},
        {"xmllint", {QStringLiteral("--noout")}},
    };
    int read = 0;
    for (const Reader& reader : readers) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(reader.program));
        // A reader that is not installed is skipped, but at least one must have run, or the test
        // fails below instead of passing unchecked.
        if (program.isEmpty())
            continue;
        QProcess process;
        // Error output is merged in so that the parser's complaint appears in the failure message.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, reader.arguments + QStringList{plist});
        ASSERT_TRUE(process.waitForFinished(30000)) << reader.program;
        EXPECT_EQ(process.exitCode(), 0) << reader.program << ": " << process.readAll().toStdString();
        ++read;
    }
    EXPECT_GT(read, 0) << "no independent XML reader found";

    auto reopened = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(reopened->readFromURL(package));
    const LYRAudioBook& again = *reopened->audioBook();
    ASSERT_EQ(again.chapters().size(), 1);
    EXPECT_EQ(again.chapters()[0]->name(), QStringLiteral("BeforeAfter\tTab \U0001F4D6"));
    EXPECT_EQ(again.title(), QStringLiteral("TitleEnd"));
    EXPECT_EQ(again.author(), QStringLiteral("AnAuthor"));
    EXPECT_EQ(again.chapterRenamingOptions().value(QStringLiteral("chapterRenameFormat")).toString(), QStringLiteral("%c# %cn"));
    EXPECT_EQ(again.chapterRenamingOptions().value(QStringLiteral("chapterRenameNumbersStart")).toLongLong(), qint64(1) << 33);
}

// The UTF-16 units as they stand, none checked or replaced on the way.
QString units(std::u16string_view text)
{
    // The length is passed along, so a NUL in the middle does not end the text.
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// `stored` is what should remain of `text`; equal strings mark a text that XML can hold in full.
struct StorableCase {
    const char* name;
    QString text;
    QString stored;
};

// GoogleTest finds this overload by the type's namespace and prints the case's name instead of its
// raw contents.
void PrintTo(const StorableCase& c, std::ostream* out)
{
    *out << c.name;
}

class StorableText : public ::testing::TestWithParam<StorableCase> {};

TEST_P(StorableText, KeepsWhatXmlHolds)
{
    const StorableCase& c = GetParam();
    EXPECT_EQ(platform::PropertyList::storableText(c.text), c.stored);
    // The two functions must agree: a text is storable exactly when filtering leaves it unchanged.
    // So "Delete" gives true and "Escape" false.
    EXPECT_EQ(platform::PropertyList::isStorableText(c.text), c.text == c.stored);
    // Written as XML and read back, as a key and as a value.
    const QVariantMap map{{c.text, c.text}};
    // The map goes in unfiltered, so toData() has to drop the characters itself, in keys as well
    // as in values: "ab", NUL, "cd" comes back as "abcd".
    const QVariantMap back = platform::PropertyList::fromData(platform::PropertyList::toData(map)).toMap();
    EXPECT_EQ(back, (QVariantMap{{c.stored, c.stored}}));
}

// The carriage return is the delicate one among the kept characters: an XML reader turns a bare
// one into a line feed, so it survives only if written as a character reference. For "Escape" just
// the control character goes, and the "[0m" after it stays as ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Texts, StorableText,
    ::testing::Values(StorableCase{"Plain", QStringLiteral("Chapter 1"), QStringLiteral("Chapter 1")},
                      StorableCase{"TabLineFeedReturn", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd")},
                      StorableCase{"NulInTheMiddle", units(u"ab\0cd"sv), QStringLiteral("abcd")},
                      StorableCase{"Escape", QStringLiteral("a\x1b[0mb"), QStringLiteral("a[0mb")},
                      StorableCase{"Delete", QStringLiteral("a\x7f"), QStringLiteral("a\x7f")},
                      StorableCase{"NonCharacters", units(u"a\xFFFE\xFFFFz"sv), QStringLiteral("az")},
                      StorableCase{"LoneSurrogates", units(u"a\xD800z\xDC00"sv), QStringLiteral("az")},
                      StorableCase{"SurrogatePair", QStringLiteral("\U0001F4D6"), QStringLiteral("\U0001F4D6")},
                      StorableCase{"Markup", QStringLiteral("<a & \"b\">"), QStringLiteral("<a & \"b\">")}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
