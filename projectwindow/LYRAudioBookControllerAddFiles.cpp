// Adding files to the project window: the outline's drop entry and the selection of the new chapters.
#include "projectwindow/LYRAudioBookController.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "controls/TAVONSViewAdditions.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKLog.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRBookAdding.h"
#include "projectwindow/LYRRunGuard.h"
#include "ui_AudioBookController.h"
#include "views/TAVOFocusReturn.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

bool LYRAudioBookController::containsFileTypesThatCanBeOpened(const QStringList& paths) const
{
    return std::any_of(paths.cbegin(), paths.cend(), [](const QString& p) { return LYRBookAdding::fileTypeCanBeOpened(p); });
}

void LYRAudioBookController::openDraggedFiles(const QStringList& paths, qint64 index, const LYRAddedPaths::Refusals& refused)
{
    QElapsedTimer timer;
    timer.start();
    if ((paths.isEmpty() && refused.isEmpty()) || isRunning())
        return;
    // A whole audio CD is imported as the disc it is, as Add Files does with it.
    if (pathsAreWholeAudioCD(paths)) {
        QTimer::singleShot(1, this, [this] { window_ImportCD(); });
        return;
    }
    // The keys act on the new chapters at once, as after Add Files: the outline has the keyboard once
    // the run's sheet has gone, in the window that the drag from another program left behind.
    if (m_window && m_ui)
        m_window->makeFirstResponder(m_ui->window_AudioBook_Outline);
    const TAVOFocusReturn focusReturn(m_window);
    QKErrorController::removeAllErrors();
    LYRAddedPaths::Refusals refusals = refused;
    const QStringList expanded = LYRBookAdding::recursiveFilePathsForFilePaths(paths, &refusals);
    const QList<LYRAudioBookChapterPtr> chapters = m_adding->addFiles(expanded, {}, {}, {}, index, refusals);
    if (!chapters.isEmpty())
        selectChapters(chapters);
    QKLog(QStringLiteral("Time to add files:  %.2fs"), double(timer.elapsed()) / 1000.0);
}

void LYRAudioBookController::reloadOutlineSelecting(const LYRAudioBookChapterPtr& chapter)
{
    if (!isWindowLoaded() || !m_ui || !m_audioBook)
        return;
    TAVOOutlineView* outline = m_ui->window_AudioBook_Outline;
    outline->reloadData();
    if (!chapter)
        return;
    const int index = int(m_audioBook->chapters().indexOf(chapter));
    const QModelIndex item = m_outlineModel->index(index, 0);
    if (const int row = outline->rowForItem(item); row >= 0) {
        outline->selectRows({row});
        outline->scrollTo(item);
    }
    window_PopulateForSelection();
}

void LYRAudioBookController::selectChapters(const QList<LYRAudioBookChapterPtr>& chapters)
{
    if (m_adding->selectChaptersHook())
        m_adding->selectChaptersHook()(chapters);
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
