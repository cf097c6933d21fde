/*
 * Answers what the adding of files asks by forwarding each call to the project window's
 * controller. It looks everything up at the moment of the call and keeps only a reference, so the
 * controller must outlive it. The progress sheet's opening and closing begin and end an input
 * block on the same guard that addingRuns() hands out.
 */
#include "projectwindow/LYRBookAddingWindowHost.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRRunGuard.h"
#include "views/TAVOWindow.h"

std::shared_ptr<LYRAudioBook> LYRBookAddingWindowHost::addFilesBook() const
{
    return m_controller.audioBook();
}

LYRAudioBookProject* LYRBookAddingWindowHost::addFilesDocument() const
{
    return m_controller.document();
}

LYRBookFolders& LYRBookAddingWindowHost::addFilesFolders() const
{
    return m_controller.folders();
}

QWidget* LYRBookAddingWindowHost::addFilesParentWindow()
{
    return m_controller.window();
}

void LYRBookAddingWindowHost::addFilesSheetOpened(QWidget* sheet)
{
    m_controller.runs().beginInputBlock(sheet);
}

void LYRBookAddingWindowHost::addFilesSheetClosed()
{
    m_controller.runs().endInputBlock();
}

void LYRBookAddingWindowHost::addFilesInsertChapters(const QList<std::shared_ptr<LYRAudioBookChapter>>& chapters, qint64 index)
{
    m_controller.insertChapters(chapters, index);
}

LYRRunGuard& LYRBookAddingWindowHost::addingRuns() const
{
    return m_controller.runs();
}
