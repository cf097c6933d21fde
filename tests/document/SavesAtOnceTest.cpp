// Copies of the program saving new projects in one folder at the same moment: each save builds its
// package under a hidden name beside its destination, and no copy takes another copy's hidden folder
// for a leftover of a killed save.
#include "DocumentFixtures.h"

#include "shell/LYRProjectPackage.h"
#include "support/CopiesAtOnce.h"
#include "support/QtPrinters.h"

namespace {

class SavesAtOnceTest : public DocumentTest {
public:
    void TearDown() override
    {
        QFile::remove(LYRProjectPackage::pendingSavesJournalPath());
        DocumentTest::TearDown();
    }

    // A new project saved as `package` through the save panel, as the New command saves it.
    bool saveNewProject(const QString& package, QByteArray* text)
    {
        m_savePanelAnswers = {package};
        auto project = std::make_shared<LYRAudioBookProject>();
        const bool saved = project->saveDocument();
        *text = (m_shownErrors + m_shownMessages + m_shownDetails).join(u'\n').toUtf8();
        return saved && QFileInfo(package + QStringLiteral("/Audiobook.plist")).isFile();
    }
};

TEST_F(SavesAtOnceTest, FourCopiesMakingNewProjectsInOneFolderAtOnceAllSave)
{
    constexpr int kCopies = 4;
    constexpr int kRounds = 40;
    const QString folder = path(QStringLiteral("projects"));
    ASSERT_TRUE(QDir().mkpath(folder));
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto packageOf = [&](int copy) { return folder + QStringLiteral("/r%1-p%2.lyrproj").arg(round).arg(copy + 1); };
        const QList<CopiesAtOnce::Answer> answers =
            CopiesAtOnce::forked(kCopies, [&](int copy, QByteArray* text) { return saveNewProject(packageOf(copy), text); });
        for (int copy = 0; copy < kCopies; ++copy) {
            const CopiesAtOnce::Answer& answer = answers.value(copy);
            EXPECT_TRUE(answer.ended) << "round " << round << ", copy " << copy + 1 << " did not end by itself";
            if (!answer.succeeded) {
                ++failed;
                ADD_FAILURE() << "round " << round << ": the save of " << packageOf(copy).toStdString()
                              << " failed: " << answer.text.toStdString();
            }
        }
    }
    EXPECT_EQ(failed, 0) << "of " << kCopies * kRounds << " saves";
    const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left.size(), kCopies * kRounds);
    for (const QString& name : left)
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << "left beside the projects: " << name.toStdString();
}

} // namespace
