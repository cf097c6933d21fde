#include "shell/LYRProjectCopyNote.h"

#include "foundation/QKLog.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "shell/LYRPendingSavesJournal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileManager;

namespace {

const QString kHost = QStringLiteral("host");
const QString kMachine = QStringLiteral("machine");
const QString kBoot = QStringLiteral("boot");
const QString kPidNamespace = QStringLiteral("pidNamespace");
const QString kProcess = QStringLiteral("process");
const QString kIdentity = QStringLiteral("identity");
const QString kClaims = QStringLiteral("claims");
const QString kPath = QStringLiteral("path");
const QString kInode = QStringLiteral("inode");
const QString kSize = QStringLiteral("size");
const QString kModified = QStringLiteral("modified");
const QString kNoteSuffix = QStringLiteral(".plist");

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString notesFolder(const QString& package)
{
    return package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName;
}

// Short texts of the system's: a small file read through, or a link's target.
QString bootId()
{
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return boot.open(QIODevice::ReadOnly) ? QString::fromLatin1(boot.read(64).trimmed()) : QString();
}

QString machineId()
{
    QFile machine(QStringLiteral("/etc/machine-id"));
    return machine.open(QIODevice::ReadOnly) ? QString::fromLatin1(machine.read(64).trimmed()) : QString();
}

QString pidNamespace()
{
    char target[128];
    const ssize_t n = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
    return n > 0 ? QString::fromLatin1(target, int(n)) : QString();
}

qint64 nanoseconds(const struct timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

LYRProjectCopyNote::Stamp stampOf(const struct stat& st)
{
    return {quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim)};
}

qint64 integerIn(const QVariant& value)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? number : -1;
}

// Whether the copy that wrote the note still runs. On this machine since its start (the same boot,
// the same process numbers) its process tells; one of this machine's before it restarted has ended; a
// copy elsewhere is taken to run while it renews its note.
bool isLive(const QVariantMap& note, const struct stat& st)
{
    const QString boot = note.value(kBoot).toString();
    const QString thisBoot = bootId();
    if (!boot.isEmpty() && boot == thisBoot && note.value(kPidNamespace).toString() == pidNamespace()) {
        return LYRPendingSavesJournal::isRunning(integerIn(note.value(kProcess)), note.value(kIdentity).toString());
    }
    const QString machine = note.value(kMachine).toString();
    if (!machine.isEmpty() && machine == machineId() && !boot.isEmpty() && !thisBoot.isEmpty() && boot != thisBoot)
        return false;
    const qint64 age = QDateTime::currentSecsSinceEpoch() - qint64(st.st_mtim.tv_sec);
    return age < LYRProjectCopyNote::kStaleAfterSeconds;
}

// The note in the open file, up to the bound; none when it is not a note of the program's.
std::optional<QVariantMap> readNote(int fd, const struct stat& st)
{
    QByteArray bytes;
    if (st.st_size > LYRProjectCopyNote::kNoteLimit || FileManager::readContentsOfDescriptor(fd, &bytes, LYRProjectCopyNote::kNoteLimit) != 0)
        return std::nullopt;
    const QVariant value = platform::PropertyList::fromData(bytes);
    if (value.typeId() != QMetaType::QVariantMap || value.toMap().value(kClaims).typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toMap();
}

} // namespace

LYRProjectCopyNote::Stamp LYRProjectCopyNote::Stamp::ofItemAt(const QString& path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 ? stampOf(st) : Stamp();
}

bool LYRProjectCopyNote::Others::isLeftover(const QString& package, const QString& relative) const
{
    if (!leftovers.contains(relative))
        return false;
    const Stamp now = Stamp::ofItemAt(package + QLatin1Char('/') + relative);
    return now.isValid() && leftovers.values(relative).contains(now);
}

LYRProjectCopyNote::LYRProjectCopyNote() : m_token(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

LYRProjectCopyNote::~LYRProjectCopyNote()
{
    remove();
}

QString LYRProjectCopyNote::notePath() const
{
    return m_package.isEmpty() ? QString() : notesFolder(m_package) + QLatin1Char('/') + m_token + kNoteSuffix;
}

bool LYRProjectCopyNote::place(const QString& package, const QSet<QString>& claims)
{
    if (package != m_package) {
        remove();
        m_package = package;
        m_claims.clear();
    }
    bool changed = !m_placed || claims.size() != m_claims.size();
    for (auto it = m_claims.begin(); it != m_claims.end();) {
        if (claims.contains(it.key())) {
            ++it;
        } else {
            it = m_claims.erase(it);
            changed = true;
        }
    }
    for (const QString& relative : claims) {
        if (m_claims.contains(relative))
            continue;
        m_claims.insert(relative, Stamp::ofItemAt(package + QLatin1Char('/') + relative));
        changed = true;
    }
    return !changed || write();
}

bool LYRProjectCopyNote::write()
{
    if (m_package.isEmpty())
        return false;
    QVariantList claims;
    claims.reserve(m_claims.size());
    for (auto it = m_claims.cbegin(); it != m_claims.cend(); ++it) {
        QVariantMap claim{{kPath, it.key()}};
        if (it.value().isValid()) {
            claim.insert(kInode, QString::number(it.value().inode));
            claim.insert(kSize, it.value().size);
            claim.insert(kModified, it.value().modified);
        }
        claims.append(claim);
    }
    const qint64 process = ::getpid();
    const QVariantMap note{{kHost, QSysInfo::machineHostName()}, {kMachine, machineId()}, {kBoot, bootId()}, {kPidNamespace, pidNamespace()},
                           {kProcess, process}, {kIdentity, LYRPendingSavesJournal::processIdentity(process)},
                           {kClaims, claims}};
    const QString folder = notesFolder(m_package);
    platform::Error error;
    bool written = false;
    // Twice: a copy that closed may take the folder away as it goes, once it holds no note.
    for (int attempt = 0; attempt < 2 && !written; ++attempt) {
        struct stat st;
        if (::lstat(native(folder).constData(), &st) != 0 && ::mkdir(native(folder).constData(), 0777) != 0 && errno != EEXIST) {
            error = FileManager::fileError(true, errno, folder);
            continue;
        }
        if (::lstat(native(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            error = FileManager::fileError(true, ENOTDIR, folder);
            break;
        }
        written = platform::PropertyList::writeFile(notePath(), note, platform::PropertyList::Format::XML, &error, m_package);
    }
    m_placed = written;
    if (!written && !std::exchange(m_failureLogged, true))
        QKLog(QStringLiteral("Couldn't note in %@ that this copy of the program has it open:  %@"), m_package,
              QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()).trimmed());
    return written;
}

void LYRProjectCopyNote::renew()
{
    if (m_package.isEmpty())
        return;
    // Gone: a copy that took this one for ended removed it, or it could not be written before.
    if (!m_placed || ::utimensat(AT_FDCWD, native(notePath()).constData(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
        write();
}

void LYRProjectCopyNote::remove()
{
    if (m_placed)
        ::unlink(native(notePath()).constData());
    m_placed = false;
    // Only while it is empty: another copy's notes keep it.
    if (!m_package.isEmpty())
        ::rmdir(native(notesFolder(m_package)).constData());
}

LYRProjectCopyNote::Others LYRProjectCopyNote::others(const QString& package) const
{
    Others others;
    const QString folder = notesFolder(package);
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        // None there: no other copy has the project open. Anything else in its place might hide notes.
        others.readable = ::lstat(native(folder).constData(), &st) != 0 && errno == ENOENT;
        if (!others.readable)
            QKLog(QStringLiteral("Left the project's files alone:  %@ is not a folder that can be read."), folder);
        return others;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        others.readable = false;
        return others;
    }
    const QString own = package == m_package ? m_token + kNoteSuffix : QString();
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // Hidden names are writes under way; a note is a file of its own name.
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(kNoteSuffix) || name == own)
            continue;
        const int noteFd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (noteFd < 0)
            continue; // a link, or gone meanwhile: no note
        struct stat st;
        const bool regular = ::fstat(noteFd, &st) == 0 && S_ISREG(st.st_mode);
        const std::optional<QVariantMap> note = regular ? readNote(noteFd, st) : std::nullopt;
        ::close(noteFd);
        if (!regular)
            continue;
        if (!note) {
            QKLog(QStringLiteral("Left the project's files alone:  %@ cannot be read as a note of an open copy."),
                  folder + QLatin1Char('/') + name);
            others.readable = false;
            continue;
        }
        const bool live = isLive(*note, st);
        if (!live)
            others.endedNotes.append(folder + QLatin1Char('/') + name);
        for (const QVariant& item : note->value(kClaims).toList()) {
            const QVariantMap claim = item.toMap();
            const QString relative = claim.value(kPath).toString();
            if (relative.isEmpty())
                continue;
            if (live) {
                others.liveClaims.insert(relative);
                continue;
            }
            bool ok = false;
            const Stamp stamp{claim.value(kInode).toString().toULongLong(&ok), integerIn(claim.value(kSize)),
                              claim.value(kModified).toLongLong()};
            if (ok && stamp.isValid())
                others.leftovers.insert(relative, stamp);
        }
    }
    ::closedir(dir);
    return others;
}

void LYRProjectCopyNote::removeEndedNotes(const Others& others)
{
    for (const QString& note : others.endedNotes) {
        ::unlink(native(note).constData());
        const QString folder = QFileInfo(note).absolutePath();
        const QString name = QFileInfo(note).fileName();
        for (const QString& entry : FileManager::contentsOfDirectoryAtPath(folder).value_or(QStringList()))
            if (FileManager::isInterruptedWriteName(entry, name))
                ::unlink(native(folder + QLatin1Char('/') + entry).constData());
        ::rmdir(native(folder).constData());
    }
}
