#pragma once
// What a project package was on disk when the project last loaded or saved it: the package folder
// itself, its "Audiobook.plist" (the file and a digest of its content) and the files below "Files" and
// "Images". Another program that writes the project meanwhile (a second instance, a synced or shared
// folder) changes the list or the whole folder: the save asks before it goes over such a change, and the
// clean-up at close then deletes only files that were there when the state was taken.
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <utility>

class LYRProjectDiskState {
public:
    // Not taken: the project was never loaded or saved.
    LYRProjectDiskState() = default;

    // The package as it is now, every file below "Files" and "Images" included.
    static LYRProjectDiskState ofPackage(const QString& package);
    // The package as a save (or a revert) left it: of the files now there, only those `previous` held
    // (the same file where the package stayed in place, the same name in a package carried to a new
    // place) and those the book names (`named`, absolute paths). A file someone else added since is
    // not taken in.
    static LYRProjectDiskState ofPackage(const QString& package, const LYRProjectDiskState& previous, bool samePackage,
                                         const QSet<QString>& named);

    bool isTaken() const { return m_taken; }
    // Whether the package at `package` is still the one described: the same folder holding a list
    // with the same content (the list rewritten with the same bytes counts as the same).
    bool describes(const QString& package) const;
    // Whether the item at `path` (inside `package`) was there, the very same file, when the state was taken.
    bool held(const QString& package, const QString& path) const;

private:
    // The device and inode of an item; none (0, 0) when nothing is there.
    using Identity = std::pair<quint64, quint64>;
    struct ListState {
        bool present = false;
        Identity identity;
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds
        QByteArray digest;
    };
    static ListState listOf(const QString& package, bool withDigest);

    bool m_taken = false;
    Identity m_folder;
    ListState m_list;
    // The path relative to the package ("Files/a.mov") → the identity of the file there.
    QHash<QString, Identity> m_files;
};
