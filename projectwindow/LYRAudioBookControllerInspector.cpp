// The project window's answers to its inspector: the edits of one chapter reach the book here, and skips
// move the outline's selection.
#include "projectwindow/LYRAudioBookController.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "projectwindow/LYRAudioBookInspector.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "ui_AudioBookController.h"
#include "views/TAVOImageAndTextCell.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QHash>
#include <QScreen>
#include <algorithm>

namespace {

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

void LYRAudioBookController::connectInspector()
{
    LYRAudioBookInspector* inspector = m_ui->window_AudioBook_Inspector;
    connect(inspector, &LYRAudioBookInspector::chapterNameChanged, this, &LYRAudioBookController::audioBookInspectorChapterNameChanged);
    connect(inspector, &LYRAudioBookInspector::chapterArtChanged, this, &LYRAudioBookController::audioBookInspectorChapterArtChanged);
    connect(inspector, &LYRAudioBookInspector::skippedBackward, this, &LYRAudioBookController::audioBookInspectorSkippedBackward);
    connect(inspector, &LYRAudioBookInspector::skippedForward, this, &LYRAudioBookController::audioBookInspectorSkippedForward);
    m_ui->window_Chapters_ShowHideAudioBook_Label->setText(tr("Show Details"));
    setUpOutlineNameCell();
}

// The name column draws each row's image in front of its name: a chapter's own image when it has one,
// else the row's mark from the outline's model.
void LYRAudioBookController::setUpOutlineNameCell()
{
    TAVOOutlineView* outline = m_ui->window_AudioBook_Outline;
    auto* cell = new TAVOImageAndTextCell(outline);
    cell->setImageSize(QSizeF(12, 12));
    // Small copies of the chapter images, by file and content, so the file is read once per change.
    auto thumbnails = std::make_shared<QHash<QString, QImage>>();
    cell->setImageProvider([this, outline, thumbnails](const QModelIndex& index) -> QImage {
        if (!m_audioBook || !index.isValid() || index.parent().isValid() || index.row() >= m_audioBook->chapters().size())
            return QImage();
        const LYRAudioBookChapterPtr& chapter = m_audioBook->chapters().at(index.row());
        if (chapter->imagePath().isEmpty())
            return QImage();
        const QString key = chapter->absoluteImagePath() + QLatin1Char('#') + QString::number(chapter->imageHash());
        auto found = thumbnails->constFind(key);
        if (found != thumbnails->constEnd())
            return *found;
        const double ratio = outline->devicePixelRatioF();
        QImage thumbnail = chapter->image();
        if (!thumbnail.isNull()) {
            thumbnail = thumbnail.scaled(QSize(int(12 * ratio), int(12 * ratio)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            thumbnail.setDevicePixelRatio(ratio);
        }
        thumbnails->insert(chapter->absoluteImagePath() + QLatin1Char('#') + QString::number(chapter->imageHash()), thumbnail);
        return thumbnail;
    });
    outline->setItemDelegateForColumn(LYRAudioBookOutlineModel::NameColumn, cell);
}

// The chapter the inspector shows is the one renamed, also when the outline's selection has moved on
// while its name was being typed.
void LYRAudioBookController::audioBookInspectorChapterNameChanged(LYRAudioBookInspector* inspector, const QString& name)
{
    const LYRAudioBookChapterPtr chapter = chapterInBook(inspector, m_audioBook.get());
    if (!chapter || name.isEmpty() || chapter->name() == name)
        return;
    m_outlineModel->setChapterName(chapter.get(), name);
    markDocumentChanged();
}

void LYRAudioBookController::audioBookInspectorChapterArtChanged(LYRAudioBookInspector* inspector, const QImage& image)
{
    const LYRAudioBookChapterPtr chapter = chapterInBook(inspector, m_audioBook.get());
    if (!chapter || (image.isNull() && chapter->imagePath().isEmpty()))
        return;
    const QString previousPath = chapter->imagePath();
    chapter->setImage(image);
    if (!image.isNull() && chapter->image().isNull()) {
        // Not stored (the package cannot be written): the chapter keeps the image it had.
        chapter->setImagePath(previousPath);
        inspector->showMessage(tr("The image could not be saved in the project, so the chapter keeps its image."));
        return;
    }
    m_ui->window_AudioBook_Outline->viewport()->update();
    markDocumentChanged();
}

// A skip selects the row before the first selected one, or after the last, alone; at either end of
// the outline nothing moves.
void LYRAudioBookController::audioBookInspectorSkippedBackward(LYRAudioBookInspector*)
{
    selectRowNextToSelection(m_ui ? m_ui->window_AudioBook_Outline : nullptr, -1);
}

void LYRAudioBookController::audioBookInspectorSkippedForward(LYRAudioBookInspector*)
{
    selectRowNextToSelection(m_ui ? m_ui->window_AudioBook_Outline : nullptr, +1);
}

void LYRAudioBookController::window_Chapters_ShowAudioBookInspector()
{
    LYRAudioBookInspector* inspector = m_ui->window_AudioBook_Inspector;
    m_ui->window_Chapters_ShowHideAudioBook_Label->setText(tr("Hide Details"));
    if (!inspector->isHidden())
        return;
    const int height = inspector->maximumHeight();
    QRect frame = m_window->geometry();
    frame.setHeight(frame.height() + height);
    if (const QScreen* screen = m_window->screen()) {
        const QRect visible = screen->availableGeometry();
        // Grown downwards while the screen lasts, then upwards; what passes the top is cut off.
        if (frame.bottom() > visible.bottom())
            frame.moveBottom(visible.bottom());
        if (frame.top() < visible.top())
            frame.setTop(visible.top());
    }
    inspector->show();
    m_window->setGeometry(frame);
}

void LYRAudioBookController::window_Chapters_HideAudioBookInspector()
{
    LYRAudioBookInspector* inspector = m_ui->window_AudioBook_Inspector;
    m_ui->window_Chapters_ShowHideAudioBook_Label->setText(tr("Show Details"));
    if (inspector->isHidden())
        return;
    const int height = inspector->height();
    inspector->hide();
    QRect frame = m_window->geometry();
    frame.setHeight(std::max(m_window->minimumHeight(), frame.height() - height));
    m_window->setGeometry(frame);
}

void LYRAudioBookController::chapterPreview()
{
    if (m_ui)
        m_ui->window_AudioBook_Inspector->chapter_Preview_Button();
}

void LYRAudioBookController::filePreview()
{
    if (m_ui)
        m_ui->window_AudioBook_Inspector->file_Preview_Button();
}
