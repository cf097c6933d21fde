#pragma once
// The base of the audiobook: an owned, ordered list of chapters, the operations that keep the tree
// consistent, the flat views the build and the project document read, and the relay of load progress
// while a project's dictionary form is read.
//
// Ownership: a parent owns its children through std::shared_ptr; every child keeps a plain pointer to
// its parent that is never owned. A node stands in at most one parent's list, and its parent field
// names that parent. Destroying a parent clears the parent field of every child it still holds.
#include "platform/core/NotificationCenter.h"
#include "platform/media/MediaTime.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <algorithm>
#include <memory>
#include <variant>

class LYRAudioBookChapter;
class LYRAudioBookFile;

using LYRAudioBookChapterPtr = std::shared_ptr<LYRAudioBookChapter>;
using LYRAudioBookFilePtr = std::shared_ptr<LYRAudioBookFile>;
// One entry of allChildren(): a chapter or one of its files.
using LYRAudioBookItem = std::variant<LYRAudioBookChapterPtr, LYRAudioBookFilePtr>;

// Posted by a chapter while it loads files; the fraction is a double from 0 to 1, the current file a
// text present only while a file entry is being opened.
inline const QString LYRAudioBookChapterLoadPercentCompleteNotification =
    QStringLiteral("LYRAudioBookChapterLoadPercentCompleteNotification");
inline const QString LYRAudioBookChapterLoadPercentComplete = QStringLiteral("LYRAudioBookChapterLoadPercentComplete");
inline const QString LYRAudioBookChapterLoadCurrentFile = QStringLiteral("LYRAudioBookChapterLoadCurrentFile");
// Posted by a collection while it reads its chapters: its own fraction and the relayed current file.
inline const QString LYRAudioBookChapterCollectionLoadPercentCompleteNotification =
    QStringLiteral("LYRAudioBookChapterCollectionLoadPercentCompleteNotification");
inline const QString LYRAudioBookChapterCollectionLoadPercentComplete =
    QStringLiteral("LYRAudioBookChapterCollectionLoadPercentComplete");
inline const QString LYRAudioBookChapterCollectionLoadCurrentFile =
    QStringLiteral("LYRAudioBookChapterCollectionLoadCurrentFile");

class LYRAudioBookChapterCollection {
public:
    LYRAudioBookChapterCollection();
    virtual ~LYRAudioBookChapterCollection();
    LYRAudioBookChapterCollection(const LYRAudioBookChapterCollection&) = delete;
    LYRAudioBookChapterCollection& operator=(const LYRAudioBookChapterCollection&) = delete;

    // Reads {"chapters": [...]}; nullptr when the dictionary is not one or the package path is empty.
    // Chapter entries that name no file are left out (and recorded as problems of the project); files
    // that do not open stay as missing files, all named in one recorded "projectFilesMissing". Entries
    // the program cannot read (LYRAudioBookChapter::isReadableDictionary) are recorded and kept as
    // they are, and a "chapters" value that is not a list is kept as one such entry.
    static std::shared_ptr<LYRAudioBookChapterCollection> initWithDictionary(const QVariant& dictionary,
                                                                             const QString& resourcePath);
    // {"chapters": each chapter's dictionary form, in order, with the unreadable entries put back at
    // their places (so that a book saved unchanged writes its chapter list unchanged)}.
    virtual QVariantMap asDictionary() const;
    // The chapter entries that were read but could not be understood, each with its index in the
    // stored chapter list, in that order.
    const QList<std::pair<qsizetype, QVariant>>& unreadableChapterEntries() const { return m_unreadableChapterEntries; }

    // The sum of the chapters' durations, in the first chapter's timescale (600 without chapters).
    platform::MediaTime duration() const;

    // The owned list itself; copy it for a snapshot.
    const QList<LYRAudioBookChapterPtr>& chapters() const { return m_chapters; }

    void setParent(LYRAudioBookChapterCollection* parent) { m_parent = parent; }
    LYRAudioBookChapterCollection* parent() const { return m_parent; }
    // The ancestors, root first; empty without a parent.
    QList<LYRAudioBookChapterCollection*> parents() const;
    // Nested collections are not held by a chapter list, so a collection has nothing to leave.
    void removeFromParent();

    // Nothing for a null chapter or one already in this list; otherwise the chapter leaves its previous
    // collection and joins this one. Insertion at a negative index or one above the count does nothing.
    void addChapter(const LYRAudioBookChapterPtr& chapter);
    void addChapter(const LYRAudioBookChapterPtr& chapter, qint64 index);
    void addChapters(const QList<LYRAudioBookChapterPtr>& chapters);
    void addChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index);
    // Matched by identity; the chapter's parent field is cleared when it names this collection.
    void removeChapter(const LYRAudioBookChapter* chapter);
    void removeChapter(const LYRAudioBookChapterPtr& chapter) { removeChapter(chapter.get()); }
    void removeChapterAtIndex(qint64 index);
    void removeAllChapters();
    // The bulk forms, for edits of many chapters: one pass over the list however many move. The
    // chapters at `index` ... `index + count - 1` leave the list, their parent fields cleared, and are
    // answered in order (nothing for a range that is not inside the list); chapters enter the list at
    // `index` in order, each leaving its previous collection first (null ones, repeated ones and those
    // already in this list are left out; nothing for an index outside 0...count).
    QList<LYRAudioBookChapterPtr> takeChapters(qint64 index, qint64 count);
    void insertChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index);

    // Flat views, new lists in book order.
    QList<LYRAudioBookItem> allChildren() const; // each chapter followed by its files
    QList<LYRAudioBookFilePtr> allFiles() const;
    QList<LYRAudioBookChapterPtr> allChapters() const;
    // Removes every chapter without files in one step, clearing their parent fields.
    void removeDeadChildren();

    // The files that could not be opened, in book order (see LYRAudioBookFile::isMissing()).
    QList<LYRAudioBookFilePtr> missingFiles() const;
    // One line per missing file: its chapter, its path and why it is missing; empty when none is.
    QString missingFilesDescription() const;
    // Adds "projectFilesMissing" naming them; where some of them are there but cannot be used, its
    // title and message say so rather than ask for them to be put back.
    void reportMissingFiles() const;

    void audioBookChapterCollectionLoad_Reset();
    qint64 audioBookChapterCollectionLoad_NumChapters() const { return m_loadNumChapters; }
    qint64 audioBookChapterCollectionLoad_ChapterIndex() const { return m_loadChapterIndex; }
    // Relays a chapter's load fraction as this collection's: (fraction + index) / count.
    void audioBookChapterLoadPercentCompleteNotification(const platform::Notification& notification);

    // --- The list rules that chapters in a collection and files in a chapter share --------------------
    // Inserts a child not yet in the list; it leaves its previous parent (through `leave`) and names the
    // new one. A null child, one already in the list or an index outside 0...count does nothing.
    template <typename Parent, typename Child, typename PreviousParent>
    static void insertChild(QList<std::shared_ptr<Child>>& list, Parent* parent, const std::shared_ptr<Child>& child,
                            qint64 index, void (PreviousParent::*leave)(const Child*))
    {
        // A node stands in its parent's list and nowhere else, so naming this parent means being in
        // this list: no search of the list, which would make loading quadratic.
        if (!child || index < 0 || index > list.size() || child->parent() == parent)
            return;
        list.insert(index, child);
        if (child->parent() != parent) {
            if (PreviousParent* previous = child->parent())
                (previous->*leave)(child.get());
            child->setParent(parent);
        }
    }
    // Removes the child (matched by identity), clearing its parent field when it names `parent`.
    template <typename Parent, typename Child>
    static void removeChild(QList<std::shared_ptr<Child>>& list, Parent* parent, const Child* child)
    {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).get() != child)
                continue;
            // Held until the list no longer names it: the child may have no other owner.
            const std::shared_ptr<Child> keep = list.at(i);
            if (keep->parent() == parent)
                keep->setParent(nullptr);
            list.removeAt(i);
            return;
        }
    }

    // The bulk forms of the list rules (takeChapters, insertChapters).
    template <typename Parent, typename Child>
    static QList<std::shared_ptr<Child>> takeChildren(QList<std::shared_ptr<Child>>& list, Parent* parent, qint64 index,
                                                      qint64 count)
    {
        if (index < 0 || count <= 0 || index > list.size() - count)
            return {};
        QList<std::shared_ptr<Child>> taken = list.mid(index, count);
        list.remove(index, count);
        for (const std::shared_ptr<Child>& child : std::as_const(taken))
            if (child->parent() == parent)
                child->setParent(nullptr);
        return taken;
    }
    template <typename Parent, typename Child, typename PreviousParent>
    static void insertChildren(QList<std::shared_ptr<Child>>& list, Parent* parent,
                               const QList<std::shared_ptr<Child>>& children, qint64 index,
                               void (PreviousParent::*leave)(const Child*))
    {
        if (index < 0 || index > list.size())
            return;
        QList<std::shared_ptr<Child>> entering;
        entering.reserve(children.size());
        for (const std::shared_ptr<Child>& child : children) {
            // Named after this parent once entering: a repeated child is left out like one in the list.
            if (!child || child->parent() == parent)
                continue;
            if (PreviousParent* previous = child->parent())
                (previous->*leave)(child.get());
            child->setParent(parent);
            entering.append(child);
        }
        if (entering.isEmpty())
            return;
        list.insert(index, entering.size(), nullptr);
        std::move(entering.begin(), entering.end(), list.begin() + index);
    }

protected:
    // The reading part of initWithDictionary: false when the dictionary is not one or the package path
    // is empty.
    bool readChaptersFromDictionary(const QVariant& dictionary, const QString& resourcePath);
    void postLoadPercent(double fraction, const QString& currentFile = QString());

private:
    QList<LYRAudioBookChapterPtr> m_chapters;
    QList<std::pair<qsizetype, QVariant>> m_unreadableChapterEntries;
    LYRAudioBookChapterCollection* m_parent = nullptr;
    qint64 m_loadNumChapters = 0;
    qint64 m_loadChapterIndex = 0;
};
