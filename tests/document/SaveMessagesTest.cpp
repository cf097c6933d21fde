// What a refused save tells the user: what happened and what to do about it, for a project package that
// is a link and for a volume that can only be read. The project on disk stays as it was.
#include "DocumentFixtures.h"

#include "support/FaultFixtures.h"

namespace {

class SaveMessagesTest : public DocumentTest {
protected:
    std::shared_ptr<LYRAudioBookProject> openChanged(const QString& package, const QString& opened = QString())
    {
        writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(package, QStringLiteral("one.mov"));
        auto project = std::make_shared<LYRAudioBookProject>();
        const QString path = opened.isEmpty() ? package : opened;
        EXPECT_TRUE(project->readFromURL(path));
        project->setFileURL(path);
        project->audioBook()->setTitle(QStringLiteral("Changed"));
        project->updateChangeCount(true);
        m_shownErrors.clear();
        m_shownDetails.clear();
        m_shownMessages.clear();
        return project;
    }
    static QString textOf(const platform::Error& error)
    {
        return error.localizedDescription() + u' ' + error.localizedFailureReason();
    }
};

// The link is refused with the text of the package check, and the reason names where it leads and
// what to do; Save As, which the reason offers, makes a package folder of its own.
TEST_F(SaveMessagesTest, APackageThatIsALinkIsRefusedSayingWhereItLeadsAndSaveAsWorks)
{
    const QString real = path(QStringLiteral("disk/Book.lyrproj"));
    const QString link = path(QStringLiteral("projects/Book.lyrproj"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("projects"))));
    ASSERT_TRUE(QFile::link(real, link));
    auto project = openChanged(real, link);
    const auto before = treeState(real);

    platform::Error error;
    EXPECT_FALSE(project->saveToURL(link, LYRAudioBookProject::NSSaveOperation, &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to create project package folder."));
    const QString reason = error.localizedFailureReason();
    EXPECT_TRUE(reason.contains(real) && reason.contains(QStringLiteral("link")) && reason.contains(QStringLiteral("Save As")))
        << reason.toStdString();
    EXPECT_EQ(treeState(real), before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    const QString copy = path(QStringLiteral("projects/Copy.lyrproj"));
    ASSERT_TRUE(project->saveToURL(copy, LYRAudioBookProject::NSSaveAsOperation, &error)) << textOf(error).toStdString();
    EXPECT_TRUE(QFileInfo(copy).isDir() && !QFileInfo(copy).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral("/Files/one.mov")));
    EXPECT_EQ(platform::PropertyList::readFile(copy + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("title")),
              QStringLiteral("Changed"));
    EXPECT_EQ(treeState(real), before);
}

struct ReadOnlyCase {
    const char* name;
    // Where the save goes, relative to the read-only volume; empty: the project's own package there.
    const char* destination;
    bool newProject;
    const char* error;
    const char* advice;
};

class ReadOnlySave : public SaveMessagesTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// The error window says that the volume can only be read (not that a permission is missing) and what
// to do; nothing on the volume changes.
TEST_P(ReadOnlySave, SaysTheVolumeCanOnlyBeReadAndWhatToDo)
{
    const ReadOnlyCase& c = GetParam();
    const QString volume = path(QStringLiteral("volume"));
    std::shared_ptr<LYRAudioBookProject> project = c.newProject ? std::make_shared<LYRAudioBookProject>()
                                                                : openChanged(volume + QStringLiteral("/Book.lyrproj"));
    ASSERT_TRUE(QDir().mkpath(volume));
    const auto before = treeState(volume);
    const QString destination = *c.destination ? volume + QLatin1Char('/') + QString::fromLatin1(c.destination) : project->fileURL();
    const std::optional<QByteArray> answer = ReadOnlyVolume::run(volume, [&] {
        platform::Error error;
        const bool saved = project->saveToURL(destination, c.newProject || !*c.destination ? LYRAudioBookProject::NSSaveOperation
                                                                                             : LYRAudioBookProject::NSSaveAsOperation,
                                              &error);
        return (QStringList{saved ? QStringLiteral("saved") : QStringLiteral("refused"), m_shownErrors.join(u'|'),
                            m_shownMessages.join(u'|')})
            .join(u'\n')
            .toUtf8();
    });
    if (!answer)
        GTEST_SKIP() << "no read-only mount can be made here";
    const QStringList lines = QString::fromUtf8(*answer).split(u'\n');
    ASSERT_EQ(lines.size(), 3) << answer->toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("refused"));
    EXPECT_EQ(lines[1], QString::fromLatin1(c.error));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("can only be read")) && lines[2].contains(QString::fromLatin1(c.advice))
                && !lines[2].contains(QStringLiteral("permission")))
        << lines[2].toStdString();
    EXPECT_EQ(treeState(volume), before);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, ReadOnlySave,
    ::testing::Values(ReadOnlyCase{"SaveInPlace", "", false, "projectFileNotWritable", "Save As"},
                      ReadOnlyCase{"SaveAsBesideIt", "Other.lyrproj", false, "saveFolderNotWritable", "Choose a folder"},
                      ReadOnlyCase{"NewProject", "New.lyrproj", true, "saveFolderNotWritable", "Choose a folder"}),
    [](const ::testing::TestParamInfo<ReadOnlyCase>& p) { return std::string(p.param.name); });

} // namespace
