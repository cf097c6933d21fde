// A build killed while it writes its part, its audio decoded and encoded on every core: no part is left
// that looks finished, and nothing of the packets that waited for their turn; only the writer's own
// media spool, which the next launch sweeps away with the build folder.
#include "BuildFixtures.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

constexpr const char* kPackageVariable = "LYRWELL_KILLED_BUILD_PACKAGE";
constexpr const char* kFolderVariable = "LYRWELL_KILLED_BUILD_FOLDER";

// Says so on its standard output at the first report while the audio is written, then goes on.
class SayingDelegate : public LYRAudioBookDelegate {
public:
    bool audiobookShouldContinueWithPhase(LYRAudioBook*, qint64 phase, const QString&, double) override
    {
        if (phase == LYRAudioBook::kPhaseWriting && ++m_reports == 2) {
            std::printf("writing\n");
            std::fflush(stdout);
        }
        return true;
    }

private:
    int m_reports = 0;
};

class KilledBuild : public BuildTest {};

} // namespace

// Run by the test below in a process of its own, which it kills: builds every file of the package named
// in its environment, a chapter each.
TEST(KilledBuildChild, DISABLED_BuildsThePackageOfItsEnvironment)
{
    const QString package = qEnvironmentVariable(kPackageVariable), folder = qEnvironmentVariable(kFolderVariable);
    ASSERT_FALSE(package.isEmpty() || folder.isEmpty());
    TAVOPreferences::load();
    LYRAudioBook book;
    book.setAudioEncoder(0);
    book.setAudioSampleRate(32000);
    book.setAudioChannels(1);
    book.setAudioDataRate(64000);
    book.setAudioPassthrough(false);
    book.setPartsStyle(0);
    const QStringList files = QDir(package + QStringLiteral("/Files")).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(name);
        chapter->setResourcePath(package);
        chapter->addFile(LYRAudioBookFile::fileWithFilePath(name, package));
        book.addChapter(chapter);
    }
    SayingDelegate delegate;
    book.setDelegate(&delegate);
    book.writeToFolder(folder);
}

TEST_F(KilledBuild, LeavesNoPartAndNoPackets)
{
    for (int i = 0; i < 12; ++i)
        addSource(QStringLiteral("k%1.mp3").arg(i, 2, 10, QLatin1Char('0')), {QStringLiteral("mp3"), 20.0, 44100, 20.0 * i});
    const QString folder = buildFolder();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kPackageVariable), m_package);
    environment.insert(QString::fromLatin1(kFolderVariable), folder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KilledBuildChild.DISABLED_BuildsThePackageOfItsEnvironment"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray said;
    QEventLoop loop;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
        said += child.readAllStandardOutput();
        if (said.contains("writing\n"))
            loop.quit();
    });
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(said.contains("writing\n")) << "the child did not come to writing: " << said.toStdString()
                                            << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << "the build ended before it was killed";
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : left)
        EXPECT_TRUE(name.startsWith(QStringLiteral("..part0.media."))) << name.toStdString(); // the writer names it after the part
}
