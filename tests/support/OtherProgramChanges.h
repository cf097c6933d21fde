#pragma once
// What other programs do to a file they did not make: a sync client or an indexer touches new files,
// gives them an extended attribute or sets their mode to the one they have; a tag editor rewrites a
// file in place and puts its modification time back. Each answers false when it cannot be done here
// (user attributes on a file system that keeps none): the caller skips.
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

namespace OtherProgramChanges {

inline bool touch(const QString& path)
{
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0) == 0;
}

inline bool giveAnAttribute(const QString& path)
{
    return ::setxattr(QFile::encodeName(path).constData(), "user.indexed", "1", 1, 0) == 0;
}

inline bool chmodToTheSameMode(const QString& path)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    return ::stat(native.constData(), &st) == 0 && ::chmod(native.constData(), st.st_mode & 07777) == 0;
}

// Until the clock the file system stamps files with has passed the file's times, so that a change made
// now shows in them however coarse those times are; false when it does not within a second.
inline bool fileClockHasPassed(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    const auto ns = [](const struct timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    const qint64 latest = std::max(ns(st.st_mtim), ns(st.st_ctim));
    struct timespec started {};
    ::clock_gettime(CLOCK_MONOTONIC, &started);
    for (struct timespec now {}; ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0;) {
        if (ns(now) > latest)
            return true;
        struct timespec elapsed {};
        ::clock_gettime(CLOCK_MONOTONIC, &elapsed);
        if (elapsed.tv_sec - started.tv_sec > 1)
            return false;
    }
    return false;
}

// The file's bytes replaced in place (the same file) by `bytes`, its access and modification times put
// back as they were.
inline bool rewriteKeepingItsDate(const QString& path, const QByteArray& bytes)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !fileClockHasPassed(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0;
}

struct Change {
    const char* name;
    bool (*make)(const QString& path);
};

// The changes of metadata alone, for a table of cases.
inline const Change kMetadataChanges[] = {{"Touched", touch}, {"GivenAnAttribute", giveAnAttribute}, {"ChmodToTheSameMode", chmodToTheSameMode}};

} // namespace OtherProgramChanges
