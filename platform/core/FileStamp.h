#pragma once
// The one test of "the same file as before": which file is at a path (its device and inode), and what
// it was when it was stamped (its size, and when its content and its status last changed, to the
// nanosecond). Three strengths, for three questions:
// - isSameFileAs: the very file, whatever was done to it (a file made to hold a name, a folder set
//   aside, a file a copy of the program made). Another program may touch it, give it an attribute or
//   change its mode; it stays the same file. An inode can be reused once its file is gone: a test by
//   identity alone holds the file open meanwhile, or accepts that a later file may pass.
// - hasSameContentAs: the same file, not written since (size and modification time), as far as a stamp
//   that travels between processes can tell (hasSameContentOnAnyMachineAs: and between machines).
// - operator==: nothing about it changed, its status included. Only the change time, which no program
//   can set back, shows a file rewritten in place whose modification time was put back as it was (a
//   tag editor keeping the date, "cp -p"); what is worked out of a file's content is kept on this test.
// The stamp says nothing of what the file holds.
#include <QHash>
#include <QString>
#include <QtGlobal>

namespace platform {

struct FileStamp {
    bool valid = false; // something was at the path when the stamp was taken
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0; // the content's last change, in nanoseconds since the epoch
    qint64 changed = 0;  // the status's last change (the content's included), in nanoseconds since the epoch

    enum class Links { Follow, AsThemselves };
    // The stamp of the item at `path` as it is now; invalid when nothing is there. With
    // Links::AsThemselves a final symbolic link is stamped itself.
    static FileStamp of(const QString& path, Links links = Links::Follow);
    // The stamp of the file open at `fd`; invalid when it cannot be examined.
    static FileStamp ofDescriptor(int fd);
    // The stamps of every item below `folder` but folders, keyed by the path relative to it ("a.mov",
    // "Disc/1.mp4"): links are stamped themselves and never entered, and folders deeper than
    // `depthLimit` are not walked. Through the open folders, so that a large folder costs one call a file.
    static QHash<QString, FileStamp> ofItemsBelow(const QString& folder, int depthLimit);

    bool isSameFileAs(const FileStamp& other) const
    {
        return valid && other.valid && device == other.device && inode == other.inode;
    }
    bool hasSameContentAs(const FileStamp& other) const
    {
        return isSameFileAs(other) && hasSameContentOnAnyMachineAs(other);
    }
    // The same, where the device cannot count: a stamp taken on another machine (of a file on a shared
    // volume) names the volume by a device number of that machine's own.
    bool hasSameContentOnAnyMachineAs(const FileStamp& other) const
    {
        return valid && other.valid && inode == other.inode && size == other.size && modified == other.modified;
    }
    bool operator==(const FileStamp&) const = default;
};

} // namespace platform
