// The project window's answers to its inspector: the edits of one chapter reach the book here, and skips
// move the outline's selection.
#include "projectwindow/LYRBookInspectorLink.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookInspector.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <algorithm>

namespace {

using Controller = LYRAudioBookController;

// The inspector's chapter when it is still one of the book's.
LYRAudioBookChapterPtr chapterInBook(const LYRAudioBookInspector* inspector, const LYRAudioBook* book)
{
    const LYRAudioBookChapterPtr chapter = inspector ? inspector->inspectedChapter() : nullptr;
    if (!chapter || !book || !book->chapters().contains(chapter))
        return nullptr;
    return chapter;
}

void selectRowNextToSelection(TAVOOutlineView* outline, int step)
{
    const QList<int> rows = outline ? outline->selectedRows() : QList<int>();
    if (rows.isEmpty())
        return;
    const int row = step < 0 ? *std::min_element(rows.begin(), rows.end()) - 1 : *std::max_element(rows.begin(), rows.end()) + 1;
    if (row >= 0 && row < outline->numberOfRows())
        outline->selectRows({row});
}

} // namespace

LYRBookInspectorLink::LYRBookInspectorLink(Ui::AudioBookController& ui, TAVOWindow& window, LYRAudioBookOutlineModel& outlineModel,
                                           std::function<LYRAudioBook*()> book, std::function<void()> documentChanged)
    : m_ui(ui), m_window(window), m_outlineModel(outlineModel), m_book(std::move(book)), m_documentChanged(std::move(documentChanged))
{
    LYRAudioBookInspector* inspector = m_ui.window_AudioBook_Inspector;
    connect(inspector, &LYRAudioBookInspector::chapterNameChanged, this,
            qOverload<LYRAudioBookInspector*, const QString&>(&LYRBookInspectorLink::audioBookInspector));
    connect(inspector, &LYRAudioBookInspector::chapterArtChanged, this,
            qOverload<LYRAudioBookInspector*, const QImage&>(&LYRBookInspectorLink::audioBookInspector));
    connect(inspector, &LYRAudioBookInspector::skippedBackward, this, &LYRBookInspectorLink::audioBookInspectorSkippedBackward);
    connect(inspector, &LYRAudioBookInspector::skippedForward, this, &LYRBookInspectorLink::audioBookInspectorSkippedForward);
    m_ui.window_Chapters_ShowHideAudioBook_Label->setText(Controller::tr("Show Details"));
}

// The chapter the inspector shows is the one renamed, also when the outline's selection has moved on
// while its name was being typed.
void LYRBookInspectorLink::audioBookInspector(LYRAudioBookInspector* inspector, const QString& chapterNameChanged)
{
    const LYRAudioBookChapterPtr chapter = chapterInBook(inspector, m_book());
    if (!chapter || chapterNameChanged.isEmpty() || chapter->name() == chapterNameChanged)
        return;
    m_outlineModel.setChapterName(chapter.get(), chapterNameChanged);
    m_documentChanged();
}

void LYRBookInspectorLink::audioBookInspector(LYRAudioBookInspector* inspector, const QImage& chapterArtChanged)
{
    const LYRAudioBookChapterPtr chapter = chapterInBook(inspector, m_book());
    if (!chapter || (chapterArtChanged.isNull() && chapter->imagePath().isEmpty()))
        return;
    if (!chapter->setImage(chapterArtChanged)) {
        // Not stored (the package cannot be written): the chapter keeps the image it had, or none.
        inspector->showMessage(chapter->imagePath().isEmpty()
                                   ? Controller::tr("The image could not be saved in the project, so the chapter still has no image.")
                                   : Controller::tr("The image could not be saved in the project, so the chapter keeps its image."));
        return;
    }
    m_ui.window_AudioBook_Outline->viewport()->update();
    m_documentChanged();
}

// A skip selects the row before the first selected one, or after the last, alone; at either end of
// the outline nothing moves.
void LYRBookInspectorLink::audioBookInspectorSkippedBackward(LYRAudioBookInspector*)
{
    selectRowNextToSelection(m_ui.window_AudioBook_Outline, -1);
}

void LYRBookInspectorLink::audioBookInspectorSkippedForward(LYRAudioBookInspector*)
{
    selectRowNextToSelection(m_ui.window_AudioBook_Outline, +1);
}

void LYRBookInspectorLink::toggle()
{
    m_window_AudioBookInspector_IsVisible = !m_window_AudioBookInspector_IsVisible;
    const bool visible = m_window_AudioBookInspector_IsVisible;
    if (visible)
        window_Chapters_ShowAudioBookInspector();
    else
        window_Chapters_HideAudioBookInspector();
    m_ui.window_Chapters_ShowHideAudioBookInspector->setChecked(visible);
    m_ui.window_Chapters_ShowHideAudioBookInspector->setArrowType(visible ? Qt::DownArrow : Qt::RightArrow);
}

void LYRBookInspectorLink::window_Chapters_ShowAudioBookInspector()
{
    LYRAudioBookInspector* inspector = m_ui.window_AudioBook_Inspector;
    m_ui.window_Chapters_ShowHideAudioBook_Label->setText(Controller::tr("Hide Details"));
    if (!inspector->isHidden())
        return;
    m_grownBy = inspector->maximumHeight();
    // Grown downwards while the screen lasts, then upwards; what passes the top comes off the outline.
    QRect frame = m_window.placedFrame();
    frame.setHeight(frame.height() + m_grownBy);
    inspector->show();
    m_window.setPlacedFrame(frame);
}

void LYRBookInspectorLink::window_Chapters_HideAudioBookInspector()
{
    LYRAudioBookInspector* inspector = m_ui.window_AudioBook_Inspector;
    m_ui.window_Chapters_ShowHideAudioBook_Label->setText(Controller::tr("Show Details"));
    if (inspector->isHidden())
        return;
    const int height = m_grownBy > 0 ? m_grownBy : inspector->height();
    inspector->hide();
    QRect frame = m_window.placedFrame();
    frame.setHeight(std::max(m_window.minimumHeight(), frame.height() - height));
    m_window.setPlacedFrame(frame);
    m_grownBy = 0;
}

void LYRBookInspectorLink::chapterPreview()
{
    m_ui.window_AudioBook_Inspector->chapter_Preview_Button();
}

void LYRBookInspectorLink::filePreview()
{
    m_ui.window_AudioBook_Inspector->file_Preview_Button();
}
