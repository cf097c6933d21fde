// The audio and images the book names, and the save that says so when the list it writes names files
// that are not in the package (another writer removed them, or they never arrived).
#include "shell/LYRAudioBookProject.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include <QDir>
#include <QFileInfo>

QSet<QString> LYRAudioBookProject::namedPaths() const
{
    QSet<QString> paths;
    if (!m_audioBook)
        return paths;
    for (const LYRAudioBookFilePtr& file : m_audioBook->allFiles())
        if (const QString path = file->absoluteFilePath(); !path.isEmpty())
            paths.insert(QDir::cleanPath(path));
    for (const LYRAudioBookChapterPtr& chapter : m_audioBook->allChapters())
        if (!chapter->imagePath().isEmpty() && !chapter->absoluteImagePath().isEmpty())
            paths.insert(QDir::cleanPath(chapter->absoluteImagePath()));
    return paths;
}

QSet<QString> LYRAudioBookProject::listedAudioFiles() const
{
    QSet<QString> listed;
    QList<LYRAudioBookFilePtr> files = m_savedAudioBookFiles;
    if (m_audioBook)
        files += m_audioBook->allFiles();
    for (const LYRAudioBookFilePtr& file : std::as_const(files))
        if (!file->filePath().isEmpty())
            listed.insert(QDir::cleanPath(file->filePath()));
    return listed;
}

QMap<QString, QString> LYRAudioBookProject::missingNamedFiles(const QString& package) const
{
    QMap<QString, QString> missing;
    if (!m_audioBook)
        return missing;
    // Entries that lead out of the package were told of when the project opened, and are never read.
    const auto check = [&](const QString& folder, const QString& entry, const LYRAudioBookChapter* chapter, const char* what) {
        if (entry.isEmpty() || !LYRAudioBookChapter::isContainedRelativePath(entry))
            return;
        const QString relative = folder + QLatin1Char('/') + entry;
        const QString path = package + QLatin1Char('/') + relative;
        if (QFileInfo::exists(path))
            return;
        missing.insert(QDir::cleanPath(relative), QStringLiteral("Chapter \"%1\":  %2 (%3)")
                                                      .arg(chapter ? chapter->name() : QString(), path, QLatin1String(what)));
    };
    for (const LYRAudioBookFilePtr& file : m_audioBook->allFiles())
        check(kFilesFolderName, file->filePath(), file->parent(), "missing");
    for (const LYRAudioBookChapterPtr& chapter : m_audioBook->allChapters())
        check(kImagesFolderName, chapter->imagePath(), chapter.get(), "image missing");
    return missing;
}

bool LYRAudioBookProject::reportMissingNamedFiles(const QString& package)
{
    const QMap<QString, QString> missing = missingNamedFiles(package);
    const QStringList told = std::exchange(m_reportedMissing, missing.keys());
    // Said once: the next saves (the autosaves among them) that find the same files missing say no more.
    if (std::all_of(missing.keyBegin(), missing.keyEnd(), [&](const QString& path) { return told.contains(path); }))
        return false;
    addErrorWithMessage(QStringLiteral("projectFilesMissing"),
                        tr("The project was saved, but its chapters name files that are not in the project package: "
                           "another program, or Lyrwell open on another computer, may have removed them. Put them back "
                           "into the package, or remove the chapters or images that name them and save again; until then "
                           "the audiobook cannot be built."),
                        QStringList(missing.values()).join(QLatin1Char('\n')));
    return true;
}
