/*
 * Joins the chapter outline to its model and turns what the user does there into calls on the
 * host. The constructor installs the delegate, the model and the hooks; close() takes them back,
 * after which the hooks decline because their outline no longer matches. Selection changes pass
 * through a count of holds, so that a command can gather many into one refresh. Drags inside the
 * outline travel as object addresses that are looked up in the book again at the drop, while
 * desktop files reach the host through a timer. Validation may rewrite a drop's target before
 * acceptance acts on it.
 */
#include "projectwindow/LYRAudioBookOutlineDataSource.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "projectwindow/LYRAudioBookOutlineItemDelegate.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "views/TAVOOutlineView.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QItemSelectionModel>
#include <QSet>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace {

// A drop of files is handed on after the drag has ended, as the platform expects of drop handlers.
constexpr int kDraggedFilesDelayMilliseconds = 100;

} // namespace

LYRAudioBookOutlineDataSource::LYRAudioBookOutlineDataSource(TAVOOutlineView* outline, LYRAudioBookOutlineModel* model,
                                                             LYRAudioBookOutlineHost* host, QObject* parent)
    : QObject(parent), m_outline(outline), m_model(model), m_host(host)
{
    // A Qt view does not own the delegate it is given; the outline as parent deletes this one.
    outline->setItemDelegate(new LYRAudioBookOutlineItemDelegate(outline));
    outline->setModel(model);
    outline->setOutlineDelegate(this);
    outline->setDataSource(this);
    outline->setDragDropMode(QAbstractItemView::DragDrop);
    outline->setDefaultDropAction(Qt::MoveAction);
    // Connected after setModel(), because a Qt view gets a new selection model with each model and
    // a connection made earlier would listen to the old one.
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionDidChange(); });
    platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVOOutlineViewKeyDownNotification, outline, [this](const platform::Notification& notification) {
            outlineViewKeyDown(notification.userInfo.value(QStringLiteral("characters")).toString());
        });
}

LYRAudioBookOutlineDataSource::~LYRAudioBookOutlineDataSource()
{
    close();
}

// Runs when the document closes and again from the destructor; the second run stops at the cleared
// outline.
void LYRAudioBookOutlineDataSource::close()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (!m_outline)
        return;
    // Each hook is cleared when it still points here, so a successor that has already attached
    // itself keeps its place.
    if (m_outline->outlineDelegate() == this)
        m_outline->setOutlineDelegate(nullptr);
    if (m_outline->dataSource() == this)
        m_outline->setDataSource(nullptr);
    m_outline = nullptr;
}

QModelIndexList LYRAudioBookOutlineDataSource::actualSelection() const
{
    QModelIndexList items;
    if (m_outline)
        for (int row : m_outline->selectedRows())
            items.append(m_outline->itemAtRow(row));
    return items;
}

void LYRAudioBookOutlineDataSource::selectionDidChange()
{
    if (m_selectionHolds > 0)
        m_selectionChangedWhileHeld = true;
    else if (m_host)
        m_host->windowPopulateForSelection();
}

// A null source gives a hold that does nothing. Whether the hold counts is kept apart from the
// pointer, which may turn null later if the source is destroyed.
LYRAudioBookOutlineSelectionHold::LYRAudioBookOutlineSelectionHold(LYRAudioBookOutlineDataSource* source)
    : m_source(source), m_held(source != nullptr)
{
    if (m_held)
        ++m_source->m_selectionHolds;
}

void LYRAudioBookOutlineSelectionHold::release(bool refresh)
{
    if (!m_held)
        return;
    // Cleared before anything else, so that the destructor's release(false) after an explicit
    // release does not lower the count twice.
    m_held = false;
    if (!m_source)
        return;
    // An outer hold takes the refresh over.
    if (refresh)
        m_source->m_selectionChangedWhileHeld = true;
    // With two nested holds the count is 2: the inner release(true) sets the flag, lowers the
    // count to 1 and returns; the outer release(false) reaches 0, finds the flag and refreshes
    // once.
    if (--m_source->m_selectionHolds > 0)
        return;
    // The flag is reset before the host is called, so a hold taken during the refresh starts with
    // none pending.
    if (std::exchange(m_source->m_selectionChangedWhileHeld, false) && m_source->m_host)
        m_source->m_host->windowPopulateForSelection();
}

// --- Editing and keys --------------------------------------------------------------------------------------------

std::optional<bool> LYRAudioBookOutlineDataSource::outlineViewShouldEditTableColumn(TAVOOutlineView* outline,
                                                                                    int column, const QModelIndex& item)
{
    if (!isOwnOutline(outline))
        return false;
    return column == LYRAudioBookOutlineModel::NameColumn && m_model->chapterAt(item) != nullptr;
}

// Starts editing the name in the first selected row. An empty selection or a row that cannot be
// edited still answers true, as the hook does for a started edit.
std::optional<bool> LYRAudioBookOutlineDataSource::outlineViewReturnKey(TAVOOutlineView* outline)
{
    if (!isOwnOutline(outline))
        return false;
    const QList<int> rows = outline->selectedRows();
    if (rows.isEmpty())
        return true;
    if (!outline->isEditableAtColumn(LYRAudioBookOutlineModel::NameColumn, outline->itemAtRow(rows.first())))
        return true;
    outline->editColumn(LYRAudioBookOutlineModel::NameColumn, rows.first(), true);
    return true;
}

std::optional<bool> LYRAudioBookOutlineDataSource::outlineViewDeleteBackward(TAVOOutlineView* outline)
{
    if (!isOwnOutline(outline))
        return false;
    if (m_host)
        m_host->windowRemove();
    return true;
}

void LYRAudioBookOutlineDataSource::outlineViewKeyDown(const QString& characters)
{
    if (!m_host || !characters.startsWith(QLatin1Char(' ')))
        return;
    // A preview needs exactly one selected item; with none or several the space bar does nothing.
    const QModelIndexList selection = actualSelection();
    if (selection.size() != 1)
        return;
    if (m_model->chapterAt(selection.first()))
        m_host->chapterPreview();
    else if (m_model->fileAt(selection.first()))
        m_host->filePreview();
}

// --- Dragging ------------------------------------------------------------------------------------------------------

bool LYRAudioBookOutlineDataSource::outlineViewWriteItems(TAVOOutlineView* outline, const QModelIndexList& items,
                                                          QMimeData* data)
{
    if (!isOwnOutline(outline) || items.isEmpty())
        return false;
    QVariantList addresses;
    for (const QModelIndex& item : items) {
        const void* object = m_model->chapterAt(item) ? static_cast<const void*>(m_model->chapterAt(item))
                                                      : static_cast<const void*>(m_model->fileAt(item));
        // The address goes through quintptr to a signed 64-bit number, and draggedItems() converts
        // in the same way, so the two compare equal.
        if (object)
            addresses.append(qint64(reinterpret_cast<quintptr>(object)));
    }
    if (addresses.isEmpty())
        return false;
    data->setData(LYRAudioMovie_DraggedType, platform::PropertyList::toData(addresses));
    return true;
}

QList<LYRAudioBookOutlineDataSource::Item> LYRAudioBookOutlineDataSource::draggedItems(const QMimeData* data) const
{
    QList<Item> items;
    const std::shared_ptr<LYRAudioBook> book = m_model->audioBook();
    if (!book)
        return items;
    // Only numbers that are the addresses of items the book holds now are taken.
    QHash<qint64, Item> known;
    // The table maps each address to a shared pointer, so what is returned stays alive while a
    // move takes it out of its list. The dragged numbers serve as keys and are not turned back
    // into pointers.
    for (const LYRAudioBookChapterPtr& chapter : book->chapters()) {
        known.insert(qint64(reinterpret_cast<quintptr>(chapter.get())), Item{chapter, nullptr});
        for (const LYRAudioBookFilePtr& file : chapter->files())
            known.insert(qint64(reinterpret_cast<quintptr>(file.get())), Item{nullptr, file});
    }
    const QVariantList addresses = platform::PropertyList::fromData(data->data(LYRAudioMovie_DraggedType)).toList();
    QSet<qint64> seen;
    for (const QVariant& address : addresses) {
        const qint64 key = address.toLongLong();
        // Unknown addresses are skipped and repeats dropped while the order stays: A, B, A gives
        // A, B.
        if (known.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            items.append(known.value(key));
        }
    }
    return items;
}

LYRAddedPaths LYRAudioBookOutlineDataSource::droppedFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    return LYRAddedPaths::fromUrls(data->urls());
}

bool LYRAudioBookOutlineDataSource::isBlockedByAnotherWindow() const
{
    if (m_host && m_host->hasAttachedSheet())
        return true;
    const QWidget* modal = QApplication::activeModalWidget();
    // A modal window blocks drops unless it is the outline's own window.
    return modal && m_outline && modal != m_outline->window();
}

Qt::DropAction LYRAudioBookOutlineDataSource::outlineViewValidateDrop(TAVOOutlineView* outline, const QMimeData* data,
                                                                      bool fromThisOutline,
                                                                      Qt::KeyboardModifiers modifiers,
                                                                      TAVOOutlineDropTarget& target)
{
    if (!isOwnOutline(outline) || !data || isBlockedByAnotherWindow())
        return Qt::IgnoreAction;
    // The outline's own format is tested before URLs, so a drag that carries both counts as a move
    // of items.
    if (data->hasFormat(LYRAudioMovie_DraggedType)) {
        const QList<Item> items = draggedItems(data);
        if (items.isEmpty() || !fromThisOutline)
            return Qt::IgnoreAction;
        // No target item means the top level of the outline, which takes chapters and files alike.
        if (!target.item.isValid())
            return Qt::MoveAction;
        LYRAudioBookChapter* chapter = m_model->chapterAt(target.item);
        if (!chapter)
            return Qt::IgnoreAction;
        // A chapter cannot be dropped into itself; one such chapter among several dragged items
        // refuses the whole drop.
        for (const Item& item : items)
            if (item.chapter.get() == chapter)
                return Qt::IgnoreAction;
        // A collapsed plain chapter shows no rows to drop between, so the target becomes the
        // chapter itself with no child position. The test is for the exact class: a derived one,
        // such as a CD chapter, keeps the target it was given.
        if (typeid(*chapter) == typeid(LYRAudioBookChapter) && !outline->isExpanded(target.item)) {
            target.item = m_model->indexOfChapter(chapter);
            target.childIndex = -1;
        }
        return Qt::MoveAction;
    }
    if (data->hasUrls()) {
        const LYRAddedPaths dropped = droppedFiles(data);
        if (dropped.paths.isEmpty() && dropped.refused.isEmpty())
            return Qt::IgnoreAction;
        // Control and Alt held together skip the test of file types, though the drop must still
        // yield some path or refusal.
        const bool forced = (modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier);
        // What cannot be added by its name is taken too, so that the user learns why.
        if (!forced && !(m_host && m_host->containsFileTypesThatCanBeOpened(dropped.paths))
            && !LYRAddedPaths::mayBeOpened(dropped.refused))
            return Qt::IgnoreAction;
        // Desktop files become chapters of their own, so whatever row is under the pointer, the
        // target is the whole outline and -1 appends.
        target = TAVOOutlineDropTarget{QModelIndex(), -1};
        return Qt::CopyAction;
    }
    return Qt::IgnoreAction;
}

bool LYRAudioBookOutlineDataSource::outlineViewAcceptDrop(TAVOOutlineView* outline, const QMimeData* data,
                                                          bool fromThisOutline, Qt::KeyboardModifiers modifiers,
                                                          const TAVOOutlineDropTarget& target)
{
    if (!isOwnOutline(outline) || !data || (m_host && m_host->hasAttachedSheet()))
        return false;
    // The target must be the top level or a chapter; a file cannot take children.
    if (target.item.isValid() && !m_model->chapterAt(target.item))
        return false;
    if (!data->hasFormat(LYRAudioMovie_DraggedType) && data->hasUrls()) {
        // Validation took these to the whole outline; the same rules hold for a drop made without it.
        TAVOOutlineDropTarget checked = target;
        if (outlineViewValidateDrop(outline, data, fromThisOutline, modifiers, checked) == Qt::IgnoreAction)
            return false;
        const LYRAddedPaths dropped = droppedFiles(data);
        const qint64 index = target.childIndex;
        // The paths are captured by value because the drag's data need not outlive the drop. With
        // this object as context, Qt discards the call if the object is destroyed before the 100
        // milliseconds are over.
        QTimer::singleShot(kDraggedFilesDelayMilliseconds, this, [this, dropped, index] {
            if (m_host)
                m_host->openDraggedFiles(dropped.paths, index, dropped.refused);
        });
        return true;
    }
    if (!data->hasFormat(LYRAudioMovie_DraggedType) || !fromThisOutline)
        return false;
    // The addresses are resolved again here, so an item that left the book since validation is not
    // moved.
    return moveItems(draggedItems(data), target);
}
