// What a failed add tells: the error of its step, with the details that name the source and where its
// copy was to go, and a message that says what happened where the disk, the volume or another program
// was in the way (no "damaged", no "permission" where none is missing). Nothing of the copy is left.
#include "AddingFixtures.h"

#include "platform/core/FaultInjection.h"
#include "projectwindow/LYRAudioBookController.h"
#include "support/FaultFixtures.h"

#include <QProcess>
#include <QRegularExpression>

#include <functional>
#include <iostream>

namespace {

class AddMessages;

struct MessageCase {
    const char* name;
    // Runs the add of in/voice.wav as the case has it (AddMessages::addAndTell); none when the
    // condition cannot be made here.
    std::function<std::optional<QByteArray>(AddMessages&)> under;
    const char* error;
    const char* says;
    // What stays in the package's Files folder (another program's file).
    QStringList left;
};

class AddMessages : public AddingTest, public ::testing::WithParamInterface<MessageCase> {
public:
    void SetUp() override
    {
        AddingTest::SetUp();
        ErrorWindowRecorder::install([this](const QKErrorItemPtr& item) {
            if (!item->isScope())
                m_shown.append(QStringList{QStringLiteral("error"), item->name(), item->title(), item->message(), item->details()}
                                   .join(u'\t')
                                   .replace(u'\n', u' '));
        });
        ASSERT_TRUE(QDir().mkpath(files()));
        AudioFixtures::Tone t;
        t.seconds = 1;
        ASSERT_TRUE(QDir().mkpath(source(QString())));
        ASSERT_TRUE(AudioFixtures::writeToneWav(voice(), t));
    }
    void TearDown() override
    {
        platform::FaultInjection::setHook({});
        AddingTest::TearDown();
    }

    QString files() const { return package + QStringLiteral("/Files"); }
    QString voice() const { return source(QStringLiteral("voice.wav")); }
    // Where a child process that runs the add under a mount of its own finds the package.
    static inline const char* const kChildPackage = "LYRWELL_ADD_MESSAGES_PACKAGE";

    // The add, then one line for each error shown ("error", name, title, message, details) and one for
    // each item in the Files folder ("left", name), their parts split by tabs.
    QByteArray addAndTell()
    {
        m_shown.clear();
        const QList<LYRAudioBookChapterPtr> added = controller->adding().addFiles({voice()});
        QStringList lines = m_shown;
        if (!added.isEmpty())
            lines.append(QStringLiteral("added"));
        for (const QString& name : QDir(files()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            lines.append(QStringLiteral("left\t") + name);
        return lines.join(u'\n').toUtf8();
    }

private:
    QStringList m_shown;
};

TEST_P(AddMessages, SayWhatHappened)
{
    const MessageCase& c = GetParam();
    const std::optional<QByteArray> answer = c.under(*this);
    if (!answer)
        GTEST_SKIP() << "the condition cannot be made here (a private mount needs the right to mount)";
    const QStringList lines = QString::fromUtf8(*answer).split(u'\n', Qt::SkipEmptyParts);
    const QStringList errors = lines.filter(QRegularExpression(QStringLiteral("^error\t")));
    ASSERT_EQ(errors.size(), 1) << answer->toStdString();
    const QStringList parts = errors.first().split(u'\t');
    ASSERT_EQ(parts.size(), 5) << answer->toStdString();
    EXPECT_EQ(parts[1], QString::fromLatin1(c.error));
    const QString& message = parts[3];
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("damaged")) || parts[2].contains(QStringLiteral("open the file"))) << parts[2].toStdString()
                                                                                                                   << ": " << message.toStdString();
    if (QString::fromUtf8(c.says) != QStringLiteral("permission")) {
        EXPECT_FALSE(message.contains(QStringLiteral("permission"))) << message.toStdString();
    }
    EXPECT_TRUE(parts[4].contains(parts[1] == QStringLiteral("unableToLoadMovie") ? QStringLiteral("/voice.wav") : files()))
        << parts[4].toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("added")));
    QStringList left;
    for (const QString& line : lines.filter(QRegularExpression(QStringLiteral("^left\t"))))
        left.append(line.mid(5));
    EXPECT_EQ(left, c.left) << answer->toStdString();
}

// The file that holds the name cannot be made, for the system's reason `errorNumber`.
template <int errorNumber>
std::optional<QByteArray> failingWith(AddMessages& test)
{
    const FailingSteps failing([](qint64) { return errorNumber; }, "reservation: ");
    return test.addAndTell();
}

// The add, run again by a child process of this test program that sees the package's `folder` as
// `mount` (a shell command given the folder as "$1") makes it first, in a mount namespace of its own
// that nothing else sees; none when the mount cannot be made here.
std::optional<QByteArray> addUnderMount(AddMessages& test, const QString& folder, const QString& mount)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(AddMessages::kChildPackage), test.package);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                            QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                            mount + QStringLiteral(" && exec \"$2\" --gtest_filter=AddMessagesInChild.Adds"),
                                            QStringLiteral("sh"), folder, QCoreApplication::applicationFilePath()});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return QByteArray("<the child process did not end>");
    }
    const QByteArray output = child.readAllStandardOutput();
    if (!output.contains("[==========]"))
        return std::nullopt; // the mount failed before the test program started
    const qsizetype begin = output.indexOf("<<answer\n"), end = output.indexOf("\nanswer>>");
    return begin < 0 || end < begin ? QByteArray("<no answer>\n") + output : output.mid(begin + 9, end - begin - 9);
}

std::optional<QByteArray> outOfFiles(AddMessages& test)
{
    // A memory volume whose one file is its root folder.
    return addUnderMount(test, test.files(), QStringLiteral("mount -t tmpfs -o nr_inodes=1,size=1m tmpfs \"$1\""));
}

std::optional<QByteArray> readOnly(AddMessages& test)
{
    return addUnderMount(test, test.package, QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\""));
}

std::optional<QByteArray> nameTakenMeanwhile(AddMessages& test)
{
    // Another program puts a file of its own in the reserved one's place as the copy is about to take it.
    platform::FaultInjection::setHook([&test](const char* step) {
        if (QByteArray(step) != "reservation: give the name")
            return;
        const QString held = test.files() + QStringLiteral("/voice.mov");
        QFile::remove(held);
        QFile theirs(held);
        if (theirs.open(QIODevice::WriteOnly))
            theirs.write("theirs");
    });
    return test.addAndTell();
}

std::optional<QByteArray> filesLinkOut(AddMessages& test)
{
    const QString outside = test.dir.path() + QStringLiteral("/outside");
    if (!QDir().mkpath(outside) || !QDir(test.files()).removeRecursively() || !QFile::link(outside, test.files()))
        return QByteArray("<the link could not be made>");
    QByteArray answer = test.addAndTell();
    if (!QDir(outside).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        answer.append("\nwritten outside the package");
    return answer;
}

// The add as a case of AddMessages runs it under a mount of its own: started only by that case, on
// the package it names.
class AddMessagesInChild : public AddMessages {};

TEST_F(AddMessagesInChild, Adds)
{
    if (!qEnvironmentVariableIsSet(kChildPackage))
        GTEST_SKIP() << "runs only as the child of a case of AddMessages";
    package = qEnvironmentVariable(kChildPackage);
    project->setFileURL(package);
    std::cout << "<<answer\n" << addAndTell().toStdString() << "\nanswer>>" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, AddMessages,
    ::testing::Values(
        MessageCase{"VolumeOutOfFiles", outOfFiles, "unableToLoadMovie", "can hold no more files", {}},
        MessageCase{"DiskFull", failingWith<ENOSPC>, "unableToLoadMovie", "is full", {}},
        MessageCase{"ReadOnlyVolume", readOnly, "filesFolderNotWritable", "can only be read", {}},
        MessageCase{"ReadOnlyAsItIsWritten", failingWith<EROFS>, "unableToLoadMovie",
                    "can only be read", {}},
        MessageCase{"NameTakenMeanwhile", nameTakenMeanwhile, "unableToLoadMovie", "Another program put a file named “voice.mov”",
                    {QStringLiteral("voice.mov")}},
        MessageCase{"FilesALinkOutOfThePackage", filesLinkOut, "filesFolderNotWritable", "outside the project package", {}},
        MessageCase{"NoPermission", failingWith<EACCES>, "unableToLoadMovie", "permission", {}}),
    [](const ::testing::TestParamInfo<MessageCase>& p) { return std::string(p.param.name); });

} // namespace
