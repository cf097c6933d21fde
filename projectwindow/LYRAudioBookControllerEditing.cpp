// The chapter editing commands of the project window: Join, Split, Remove, Move Up, Move Down and Rename
// on the outline's selection. LYRChapterEditing does the work on the book; every change of the book's
// structure reaches the outline through outlineEdits().
#include "audiobook/LYRAudioBook.h"
#include "projectwindow/LYRAudioBookController.h"
#include "views/TAVOFocusReturn.h"
#include "projectwindow/LYRAudioBookOutlineDataSource.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRChapterEditing.h"
#include "projectwindow/LYRChapterRenameController.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/QKAlert.h"
#include "shell/TAVOApplication.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOTableDrawing.h"
#include "views/TAVOWindow.h"

#include <QItemSelectionModel>
#include <QPointer>
#include <utility>

namespace {

// The outline's side of the edits: each change of the book is made by the outline's model, which
// brackets it with its insert, remove and move signals, so the view keeps its expansion and rows. The
// outline's selection goes before the first change: every command selects what it made once it is done,
// and each range of the old selection would be carried through every change on the way.
class OutlineEdits final : public LYRChapterEdits {
public:
    OutlineEdits(LYRAudioBook& book, LYRAudioBookOutlineModel& model, QItemSelectionModel* selection)
        : LYRChapterEdits(book), m_model(model), m_selection(selection)
    {
    }

    void insertChapter(const LYRAudioBookChapterPtr& chapter, qint64 index) override
    {
        leaveSelection();
        m_model.placeChapter(chapter, int(index));
    }
    void removeChapter(const LYRAudioBookChapterPtr& chapter) override
    {
        leaveSelection();
        m_model.removeChapter(chapter.get());
    }
    void removeFile(const LYRAudioBookFilePtr& file) override
    {
        leaveSelection();
        m_model.removeFile(file.get());
    }
    // The model places an item before a row of the list as it stands.
    void moveChapter(const LYRAudioBookChapterPtr& chapter, qint64 index) override
    {
        leaveSelection();
        const int current = m_model.indexOfChapter(chapter.get()).row();
        m_model.placeChapter(chapter, int(index > current ? index + 1 : index));
    }
    void moveFile(const LYRAudioBookFilePtr& file, qint64 index) override
    {
        leaveSelection();
        const int current = m_model.indexOfFile(file.get()).row();
        m_model.placeFile(file, file->parent(), int(index > current ? index + 1 : index));
    }
    void removeDeadChapters() override { m_model.removeDeadChildren(); }
    void chaptersRenamed(const QList<LYRAudioBookChapterPtr>& chapters) override { m_model.chaptersRenamed(chapters); }
    // One change of the outline for each run of neighbouring rows.
    void insertChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index) override
    {
        leaveSelection();
        m_model.insertChapters(chapters, int(index));
    }
    void removeChapters(const QList<LYRAudioBookChapterPtr>& chapters) override
    {
        if (chapters.isEmpty())
            return;
        leaveSelection();
        m_model.removeChapters(chapters);
    }
    void removeFiles(const QList<LYRAudioBookFilePtr>& files) override
    {
        if (files.isEmpty())
            return;
        leaveSelection();
        m_model.removeFiles(files);
    }

private:
    void leaveSelection()
    {
        if (m_selection && !std::exchange(m_selectionLeft, true))
            m_selection->clearSelection();
    }

    LYRAudioBookOutlineModel& m_model;
    QItemSelectionModel* m_selection;
    bool m_selectionLeft = false;
};

} // namespace

std::unique_ptr<LYRChapterEdits> LYRAudioBookController::outlineEdits()
{
    return std::make_unique<OutlineEdits>(*m_audioBook, *m_outlineModel, m_ui->window_AudioBook_Outline->selectionModel());
}

bool LYRAudioBookController::outlineTakesCommand()
{
    if (isRunning() || !m_ui || !m_window || !m_audioBook || !m_outlineModel || m_window->attachedSheet()
        || m_outlineModel->audioBook() != m_audioBook)
        return false;
    return m_window->makeFirstResponder(m_ui->window_AudioBook_Outline);
}

QList<LYRAudioBookItem> LYRAudioBookController::bookItems(const QList<Item>& items) const
{
    QList<LYRAudioBookItem> result;
    for (const Item& item : items) {
        if (const LYRAudioBookChapterPtr chapter = m_outlineModel->chapterPtr(item.chapter))
            result.append(chapter);
        else if (const LYRAudioBookFilePtr file = m_outlineModel->filePtr(item.file))
            result.append(file);
    }
    return result;
}

void LYRAudioBookController::selectOutlineItems(const QList<LYRAudioBookItem>& items, bool scroll)
{
    TAVOOutlineView* outline = m_ui->window_AudioBook_Outline;
    QList<int> rows;
    for (const LYRAudioBookItem& item : items) {
        const QModelIndex index = std::holds_alternative<LYRAudioBookChapterPtr>(item)
                                      ? m_outlineModel->indexOfChapter(std::get<LYRAudioBookChapterPtr>(item).get())
                                      : m_outlineModel->indexOfFile(std::get<LYRAudioBookFilePtr>(item).get());
        if (const int row = outline->rowForItem(index); row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    outline->clearSelection();
    outline->selectRows(rows);
    if (scroll && !rows.isEmpty())
        outline->scrollTo(outline->itemAtRow(rows.first()));
}

void LYRAudioBookController::outlineEditDone(LYRAudioBookOutlineSelectionHold& hold)
{
    hold.release(true);
    markDocumentChanged();
}

QString LYRAudioBookController::packagePath() const
{
    return m_document ? m_document->fileURL() : QString();
}

// --- The commands ------------------------------------------------------------------------------------------

void LYRAudioBookController::window_Join()
{
    if (!outlineTakesCommand() || m_ui->window_AudioBook_Outline->selectedRows().size() < 2)
        return;
    LYRAudioBookOutlineSelectionHold hold(m_outlineDataSource);
    const LYRAudioBookChapterPtr chapter =
        LYRChapterEditing::join(*outlineEdits(), bookItems(window_Selection()), packagePath());
    if (!chapter)
        return;
    m_ui->window_AudioBook_Outline->expand(m_outlineModel->indexOfChapter(chapter.get()));
    selectOutlineItems({chapter}, true);
    outlineEditDone(hold);
}

void LYRAudioBookController::window_Split()
{
    if (!outlineTakesCommand())
        return;
    LYRAudioBookOutlineSelectionHold hold(m_outlineDataSource);
    const QList<LYRAudioBookChapterPtr> chapters =
        LYRChapterEditing::split(*outlineEdits(), bookItems(window_ActualSelection()), packagePath());
    if (chapters.isEmpty())
        return;
    selectOutlineItems(QList<LYRAudioBookItem>(chapters.begin(), chapters.end()), false);
    outlineEditDone(hold);
}

bool LYRAudioBookController::window_Remove_Confirm()
{
    // Without the application's modal sessions no question can be asked, and nothing is removed unasked.
    if (!TAVOApplication::shared())
        return false;
    QKAlert alert(QString(), tr("Are you sure you want to permanently remove the selection?"), tr("This action can't be undone."),
                  TAVONamedImage(QStringLiteral("remove_64")), QStringList{tr("OK"), tr("Cancel")});
    // Return answers OK and Escape Cancel: the alert gives a button titled Cancel the sheet's Escape key.
    // Only OK removes: a run ended any other way (the window going away) keeps the selection.
    return alert.runAsSheetForWindow(m_window) == 0;
}

void LYRAudioBookController::window_Remove()
{
    if (!outlineTakesCommand())
        return;
    const QList<int> kept = m_ui->window_AudioBook_Outline->selectedRows();
    if (kept.isEmpty())
        return;
    const QPointer<LYRAudioBookController> self(this);
    if (!window_Remove_Confirm() || !self || !m_ui || !m_audioBook)
        return;
    LYRAudioBookOutlineSelectionHold hold(m_outlineDataSource);
    if (!LYRChapterEditing::remove(*outlineEdits(), bookItems(window_Selection())))
        return;
    TAVOOutlineView* outline = m_ui->window_AudioBook_Outline;
    outline->clearSelection();
    if (const int rows = outline->numberOfRows(); rows > 0)
        outline->selectRows({std::min(kept.first(), rows - 1)});
    outlineEditDone(hold);
}

void LYRAudioBookController::moveSelection(int by)
{
    if (!outlineTakesCommand())
        return;
    LYRAudioBookOutlineSelectionHold hold(m_outlineDataSource);
    const QList<LYRAudioBookItem> items = bookItems(window_Selection());
    if (items.size() != 1 || !LYRChapterEditing::move(*outlineEdits(), items.first(), by))
        return;
    selectOutlineItems(items, true);
    outlineEditDone(hold);
}

void LYRAudioBookController::window_MoveUp() { moveSelection(-1); }
void LYRAudioBookController::window_MoveDown() { moveSelection(+1); }

void LYRAudioBookController::window_Rename()
{
    if (!outlineTakesCommand() || !m_document)
        return;
    QList<LYRAudioBookChapterPtr> chapters;
    for (const LYRAudioBookItem& item : bookItems(window_Selection())) {
        // Files have no name of their own to give.
        if (!std::holds_alternative<LYRAudioBookChapterPtr>(item))
            return;
        chapters.append(std::get<LYRAudioBookChapterPtr>(item));
    }
    // The window stores the options in the book and the user default and marks the project changed.
    const QPointer<LYRAudioBookController> self(this);
    const TAVOFocusReturn focusReturn(m_window);
    if (chapters.isEmpty() || !LYRChapterRenameController::renameChapters(m_document, chapters, m_window) || !self
        || !m_ui || !m_audioBook)
        return;
    outlineEdits()->chaptersRenamed(chapters);
    window_PopulateForSelection();
}
