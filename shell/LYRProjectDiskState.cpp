#include "shell/LYRProjectDiskState.h"

#include "platform/core/FileManager.h"
#include "shell/LYRAudioBookProject.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper folders than this are not walked (their files are then not the project's to delete).
constexpr int kDepthLimit = 128;

using Identity = std::pair<quint64, quint64>;

Identity identityOf(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// The identity of the item at the path; `follow` goes through a final link.
Identity identityAt(const QString& path, bool follow)
{
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    const int result = follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    return result == 0 ? identityOf(st) : Identity();
}

// Every item but folders below the folder open at `folder` (closed here), keyed by its path relative to
// the package; links are recorded as themselves, never followed. Through the open folders, so that a
// large project costs one stat a file.
void addFilesBelow(int folder, const QString& relative, int depth, QHash<QString, Identity>& files)
{
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString path = relative + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        if (!S_ISDIR(st.st_mode)) {
            files.insert(path, identityOf(st));
        } else if (depth < kDepthLimit) {
            const int inner = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner >= 0)
                addFilesBelow(inner, path, depth + 1, files);
        }
    }
    ::closedir(dir);
}

// Every item below the package's own "Files" and "Images" (a linked one is not walked), but folders.
QHash<QString, Identity> filesOf(const QString& package)
{
    QHash<QString, Identity> files;
    for (const QString& name : {LYRAudioBookProject::kFilesFolderName, LYRAudioBookProject::kImagesFolderName}) {
        const QByteArray root = QFile::encodeName(package + QLatin1Char('/') + name);
        const int folder = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0)
            addFilesBelow(folder, name, 0, files);
    }
    return files;
}

// The path relative to the package, or none for a path outside it.
std::optional<QString> relativeTo(const QString& package, const QString& path)
{
    const QString prefix = QDir::cleanPath(package) + QLatin1Char('/');
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(prefix))
        return std::nullopt;
    return clean.mid(prefix.size());
}

} // namespace

LYRProjectDiskState::ListState LYRProjectDiskState::listOf(const QString& package, bool withDigest)
{
    ListState list;
    const QString path = package + QLatin1Char('/') + LYRAudioBookProject::kPropertyListName;
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return list;
    list.present = true;
    list.size = qint64(st.st_size);
    if (!withDigest)
        return list;
    // Never waits on a FIFO or a device put in the list's place.
    QFile file;
    if (!platform::FileManager::openRegularFileForReading(file, path))
        return list;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    if (digest.addData(&file))
        list.digest = digest.result();
    return list;
}

LYRProjectDiskState LYRProjectDiskState::ofPackage(const QString& package)
{
    LYRProjectDiskState state;
    state.m_taken = true;
    state.m_folder = identityAt(package, true);
    state.m_list = listOf(package, true);
    state.m_files = filesOf(package);
    return state;
}

LYRProjectDiskState LYRProjectDiskState::ofPackage(const QString& package, const LYRProjectDiskState& previous,
                                                   bool samePackage, const QSet<QString>& named)
{
    LYRProjectDiskState state = ofPackage(package);
    QSet<QString> relativeNamed;
    for (const QString& path : named)
        if (const std::optional<QString> relative = relativeTo(package, path))
            relativeNamed.insert(*relative);
    for (auto it = state.m_files.begin(); it != state.m_files.end();) {
        const auto before = previous.m_files.constFind(it.key());
        const bool wasThere = before != previous.m_files.cend() && (!samePackage || before.value() == it.value());
        if (wasThere || relativeNamed.contains(it.key()))
            ++it;
        else
            it = state.m_files.erase(it);
    }
    return state;
}

LYRProjectDiskState LYRProjectDiskState::ofOpenedPackage(const QString& package, const QSet<QString>& named)
{
    return ofPackage(package, LYRProjectDiskState(), false, named);
}

QSet<QString> LYRProjectDiskState::knownFiles() const
{
    QSet<QString> files;
    files.reserve(m_files.size());
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        files.insert(it.key());
    return files;
}

bool LYRProjectDiskState::describes(const QString& package) const
{
    if (!m_taken || identityAt(package, true) != m_folder)
        return false;
    const ListState now = listOf(package, false);
    if (now.present != m_list.present)
        return false;
    if (!now.present)
        return true;
    // Only the content tells: another program may rewrite the list in place, keeping its size, and set
    // its times back.
    return now.size == m_list.size && !m_list.digest.isEmpty() && listOf(package, true).digest == m_list.digest;
}

bool LYRProjectDiskState::knows(const QString& package, const QString& path) const
{
    const std::optional<QString> relative = relativeTo(package, path);
    if (!relative)
        return false;
    const auto it = m_files.constFind(*relative);
    return it != m_files.cend() && it.value() == identityAt(QDir::cleanPath(path), false);
}

void LYRProjectDiskState::learn(const QString& package, const QSet<QString>& paths)
{
    // A file already known keeps the identity it had then: one put in its place later is not this
    // copy's to delete.
    for (const QString& path : paths) {
        const std::optional<QString> relative = relativeTo(package, path);
        if (!relative || m_files.contains(*relative))
            continue;
        if (const Identity identity = identityAt(QDir::cleanPath(path), false); identity != Identity()) {
            m_files.insert(*relative, identity);
            ++m_generation;
        }
    }
}
