#pragma once
// A name in a folder held for a file that is being written, so that two writers (two copies of the
// program adding files of one name to a project at once) never take the same name: the name is made
// exclusively at the first free one, or at the next when another writer was first; the file is written
// under a hidden name beside it and then takes the name. Whatever does not reach commit() is removed,
// and only what this reservation made.
//
// The hidden names begin with the writer's own prefix. Where the file system has hard links, the held
// name is a second name of a hidden file, and so is the committed file until its writer lets that name
// go (a writer with a prefix of its own does so once it has noted the file elsewhere as its own): what
// a writer killed at any step left can so be told as its own, by the name or by the hidden name it
// shares its file with. Without hard links the held name is an empty file of its own.
//
// The held file is the reservation's own by which file it is (its device and inode) alone: another
// program may touch it, give it an attribute or set its mode meanwhile (a sync client or an indexer
// does so to new files), and it is still the one made here. It is held open until the reservation
// ends, so that no file made after it was removed can have its inode.
#include "platform/core/Error.h"
#include "platform/core/FileStamp.h"

#include <QString>

#include <functional>

namespace platform {

class ReservedFileName {
public:
    static inline const QString kDefaultHiddenPrefix = QStringLiteral(".Lyrwell-Adding-");

    // For the name `wanted`, the path that `freeName` gives (the first free name of the folder as the
    // caller counts names); asked again for the next one whenever another writer made a file there
    // first. Invalid, with the reason in `error`, when none can be had (`freeName` answering an empty
    // path: no free name).
    ReservedFileName(const QString& wanted, const std::function<QString()>& freeName, Error* error = nullptr,
                     const QString& hiddenPrefix = kDefaultHiddenPrefix);
    ~ReservedFileName();
    ReservedFileName(const ReservedFileName&) = delete;
    ReservedFileName& operator=(const ReservedFileName&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // The name held.
    QString path() const { return m_path; }
    // Where the file is written: a hidden name beside it, with nothing there yet.
    QString writingPath() const { return m_writing; }
    // Gives the name to what was written at writingPath(). False, with the reason, when that cannot be
    // done (another program removed or replaced the held file); the reservation then still removes
    // what it made.
    bool commit(Error* error = nullptr);

private:
    bool holdsTheName() const;
    // Takes the first free name: as a second name of the hidden hold, or (without hard links) as a new
    // empty file. 0 or the system's error number.
    int takeName(const QString& wanted, const std::function<QString()>& freeName);
    // Makes the held name `candidate` exclusively. 0 or the system's error number.
    int makeName(const QString& candidate);
    QString hiddenPath(const QString& folder) const;

    QString m_prefix;
    QString m_path;
    QString m_writing;
    // The hidden file whose second name holds the name; empty without hard links.
    QString m_hold;
    int m_held = -1; // the held file, open until the reservation ends
    FileStamp m_stamp;
    bool m_committed = false;
};

} // namespace platform
