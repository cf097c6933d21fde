// A project handed to the program from outside by a path that is not text: a folder named in Latin-1,
// "Ordner Caf\xE9", as a file manager or a shell hands it over, with "Ordner Caf\uFFFD" (its look-alike
// text) beside it holding another project. The real program, given the path as its argument or by a
// second start, refuses it by its bytes and opens neither; what its arguments name is read as bytes.
#include "platform/core/FileNameBytes.h"
#include "platform/core/PropertyList.h"
#include "shell/LYRStartup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(LYRWELL_BINARY_DIR "/lyrwell");

// The bytes as a printf(1) format that writes them back: all but plain letters and digits in octal.
QByteArray printfFormat(const QByteArray& bytes)
{
    QByteArray format;
    for (const char c : bytes) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' || c == '-')
            format += c;
        else
            format += '\\' + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
    }
    return format;
}

class ProjectPathsFromOutside : public testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kProgram))
            GTEST_SKIP() << "the program is not built";
        ASSERT_TRUE(m_home.isValid() && m_projects.isValid());
        m_in = QFile::encodeName(m_projects.path());
        m_lookAlike = m_projects.path() + QStringLiteral("/Ordner Caf\uFFFD/book.lyrproj");
        writePackage(m_lookAlike);
        // The real one is made under a text name, then given its Latin-1 name.
        writePackage(m_projects.path() + QStringLiteral("/Latin/book.lyrproj"));
        m_latinFolder = m_in + "/Ordner Caf\xE9";
        ASSERT_EQ(::rename(QByteArray(m_in + "/Latin").constData(), m_latinFolder.constData()), 0);
        m_latin = m_latinFolder + "/book.lyrproj";
    }
    void TearDown() override
    {
        for (QProcess* app : {&m_first, &m_second}) {
            app->kill();
            app->waitForFinished(10000);
        }
        // Back under a text name, which the temporary folder's own clean-up can take away.
        if (!m_latinFolder.isEmpty())
            ::rename(m_latinFolder.constData(), QByteArray(m_in + "/Latin").constData());
    }

    static void writePackage(const QString& package)
    {
        for (const char* folder : {"/Files", "/Images"})
            ASSERT_TRUE(QDir().mkpath(package + QString::fromLatin1(folder)));
        const QVariantMap book{{QStringLiteral("chapters"), QVariantList()}, {QStringLiteral("title"), QStringLiteral("Book")}};
        ASSERT_TRUE(platform::PropertyList::writeFile(package + QStringLiteral("/Audiobook.plist"), book));
    }

    QProcessEnvironment environment(const char* locale) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        return env;
    }
    // Starts the program through the shell, which hands it the argument (none when empty) as these
    // bytes, where a QProcess argument is text; from the folder `folder` (bytes too) when given.
    void start(QProcess& app, const char* locale, const QByteArray& argument, const QByteArray& folder = QByteArrayLiteral("."))
    {
        app.setProcessEnvironment(environment(locale));
        const QString script = argument.isEmpty() ? QStringLiteral("cd \"$(printf \"$2\")\" && exec \"$0\"")
                                                  : QStringLiteral("cd \"$(printf \"$2\")\" && exec \"$0\" \"$(printf \"$1\")\"");
        app.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, kProgram, QString::fromLatin1(printfFormat(argument)),
                                              QString::fromLatin1(printfFormat(folder))});
        ASSERT_TRUE(app.waitForStarted(10000));
    }
    // The program's log, once it tells an open of a project or its refusal (or the time is up).
    QString logOnceOpened(const QProcess& app) const
    {
        QFile log(m_home.filePath(QStringLiteral("data/Lyrwell/Lyrwell.log")));
        QElapsedTimer clock;
        clock.start();
        QString text;
        while (!clock.hasExpired(30000) && app.state() == QProcess::Running) {
            if (log.open(QIODevice::ReadOnly)) {
                text = QString::fromUtf8(log.readAll());
                log.close();
            }
            if (text.contains(QStringLiteral("Opening document:")) || text.contains(QStringLiteral("cannot be read as text")))
                return text;
            const_cast<QProcess&>(app).waitForFinished(50);
        }
        return text;
    }
    void expectRefusedAndNothingOpened(const QString& log) const
    {
        EXPECT_TRUE(log.contains(QStringLiteral("The name of the project or of its folder cannot be read as text"))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("File:  ") + platform::FileNameBytes::escaped(m_latin))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Opening document:"))) << "the look-alike opened: " << log.toStdString();
    }

    QTemporaryDir m_home, m_projects;
    QByteArray m_in, m_latinFolder, m_latin;
    QString m_lookAlike;
    QProcess m_first, m_second;
};

struct ArgumentCase {
    const char* name;
    const char* locale;
    bool relative; // given as "book.lyrproj" from inside its folder
};

void PrintTo(const ArgumentCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProjectPathArgument : public ProjectPathsFromOutside, public testing::WithParamInterface<ArgumentCase> {};

TEST_P(ProjectPathArgument, IsRefusedByItsBytesAndTheLookAlikeStaysClosed)
{
    if (GetParam().relative)
        start(m_first, GetParam().locale, "book.lyrproj", m_latinFolder);
    else
        start(m_first, GetParam().locale, m_latin);
    expectRefusedAndNothingOpened(logOnceOpened(m_first));
}

INSTANTIATE_TEST_SUITE_P(Arguments, ProjectPathArgument,
                         testing::Values(ArgumentCase{"CLocale", "C", false}, ArgumentCase{"Utf8Locale", "C.UTF-8", false},
                                         ArgumentCase{"RelativeInsideTheFolder", "C.UTF-8", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ProjectPathsFromOutside, ASecondStartHandsThePathOverAndTheRunningCopyRefusesIt)
{
    start(m_first, "C.UTF-8", {});
    // The running copy listens once its channel's socket is there.
    const QString socket = m_home.filePath(QStringLiteral("lyrwell-offscreen"));
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(socket) && !clock.hasExpired(30000) && m_first.state() == QProcess::Running)
        m_first.waitForFinished(50);
    ASSERT_TRUE(QFileInfo::exists(socket)) << "the first copy does not listen";

    start(m_second, "C", m_latin);
    ASSERT_TRUE(m_second.waitForFinished(30000));
    EXPECT_EQ(m_second.exitCode(), 0) << "the second start did not hand the path over";
    expectRefusedAndNothingOpened(logOnceOpened(m_first));
}

// --- What the arguments name --------------------------------------------------------------------------

// The working folder, entered by its bytes for as long as the object lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const QByteArray& folder) : m_before(QFile::encodeName(QDir::currentPath()))
    {
        m_entered = ::chdir(folder.constData()) == 0;
    }
    ~WorkingFolder() { [[maybe_unused]] const int back = ::chdir(m_before.constData()); }
    bool entered() const { return m_entered; }

private:
    QByteArray m_before;
    bool m_entered = false;
};

TEST_F(ProjectPathsFromOutside, TheArgumentsAreTheirOwnBytesMadeAbsoluteOptionsLeftOut)
{
    const WorkingFolder inside(m_latinFolder);
    ASSERT_TRUE(inside.entered());
    const QByteArray lookAlike = QFile::encodeName(m_lookAlike);
    const char* const argv[] = {"lyrwell", "book.lyrproj", "--verbose", m_latin.constData(), lookAlike.constData(), "../Latin/./x.lyrproj"};
    EXPECT_EQ(LYRStartup::projectPathsInArguments(int(std::size(argv)), argv),
              (QList<QByteArray>{m_latin, m_latin, lookAlike, m_latinFolder + "/../Latin/./x.lyrproj"}));
    // A path that is text is cleaned as the toolkit cleans paths.
    const WorkingFolder projects(m_in);
    const char* const text[] = {"lyrwell", "Ordner/../book.lyrproj"};
    EXPECT_EQ(LYRStartup::projectPathsInArguments(2, text), QList<QByteArray>{m_in + "/book.lyrproj"});
}

} // namespace
