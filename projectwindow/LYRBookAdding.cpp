// Adding files to the project window: the start of the add run (LYRAddFilesRun), the file-type test and
// folder expansion.
#include "projectwindow/LYRBookAdding.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "foundation/QKKitText.h"
#include "foundation/QKLog.h"
#include "projectwindow/LYRAddFilesRun.h"
#include "projectwindow/LYRAudioBookOutlineHost.h"
#include "projectwindow/LYRBookAddingHost.h"
#include "projectwindow/LYRRunGuard.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

bool finderLess(const QString& a, const QString& b)
{
    return QKFinderCompareStrings(a, b) < 0;
}

bool isHiddenName(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

// The entries of a folder that the program can hold, hidden names left out; the others go to `refused`.
QStringList entriesOfFolder(const QString& folder, LYRAddedPaths::Refusals* refused)
{
    using platform::FileNameBytes;
    const QByteArray bytes = QFile::encodeName(folder);
    QStringList entries;
    for (const QByteArray& name : FileNameBytes::namesInFolder(bytes).value_or(QList<QByteArray>())) {
        if (name.startsWith('.'))
            continue;
        const QByteArray path = bytes.endsWith('/') ? bytes + name : bytes + '/' + name;
        if (const FileNameBytes::Fault fault = FileNameBytes::faultOf(path); fault != FileNameBytes::Fault::None) {
            if (refused)
                LYRAddedPaths::refuse(*refused, path, fault);
            continue;
        }
        entries.append(QFile::decodeName(path));
    }
    return entries;
}

// The files of `paths` in Finder order, hidden names left out, folders expanded depth first. A link to a
// folder is followed only where the user named it (`followFolderLinks`): met inside a folder, it could
// lead back up and never end.
QStringList filesOf(QStringList paths, bool followFolderLinks, LYRAddedPaths::Refusals* refused)
{
    std::sort(paths.begin(), paths.end(), finderLess);
    QStringList out;
    for (const QString& path : std::as_const(paths)) {
        if (isHiddenName(path))
            continue;
        const QFileInfo info(path);
        if (info.isDir() && (followFolderLinks || !info.isSymLink()))
            out += filesOf(entriesOfFolder(path, refused), false, refused);
        else if (!info.isDir())
            out.append(path);
    }
    return out;
}

} // namespace

LYRBookAdding::LYRBookAdding(LYRBookAddingHost& host) : m_host(host) {}

LYRBookAdding::~LYRBookAdding() = default;

LYRBookAdding::ChapterList LYRBookAdding::addFiles(const QStringList& files, const LYRAddedPaths::Refusals& refused)
{
    return addFiles(files, {}, {}, {}, -1, refused);
}

LYRBookAdding::ChapterList LYRBookAdding::addFiles(const QStringList& files, const QVariantList& timeRanges,
                                                   const QStringList& names, const QVariantList& images,
                                                   qint64 atChapter, const LYRAddedPaths::Refusals& refused)
{
    // One run at a time: nothing the window offers can start another meanwhile.
    if (m_host.addingRuns().isRunning())
        return {};
    const LYRRunGuard::Scope scope(m_host.addingRuns(), LYRRunGuard::Kind::AddFiles);
    // The last run's copier has stopped by now, or is left to finish alone.
    m_run.reset();
    m_run = std::make_unique<LYRAddFilesRun>(m_host);
    return m_run->run(files, timeRanges, names, images, atChapter, refused);
}

bool LYRBookAdding::fileTypeCanBeOpened(const QString& givenPath)
{
    if (givenPath.endsWith(QLatin1String(".zab"), Qt::CaseInsensitive))
        return true;
    // Symbolic links stand for aliases: the target's type decides.
    QFileInfo info(givenPath);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (target.isEmpty())
            return true;
        info = QFileInfo(target);
    }
    if (!info.exists())
        return true;
    if (info.isDir())
        return true;
    // A FIFO, socket or device holds no file to add, whatever its name says.
    if (!info.isFile())
        return false;
    return LYRAudioBookOutlineHost::isOpenableFile(info.filePath());
}

QStringList LYRBookAdding::recursiveFilePathsForFilePaths(const QStringList& paths, LYRAddedPaths::Refusals* refused)
{
    return filesOf(paths, true, refused);
}

void LYRBookAdding::cancel()
{
    if (m_run)
        m_run->cancel();
    QKLog(QStringLiteral("CANCELED"));
}

bool LYRBookAdding::isAddingFiles() const
{
    return m_run && m_run->showsProgress();
}

float LYRBookAdding::progressValue() const
{
    return m_run ? m_run->progressValue() : 0.0f;
}
