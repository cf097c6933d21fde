#pragma once
// A name in a folder held for a file that is being written, so that two writers (two copies of the
// program adding files of one name to a project at once) never take the same name: an empty file
// made exclusively at the first free name, or at the next one when another writer was first; the
// file is written under a hidden name beside it and then takes the name. Whatever does not reach
// commit() is removed, and only what this reservation made.
#include "platform/core/Error.h"

#include <QString>

#include <sys/types.h>
#include <time.h>

class LYRReservedFileName {
public:
    // The first free name for `wanted`, numbered as QKUniquePathForPath numbers a taken name; invalid,
    // with the reason in `error`, when none can be had.
    explicit LYRReservedFileName(const QString& wanted, platform::Error* error = nullptr);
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

    QString m_path;
    QString m_writing;
    // The reservation's own file: its inode, and its change time, since a file made after it was
    // removed may get the same inode.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    struct timespec m_changed = {};
    bool m_committed = false;
};
