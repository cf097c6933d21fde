/*
 * Presents the book to a Qt view as a tree of two levels, chapters and their files. The book
 * remains the store; an index holds a row and, for a file, the address of its chapter. Two hash
 * tables remember the rows of chapters and files, and each hit is checked against the book's lists
 * before use. Painting asks data() for text, colours and marks, while a rename comes in through
 * setData(), which signals the change and the end of the edit.
 */
#include "projectwindow/LYRAudioBookOutlineModel.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "foundation/QKKitText.h"
#include "views/TAVOTableDrawing.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

namespace {

// The outline's marks, drawn as shapes on a 12-point square.
enum class Mark { Chapter, CDChapter, File };

// Coordinates are in the 12-point square; the caller scales the painter to the size of its pixmap.
void paintMark(QPainter& painter, Mark mark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    switch (mark) {
    case Mark::Chapter: {
        // A bookmark ribbon with a notch cut into its lower end.
        QPainterPath ribbon;
        ribbon.moveTo(3, 1);
        ribbon.lineTo(10, 1);
        ribbon.lineTo(10, 12);
        ribbon.lineTo(6.5, 8.6);
        ribbon.lineTo(3, 12);
        ribbon.closeSubpath();
        painter.fillPath(ribbon, QColor(0x5b, 0x7f, 0xb8));
        break;
    }
    case Mark::CDChapter: {
        QPainterPath disc;
        disc.addEllipse(QPointF(6, 6), 5.5, 5.5);
        // The second ellipse in the same path makes the hole, because a painter path fills by the
        // odd-even rule unless told otherwise.
        disc.addEllipse(QPointF(6, 6), 1.2, 1.2);
        QRadialGradient shine(QPointF(6, 6), 5.5);
        shine.setColorAt(0, QColor(0xf4, 0xf4, 0xf8));
        shine.setColorAt(1, QColor(0xb4, 0xb4, 0xbe));
        painter.setPen(QPen(QColor(0x70, 0x70, 0x78), 0.8));
        painter.setBrush(shine);
        painter.drawPath(disc);
        // Without a brush the inner ring is a bare line; the shine would otherwise be painted over
        // the hole.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(0x90, 0x90, 0x9a), 0.6));
        painter.drawEllipse(QPointF(6, 6), 2.6, 2.6);
        break;
    }
    case Mark::File: {
        // A page with its top right corner folded over, two lines of text on it.
        QPainterPath page;
        page.moveTo(2.5, 0.5);
        page.lineTo(7.5, 0.5);
        page.lineTo(10.5, 3.5);
        page.lineTo(10.5, 11.5);
        page.lineTo(2.5, 11.5);
        page.closeSubpath();
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(QColor(0xf0, 0xf0, 0xf0));
        painter.drawPath(page);
        painter.setBrush(QColor(0xc8, 0xc8, 0xc8));
        // The triangle fills the folded corner and keeps the page's pen for its edges.
        painter.drawPolygon(QPolygonF({QPointF(7.5, 0.5), QPointF(7.5, 3.5), QPointF(10.5, 3.5)}));
        painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        painter.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
        painter.drawLine(QPointF(4, 8.5), QPointF(9, 8.5));
        break;
    }
    }
}

// Every pixel ratio a screen may have gets its own drawing, so the marks stay sharp when scaled.
QIcon markIcon(Mark mark)
{
    // Each mark is drawn once, on first use, and served from this table afterwards.
    static QHash<int, QIcon> icons;
    auto found = icons.constFind(int(mark));
    if (found != icons.constEnd())
        return *found;
    QIcon icon;
    for (const int ratio : {1, 2, 3, 4}) {
        // Ratio 2, for example, gives a pixmap of 24 by 24 with the painter scaled by 2.
        QPixmap pixmap(12 * ratio, 12 * ratio);
        pixmap.fill(Qt::transparent);
        {
            // The inner block ends the painter before the icon takes the pixmap.
            QPainter painter(&pixmap);
            painter.scale(ratio, ratio);
            paintMark(painter, mark);
        }
        icon.addPixmap(pixmap);
    }
    icons.insert(int(mark), icon);
    return icon;
}

double secondsOf(const platform::MediaTime& time)
{
    // A time that is not a number counts as zero, so the length column still gets a figure to
    // format.
    return time.isNumeric() ? time.seconds() : 0.0;
}

// The named colours of the outline's text, for the light and the dark appearance.
QColor outlineChapterColor()
{
    // The active group is named outright, so the text keeps its colour when the window is
    // inactive.
    return QApplication::palette().color(QPalette::Active, QPalette::Text);
}

QColor outlineFileColor()
{
    const float grey = TAVONSTableViewSelectionColorAdditions::isDarkMode() ? 0.7f : 0.3f;
    return QColor::fromRgbF(grey, grey, grey, 1.0f);
}

} // namespace

LYRAudioBookOutlineModel::LYRAudioBookOutlineModel(QObject* parent) : QAbstractItemModel(parent) {}
LYRAudioBookOutlineModel::~LYRAudioBookOutlineModel() = default;

// The row tables are emptied along with the change of book, since their keys are bare addresses
// which objects of the new book may reuse. The reset makes views drop the indexes they hold.
void LYRAudioBookOutlineModel::setAudioBook(const std::shared_ptr<LYRAudioBook>& book)
{
    beginResetModel();
    m_book = book;
    m_chapterRows.clear();
    m_fileRows.clear();
    endResetModel();
}

QString LYRAudioBookOutlineModel::identifierOfColumn(int column)
{
    switch (column) {
    case NameColumn: return QStringLiteral("name");
    case TrackColumn: return QStringLiteral("track");
    case LengthColumn: return QStringLiteral("length");
    default: return QString();
    }
}

// --- Items ---------------------------------------------------------------------------------------------------
// A chapter's index carries no pointer (its parent is the book); a file's index carries its chapter.

int LYRAudioBookOutlineModel::rowOfChapter(const LYRAudioBookChapter* chapter) const
{
    // The pointer is compared, never followed: an index may name a chapter that has gone.
    if (!m_book || !chapter)
        return -1;
    const auto& chapters = m_book->chapters();
    // A remembered row counts while it lies within the list and still holds this chapter. With A,
    // B, C at 0, 1, 2, removing A leaves B remembered at 1, where C now stands; the mismatch
    // rebuilds the table and B is found at 0.
    if (const auto known = m_chapterRows.constFind(chapter);
        known != m_chapterRows.cend() && *known < chapters.size() && chapters.at(*known).get() == chapter)
        return *known;
    m_chapterRows.clear();
    m_chapterRows.reserve(chapters.size());
    for (qsizetype i = 0; i < chapters.size(); ++i)
        m_chapterRows.insert(chapters.at(i).get(), int(i));
    // -1 for a chapter that the book does not hold.
    return m_chapterRows.value(chapter, -1);
}

bool LYRAudioBookOutlineModel::isInBook(const LYRAudioBookChapter* chapter) const
{
    // A chapter stands in the list its parent field names, and nowhere else.
    return m_book && chapter && chapter->parent() == m_book.get();
}

int LYRAudioBookOutlineModel::rowOfFile(const LYRAudioBookFile* file) const
{
    // Unlike rowOfChapter(), this follows the pointer it is given, so the caller must pass a
    // living file or null.
    const LYRAudioBookChapter* chapter = file ? file->parent() : nullptr;
    if (!isInBook(chapter))
        return -1;
    const auto& files = chapter->files();
    if (const auto known = m_fileRows.constFind(file);
        known != m_fileRows.cend() && *known < files.size() && files.at(*known).get() == file)
        return *known;
    // The rows of other chapters' files stay: each is checked when it is asked for.
    for (qsizetype i = 0; i < files.size(); ++i)
        m_fileRows.insert(files.at(i).get(), int(i));
    return m_fileRows.value(file, -1);
}

LYRAudioBookChapter* LYRAudioBookOutlineModel::chapterAt(const QModelIndex& index) const
{
    // An internal pointer marks a file's index, so such an index is refused here. A chapter's
    // index is just a row: kept across a move, it names whichever chapter stands there now.
    if (!m_book || !index.isValid() || index.internalPointer() || index.row() >= m_book->chapters().size())
        return nullptr;
    return m_book->chapters().at(index.row()).get();
}

LYRAudioBookFile* LYRAudioBookOutlineModel::fileAt(const QModelIndex& index) const
{
    if (!m_book || !index.isValid() || !index.internalPointer())
        return nullptr;
    const auto* chapter = static_cast<const LYRAudioBookChapter*>(index.internalPointer());
    // The chapter's address is looked up in the book before it is followed, so an index left over
    // from a removed chapter yields null.
    if (rowOfChapter(chapter) < 0 || index.row() >= chapter->files().size())
        return nullptr;
    return chapter->files().at(index.row()).get();
}

QModelIndex LYRAudioBookOutlineModel::indexOfChapter(const LYRAudioBookChapter* chapter, int column) const
{
    // isInBook() reads the chapter's parent field, so the chapter must still exist; an address
    // that may be stale belongs with rowOfChapter().
    const int row = isInBook(chapter) ? rowOfChapter(chapter) : -1;
    return row < 0 ? QModelIndex() : createIndex(row, column, nullptr);
}

QModelIndex LYRAudioBookOutlineModel::indexOfFile(const LYRAudioBookFile* file, int column) const
{
    const int row = rowOfFile(file);
    // The file's index carries its chapter, from which parent() and fileAt() find their way back.
    return row < 0 ? QModelIndex() : createIndex(row, column, file->parent());
}

// Exchanges a bare pointer for the book's shared one, so that a caller can keep the chapter alive
// while it leaves the list; null when the book does not hold it.
LYRAudioBookChapterPtr LYRAudioBookOutlineModel::chapterPtr(const LYRAudioBookChapter* chapter) const
{
    const int row = isInBook(chapter) ? rowOfChapter(chapter) : -1;
    return row < 0 ? nullptr : m_book->chapters().at(row);
}

LYRAudioBookFilePtr LYRAudioBookOutlineModel::filePtr(const LYRAudioBookFile* file) const
{
    const int row = rowOfFile(file);
    return row < 0 ? nullptr : file->parent()->files().at(row);
}

// Announces changed contents, not changed structure: rows added or removed need the model's other
// signals.
void LYRAudioBookOutlineModel::refresh()
{
    const int chapters = rowCount();
    if (chapters == 0)
        return;
    emit dataChanged(index(0, 0), index(chapters - 1, ColumnCount - 1));
    for (int row = 0; row < chapters; ++row) {
        const QModelIndex chapter = index(row, 0);
        // One dataChanged range must lie under a single parent, so each chapter's files are
        // announced apart. Chapters without files are skipped, as their last row would be -1.
        if (const int files = rowCount(chapter); files > 0)
            emit dataChanged(index(0, 0, chapter), index(files - 1, ColumnCount - 1, chapter));
    }
}

// --- QAbstractItemModel -----------------------------------------------------------------------------------------

QModelIndex LYRAudioBookOutlineModel::index(int row, int column, const QModelIndex& parentIndex) const
{
    if (!m_book || row < 0 || column < 0 || column >= ColumnCount)
        return QModelIndex();
    if (!parentIndex.isValid())
        return row < m_book->chapters().size() ? createIndex(row, column, nullptr) : QModelIndex();
    LYRAudioBookChapter* chapter = chapterAt(parentIndex);
    if (!chapter || row >= chapter->files().size())
        return QModelIndex();
    return createIndex(row, column, chapter);
}

QModelIndex LYRAudioBookOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || !child.internalPointer())
        return QModelIndex();
    const int row = rowOfChapter(static_cast<const LYRAudioBookChapter*>(child.internalPointer()));
    // The parent is given in column 0, where Qt expects children to hang; a chapter that has gone
    // gives no parent.
    return row < 0 ? QModelIndex() : createIndex(row, 0, nullptr);
}

int LYRAudioBookOutlineModel::rowCount(const QModelIndex& parentIndex) const
{
    if (!m_book)
        return 0;
    if (!parentIndex.isValid())
        return int(m_book->chapters().size());
    // Children belong to column 0 alone, so a view asking through another column of the same row
    // does not find them twice.
    if (parentIndex.column() != 0)
        return 0;
    const LYRAudioBookChapter* chapter = chapterAt(parentIndex);
    return chapter ? int(chapter->files().size()) : 0;
}

int LYRAudioBookOutlineModel::columnCount(const QModelIndex& parentIndex) const
{
    return parentIndex.isValid() && parentIndex.column() != 0 ? 0 : ColumnCount;
}

bool LYRAudioBookOutlineModel::hasChildren(const QModelIndex& parentIndex) const
{
    // Chapters are expandable even without files.
    if (!parentIndex.isValid())
        return m_book && !m_book->chapters().isEmpty();
    // True even where rowCount() is 0, so a chapter without files keeps its expander.
    return parentIndex.column() == 0 && chapterAt(parentIndex) != nullptr;
}

QVariant LYRAudioBookOutlineModel::displayText(const QModelIndex& index) const
{
    const LYRAudioBookChapter* chapter = chapterAt(index);
    const LYRAudioBookFile* file = chapter ? nullptr : fileAt(index);
    if (!chapter && !file)
        return QVariant();
    switch (index.column()) {
    case NameColumn: return chapter ? chapter->name() : file->name();
    case TrackColumn: return QVariant(); // the outline's place of the row: its delegate writes it
    case LengthColumn:
        // A missing file shows this word in place of its length.
        if (file && file->isMissing())
            return tr("Missing");
        return QKFormatTimeHMS(secondsOf(chapter ? chapter->duration() : file->duration()));
    default: return QVariant();
    }
}

QVariant LYRAudioBookOutlineModel::foreground(const QModelIndex& index) const
{
    // What is not a file gets the chapter colour, so the pointer used below is not null.
    if (!fileAt(index))
        return outlineChapterColor();
    // A file that could not be opened reads as missing in either appearance.
    if (fileAt(index)->isMissing())
        return QColor(0xd0, 0x30, 0x30);
    return outlineFileColor();
}

QVariant LYRAudioBookOutlineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index);
    case Qt::EditRole:
        return index.column() == NameColumn ? displayText(index) : QVariant();
    case Qt::FontRole: {
        QFont font = QApplication::font();
        font.setPointSizeF(11);
        // Italics set files apart from chapters.
        font.setItalic(fileAt(index) != nullptr);
        return font;
    }
    case Qt::ForegroundRole:
        return foreground(index);
    case SelectedForegroundRole: {
        // A file selected in the focused outline of the key window reads like a chapter.
        const LYRAudioBookFile* file = fileAt(index);
        // Chapters and missing files answer nothing, which makes the delegate keep their ordinary
        // colour; a missing file thus stays red when selected.
        return file && !file->isMissing() ? QVariant(outlineChapterColor()) : QVariant();
    }
    case Qt::ToolTipRole: {
        const LYRAudioBookFile* file = fileAt(index);
        if (!file || !file->isMissing())
            return QVariant();
        return tr("The file “%1” is missing from the project.").arg(file->filePath());
    }
    case Qt::TextAlignmentRole:
        // Names stand on the left, numbers and lengths on the right.
        return int((index.column() == NameColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    case Qt::DecorationRole: {
        if (index.column() != NameColumn)
            return QVariant();
        // The cast also accepts classes derived from the CD chapter, and is needed because the
        // list holds chapters by their base class.
        if (const LYRAudioBookChapter* chapter = chapterAt(index))
            return markIcon(dynamic_cast<const LYRAudioBookCDChapter*>(chapter) ? Mark::CDChapter : Mark::Chapter);
        return fileAt(index) ? markIcon(Mark::File) : QVariant();
    }
    case Qt::SizeHintRole:
        return QVariant();
    default:
        return QVariant();
    }
}

bool LYRAudioBookOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    bool changed = false;
    LYRAudioBookChapter* chapter = chapterAt(index);
    if (role == Qt::EditRole && index.column() == NameColumn && chapter) {
        const QString name = value.toString();
        // An empty name or the present one changes nothing, so the document is not marked as
        // changed by an edit that was merely opened and closed.
        if (!name.isEmpty() && name != chapter->name()) {
            setChapterName(chapter, name);
            changed = true;
            emit documentChanged();
        }
    }
    // Sent whether or not the name was taken, and after documentChanged() when it was, so a
    // listener waiting for the editor to finish hears of rejected edits too.
    emit editEnded();
    return changed;
}

Qt::ItemFlags LYRAudioBookOutlineModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Starts with the flags of a file: a leaf that can be dragged but takes no drop.
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    if (chapterAt(index)) {
        // Chapters lose the leaf flag even when empty, in keeping with hasChildren(); otherwise Qt
        // could treat them as not expandable.
        result &= ~Qt::ItemNeverHasChildren;
        result |= Qt::ItemIsDropEnabled;
        if (index.column() == NameColumn)
            result |= Qt::ItemIsEditable;
    }
    return result;
}

QVariant LYRAudioBookOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QVariant();
    if (role == Qt::DisplayRole) {
        switch (section) {
        case NameColumn: return tr("Name");
        case TrackColumn: return tr("Track");
        // The range check above has already turned away sections beyond the last column.
        default: return tr("Length");
        }
    }
    // Aligned as the cells beneath, so each title stands over its values.
    if (role == Qt::TextAlignmentRole)
        return int((section == NameColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    return QVariant();
}
