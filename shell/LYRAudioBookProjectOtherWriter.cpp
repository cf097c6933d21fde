// Another program that writes the open project (a second instance, a synced or shared folder): the
// save asks before it goes over that program's version.
#include "shell/LYRAudioBookProject.h"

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
        platform::resetError(error);
        return true;
    case 1:
        revertToContentsOfURL(m_fileURL);
        return false;
    default:
        return false;
    }
}
