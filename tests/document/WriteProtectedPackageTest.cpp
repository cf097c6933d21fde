// A package of the user's own whose folders forbid them to change it (copied from a disc, or from a
// backup that kept the modes): it opens and can be edited, it cannot be saved in place, and Save As
// makes a package that is the user's own to change, whose folders take new audio.
#include "DocumentFixtures.h"

#include "support/AsNobody.h"
#include "support/QtPrinters.h"

#include <QScopeGuard>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ProtectedCase {
    const char* name;
    QStringList readOnlyFolders; // relative to the package; "" is the package itself
    bool readOnlyFiles;
};

void PrintTo(const ProtectedCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteProtectedPackage : public DocumentTest, public ::testing::WithParamInterface<ProtectedCase> {
protected:
    static mode_t modeOf(const QString& path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // Every item below the folder, the folder too, that its owner may not change as the kind of item
    // it is (a folder: read, write, search; a file: read, write), or that is not this user's.
    static QStringList notTheUsersToChange(const QString& folder)
    {
        QStringList found;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        QStringList items{folder};
        while (it.hasNext())
            items.append(it.next());
        for (const QString& item : std::as_const(items)) {
            struct stat st;
            if (::lstat(QFile::encodeName(item).constData(), &st) != 0 || S_ISLNK(st.st_mode))
                continue;
            const mode_t wanted = S_ISDIR(st.st_mode) ? S_IRWXU : S_IRUSR | S_IWUSR;
            if ((st.st_mode & wanted) != wanted || st.st_uid != ::geteuid())
                found.append(QStringLiteral("%1 (%2, owner %3)").arg(item.mid(folder.size())).arg(st.st_mode & 07777, 0, 8).arg(st.st_uid));
        }
        return found;
    }

    static void setModes(const QString& package, const ProtectedCase& c, bool protect)
    {
        if (c.readOnlyFiles) {
            QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                ::chmod(QFile::encodeName(it.next()).constData(), protect ? 0444 : 0644);
        }
        // The deepest first when protecting, so that each folder is still open while its inner ones change.
        QStringList folders = c.readOnlyFolders;
        std::sort(folders.begin(), folders.end(), [&](const QString& a, const QString& b) { return protect ? a > b : a < b; });
        for (const QString& folder : std::as_const(folders))
            ::chmod(QFile::encodeName(package + QLatin1Char('/') + folder).constData(), protect ? 0555 : 0755);
    }
};

TEST_P(WriteProtectedPackage, IsSavedElsewhereAsTheUsersOwnToChange)
{
    if (AsNobody::ranInChild())
        return;
    const ProtectedCase& c = GetParam();
    const QString package = path(QStringLiteral("Disc/Book.lyrproj"));
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov"), QStringLiteral("Disc 1/two.mov")})});
    addTone(package, QStringLiteral("one.mov"));
    addTone(package, QStringLiteral("Disc 1/two.mov"));
    setModes(package, c, true);
    const auto restore = qScopeGuard([&] { setModes(package, c, false); });

    auto project = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(project->readFromURL(package));
    project->audioBook()->setTitle(QStringLiteral("Rescued"));
    project->updateChangeCount(true);
    if (c.readOnlyFolders.contains(QString())) {
        // In place it cannot be saved, and the user hears why.
        EXPECT_FALSE(project->saveToURL(package, LYRAudioBookProject::NSSaveOperation));
        EXPECT_EQ(m_shownErrors, QStringList{QStringLiteral("projectFileNotWritable")});
        m_shownErrors.clear();
    }

    const QString saved = path(QStringLiteral("Mine/Book.lyrproj"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(saved).absolutePath()));
    EXPECT_TRUE(project->saveToURL(saved, LYRAudioBookProject::NSSaveAsOperation)) << m_shownErrors.join(u' ').toStdString();
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u' ').toStdString();
    const QStringList closed = notTheUsersToChange(saved);
    EXPECT_TRUE(closed.isEmpty()) << "not the user's to change: " << closed.join(QStringLiteral(", ")).toStdString();
    for (const char* folder : {"Files", "Files/Disc 1", "Images"}) {
        QFile added(saved + QLatin1Char('/') + QString::fromLatin1(folder) + QStringLiteral("/added.wav"));
        EXPECT_TRUE(added.open(QIODevice::WriteOnly)) << folder << " takes no new file: " << added.errorString().toStdString();
    }
    auto reopened = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(reopened->readFromURL(saved));
    EXPECT_EQ(reopened->audioBook()->title(), QStringLiteral("Rescued"));
    for (const LYRAudioBookFilePtr& file : reopened->audioBook()->allFiles())
        EXPECT_FALSE(file->isMissing()) << file->filePath().toStdString();
    // The original is as it was.
    for (const QString& folder : c.readOnlyFolders)
        EXPECT_EQ(modeOf(package + QLatin1Char('/') + folder), mode_t(0555)) << folder.toStdString();
    EXPECT_EQ(platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap().value(QStringLiteral("title")),
              QStringLiteral("Stored"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, WriteProtectedPackage,
    ::testing::Values(ProtectedCase{"AsFromADisc", {QString(), QStringLiteral("Files"), QStringLiteral("Files/Disc 1"), QStringLiteral("Images")}, true},
                      ProtectedCase{"OnlyItsFilesFolder", {QStringLiteral("Files")}, false}),
    [](const ::testing::TestParamInfo<ProtectedCase>& p) { return std::string(p.param.name); });

} // namespace
