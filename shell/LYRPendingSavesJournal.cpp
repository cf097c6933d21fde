/*
 * Keeps the notes of pending saves on disk and tells whether the process behind a note still runs.
 * Reading and writing both begin with openJournal, whose verdict decides whether the file may be
 * used; noteFrom and noteOf then convert between property-list entries and PendingSave values.
 * Nothing is cached between calls, so each read sees the file as it stands. Neither read nor write
 * takes the journal's lock itself: a caller that reads, changes and writes back must hold a Lock
 * across all three steps.
 */
#include "shell/LYRPendingSavesJournal.h"

#include "foundation/QKLog.h"
#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "shell/LYRAudioBookProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileManager;

namespace {

// A journal larger than this is no journal of ours.
constexpr qint64 kJournalLimit = 1 << 20;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void logLeftAlone(const QString& item, const QString& why)
{
    QKLog(QStringLiteral("Left %@ alone:  %@"), item, why);
}

// These keys are the format on disk. Renaming the path key would make noteFrom reject every note
// already written; renaming another would silently leave its field at the default.
const QString kPendingPath = QStringLiteral("path");
const QString kPendingProcess = QStringLiteral("process");
const QString kPendingIdentity = QStringLiteral("identity");
const QString kPendingToken = QStringLiteral("token");
const QString kPendingReplaced = QStringLiteral("replaced");

// Checks the stored type rather than whether conversion works, so a number given as a string or a
// real is not taken for a process number.
bool isInteger(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A note as this program writes it, naming a project package by a plain absolute path.
std::optional<LYRProjectPackage::PendingSave> noteFrom(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap note = value.toMap();
    const QVariant path = note.value(kPendingPath);
    if (path.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString package = path.toString();
    const QFileInfo info(package);
    // Comparing with the cleaned path refuses a second spelling of one place: "/a/../b" cleans to
    // "/b" and so differs, as does a trailing slash. A NUL must be refused because system calls
    // would end the path there.
    if (!info.isAbsolute() || QDir::cleanPath(package) != package || package.contains(QChar(0))
        || info.fileName().startsWith(QLatin1Char('.'))
        || info.suffix().compare(LYRAudioBookProject::kPackageExtension, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    LYRProjectPackage::PendingSave save;
    save.package = package;
    // Only the path is required. Other fields that are missing or of the wrong type keep their
    // defaults, and a note left with an empty identity never counts as running.
    if (isInteger(note.value(kPendingProcess)))
        save.process = note.value(kPendingProcess).toLongLong();
    for (const auto& [key, field] : {std::pair{kPendingIdentity, &save.processIdentity}, std::pair{kPendingToken, &save.token},
                                     std::pair{kPendingReplaced, &save.replacedItem}})
        if (note.value(key).typeId() == QMetaType::QString)
            *field = note.value(key).toString();
    return save;
}

QVariantMap noteOf(const LYRProjectPackage::PendingSave& save)
{
    QVariantMap note{{kPendingPath, save.package}, {kPendingProcess, save.process}, {kPendingIdentity, save.processIdentity},
                     {kPendingToken, save.token}};
    if (!save.replacedItem.isEmpty())
        note.insert(kPendingReplaced, save.replacedItem);
    return note;
}

// Opens the journal when it is the user's own: a regular file (not a link) of this user's that no one
// else can write. Earlier versions wrote it with the umask (readable by others): it is closed to them.
LYRPendingSavesJournal::State openJournal(int* fd)
{
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open from hanging on a
    // FIFO, which the regular-file check below then refuses.
    const QString journal = LYRPendingSavesJournal::path();
    *fd = ::open(native(journal).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (*fd < 0) {
        // Only a file that does not exist counts as Missing, which lets write create one. Any
        // other failure is Untrusted, and write then refuses.
        if (errno == ENOENT)
            return LYRPendingSavesJournal::State::Missing;
        logLeftAlone(journal, errno == ELOOP ? QStringLiteral("It is a link, not the journal this program writes.")
                                             : QString::fromLocal8Bit(std::strerror(errno)));
        return LYRPendingSavesJournal::State::Untrusted;
    }
    // The checks look at the open descriptor, not the path, so they describe the very file that
    // will be read. The fstat test comes first because the later branches need `st` filled in.
    struct stat st;
    QString why;
    if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = QStringLiteral("It is not a regular file.");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("It belongs to someone else.");
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        why = QStringLiteral("Others can write it.");
    else if (st.st_size > kJournalLimit)
        why = QStringLiteral("It is too large to be the journal this program writes.");
    if (!why.isEmpty()) {
        logLeftAlone(journal, why);
        ::close(*fd);
        *fd = -1;
        return LYRPendingSavesJournal::State::Untrusted;
    }
    // A journal with mode 0644 gets here and is narrowed to 0600; one with 0664 was refused above
    // because its group can write it.
    if ((st.st_mode & 07777) != 0600)
        ::fchmod(*fd, 0600);
    return LYRPendingSavesJournal::State::Trusted;
}

} // namespace

QString LYRPendingSavesJournal::path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Lyrwell/Pending Saves.plist"));
}

// The boot and the process's start time.
QString LYRPendingSavesJournal::processIdentity(qint64 pid)
{
    // The boot identifier changes with each start of the system, so an equal process number and
    // start time from an earlier boot do not match.
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!boot.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return {};
    // The start time is the 22nd field; the second (the command's name) may hold spaces and ends with ')'.
    const QByteArray fields = stat.readAll();
    // Skipping ") " puts field 3 at index 0, so field 22 is at index 19. Searching for the last
    // ')' copes with a command name that contains one.
    const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
    return QString::fromLatin1(boot.readAll().trimmed() + ' ' + after.value(19));
}

bool LYRPendingSavesJournal::isRunning(const LYRProjectPackage::PendingSave& save)
{
    return isRunning(save.process, save.processIdentity);
}

bool LYRPendingSavesJournal::isRunning(qint64 process, const QString& identity)
{
    // processIdentity answers empty for a process it cannot find, so without the emptiness test a
    // note with no identity would match a process that has gone.
    return process > 0 && !identity.isEmpty() && processIdentity(process) == identity;
}

// The notes of a trusted journal; what is not a note of this program's is logged and dropped.
QList<LYRProjectPackage::PendingSave> LYRPendingSavesJournal::read(State* state, int* ignored)
{
    if (ignored)
        *ignored = 0;
    int fd = -1;
    const State opened = openJournal(&fd);
    // Set before the contents are parsed: the state speaks of the file itself, not of whether its
    // notes could be read.
    if (state)
        *state = opened;
    if (opened != State::Trusted)
        return {};
    QFile file;
    QByteArray bytes;
    // Once opened, the QFile owns the descriptor and closes it when it goes out of scope; if that
    // fails it must be closed here. The read is bounded because the file may have grown since its
    // size was checked.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        bytes = file.read(kJournalLimit + 1);
    else
        ::close(fd);
    const QString journal = LYRPendingSavesJournal::path();
    platform::Error error;
    const QVariant value = platform::PropertyList::fromData(bytes, &error);
    if (value.typeId() != QMetaType::QVariantList) {
        QKLog(QStringLiteral("Couldn't read %@:  %@"), journal, error.localizedFailureReason());
        return {};
    }
    QList<LYRProjectPackage::PendingSave> saves;
    for (const QVariant& entry : value.toList()) {
        if (const auto save = noteFrom(entry)) {
            saves.append(*save);
            continue;
        }
        // Writing the returned list back would leave the dropped entries out, so the count is a
        // caller's only sign of them besides the log.
        if (ignored)
            ++*ignored;
        // A path given as data, or none: nothing to act on, whatever its bytes say.
        QKLog(QStringLiteral("Ignored an entry of %@ that names no project package."), journal);
    }
    return saves;
}

// Written private (0600) whatever the umask, beside the old journal and renamed over it once whole;
// a journal that is not the user's own is never written over or through.
bool LYRPendingSavesJournal::write(const QList<LYRProjectPackage::PendingSave>& saves)
{
    const QString journal = LYRPendingSavesJournal::path();
    const QString folder = QFileInfo(journal).absolutePath();
    int fd = -1;
    // Opened only for the verdict, and for the narrowing of its mode; the new contents go to
    // another file.
    const State state = openJournal(&fd);
    if (fd >= 0)
        ::close(fd);
    if (state == State::Untrusted)
        return false;
    platform::Error error;
    if (saves.isEmpty()) {
        platform::FaultInjection::reach("pendingSaves: drop journal");
        // With no notes to keep, a journal that is already missing counts as success.
        if (state == State::Missing || FileManager::removeItemAtPath(journal, &error))
            return true;
    } else {
        QVariantList notes;
        for (const LYRProjectPackage::PendingSave& save : saves)
            notes.append(noteOf(save));
        const QByteArray bytes = platform::PropertyList::toData(notes, platform::PropertyList::Format::XML, &error);
        // The temporary file lies in the journal's own folder because a rename replaces atomically
        // only within one file system. The random part, 12 hexadecimal digits, keeps two writers
        // from sharing a name.
        const QString written = folder + QStringLiteral("/.%1.writing-%2").arg(QFileInfo(journal).fileName(),
                                                                              QUuid::createUuid().toString(QUuid::Id128).left(12));
        if (!bytes.isEmpty() && FileManager::createPrivateDirectoryAtPath(folder, &error)) {
            platform::FaultInjection::reach("pendingSaves: write journal");
            const int out = ::open(native(written).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            bool ok = out >= 0 && ::fchmod(out, 0600) == 0;
            // A write may take only part of the data: if 200 of 300 bytes go out, the next turn
            // sends 100 from offset 200. An interrupted call adds nothing and is tried again.
            for (qsizetype done = 0; ok && done < bytes.size();) {
                const ssize_t n = ::write(out, bytes.constData() + done, size_t(bytes.size() - done));
                ok = n > 0 || (n < 0 && errno == EINTR);
                done += std::max<ssize_t>(n, 0);
            }
            // The data must reach the disk before the rename; otherwise a crash could leave the
            // journal's name on an incomplete file.
            ok = ok && ::fsync(out) == 0;
            // Saved now because the close that follows may overwrite errno. When this is 0, a
            // later failure came from the close or the rename, and errno still tells which error
            // it was.
            const int failure = ok ? 0 : errno;
            if (out >= 0 && ::close(out) != 0 && ok)
                ok = false;
            if (ok && ::rename(native(written).constData(), native(journal).constData()) == 0)
                return true;
            error = FileManager::fileError(true, failure ? failure : errno, journal);
            ::unlink(native(written).constData());
        }
    }
    // Failures to remove, encode or write all end here with `error` filled in; an untrusted
    // journal returned earlier, already logged by openJournal.
    QKLog(QStringLiteral("Couldn't write %@:  %@"), journal,
          QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()));
    return false;
}

bool LYRPendingSavesJournal::isSameNote(const LYRProjectPackage::PendingSave& a, const LYRProjectPackage::PendingSave& b)
{
    // The identity and the replaced item are left out, so a note still matches its earlier self
    // after its replaced item has been filled in.
    return a.package == b.package && a.process == b.process && a.token == b.token;
}

