#pragma once
// A name in a folder held for a file that is being written, so that two writers (two copies of the
// program adding files of one name to a project at once) never take the same name: an empty file
// made exclusively at the first free name, or at the next one when another writer was first; the
// file is written under a hidden name beside it and then takes the name. Whatever does not reach
// commit() is removed, and only what this reservation made.
//
// The hidden names begin with the writer's own prefix. Where the file system has hard links, the held
// name is a second name of a hidden file, and so is the committed file until its writer lets that name
// go (a writer with a prefix of its own does so once it has noted the file elsewhere as its own): what
// a writer killed at any step left can so be told as its own, by the name or by the hidden name it
// shares its file with.
#include "platform/core/Error.h"

#include <QString>

#include <sys/types.h>
#include <time.h>

class LYRReservedFileName {
public:
    // The first free name for `wanted`, numbered as QKUniquePathForPath numbers a taken name; invalid,
    // with the reason in `error`, when none can be had.
    static inline const QString kDefaultHiddenPrefix = QStringLiteral(".Lyrwell-Adding-");
    explicit LYRReservedFileName(const QString& wanted, platform::Error* error = nullptr,
                                 const QString& hiddenPrefix = kDefaultHiddenPrefix);
    ~LYRReservedFileName();
    LYRReservedFileName(const LYRReservedFileName&) = delete;
    LYRReservedFileName& operator=(const LYRReservedFileName&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // The name held.
    QString path() const { return m_path; }
    // Where the file is written: a hidden name beside it, with nothing there yet.
    QString writingPath() const { return m_writing; }
    // Gives the name to what was written at writingPath(). False, with the reason, when that cannot be
    // done; the reservation then still removes what it made.
    bool commit(platform::Error* error = nullptr);

private:
    bool holdsTheName() const;
    // Takes the first free name for `wanted`: as a second name of the hidden hold, or (without hard
    // links) as a new empty file. 0 or the system's error number.
    int takeName(const QString& wanted, struct stat* taken);
    QString hiddenPath(const QString& folder) const;

    QString m_prefix;
    QString m_path;
    QString m_writing;
    // The hidden file whose second name holds the name; empty without hard links.
    QString m_hold;
    // The reservation's own file: its inode, and its change time, since a file made after it was
    // removed may get the same inode.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    struct timespec m_changed = {};
    bool m_committed = false;
};
