// Adding files to the project window: the start of the add run (LYRAddFilesRun), the file-type test,
// folder expansion, the outline's drop entry and the selection of the new chapters.
#include "projectwindow/LYRAudioBookController.h"

#include "projectwindow/LYRAddFilesRun.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "controls/TAVONSViewAdditions.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKKitText.h"
#include "foundation/QKLog.h"
#include "foundation/TAVOFileManager_Category.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRRunGuard.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTimer>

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

QStringList recursiveFilePathsForFilePath(const QString& folder)
{
    QStringList entries = TAVOFileManager_Category::contentsOfDirectoryAtPath(folder, true);
    std::sort(entries.begin(), entries.end(), finderLess);
    QStringList out;
    for (const QString& path : std::as_const(entries)) {
        if (isHiddenName(path))
            continue;
        // A link to a folder is not followed: it could lead back up and never end.
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            out += recursiveFilePathsForFilePath(path);
        else if (!info.isDir())
            out.append(path);
    }
    return out;
}

} // namespace

QList<LYRAudioBookChapterPtr> LYRAudioBookController::addFiles(const QStringList& files)
{
    return addFiles(files, {}, {}, {}, -1);
}

QList<LYRAudioBookChapterPtr> LYRAudioBookController::addFiles(const QStringList& files, const QVariantList& timeRanges,
                                                               const QStringList& names, const QVariantList& images,
                                                               qint64 atChapter)
{
    // One run at a time: nothing the window offers can start another meanwhile.
    if (isRunning())
        return {};
    const LYRRunGuard::Scope scope(*m_runs, LYRRunGuard::Kind::AddFiles);
    // The last run's copier has stopped by now, or is left to finish alone.
    m_addRun.reset();
    m_addRun = std::make_unique<LYRAddFilesRun>(*this);
    return m_addRun->run(files, timeRanges, names, images, atChapter);
}

bool LYRAudioBookController::fileTypeCanBeOpened(const QString& givenPath) const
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
    return isOpenableFile(info.filePath());
}

bool LYRAudioBookController::containsFileTypesThatCanBeOpened(const QStringList& paths) const
{
    return std::any_of(paths.cbegin(), paths.cend(), [this](const QString& p) { return fileTypeCanBeOpened(p); });
}

QStringList LYRAudioBookController::recursiveFilePathsForFilePaths(const QStringList& paths)
{
    QStringList sorted = paths;
    std::sort(sorted.begin(), sorted.end(), finderLess);
    QStringList out;
    for (const QString& path : std::as_const(sorted)) {
        if (isHiddenName(path))
            continue;
        if (QFileInfo(path).isDir())
            out += recursiveFilePathsForFilePath(path);
        else
            out.append(path);
    }
    return out;
}

void LYRAudioBookController::openDraggedFiles(const QStringList& paths, qint64 index)
{
    QElapsedTimer timer;
    timer.start();
    if (paths.isEmpty() || isRunning())
        return;
    // A whole audio CD is imported as the disc it is, as Add Files does with it.
    if (pathsAreWholeAudioCD(paths)) {
        QTimer::singleShot(1, this, [this] { window_ImportCD(); });
        return;
    }
    QKErrorController::removeAllErrors();
    const QStringList expanded = recursiveFilePathsForFilePaths(paths);
    const QList<LYRAudioBookChapterPtr> chapters = addFiles(expanded, {}, {}, {}, index);
    if (!chapters.isEmpty())
        selectChapters(chapters);
    QKLog(QStringLiteral("Time to add files:  %.2fs"), double(timer.elapsed()) / 1000.0);
}

void LYRAudioBookController::selectChapters(const QList<LYRAudioBookChapterPtr>& chapters)
{
    if (m_selectChaptersHook)
        m_selectChaptersHook(chapters);
    TAVOOutlineView* outline = m_ui ? m_ui->window_AudioBook_Outline : nullptr;
    if (!outline || !m_outlineModel) {
        windowPopulateForSelection();
        return;
    }
    outline->clearSelection();
    if (chapters.isEmpty())
        return;
    // Only the rows the outline shows; the first of them is scrolled to two rows below the top.
    QList<int> rows;
    for (const LYRAudioBookChapterPtr& chapter : chapters)
        if (const int row = outline->rowForItem(m_outlineModel->indexOfChapter(chapter.get())); row >= 0)
            rows.append(row);
    outline->selectRows(rows);
    window_PopulateForSelection();
    if (rows.isEmpty())
        return;
    const QRect first = outline->visualRect(outline->itemAtRow(*std::min_element(rows.cbegin(), rows.cend())));
    const int top = outline->verticalScrollBar()->value() + first.top() - 2 * first.height();
    const int target = std::clamp(top, outline->verticalScrollBar()->minimum(), outline->verticalScrollBar()->maximum());
    QKNSClipViewAdditions::smoothScrollToPoint(outline, QPoint(outline->horizontalScrollBar()->value(), target));
}

void LYRAudioBookController::addFiles_Cancel()
{
    if (m_addRun)
        m_addRun->cancel();
    QKLog(QStringLiteral("CANCELED"));
}

bool LYRAudioBookController::isAddingFiles() const
{
    return m_addRun && m_addRun->showsProgress();
}

float LYRAudioBookController::addFilesProgressValue() const
{
    return m_addRun ? m_addRun->progressValue() : 0.0f;
}
