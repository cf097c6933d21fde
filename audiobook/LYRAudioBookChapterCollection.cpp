/*
 * Builds the chapter tree of an audiobook from its stored dictionary, keeps it consistent while
 * chapters move, and turns it back into a dictionary. Reading goes entry by entry: a chapter
 * object is made, observed for progress, filled, and added only when usable, while entries that
 * cannot be understood are set aside with their index and merged back on saving. Progress from the
 * chapter being read is rescaled by two load counters and posted again as the collection's own.
 * List edits go through the shared templates in the header, which keep each chapter's parent field
 * in step with the list that owns it.
 */
#include "audiobook/LYRAudioBookChapterCollection.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioBookLoadScope.h"
#include "foundation/QKErrorController.h"
#include "platform/core/PropertyList.h"
#include "platform/core/PropertyValues.h"

#include <QCoreApplication>
#include <QFileInfo>

using platform::MediaTime;

LYRAudioBookChapterCollection::LYRAudioBookChapterCollection() = default;

LYRAudioBookChapterCollection::~LYRAudioBookChapterCollection()
{
    // The handlers registered while reading capture `this`, so none may stay registered once the
    // collection is gone.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Chapters that others still hold must not point at a destroyed collection.
    for (const LYRAudioBookChapterPtr& chapter : std::as_const(m_chapters))
        if (chapter->parent() == this)
            chapter->setParent(nullptr);
}

// A cancelled load also answers nullptr: the partly filled collection is dropped here together
// with the chapters it had already read.
std::shared_ptr<LYRAudioBookChapterCollection> LYRAudioBookChapterCollection::initWithDictionary(
    const QVariant& dictionary, const QString& resourcePath)
{
    auto collection = std::make_shared<LYRAudioBookChapterCollection>();
    if (!collection->readChaptersFromDictionary(dictionary, resourcePath))
        return nullptr;
    return collection;
}

// True means the reading ran to its end, not that every entry was understood: unreadable entries
// and missing files are reported and still count as success. False comes from a value that is not
// a map, an empty package path or a cancelled load. Chapters are appended to the present list,
// which is not cleared first, and after a cancel those already added remain in it.
bool LYRAudioBookChapterCollection::readChaptersFromDictionary(const QVariant& dictionary, const QString& resourcePath)
{
    if (dictionary.typeId() != QMetaType::QVariantMap || resourcePath.isEmpty())
        return false;
    audioBookChapterCollectionLoad_Reset();
    const QVariantMap map = dictionary.toMap();
    const QVariant chaptersValue = map.value(QStringLiteral("chapters"));
    // A dictionary without the key is a valid book without chapters; completion is still posted so
    // that a progress display can finish.
    if (!chaptersValue.isValid()) {
        postLoadPercent(1.0);
        return true;
    }
    if (chaptersValue.typeId() != QMetaType::QVariantList) {
        // Kept, as it may name the project's audio: the clean-up at close then leaves that alone.
        QKErrorController::addErrorNamed(QStringLiteral("unableToOpenProjectFile"),
                                         QStringLiteral("The project's chapter list is not a list; no chapter was read. "
                                                        "It is kept in the project as it is."));
        // Index 0 makes asDictionary() write the value as the first element of the chapter list.
        if (platform::PropertyList::isValidPropertyList(chaptersValue))
            m_unreadableChapterEntries.append({0, chaptersValue});
        postLoadPercent(1.0);
        return true;
    }
    const QVariantList entries = chaptersValue.toList();
    // Must be set before any chapter reads: the relay divides by it and drops notifications while
    // it is 0. It counts stored entries, including those that end up skipped.
    m_loadNumChapters = entries.size();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Null when no load scope is current; the reading then cannot be cancelled.
    const LYRAudioBookLoadScope* load = LYRAudioBookLoadScope::current();
    for (qint64 i = 0; i < entries.size(); ++i) {
        if (load && load->isCancelled())
            return false;
        // The relay adds this index to the chapter's own fraction, so it has to be right before
        // readFromDictionary posts anything.
        m_loadChapterIndex = i;
        const QVariant& entry = entries.at(i);
        if (!LYRAudioBookChapter::isReadableDictionary(entry)) {
            QKErrorController::addErrorNamed(
                QStringLiteral("unableToOpenProjectFile"),
                QStringLiteral("Chapter entry %1 of the project cannot be read (%2); it is kept in the project as it is, "
                               "and the files it may name are left alone.")
                    .arg(i + 1)
                    .arg(entry.typeId() == QMetaType::QVariantMap ? QStringLiteral("its \"files\" is not a list of file names")
                                                                  : QStringLiteral("it is not a dictionary")));
            // Only what a property list can hold was read from one; anything else cannot be kept.
            if (platform::PropertyList::isValidPropertyList(entry))
                m_unreadableChapterEntries.append({i, entry});
            // A skipped entry still takes its share of the progress: the second of four entries
            // brings it to 0.5.
            postLoadPercent(double(i + 1) / double(entries.size()));
            continue;
        }
        const QVariantMap entryMap = entry.toMap();
        // Read as the platform reads the truth of any value: the text "NO" is false.
        const bool isCD = entry.typeId() == QMetaType::QVariantMap
            && platform::boolValueOf(entryMap.value(QStringLiteral("isCDChapter"))).value_or(false);
        LYRAudioBookChapterPtr chapter = isCD ? std::make_shared<LYRAudioBookCDChapter>()
                                              : std::make_shared<LYRAudioBookChapter>();
        // Observed before the chapter starts reading, so that its first fraction is relayed too.
        center.addObserver(this, LYRAudioBookChapterLoadPercentCompleteNotification, chapter.get(),
                           [this](const platform::Notification& n) { audioBookChapterLoadPercentCompleteNotification(n); });
        // A chapter that reports itself unusable is not added, and the reading goes on with the
        // next entry.
        if (chapter->readFromDictionary(entry, resourcePath))
            addChapter(chapter);
        // Removed while `chapter` still keeps the object alive. The registration is keyed by
        // address, and a later chapter could be allocated at the same one.
        center.removeObserver(this, LYRAudioBookChapterLoadPercentCompleteNotification, chapter.get());
        postLoadPercent(double(i + 1) / double(entries.size()));
    }
    // The check at the top of the loop cannot see a cancel that arrives during the last entry.
    // Returning here also keeps a cancelled load from reporting missing files.
    if (load && load->isCancelled())
        return false;
    if (!missingFiles().isEmpty())
        reportMissingFiles();
    // For an empty list the loop posts nothing, so this is the only completion its observers get.
    postLoadPercent(1.0);
    return true;
}

QList<LYRAudioBookFilePtr> LYRAudioBookChapterCollection::missingFiles() const
{
    QList<LYRAudioBookFilePtr> missing;
    for (const LYRAudioBookFilePtr& file : allFiles())
        if (file->isMissing())
            missing.append(file);
    return missing;
}

// Records the stock error when no missing file is present on disk, and otherwise the same error
// with a title and message of its own. Call it only when something is missing: with nothing
// missing it would still record an error, with empty details.
void LYRAudioBookChapterCollection::reportMissingFiles() const
{
    // A file that is there but refused (damaged, or timing no file can have) is not to be put back.
    qsizetype there = 0;
    const QList<LYRAudioBookFilePtr> missing = missingFiles();
    for (const LYRAudioBookFilePtr& file : missing)
        if (file->missingReason() == LYRAudioBookFile::MissingReason::CannotOpen && QFileInfo::exists(file->absoluteFilePath()))
            ++there;
    if (there == 0) {
        QKErrorController::addErrorNamed(QStringLiteral("projectFilesMissing"), missingFilesDescription());
        return;
    }
    // With three missing files of which three are present but refused, the wording speaks of
    // unusable files only; with two of three it covers both cases. A file leading outside the
    // package is never counted in `there`, so one such file selects the mixed wording.
    const bool all = there == missing.size();
    // Starting from the registered error keeps the fields not replaced below. The name is set
    // again because the map is empty when no such error is registered.
    QVariantMap values = QKErrorController::errorNamed(QStringLiteral("projectFilesMissing")).value_or(QVariantMap());
    values.insert(QStringLiteral("name"), QStringLiteral("projectFilesMissing"));
    values.insert(QStringLiteral("title"), all ? QCoreApplication::translate("LYRAudioBook", "Some of the project's audio files cannot be used")
                                               : QCoreApplication::translate("LYRAudioBook", "Some of the project's audio files cannot be found or used"));
    values.insert(QStringLiteral("message"),
                  all ? QCoreApplication::translate("LYRAudioBook",
                            "They are in the project package, but they cannot be used as audio: the details give the reason "
                            "for each. They stay in the project; replace them with files that can be used, or remove the "
                            "chapters that name them. Until then the audiobook cannot be built.")
                      : QCoreApplication::translate("LYRAudioBook",
                            "The files marked \"missing\" are not where the project keeps them: put them back, or connect the "
                            "disk that holds them, and open the project again. The others are in the project package but "
                            "cannot be used as audio, for the reason given beside each: replace them with files that can be "
                            "used, or remove the chapters that name them. They all stay in the project; until then the "
                            "audiobook cannot be built."));
    values.insert(QStringLiteral("details"), missingFilesDescription());
    QKErrorController::addErrors({QKErrorItem::make(values)});
}

QString LYRAudioBookChapterCollection::missingFilesDescription() const
{
    QStringList lines;
    for (const LYRAudioBookFilePtr& file : missingFiles()) {
        QString reason;
        switch (file->missingReason()) {
        case LYRAudioBookFile::MissingReason::DoesNotExist:
            reason = QStringLiteral("missing");
            break;
        case LYRAudioBookFile::MissingReason::CannotOpen:
            reason = QStringLiteral("cannot be opened");
            // What is wrong with it, on the file's own line.
            if (const QString why = file->missingDetail().simplified(); !why.isEmpty())
                reason += QStringLiteral(": ") + why;
            break;
        case LYRAudioBookFile::MissingReason::OutsidePackage:
            reason = QStringLiteral("leads outside the project and was not opened");
            break;
        case LYRAudioBookFile::MissingReason::None:
            break;
        }
        const QString chapter = file->parent() ? file->parent()->name() : QString();
        // The stored path stands in when the file has no absolute one, so the line still names
        // something.
        const QString path = file->absoluteFilePath().isEmpty() ? file->filePath() : file->absoluteFilePath();
        // The arg() form with several texts replaces all markers in one pass, so a chapter name
        // that itself contains "%2" is left as it is.
        lines.append(QStringLiteral("Chapter \"%1\":  %2 (%3)").arg(chapter, path, reason));
    }
    return lines.join(QLatin1Char('\n'));
}

QVariantMap LYRAudioBookChapterCollection::asDictionary() const
{
    QVariantList chapters;
    chapters.reserve(m_chapters.size() + m_unreadableChapterEntries.size());
    for (const LYRAudioBookChapterPtr& chapter : m_chapters)
        chapters.append(chapter->asDictionary());
    // Works because the entries are in ascending index order. From a stored [X, Y, A] with X and Y
    // unreadable, the list starts as [A], becomes [X, A] and then [X, Y, A]. When chapters were
    // removed since the reading, an index past the end is clamped and the entry goes last.
    for (const auto& [index, entry] : m_unreadableChapterEntries)
        chapters.insert(std::min(index, chapters.size()), entry);
    return {{QStringLiteral("chapters"), chapters}};
}

MediaTime LYRAudioBookChapterCollection::duration() const
{
    // The timescale 0 for a non-empty list is a placeholder that the first pass of the loop
    // replaces.
    MediaTime total(0, m_chapters.isEmpty() ? MediaTime::kDefaultTimescale : 0);
    bool first = true;
    for (const LYRAudioBookChapterPtr& chapter : m_chapters) {
        const MediaTime d = chapter->duration();
        if (first) {
            // The zero total takes over the first chapter's timescale before anything is added; a
            // chapter without a positive timescale gives the default instead.
            total = MediaTime(0, d.timescale > 0 ? d.timescale : MediaTime::kDefaultTimescale);
            first = false;
        }
        total = total + d;
    }
    return total;
}

// Recurses to the root and appends on the way back: for C in B in A it answers [A, B]. The parent
// chain must not contain a cycle, or the recursion would not end.
QList<LYRAudioBookChapterCollection*> LYRAudioBookChapterCollection::parents() const
{
    if (!m_parent)
        return {};
    QList<LYRAudioBookChapterCollection*> list = m_parent->parents();
    list.append(m_parent);
    return list;
}

void LYRAudioBookChapterCollection::removeFromParent()
{
    // A collection is never an element of a chapter list here; it only forgets its parent.
    m_parent = nullptr;
}

void LYRAudioBookChapterCollection::addChapter(const LYRAudioBookChapterPtr& chapter)
{
    addChapter(chapter, m_chapters.size());
}

// The chapter enters this list before its previous collection lets go of it, so it has an owner
// throughout the move. Membership is judged by the parent field alone, so a chapter whose parent
// was set to this collection by hand, without being listed, would be refused.
void LYRAudioBookChapterCollection::addChapter(const LYRAudioBookChapterPtr& chapter, qint64 index)
{
    insertChild(m_chapters, this, chapter, index, &LYRAudioBookChapterCollection::removeChapter);
}

void LYRAudioBookChapterCollection::addChapters(const QList<LYRAudioBookChapterPtr>& chapters)
{
    for (const LYRAudioBookChapterPtr& chapter : chapters)
        addChapter(chapter);
}

void LYRAudioBookChapterCollection::addChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index)
{
    if (index < 0 || index > m_chapters.size())
        return;
    // The position advances with each chapter to keep the given order; inserting them all at
    // `index` would reverse them.
    for (qint64 i = 0; i < chapters.size(); ++i)
        addChapter(chapters.at(i), index + i);
}

void LYRAudioBookChapterCollection::removeChapter(const LYRAudioBookChapter* chapter)
{
    removeChild(m_chapters, this, chapter);
}

void LYRAudioBookChapterCollection::removeChapterAtIndex(qint64 index)
{
    if (index < 0 || index >= m_chapters.size())
        return;
    // Holds the chapter through the removal; if the list was its last owner, it is destroyed when
    // this function returns.
    const LYRAudioBookChapterPtr keep = m_chapters.at(index);
    removeChapter(keep.get());
}

// The whole range must fit: in a list of five, index 3 with count 2 is taken, while index 3 with
// count 3 answers an empty list and changes nothing.
QList<LYRAudioBookChapterPtr> LYRAudioBookChapterCollection::takeChapters(qint64 index, qint64 count)
{
    return takeChildren(m_chapters, this, index, count);
}

// Unlike addChapters, each chapter leaves its previous collection before it enters here, kept
// alive meanwhile by `chapters`. The list then opens one gap for all of them, and left-out
// chapters leave no hole in it.
void LYRAudioBookChapterCollection::insertChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index)
{
    insertChildren(m_chapters, this, chapters, index, &LYRAudioBookChapterCollection::removeChapter);
}

void LYRAudioBookChapterCollection::removeAllChapters()
{
    while (!m_chapters.isEmpty())
        removeChapterAtIndex(0);
}

QList<LYRAudioBookItem> LYRAudioBookChapterCollection::allChildren() const
{
    QList<LYRAudioBookItem> list;
    for (const LYRAudioBookChapterPtr& chapter : m_chapters) {
        list.append(chapter);
        for (const LYRAudioBookFilePtr& file : chapter->files())
            list.append(file);
    }
    return list;
}

QList<LYRAudioBookFilePtr> LYRAudioBookChapterCollection::allFiles() const
{
    QList<LYRAudioBookFilePtr> list;
    for (const LYRAudioBookChapterPtr& chapter : m_chapters)
        list.append(chapter->files());
    return list;
}

QList<LYRAudioBookChapterPtr> LYRAudioBookChapterCollection::allChapters() const
{
    return m_chapters;
}

void LYRAudioBookChapterCollection::removeDeadChildren()
{
    // These references keep the chapters alive after the list drops them, so their parent fields
    // can still be cleared below.
    QList<LYRAudioBookChapterPtr> dead;
    for (const LYRAudioBookChapterPtr& chapter : std::as_const(m_chapters))
        if (chapter->files().isEmpty())
            dead.append(chapter);
    if (dead.isEmpty())
        return;
    // Has to use the same test as the gathering loop, or a chapter could leave the list with its
    // parent field still set.
    m_chapters.removeIf([](const LYRAudioBookChapterPtr& c) { return c->files().isEmpty(); });
    for (const LYRAudioBookChapterPtr& chapter : std::as_const(dead))
        if (chapter->parent() == this)
            chapter->setParent(nullptr);
}

// Clears the progress counters only; chapters and kept entries stay. With the count at 0 the relay
// ignores notifications.
void LYRAudioBookChapterCollection::audioBookChapterCollectionLoad_Reset()
{
    m_loadNumChapters = 0;
    m_loadChapterIndex = 0;
}

void LYRAudioBookChapterCollection::audioBookChapterLoadPercentCompleteNotification(const platform::Notification& notification)
{
    if (m_loadNumChapters <= 0)
        return;
    const double chapterFraction = notification.userInfo.value(LYRAudioBookChapterLoadPercentComplete).toDouble();
    // Halfway through the second of four chapters: (0.5 + 1) / 4 = 0.375.
    const double fraction = (chapterFraction + double(m_loadChapterIndex)) / double(m_loadNumChapters);
    // Without a current file in the notification this gives a null text, which postLoadPercent
    // leaves out of what it posts.
    postLoadPercent(fraction, notification.userInfo.value(LYRAudioBookChapterLoadCurrentFile).toString());
}

void LYRAudioBookChapterCollection::postLoadPercent(double fraction, const QString& currentFile)
{
    QVariantMap info{{LYRAudioBookChapterCollectionLoadPercentComplete, fraction}};
    // Tests for null rather than empty, so an empty but non-null file name is still passed on.
    if (!currentFile.isNull())
        info.insert(LYRAudioBookChapterCollectionLoadCurrentFile, currentFile);
    platform::NotificationCenter::defaultCenter().post(LYRAudioBookChapterCollectionLoadPercentCompleteNotification,
                                                       this, info);
}
