#pragma once
// A folder of small notes that several processes share: copies of the program, of other users and on
// other machines too, on one volume. A note is a file of its own name, written whole; names that
// begin with a dot are writes under way. Notes are read only as regular files, never through a link
// and never waiting on what is not a file, and up to a bound.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

class NoteFolder {
public:
    explicit NoteFolder(QString path) : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }

    struct Note {
        QString name;
        QByteArray bytes;
        // A regular file within the bound, read whole: else `bytes` is empty.
        bool whole = false;
        // Its last write or renewal, in nanoseconds since the epoch by the volume's clock.
        qint64 modified = 0;
    };
    enum class Listing { Absent, Listed, Unreadable };
    // The notes whose names end in `suffix`. A link or what is not a regular file (a FIFO, a folder)
    // is no note. Unreadable when something that cannot be listed stands in the folder's place: it
    // might hide notes.
    Listing read(const QString& suffix, qint64 limit, QList<Note>* notes) const;

    // Writes the note whole, making the folder when it is missing (for the superuser in a folder of
    // someone else's, as theirs, so that their copies can keep notes there too). A write killed at any
    // moment leaves the earlier note or the new one and, where the file system makes files without a
    // name (ext4, xfs, btrfs, tmpfs), no first write under way; what a later one leaves goes with the
    // note. False, with the error, when it cannot be written.
    bool write(const QString& name, const QByteArray& bytes, Error* error = nullptr) const;
    // Sets the note's time to the volume's clock; false when it is not there.
    bool renew(const QString& name) const;
    // The volume's clock now (the time the file system gives what is renewed, which may not be this
    // machine's), in nanoseconds since the epoch: by renewing the note `name`, or the folder when that
    // is not there. None when neither can be renewed.
    std::optional<qint64> now(const QString& name) const;
    // Removes the note and what interrupted writes of it left.
    void remove(const QString& name) const;
    // Removes the folder when nothing is left in it.
    void removeIfEmpty() const;
    // Whether the folder is there and belongs to another user (whose folder this user may not write in).
    bool isAnotherUsers() const;

private:
    static constexpr int kNoNamelessFiles = -1;
    int writeUnnamedFirst(const QString& name, const QByteArray& bytes) const;
    bool makeFolder(Error* error) const;

    QString m_path;
};

} // namespace platform
