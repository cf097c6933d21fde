#pragma once
// What a project package was on disk when the project last loaded or saved it: the package folder
// itself, its "Audiobook.plist" (its size and a digest of its content) and the files below "Files" and
// "Images", together with the files this copy of the program put there since. Another program may write
// the project meanwhile (a second copy on a shared folder, a synced folder, a tool that drops files in):
// the save asks before it goes over a change to the list or the whole folder, and the clean-up at close
// deletes only files that this copy knows as its own, never one it has not seen.
#include "platform/core/FileStamp.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

class LYRProjectDiskState {
public:
    // Not taken: the project was never loaded or saved.
    LYRProjectDiskState() = default;

    // The package as it is now, every file below "Files" and "Images" included.
    static LYRProjectDiskState ofPackage(const QString& package);
    // The package as an open found it: of its files, only those the list it read names (`named`,
    // absolute paths) are this copy's. A file no list named (another copy's unsaved add, a file some
    // program dropped in) is not.
    static LYRProjectDiskState ofOpenedPackage(const QString& package, const QSet<QString>& named);
    // The package as a save (or a revert) left it: of the files now there, only those `previous` knew
    // (the same file where the package stayed in place, the same name in a package carried to a new
    // place) and those the book names (`named`, absolute paths). A file someone else added since is
    // not taken in.
    static LYRProjectDiskState ofPackage(const QString& package, const LYRProjectDiskState& previous, bool samePackage,
                                         const QSet<QString>& named);

    bool isTaken() const { return m_taken; }
    // Whether the package at `package` is still the one described: the same folder holding a list
    // with the same content (the list rewritten with the same bytes counts as the same).
    bool describes(const QString& package) const;
    // Whether the item at `path` (inside `package`) is this copy's own: the very same file that was
    // there when the state was taken, or that was there when this copy learnt of it.
    bool knows(const QString& package, const QString& path) const;
    // Takes the files at these paths (absolute, inside `package`), which the book names now, as this
    // copy's own: it put them there, or read them from its own list.
    void learn(const QString& package, const QSet<QString>& paths);
    // The files this copy knows as its own, as paths relative to the package ("Files/a.mov").
    QSet<QString> knownFiles() const;
    // Changes whenever the files known change.
    quint64 generation() const { return m_generation; }

private:
    struct ListState {
        bool present = false;
        qint64 size = -1;
        QByteArray digest;
    };
    static ListState listOf(const QString& package, bool withDigest);

    bool m_taken = false;
    platform::FileStamp m_folder;
    ListState m_list;
    // The path relative to the package ("Files/a.mov") → the stamp of the file there when the state was
    // taken, or when this copy learnt of it; only which file it was counts.
    QHash<QString, platform::FileStamp> m_files;
    quint64 m_generation = 0;
};
