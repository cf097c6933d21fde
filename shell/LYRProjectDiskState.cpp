#include "shell/LYRProjectDiskState.h"

#include "platform/core/FileManager.h"
#include "shell/LYRAudioBookProject.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

using platform::FileStamp;

// Deeper folders than this are not walked (their files are then not the project's to delete).
constexpr int kDepthLimit = 128;

// Every item below the package's own "Files" and "Images" (a linked one is not walked), but folders.
QHash<QString, FileStamp> filesOf(const QString& package)
{
    QHash<QString, FileStamp> files;
    for (const QString& name : {LYRAudioBookProject::kFilesFolderName, LYRAudioBookProject::kImagesFolderName}) {
        const QHash<QString, FileStamp> below = FileStamp::ofItemsBelow(package + QLatin1Char('/') + name, kDepthLimit);
        for (auto it = below.cbegin(); it != below.cend(); ++it)
            files.insert(name + QLatin1Char('/') + it.key(), it.value());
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
    const FileStamp stamp = FileStamp::of(path);
    if (!stamp.valid)
        return list;
    list.present = true;
    list.size = stamp.size;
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
    state.m_folder = FileStamp::of(package);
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
        const bool wasThere = before != previous.m_files.cend() && (!samePackage || before.value().isSameFileAs(it.value()));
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
    if (!m_taken || !FileStamp::of(package).isSameFileAs(m_folder))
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
    return it != m_files.cend() && it.value().isSameFileAs(FileStamp::of(QDir::cleanPath(path), FileStamp::Links::AsThemselves));
}

void LYRProjectDiskState::learn(const QString& package, const QSet<QString>& paths)
{
    // A file already known keeps the identity it had then: one put in its place later is not this
    // copy's to delete.
    for (const QString& path : paths) {
        const std::optional<QString> relative = relativeTo(package, path);
        if (!relative || m_files.contains(*relative))
            continue;
        if (const FileStamp stamp = FileStamp::of(QDir::cleanPath(path), FileStamp::Links::AsThemselves); stamp.valid) {
            m_files.insert(*relative, stamp);
            ++m_generation;
        }
    }
}
