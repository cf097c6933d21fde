// The Exec lines of desktop entries as the program starts them itself: quoting, the value's escapes,
// the field codes, and the lines it refuses.
#include "platform/apps/DesktopExec.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using platform::DesktopExec;

// Checks how an Exec line is parsed and expanded, without starting any program. A table pairs a
// raw line and a file list with the exact argument lists expected, or with no value where the
// parser must refuse the line. One parameterized test runs the whole table: it parses the line,
// then expands the result with the files and one shared entry. Two separate tests cover a file
// name full of shell characters and an entry without an icon.
const QString kOne = QStringLiteral("/books/One Part.m4b");
const QString kTwo = QStringLiteral("/books/Two.m4b");
// These are the values for %i, %c and %k: the IconNameAndLocation row gets "--icon player-icon",
// "Test Player" and the entry's path from them.
const DesktopExec::Entry kEntry{QStringLiteral("player-icon"), QStringLiteral("Test Player"),
                                QStringLiteral("/apps/org.example.Player.desktop")};

// The outer list of the result counts runs and each inner list is one command line: two files give
// two inner lists with %f, but a single one holding both paths with %F.
struct ExecCase {
    const char* name;
    const char* line; // as the entry's file holds it
    QStringList files;
    // The argument lists started, program first; none for a line that is refused.
    std::optional<QList<QStringList>> started;
};

// GoogleTest finds this overload through the argument's type and shows the row's name instead of
// the struct's raw bytes.
void PrintTo(const ExecCase& c, std::ostream* out)
{
    *out << c.name;
}

class DesktopExecLines : public testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExecLines, StartWithTheArgumentsTheLineGives)
{
    const ExecCase& c = GetParam();
    const std::optional<DesktopExec> exec = DesktopExec::parse(QString::fromUtf8(c.line));
    // Acceptance is compared first and a mismatch ends the test here, so *c.started below is read
    // only when it holds a value.
    ASSERT_EQ(exec.has_value(), c.started.has_value()) << c.line;
    if (exec) {
        EXPECT_EQ(exec->commandLines(c.files, kEntry), *c.started);
    }
}

// Takes UTF-8 literals to keep the rows short; file paths are already QStrings and are joined on
// by withFiles.
QStringList line(std::initializer_list<const char*> arguments)
{
    QStringList list;
    for (const char* argument : arguments)
        list.append(QString::fromUtf8(argument));
    return list;
}

// Puts each file after the fixed arguments as one element, so a space in a path must not split it.
QStringList withFiles(QStringList start, const QStringList& files)
{
    return start + files;
}

// As a row's last member this leaves the optional without a value, which is not the same as an
// empty list of runs.
const std::nullopt_t kRefused = std::nullopt;

// Two layers of escapes are undone in order. In QuotedEscapes the file's \\$HOME first becomes
// \$HOME as a value and then $HOME as quoted text; four backslashes shrink to two, then to one.
// SpaceEscapeSeparates depends on that order: \s is a space before the line is split, so it parts
// two arguments. A deprecated code standing alone leaves no argument and --x%m leaves --x, while
// "" stays as an empty argument. GoogleTest builds test names from the row names, so these must be
// unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopExecLines,
    testing::Values(
        // Field codes.
        ExecCase{"OneFile", "player %f", {kOne}, QList<QStringList>{withFiles(line({"player"}), {kOne})}},
        ExecCase{"OneFileIsOneRunPerFile", "player %f", {kOne, kTwo},
                 QList<QStringList>{withFiles(line({"player"}), {kOne}), withFiles(line({"player"}), {kTwo})}},
        ExecCase{"FileList", "player --queue %F", {kOne, kTwo}, QList<QStringList>{withFiles(line({"player", "--queue"}), {kOne, kTwo})}},
        ExecCase{"OneUrl", "player %u", {kOne}, QList<QStringList>{line({"player", "file:///books/One%20Part.m4b"})}},
        ExecCase{"UrlList", "player %U", {kOne, kTwo},
                 QList<QStringList>{line({"player", "file:///books/One%20Part.m4b", "file:///books/Two.m4b"})}},
        ExecCase{"FileInsideAnArgument", "player --file=%f", {kOne}, QList<QStringList>{line({"player", "--file=/books/One Part.m4b"})}},
        ExecCase{"IconNameAndLocation", "player %i --title=%c %k %f", {kOne},
                 QList<QStringList>{withFiles(line({"player", "--icon", "player-icon", "--title=Test Player",
                                                    "/apps/org.example.Player.desktop"}),
                                              {kOne})}},
        ExecCase{"LiteralPercent", "player --volume=50%% %f", {kOne}, QList<QStringList>{withFiles(line({"player", "--volume=50%"}), {kOne})}},
        ExecCase{"DeprecatedCodesAreDropped", "player %d %D %n %N %v %m --x%m %f", {kOne},
                 QList<QStringList>{withFiles(line({"player", "--x"}), {kOne})}},
        ExecCase{"NoFileCode", "player --daemon", {kOne}, QList<QStringList>{line({"player", "--daemon"})}},
        // Quoting and the value's own escapes.
        ExecCase{"QuotedProgramAndArgument", R"("/opt/My Player/player" "--title=A \"B\"" %f)", {kOne},
                 QList<QStringList>{withFiles(line({"/opt/My Player/player", "--title=A \"B\""}), {kOne})}},
        ExecCase{"QuotedEscapes", R"(player "\\$HOME" "a\\\\b" "\\`x\\`" "\$y" %f)", {kOne},
                 QList<QStringList>{withFiles(line({"player", "$HOME", "a\\b", "`x`", "$y"}), {kOne})}},
        ExecCase{"ReservedCharactersInQuotes", R"(player "a;b|c&d'e>f<g~h*i?j#k(l)m" %f)", {kOne},
                 QList<QStringList>{withFiles(line({"player", "a;b|c&d'e>f<g~h*i?j#k(l)m"}), {kOne})}},
        ExecCase{"EmptyQuotedArgument", R"(player "" %f)", {kOne}, QList<QStringList>{withFiles(line({"player", ""}), {kOne})}},
        ExecCase{"SpaceEscapeSeparates", R"(player\s--x %f)", {kOne}, QList<QStringList>{withFiles(line({"player", "--x"}), {kOne})}},
        ExecCase{"ManySpaces", "  player   %f  ", {kOne}, QList<QStringList>{withFiles(line({"player"}), {kOne})}},
        ExecCase{"PercentInQuotes", R"(player "100%%" %f)", {kOne}, QList<QStringList>{withFiles(line({"player", "100%"}), {kOne})}},
        // Refused lines.
        ExecCase{"Empty", "", {kOne}, kRefused},
        ExecCase{"OnlySpaces", "   ", {kOne}, kRefused},
        ExecCase{"QuoteLeftOpen", R"(player "abc %f)", {kOne}, kRefused},
        ExecCase{"QuoteInsideAnArgument", R"(player --x="a b" %f)", {kOne}, kRefused},
        ExecCase{"TextAfterAQuote", R"(player "a"b %f)", {kOne}, kRefused},
        ExecCase{"UnknownCode", "player %x", {kOne}, kRefused},
        ExecCase{"PercentAtTheEnd", "player %", {kOne}, kRefused},
        ExecCase{"CodeInsideQuotes", R"(player "%f")", {kOne}, kRefused},
        ExecCase{"TwoFileCodes", "player %f %U", {kOne}, kRefused},
        ExecCase{"ListInsideAnArgument", "player --files=%F", {kOne}, kRefused},
        ExecCase{"IconInsideAnArgument", "player x%i %f", {kOne}, kRefused},
        ExecCase{"ProgramIsACode", "%f", {kOne}, kRefused},
        ExecCase{"ProgramWithEquals", "A=b player %f", {kOne}, kRefused},
        ExecCase{"EmptyProgram", R"("" %f)", {kOne}, kRefused},
        ExecCase{"SemicolonOutsideQuotes", "sh -c foo;bar %f", {kOne}, kRefused},
        ExecCase{"DollarOutsideQuotes", "player $HOME %f", {kOne}, kRefused},
        ExecCase{"SingleQuotes", "player 'a b' %f", {kOne}, kRefused},
        ExecCase{"PipeOutsideQuotes", "player a|b %f", {kOne}, kRefused},
        ExecCase{"BacktickInQuotes", R"(player "`x`" %f)", {kOne}, kRefused},
        ExecCase{"DollarInQuotes", R"(player "$HOME" %f)", {kOne}, kRefused},
        ExecCase{"UnknownEscapeInQuotes", R"(player "\a" %f)", {kOne}, kRefused},
        ExecCase{"TabOutsideQuotes", "player\t%f", {kOne}, kRefused}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A file's name is an argument of its own however it is spelled: nothing in it reaches a shell or
// splits it.
TEST(DesktopExec, AFilesNameIsOneArgumentWhateverItHolds)
{
    // The name contains a %f of its own, which must come out unchanged: text put in for a code is
    // not searched for codes again.
    const QString odd = QStringLiteral("/books/A \"quoted\" $HOME `id`; rm -rf ~ 'x' %f.m4b");
    // The closing %% has to become an argument with a single percent sign, which shows that
    // expansion carries on properly after the inserted name.
    const std::optional<DesktopExec> exec = DesktopExec::parse(QStringLiteral("player --file=%f %%"));
    ASSERT_TRUE(exec);
    const QList<QStringList> asFile{{QStringLiteral("player"), QStringLiteral("--file=") + odd, QStringLiteral("%")}};
    EXPECT_EQ(exec->commandLines({odd}, kEntry), asFile);
    const std::optional<DesktopExec> urls = DesktopExec::parse(QStringLiteral("player %U"));
    ASSERT_TRUE(urls);
    // Spaces, double quotes, backticks and the percent sign are encoded, so %f in the name reads
    // %25f. The characters $, ;, ~ and ' may stand in a URL path and stay as they are.
    const QList<QStringList> asUrl{
        {QStringLiteral("player"), QStringLiteral("file:///books/A%20%22quoted%22%20$HOME%20%60id%60;%20rm%20-rf%20~%20'x'%20%25f.m4b")}};
    EXPECT_EQ(urls->commandLines({odd}, kEntry), asUrl);
}

TEST(DesktopExec, NoIconGivesNoIconArguments)
{
    const std::optional<DesktopExec> exec = DesktopExec::parse(QStringLiteral("player %i %F"));
    ASSERT_TRUE(exec);
    EXPECT_EQ(exec->files(), DesktopExec::Files::FileList);
    const QList<QStringList> started{withFiles(line({"player"}), {kOne})};
    // The default entry has no icon text, so %i must add neither --icon nor an empty argument:
    // "player %i %F" shrinks to the program and the path.
    EXPECT_EQ(exec->commandLines({kOne}, DesktopExec::Entry{}), started);
}

} // namespace
