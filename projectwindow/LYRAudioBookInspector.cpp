/*
 * Shows the details of what is selected in the outline and passes on edits to a single chapter.
 * The selection's rows become a list of chapters and files, and the number and kinds of these
 * choose the pane and the sums shown in it. Name and image edits leave as signals, and whoever
 * receives them changes the chapter. The handlers find their chapter through the stored selection,
 * so a pending edit has to be committed before that list is replaced. awakeFromNib has to run
 * first; until then a selection is ignored.
 */
#include "projectwindow/LYRAudioBookInspector.h"
#include "views/TAVOOutlineView.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "controls/QKStorableTextField.h"
#include "foundation/QKKitText.h"
#include "platform/media/QueuePlayer.h"
#include "ui_Inspector.h"
#include "views/TAVOImageView.h"

#include <QEvent>
#include <QFileDialog>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <typeinfo>

namespace {

// The exact class is wanted, so a CD chapter is not a plain one here. That difference keeps its
// name and image from being edited.
bool isPlainChapter(const LYRAudioBookChapterPtr& chapter)
{
    return chapter && typeid(*chapter) == typeid(LYRAudioBookChapter);
}

bool isCDChapter(const LYRAudioBookChapterPtr& chapter)
{
    return chapter && typeid(*chapter) == typeid(LYRAudioBookCDChapter);
}

// A time without a numeric value counts as 0, so one unknown duration does not spoil the sum for a
// whole selection.
double secondsOf(const platform::MediaTime& time)
{
    return time.isNumeric() ? time.seconds() : 0.0;
}

QString count(qsizetype n)
{
    return QString::number(n);
}

// The class of an item as the panes tell them apart: 0 plain chapter, 1 CD chapter, 2 file, 3 other.
int kindOf(const LYRAudioBookInspector::Item& item)
{
    // A file is recognised first. An item with neither file nor chapter passes both class tests as
    // false and ends as 3.
    if (item.file)
        return 2;
    if (isPlainChapter(item.chapter))
        return 0;
    if (isCDChapter(item.chapter))
        return 1;
    return 3;
}

} // namespace

LYRAudioBookInspector::LYRAudioBookInspector(QWidget* parent) : QWidget(parent) {}

LYRAudioBookInspector::~LYRAudioBookInspector()
{
    // Done while the controls still exist: m_ui is destroyed after this body.
    preview_Reset();
}

bool LYRAudioBookInspector::awakeFromNib()
{
    // A second call builds nothing and returns false; otherwise the controls would be doubled.
    if (m_ui)
        return false;
    auto* content = new QWidget(this);
    m_ui = std::make_unique<Ui::Inspector>();
    m_ui->setupUi(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);

    Ui::Inspector& ui = *m_ui;
    TAVOImageView* well = ui.chapter_Art_View;
    well->setDefaultImageString(tr("Drag Chapter Artwork Here"));
    well->setDrawsDefaultImage(true);
    connect(well, &TAVOImageView::action, this, [this] { chapter_Art_View(); });
    connect(well, &TAVOImageView::imageRefused, this, [this](const QString& why) { showMessage(why); });
    connect(ui.chapter_Art_Choose_Button, &QPushButton::clicked, this, [this] { chapter_Art_Choose_Button(); });
    connect(ui.chapter_Art_Remove_Button, &QPushButton::clicked, this, [this] { chapter_Art_Remove_Button(); });
    QKKeepTextStorable(ui.chapter_Name_Field);
    connect(ui.chapter_Name_Field, &QLineEdit::editingFinished, this, [this] { chapter_Name_Field(); });
    // Needed for Escape, which QLineEdit does not treat as giving up the edit.
    ui.chapter_Name_Field->installEventFilter(this);
    connect(ui.chapter_Preview_Button, &QToolButton::clicked, this, [this] { chapter_Preview_Button(); });
    connect(ui.file_Preview_Button, &QToolButton::clicked, this, [this] { file_Preview_Button(); });
    for (QToolButton* button : {ui.chapter_Backward_Button, ui.file_Backward_Button})
        connect(button, &QToolButton::clicked, this, [this] { preview_Backward_Button(); });
    for (QToolButton* button : {ui.chapter_Forward_Button, ui.file_Forward_Button})
        connect(button, &QToolButton::clicked, this, [this] { preview_Forward_Button(); });
    setTransportImages();
    ui.inspector_Message_Field->hide();

    // As high as the tallest pane, so that switching panes never moves the outline.
    int height = 0;
    for (int i = 0; i < ui.inspector_Panes->count(); ++i)
        height = std::max(height, ui.inspector_Panes->widget(i)->sizeHint().height());
    ui.inspector_Panes->setMinimumHeight(height);
    // Room for two lines of message and a margin of 8 is reserved even while the message is
    // hidden. With a tallest pane of 220 and a line spacing of 16 the total is 220 + 32 + 8 = 260.
    // As minimum and maximum are equal, a message that appears does not move the outline either.
    const int total = height + ui.inspector_Message_Field->fontMetrics().lineSpacing() * 2 + 8;
    setMinimumHeight(total);
    setMaximumHeight(total);
    // Starts on the pane for an empty selection, so no field shows its text from the form.
    inspectSelection(QList<Item>());
    return true;
}

// --- Selection -------------------------------------------------------------------------------------------------

QList<LYRAudioBookInspector::Item> LYRAudioBookInspector::itemsOfSelection(const LYRAudioBook* book,
                                                                           const QItemSelectionModel* selection)
{
    QList<Item> items;
    if (!book || !selection)
        return items;
    // From the selection's ranges: asking the selection of every row costs as many rows again.
    QModelIndexList rows = TAVOOutlineView::selectedItems(selection);
    // Row order of the outline: a chapter, then its files, then the next chapter.
    const auto key = [](const QModelIndex& index) {
        // Top rows get -1 as their second part, which sorts a chapter ahead of its files. The
        // chapter in row 2 is (2, -1), its first file (2, 0), and the next chapter (3, -1).
        return index.parent().isValid() ? std::pair(index.parent().row(), index.row()) : std::pair(index.row(), -1);
    };
    std::sort(rows.begin(), rows.end(), [&](const QModelIndex& a, const QModelIndex& b) { return key(a) < key(b); });
    const auto& chapters = book->chapters();
    for (const QModelIndex& index : std::as_const(rows)) {
        const QModelIndex parent = index.parent();
        if (!parent.isValid()) {
            // Rows are matched to the book by position, so the outline has to list chapters and
            // files in the book's order. A row beyond the book's end is skipped.
            if (index.row() >= 0 && index.row() < chapters.size())
                items.append({chapters.at(index.row()), nullptr});
            continue;
        }
        // Only two levels count: an index whose parent has a parent itself is neither chapter nor
        // file.
        if (parent.parent().isValid() || parent.row() < 0 || parent.row() >= chapters.size())
            continue;
        const auto& files = chapters.at(parent.row())->files();
        if (index.row() >= 0 && index.row() < files.size())
            items.append({nullptr, files.at(index.row())});
    }
    return items;
}

void LYRAudioBookInspector::inspectSelection(const QItemSelectionModel* selection)
{
    inspectSelection(itemsOfSelection(m_audioBook.get(), selection));
}

// Null for an empty or multiple selection, a file or a CD chapter. The edit handlers rely on this
// to act on one plain chapter and nothing else.
LYRAudioBookChapterPtr LYRAudioBookInspector::inspectedChapter() const
{
    if (m_selection.size() != 1 || !isPlainChapter(m_selection.first().chapter))
        return nullptr;
    return m_selection.first().chapter;
}

QWidget* LYRAudioBookInspector::currentPane() const
{
    return m_ui ? m_ui->inspector_Panes->currentWidget() : nullptr;
}

void LYRAudioBookInspector::inspectSelection(const QList<Item>& items)
{
    if (!m_ui)
        return;
    // Has to come before the new list is stored: the name handler looks up its chapter in
    // m_selection, and afterwards the text typed for the old chapter would go to the newly
    // selected one.
    commitPendingName();
    m_selection = items;
    showMessage(QString());
    // A skip keeps its note for the preview of the single item it selects.
    const bool continuePreview = m_previewingBackwardOrForward;
    // The note is read above before this call, so the decision below does not depend on what the
    // reset does to the flag.
    preview_Reset();

    if (items.isEmpty()) {
        inspectNothing();
        return;
    }
    if (items.size() == 1) {
        const Item& only = items.first();
        switch (kindOf(only)) {
        case 0:
        case 1: inspectChapter(only.chapter); break;
        case 2: inspectFile(only.file); break;
        default: showPane(m_ui->empty_View); break;
        }
        if (continuePreview) {
            // The note is used up before the preview starts, so the next ordinary selection does
            // not start one by itself. The slots called are those of the pane's own preview
            // button.
            m_previewingBackwardOrForward = false;
            if (currentPane() == m_ui->file_View)
                file_Preview_Button();
            else if (currentPane() == m_ui->chapter_View)
                chapter_Preview_Button();
        } else {
            setPreviewButtonImages(false);
        }
        return;
    }
    setPreviewButtonImages(false);
    const int first = kindOf(items.first());
    // Plain and CD chapters are different kinds here: two plain chapters get the chapters pane,
    // while a plain and a CD chapter together get the mixed one, even with no file among them.
    const bool alike = std::all_of(items.begin(), items.end(), [first](const Item& item) { return kindOf(item) == first; });
    if (!alike)
        inspectMultipleTypes(items);
    else if (first == 0 || first == 1)
        inspectChapters(items);
    else if (first == 2)
        inspectFiles(items);
    else
        showPane(m_ui->empty_View);
}

void LYRAudioBookInspector::showPane(QWidget* pane)
{
    m_ui->inspector_Panes->setCurrentWidget(pane);
}

void LYRAudioBookInspector::inspectNothing()
{
    showPane(m_ui->nothing_View);
}

void LYRAudioBookInspector::inspectChapter(const LYRAudioBookChapterPtr& chapter)
{
    Ui::Inspector& ui = *m_ui;
    ui.chapter_Name_Field->setText(chapter->name());
    // commitPendingName goes by this flag. A name set from code is not an edit and must not be
    // sent back as one.
    ui.chapter_Name_Field->setModified(false);
    // A CD chapter's name and image come from the disc.
    const bool editable = isPlainChapter(chapter);
    ui.chapter_Name_Field->setReadOnly(!editable);
    ui.chapter_Length_Field->setText(QKFormatTimeInWords(secondsOf(chapter->duration())));
    ui.chapter_Files_Field->setText(count(chapter->files().size()));
    const QImage image = chapter->image();
    ui.chapter_Art_View->setImage(image);
    ui.chapter_Art_View->setEditable(editable);
    ui.chapter_Art_Choose_Button->setEnabled(editable);
    // Nothing can be removed from a chapter without an image, even where the image may be edited.
    ui.chapter_Art_Remove_Button->setEnabled(editable && !image.isNull());
    showPane(ui.chapter_View);
}

// Each item has to hold a chapter, as the pointers are used untested; the caller makes sure of it
// by comparing kinds first.
void LYRAudioBookInspector::inspectChapters(const QList<Item>& items)
{
    qsizetype files = 0;
    double seconds = 0;
    for (const Item& item : items) {
        files += item.chapter->files().size();
        seconds += secondsOf(item.chapter->duration());
    }
    m_ui->chapters_Chapters_Field->setText(count(items.size()));
    m_ui->chapters_Files_Field->setText(count(files));
    m_ui->chapters_Length_Field->setText(QKFormatTimeInWords(seconds));
    showPane(m_ui->chapters_View);
}

void LYRAudioBookInspector::inspectFile(const LYRAudioBookFilePtr& file)
{
    Ui::Inspector& ui = *m_ui;
    // A missing file has its message in place of the format, while length and chapter are still
    // filled in.
    ui.file_Format_Field->setText(file->isMissing() ? tr("The file is missing") : file->audioFormatDescription());
    ui.file_Length_Field->setText(QKFormatTimeInWords(secondsOf(file->duration())));
    // A file outside any chapter leaves the field empty.
    ui.file_Chapter_Field->setText(file->parent() ? file->parent()->name() : QString());
    showPane(ui.file_View);
}

// Expects files only, on the same condition as the chapters' sums.
void LYRAudioBookInspector::inspectFiles(const QList<Item>& items)
{
    double seconds = 0;
    for (const Item& item : items)
        seconds += secondsOf(item.file->duration());
    m_ui->files_Files_Field->setText(count(items.size()));
    m_ui->files_Length_Field->setText(QKFormatTimeInWords(seconds));
    showPane(m_ui->files_View);
}

void LYRAudioBookInspector::inspectMultipleTypes(const QList<Item>& items)
{
    // A chapter counts its own files once: those selected with it leave the count.
    QList<Item> remaining = items;
    // Walks the list passed in while the copy shrinks, so removing entries does not disturb the
    // loop.
    for (const Item& item : items) {
        if (!isPlainChapter(item.chapter))
            continue;
        const LYRAudioBookChapter* chapter = item.chapter.get();
        remaining.removeIf([chapter](const Item& other) { return other.file && other.file->parent() == chapter; });
    }
    qsizetype chapters = 0, files = 0;
    double seconds = 0;
    // With a plain chapter of 5 files, 2 of those files and 1 file from elsewhere selected, the 2
    // have been taken out. That leaves 1 chapter and 5 + 1 = 6 files, and the length is summed
    // over the same items.
    for (const Item& item : std::as_const(remaining)) {
        switch (kindOf(item)) {
        case 0:
        case 1:
            ++chapters;
            files += item.chapter->files().size();
            seconds += secondsOf(item.chapter->duration());
            break;
        case 2:
            ++files;
            seconds += secondsOf(item.file->duration());
            break;
        default: break;
        }
    }
    m_ui->mixed_Chapters_Field->setText(count(chapters));
    m_ui->mixed_Files_Field->setText(count(files));
    m_ui->mixed_Length_Field->setText(QKFormatTimeInWords(seconds));
    showPane(m_ui->mixed_View);
}

// --- Chapter name and image ------------------------------------------------------------------------------------

void LYRAudioBookInspector::commitPendingName()
{
    // The modified flag is set by the user's typing and cleared by setText, so a name that was
    // only displayed is not committed.
    if (!m_ui || currentPane() != m_ui->chapter_View || !m_ui->chapter_Name_Field->isModified())
        return;
    chapter_Name_Field();
}

void LYRAudioBookInspector::chapter_Name_Field()
{
    const LYRAudioBookChapterPtr chapter = inspectedChapter();
    QLineEdit* field = m_ui->chapter_Name_Field;
    // Cleared before the signal goes out: if its handling selects anew, commitPendingName finds
    // nothing pending and the name is not sent twice.
    field->setModified(false);
    if (!chapter)
        return;
    // An emptied name is refused: the chapter's comes back.
    if (field->text().trimmed().isEmpty()) {
        // Trimming serves the test alone. A name of spaces is refused, but one with spaces around
        // it is sent as typed.
        field->setText(chapter->name());
        return;
    }
    // Pressing Return or leaving the field without a change sends nothing.
    if (field->text() != chapter->name())
        emit chapterNameChanged(this, field->text());
}

bool LYRAudioBookInspector::eventFilter(QObject* watched, QEvent* event)
{
    // Escape gives the field the chapter's name back, as it was before the edit.
    if (m_ui && watched == m_ui->chapter_Name_Field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (const LYRAudioBookChapterPtr chapter = inspectedChapter()) {
            m_ui->chapter_Name_Field->setText(chapter->name());
            // With the flag cleared, a later change of selection does not commit the abandoned
            // text.
            m_ui->chapter_Name_Field->setModified(false);
            // The key is used up here and does not travel on to the field or its parents. Without
            // a plain chapter it takes its normal course.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Dropping, choosing and removing a picture all come through here; a null image stands for
// removal.
void LYRAudioBookInspector::chapter_Art_View()
{
    TAVOImageView* well = m_ui->chapter_Art_View;
    QImage image = well->image();
    if (!image.isNull()) {
        // One point per pixel, whatever resolution the image carried.
        image.setDevicePixelRatio(1.0);
        // 72 / 0.0254 rounds to 2835 dots per metre, which is 72 to the inch.
        image.setDotsPerMeterX(qRound(72.0 / 0.0254));
        image.setDotsPerMeterY(qRound(72.0 / 0.0254));
        well->setImage(image);
    }
    // The old message goes before the signal, so that one shown while the signal is handled stays
    // visible.
    showMessage(QString());
    // The chapter is read again right below, so the receiver has to store the image before the
    // signal returns, which means a direct connection.
    emit chapterArtChanged(this, image);
    // The well shows what the chapter now holds: a picture that could not be stored leaves the old one.
    if (const LYRAudioBookChapterPtr chapter = inspectedChapter()) {
        const QImage stored = chapter->image();
        well->setImage(stored);
        m_ui->chapter_Art_Remove_Button->setEnabled(!stored.isNull());
    }
}

void LYRAudioBookInspector::chapter_Art_Choose_Button()
{
    if (!inspectedChapter())
        return;
    QStringList patterns;
    // Offers what the installed image plugins can read: formats jpg and png become "*.jpg *.png"
    // in the filter.
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format));
    const QString path = QFileDialog::getOpenFileName(window(), tr("Choose Chapter Image"), QString(),
                                                      tr("Images (%1)").arg(patterns.join(QLatin1Char(' '))));
    // An empty path means that the dialog was cancelled; the old image stays.
    if (path.isEmpty())
        return;
    // When the well does not take the file, no signal goes out and the chapter keeps its image.
    if (!m_ui->chapter_Art_View->takeImageFromFile(path))
        return;
    chapter_Art_View();
}

void LYRAudioBookInspector::chapter_Art_Remove_Button()
{
    // Without this test an empty well would still announce a change of image.
    if (!inspectedChapter() || m_ui->chapter_Art_View->image().isNull())
        return;
    m_ui->chapter_Art_View->setImage(QImage());
    // Setting the image from code is followed by the handler itself, so that removal takes the
    // same way as a drop.
    chapter_Art_View();
}

void LYRAudioBookInspector::showMessage(const QString& text)
{
    if (!m_ui)
        return;
    m_ui->inspector_Message_Field->setText(text);
    // An empty text hides the field, so clearing and hiding a message are one call.
    m_ui->inspector_Message_Field->setVisible(!text.isEmpty());
}

QString LYRAudioBookInspector::message() const
{
    return m_ui ? m_ui->inspector_Message_Field->text() : QString();
}
