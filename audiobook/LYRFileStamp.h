#pragma once
// What tells a file on disk from the one that was there before: which file it is (device and inode),
// its size and the time its content last changed, to the nanosecond. A file rewritten in place or
// replaced by another has another stamp; the stamp says nothing of what the file holds.
#include <QString>

struct LYRFileStamp {
    bool valid = false; // the file was there when the stamp was taken
    quint64 device = 0, inode = 0;
    qint64 size = 0;
    qint64 modifiedSeconds = 0, modifiedNanoseconds = 0;

    // The stamp of the file at `path` as it is now (following links); invalid when nothing is there.
    static LYRFileStamp of(const QString& path);

    bool operator==(const LYRFileStamp&) const = default;
};
