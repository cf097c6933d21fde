// Another program that writes the open project (a second instance, a synced or shared folder): the
// save asks before it goes over that program's version, and the clean-up at close keeps what it added.
#include "shell/LYRAudioBookProject.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "shell/LYRDocumentServices.h"

#include <QDir>
#include <QFileInfo>

bool LYRAudioBookProject::mayOverwriteChangedPackage(const QString& path, platform::Error* error)
{
    if (m_fileURL.isEmpty() || QDir::cleanPath(QFileInfo(m_fileURL).absoluteFilePath()) != path || !m_diskState.isTaken()
        || m_diskState.describes(m_fileURL))
        return true;
    platform::setError(error, platform::Error::userCancelled());
    // An autosave that comes while the question is up waits for the answer.
    if (m_askingAboutOtherWriter)
        return false;
    m_askingAboutOtherWriter = true;
    const auto& ask = LYRDocumentServices::shared().askAboutChangedProject;
    const int answer = ask ? ask(this) : 2;
    m_askingAboutOtherWriter = false;
    switch (answer) {
    case 0:
        m_otherWriterSeen = true;
        platform::resetError(error);
        return true;
    case 1:
        revertToContentsOfURL(m_fileURL);
        return false;
    default:
        return false;
    }
}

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
