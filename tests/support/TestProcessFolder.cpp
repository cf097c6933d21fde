#include "support/TestProcessFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testprocess {
namespace {

// Plain storage, so that the removal at exit does not depend on the order of static destructors.
char g_folder[PATH_MAX];
pid_t g_owner = 0;

// Removes the entry `name` of the open folder `parent`, all of it: names are taken as bytes (tests make
// names that are not UTF-8), links are removed, not followed, and a folder a test made read-only is
// opened up first, as its owner may.
void removeEntry(int parent, const char* name)
{
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        ::fchmodat(parent, name, info.st_mode | S_IRWXU, 0);
        const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) {
            if (DIR* entries = ::fdopendir(folder)) {
                std::vector<std::string> names;
                while (const dirent* entry = ::readdir(entries)) {
                    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                        names.emplace_back(entry->d_name);
                }
                for (const std::string& inner : names)
                    removeEntry(folder, inner.c_str());
                ::closedir(entries);
            } else {
                ::close(folder);
            }
        }
        ::unlinkat(parent, name, AT_REMOVEDIR);
        return;
    }
    ::unlinkat(parent, name, 0);
}

// At exit, in the process that made the folder only: a forked child that exits (a death test) must not
// take its parent's folder.
void removeOwnFolder()
{
    if (g_folder[0] == '\0' || ::getpid() != g_owner)
        return;
    removeEntry(AT_FDCWD, g_folder);
    g_folder[0] = '\0';
}

bool makeFolder(const QString& path, mode_t mode = S_IRWXU)
{
    // Made, then given its mode: the process's umask would take from it.
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) == 0 && ::chmod(QFile::encodeName(path).constData(), mode) == 0)
        return true;
    std::fprintf(stderr, "test process: cannot make %s: %s\n", qPrintable(path), std::strerror(errno));
    return false;
}

bool writeProgram(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The system's data folders, as the XDG base directory rules give them.
QStringList systemDataFolders()
{
    const QString listed = qEnvironmentVariable("XDG_DATA_DIRS");
    return (listed.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : listed).split(u':', Qt::SkipEmptyParts);
}

// The first system data folder's `name` (the MIME database, the icon themes), linked into `share`.
void linkSystemData(const QStringList& systemFolders, const QString& share, const QString& name)
{
    for (const QString& folder : systemFolders) {
        if (QFileInfo(folder + u'/' + name).isDir()) {
            QFile::link(folder + u'/' + name, share + u'/' + name);
            return;
        }
    }
}

void set(const char* name, const QString& value)
{
    qputenv(name, QFile::encodeName(value));
}

} // namespace

bool enterOwnFolder()
{
    QByteArray path = QFile::encodeName(QDir::tempPath()) + "/lyrwell-XXXXXX";
    if (size_t(path.size()) >= sizeof g_folder || !::mkdtemp(path.data())) {
        std::fprintf(stderr, "test process: cannot make a folder in %s: %s\n", qPrintable(QDir::tempPath()),
                     std::strerror(errno));
        return false;
    }
    std::memcpy(g_folder, path.constData(), size_t(path.size()) + 1);
    g_owner = ::getpid();
    std::atexit(removeOwnFolder);

    const QString folder = QFile::decodeName(path);
    const QString home = folder + QStringLiteral("/home");
    const QString share = folder + QStringLiteral("/share");
    const QString bin = folder + QStringLiteral("/bin");
    // Others may pass through to the temporary folder, as they may through the system's (a test that
    // acts as a second user reaches a folder of its own in there), but not look in.
    constexpr mode_t passage = S_IRWXU | S_IXGRP | S_IXOTH;
    if (::chmod(path.constData(), passage) != 0) {
        std::fprintf(stderr, "test process: cannot open %s to others: %s\n", path.constData(), std::strerror(errno));
        return false;
    }
    if (!makeFolder(folder + QStringLiteral("/tmp"), passage))
        return false;
    for (const QString& made : {home, home + QStringLiteral("/config"), home + QStringLiteral("/data"),
                                home + QStringLiteral("/cache"), home + QStringLiteral("/state"), folder + QStringLiteral("/run"),
                                share, folder + QStringLiteral("/xdg"), bin}) {
        if (!makeFolder(made))
            return false;
    }
    const QStringList systemFolders = systemDataFolders();
    linkSystemData(systemFolders, share, QStringLiteral("mime"));
    linkSystemData(systemFolders, share, QStringLiteral("icons"));
    if (!writeProgram(bin + QStringLiteral("/xdg-open"),
                      "#!/bin/sh\n# The test desktop's launcher: nothing is opened here.\n"
                      "echo \"xdg-open: the test desktop opens nothing ($*)\" >&2\nexit 4\n")) {
        std::fprintf(stderr, "test process: cannot write the launcher in %s\n", qPrintable(bin));
        return false;
    }

    set("HOME", home);
    set("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
    set("XDG_DATA_HOME", home + QStringLiteral("/data"));
    set("XDG_CACHE_HOME", home + QStringLiteral("/cache"));
    set("XDG_STATE_HOME", home + QStringLiteral("/state"));
    set("XDG_MUSIC_DIR", home + QStringLiteral("/Music"));
    set("TMPDIR", folder + QStringLiteral("/tmp"));
    set("XDG_RUNTIME_DIR", folder + QStringLiteral("/run"));
    // A test process started by another keeps the desktop its parent handed it: the parent's own, or one
    // its test set up for the child (a player named so, a private session bus), never the machine's.
    if (qEnvironmentVariableIsEmpty("LYRWELL_TEST_DESKTOP")) {
        set("XDG_DATA_DIRS", share);
        set("XDG_CONFIG_DIRS", folder + QStringLiteral("/xdg"));
        set("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("unix:path=%1/run/no-bus").arg(folder));
        set("LYRWELL_TEST_DESKTOP", folder);
    }
    const QString programs = qEnvironmentVariable("PATH");
    set("PATH", programs.isEmpty() ? bin : bin + u':' + programs);
    return true;
}

QString ownFolder()
{
    return QFile::decodeName(g_folder);
}

} // namespace testprocess
