// Saves to a new place: the staging beside the destination, the renames that put it in place, the
// journal of saves under way in the data folder and the settling of saves a kill interrupted. The
// settling trusts nothing it finds on its own: only notes of the user's own journal, and beside each
// noted package only the hidden folders that save itself made (real folders of this user's carrying
// its token) or set aside (the very item it replaced). Whatever else stands there is left as it is,
// but for staging folders that hold nothing of a project (LYRProjectPackageLeftovers.cpp).
#include "shell/LYRProjectPackage.h"

#include "foundation/QKLog.h"
#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"
#include "platform/core/FileStamp.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRPendingSavesJournal.h"
#include "shell/LYRProjectPackageHidden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileManager;
using Journal = LYRPendingSavesJournal;
using namespace LYRProjectPackageHidden;

namespace {

bool move(const char* step, const QString& from, const QString& to, platform::Error* error)
{
    platform::FaultInjection::reach(step);
    return FileManager::moveItemAtPath(from, to, error);
}

bool remove(const char* step, const QString& path, platform::Error* error = nullptr)
{
    platform::FaultInjection::reach(step);
    return FileManager::removeItemAtPath(path, error);
}

// The identity of the item at the path (a link as itself), its device and inode as the journal keeps
// them; empty when nothing is there.
QString identityAt(const QString& path)
{
    const platform::FileStamp stamp = platform::FileStamp::of(path, platform::FileStamp::Links::AsThemselves);
    return stamp.valid ? QStringLiteral("%1:%2").arg(stamp.device).arg(stamp.inode) : QString();
}

// The token inside the folder, read from a small regular file of this user's, never through a link.
QString tokenIn(const QString& folder)
{
    const QString path = folder + QLatin1Char('/') + LYRProjectPackage::kSaveTokenName;
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st;
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= 256) {
        bytes.resize(qsizetype(st.st_size));
        if (::read(fd, bytes.data(), size_t(bytes.size())) != ssize_t(bytes.size()))
            bytes.clear();
    }
    ::close(fd);
    return QString::fromUtf8(bytes).trimmed();
}

// A hidden folder this save made: a real folder of this user's that carries its token.
bool isMadeBy(const QString& path, const LYRProjectPackage::PendingSave& save)
{
    struct stat st;
    return !save.token.isEmpty() && lstatOf(path, &st) && isOwnRealFolder(st) && tokenIn(path) == save.token;
}

// The item this save set aside: a real folder of this user's that is the very item it replaced.
bool isSetAsideBy(const QString& path, const LYRProjectPackage::PendingSave& save)
{
    struct stat st;
    return !save.replacedItem.isEmpty() && lstatOf(path, &st) && isOwnRealFolder(st) && identityAt(path) == save.replacedItem;
}

QString unnamedStagingPath(const LYRProjectPackage::PendingSave& save)
{
    return besidePackage(save.package, kSavingSuffix) + QLatin1Char('-') + save.token.left(12);
}

void logLeftAlone(const QString& item, const QString& why)
{
    QKLog(QStringLiteral("Left %@ alone:  %@"), item, why);
}

// Puts the complete package at `saved` in place: what stands at the destination is set aside first,
// when it is the item the save was to replace; anything else there stops the settling.
bool settleSaved(const LYRProjectPackage::PendingSave& save, platform::Error* error)
{
    const QString& package = save.package;
    const QString saved = besidePackage(package, kSavedSuffix);
    const QString replaced = besidePackage(package, kReplacedSuffix);
    if (exists(package)) {
        if (exists(replaced)) {
            logLeftAlone(saved, QStringLiteral("“%1” and “%2” both stand beside it.").arg(package, replaced));
            return true;
        }
        if (save.replacedItem.isEmpty() || identityAt(package) != save.replacedItem) {
            logLeftAlone(saved, QStringLiteral("“%1” is not the item its save was to replace.").arg(package));
            return true;
        }
        if (!move("recoverInterruptedSave: set aside", package, replaced, error))
            return false;
    }
    return move("recoverInterruptedSave: put in place", saved, package, error);
}

} // namespace

QString LYRProjectPackage::pendingSavesJournalPath()
{
    return Journal::path();
}

QString LYRProjectPackage::stagingPath(const QString& package)
{
    return besidePackage(package, kSavingSuffix);
}

LYRProjectPackage::PendingSave LYRProjectPackage::notePendingSave(const QString& package)
{
    PendingSave save;
    save.package = QDir::cleanPath(QFileInfo(package).absoluteFilePath());
    save.process = ::getpid();
    save.processIdentity = Journal::processIdentity(save.process);
    save.token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    save.replacedItem = identityAt(save.package);
    const Journal::Lock locked;
    Journal::State state = Journal::State::Missing;
    QList<PendingSave> saves = Journal::read(&state);
    saves.append(save);
    if (state == Journal::State::Untrusted || !Journal::write(saves))
        QKLog(QStringLiteral("The save to %@ goes on unnoted: should it be interrupted, what it leaves is not settled."),
              save.package);
    return save;
}

void LYRProjectPackage::clearPendingSave(const PendingSave& save)
{
    const Journal::Lock locked;
    QList<PendingSave> saves = Journal::read();
    if (saves.removeIf([&](const PendingSave& note) { return Journal::isSameNote(note, save); }) > 0)
        Journal::write(saves);
}

void LYRProjectPackage::clearPendingSave(const QString& package)
{
    const QString path = QDir::cleanPath(QFileInfo(package).absoluteFilePath());
    const qint64 pid = ::getpid();
    const Journal::Lock locked;
    QList<PendingSave> saves = Journal::read();
    if (saves.removeIf([&](const PendingSave& note) { return note.package == path && note.process == pid; }) > 0)
        Journal::write(saves);
}

bool LYRProjectPackage::hasHiddenSaveItems(const PendingSave& save)
{
    return isMadeBy(unnamedStagingPath(save), save) || isMadeBy(stagingPath(save.package), save)
        || isMadeBy(besidePackage(save.package, kSavedSuffix), save)
        || isSetAsideBy(besidePackage(save.package, kReplacedSuffix), save);
}

bool LYRProjectPackage::makeStaging(const PendingSave& save, platform::Error* error)
{
    // Made under a name of its own and renamed once it carries the token, so that the staging name
    // never holds a folder that cannot say which save made it.
    const QString staging = stagingPath(save.package);
    const QString unnamed = unnamedStagingPath(save);
    if (::mkdir(native(unnamed).constData(), 0777) != 0) {
        platform::setError(error, FileManager::fileError(true, errno, staging));
        return false;
    }
    const QString token = unnamed + QLatin1Char('/') + kSaveTokenName;
    platform::FaultInjection::reach("makeStaging: make the token");
    const int fd = ::open(native(token).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const QByteArray bytes = save.token.toUtf8() + '\n';
    if (fd >= 0)
        platform::FaultInjection::reach("makeStaging: write the token");
    bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()) && ::fsync(fd) == 0;
    int failure = errno;
    if (fd >= 0)
        ::close(fd);
    if (ok) {
        platform::FaultInjection::reach("makeStaging: name the staging");
        ok = FileManager::moveItemAtPath(unnamed, staging, error);
    } else {
        platform::setError(error, FileManager::fileError(true, failure, token));
    }
    if (!ok)
        FileManager::removeItemAtPath(unnamed);
    return ok;
}

bool LYRProjectPackage::putStagedPackageInPlace(PendingSave& save, platform::Error* error)
{
    const QString& package = save.package;
    const QString staged = stagingPath(package);
    const QString saved = besidePackage(package, kSavedSuffix);
    const QString replaced = besidePackage(package, kReplacedSuffix);
    // What stands at the destination now is what the user agreed to replace; the note says so before
    // it is set aside, so that a kill on the way puts it back rather than leaving it hidden.
    const QString standing = identityAt(package);
    if (standing != save.replacedItem) {
        const Journal::Lock locked;
        QList<PendingSave> saves = Journal::read();
        for (PendingSave& note : saves)
            if (Journal::isSameNote(note, save))
                note.replacedItem = standing;
        save.replacedItem = standing;
        Journal::write(saves);
    }
    // From here on the hidden names say how far the save came (see recoverInterruptedSave).
    if (!move("putStagedPackageInPlace: staged is complete", staged, saved, error))
        return false;
    const bool hadItem = !standing.isEmpty();
    if (hadItem && !move("putStagedPackageInPlace: set aside", package, replaced, error)) {
        FileManager::removeItemAtPath(saved);
        return false;
    }
    if (!move("putStagedPackageInPlace: put in place", saved, package, error)) {
        if (hadItem)
            FileManager::moveItemAtPath(replaced, package);
        FileManager::removeItemAtPath(saved);
        return false;
    }
    platform::Error removal;
    if (hadItem && !remove("putStagedPackageInPlace: remove the replaced item", replaced, &removal))
        QKLog(QStringLiteral("Couldn't remove existing item at %@ with error:  %@"), replaced, removal.description());
    remove("putStagedPackageInPlace: drop the token", package + QLatin1Char('/') + kSaveTokenName);
    return true;
}

bool LYRProjectPackage::recoverInterruptedSave(const PendingSave& save, platform::Error* error)
{
    platform::resetError(error);
    const QString& package = save.package;
    const QString staged = stagingPath(package);
    const QString saved = besidePackage(package, kSavedSuffix);
    const QString replaced = besidePackage(package, kReplacedSuffix);
    if (save.token.isEmpty()) {
        for (const QString& item : {staged, saved, replaced})
            if (exists(item))
                logLeftAlone(item, QStringLiteral("Its save was noted without a token, so nothing tells that it made the item."));
        return true;
    }
    // Under its own name the staging may not hold the whole token yet: a kill while it was written.
    const QString unnamed = unnamedStagingPath(save);
    if ((isMadeBy(unnamed, save) || holdsNothingOfAProject(unnamed))
        && !remove("recoverInterruptedSave: remove unfinished staging", unnamed, error))
        return false;
    if (exists(staged)) {
        if (!isMadeBy(staged, save)) {
            logLeftAlone(staged, QStringLiteral("It is not a folder of this user's carrying the token of the save noted for “%1”.").arg(package));
        } else if (!remove("recoverInterruptedSave: remove unfinished staging", staged, error)) {
            return false;
        }
    }
    if (exists(saved)) {
        // The new package was complete: the save goes on where it stopped.
        if (!isMadeBy(saved, save)) {
            logLeftAlone(saved, QStringLiteral("It is not a folder of this user's carrying the token of the save noted for “%1”.").arg(package));
        } else if (!settleSaved(save, error)) {
            return false;
        }
    }
    if (exists(replaced)) {
        if (!isSetAsideBy(replaced, save)) {
            logLeftAlone(replaced, QStringLiteral("It is not the item the save noted for “%1” set aside.").arg(package));
        } else if (!exists(package)) {
            // Without the new package in place, the old item comes back.
            if (!move("recoverInterruptedSave: put back", replaced, package, error))
                return false;
        } else if (isMadeBy(package, save)) {
            // The new package is in place: the old item goes.
            if (!remove("recoverInterruptedSave: remove the replaced item", replaced, error))
                return false;
        } else {
            logLeftAlone(replaced, QStringLiteral("“%1” is not the package its save made.").arg(package));
        }
    }
    if (isMadeBy(package, save) && !exists(replaced))
        remove("recoverInterruptedSave: drop the token", package + QLatin1Char('/') + kSaveTokenName);
    return true;
}

bool LYRProjectPackage::settleEarlierSaves(const PendingSave& save, platform::Error* error)
{
    platform::resetError(error);
    const Journal::Lock locked;
    QList<PendingSave> saves = Journal::read();
    const qint64 pid = ::getpid();
    const qsizetype before = saves.size();
    // This process saves one project at a time: its other notes for the place are of saves that ended.
    saves.removeIf([&](const PendingSave& note) {
        if (note.package != save.package || Journal::isSameNote(note, save) || (note.process != pid && Journal::isRunning(note)))
            return false;
        return recoverInterruptedSave(note);
    });
    if (saves.size() != before)
        Journal::write(saves);
    removeEmptyStagingsBeside(save.package, &save);
    for (const QString& item : {stagingPath(save.package), besidePackage(save.package, kSavedSuffix),
                                besidePackage(save.package, kReplacedSuffix)}) {
        if (!exists(item))
            continue;
        platform::setError(error, platform::Error::make(QString(), 0, QStringLiteral("A hidden item of another save is in the way."),
            QStringLiteral("“%1” stands beside “%2”, and this save does not know where it comes from, so it was left as it is. "
                           "Move it out of the folder (or look inside it for a project worth keeping), then save again.")
                .arg(QFileInfo(item).fileName(), QFileInfo(save.package).fileName())));
        return false;
    }
    return true;
}

namespace {

// Settles every noted save whose process has ended, under the journal's lock (or without it, once a
// patience has passed).
void settlePendingSaves(bool locked)
{
    const QString journal = LYRProjectPackage::pendingSavesJournalPath();
    // What a write of the journal that was killed left: our own regular files only. Only under the lock
    // is a temporary journal never another copy's write under way.
    const QString folder = QFileInfo(journal).absolutePath();
    for (const QString& name : locked ? FileManager::contentsOfDirectoryAtPath(folder).value_or(QStringList()) : QStringList()) {
        struct stat st;
        const QString path = folder + QLatin1Char('/') + name;
        if (FileManager::isInterruptedWriteName(name, QFileInfo(journal).fileName()) && lstatOf(path, &st)
            && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            remove("pendingSaves: remove temporary journal", path);
    }
    Journal::State state = Journal::State::Missing;
    int ignored = 0;
    const QList<LYRProjectPackage::PendingSave> saves = Journal::read(&state, &ignored);
    if (state != Journal::State::Trusted)
        return;
    QList<LYRProjectPackage::PendingSave> kept;
    for (const LYRProjectPackage::PendingSave& save : saves) {
        // A save that is still going on (another instance of the program) is its own business.
        if (Journal::isRunning(save)) {
            kept.append(save);
            continue;
        }
        if (!QFileInfo(QFileInfo(save.package).absolutePath()).isDir()) {
            QKLog(QStringLiteral("Couldn't complete the interrupted save of %@:  %@"), save.package,
                  QStringLiteral("Its folder is not there."));
            continue;
        }
        platform::Error error;
        if (LYRProjectPackage::recoverInterruptedSave(save, &error))
            continue;
        QKLog(QStringLiteral("Couldn't complete the interrupted save of %@:  %@"), save.package,
              QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()));
        kept.append(save);
    }
    // Entries that were not notes of ours are dropped too.
    if (kept.size() != saves.size() || ignored > 0)
        Journal::write(kept);
}

// Whether a save to `package` whose process has ended is noted: one that must be settled before the
// package is read. The journal is read without its lock: it is only ever replaced whole.
bool hasSaveToSettle(const QString& package)
{
    const QString path = QDir::cleanPath(QFileInfo(package).absoluteFilePath());
    const QList<LYRProjectPackage::PendingSave> saves = Journal::read();
    return std::any_of(saves.cbegin(), saves.cend(),
                       [&](const LYRProjectPackage::PendingSave& save) { return save.package == path && !Journal::isRunning(save); });
}

} // namespace

void LYRProjectPackage::recoverPendingSaves()
{
    const Journal::Lock locked(Journal::Lock::Wait::AtOnce);
    if (locked.mayChange()) {
        settlePendingSaves(locked.isHeld());
        return;
    }
    // Another copy is at the journal: what is to be settled is settled once it lets go, and the launch
    // or the open goes on meanwhile.
    Journal::whenFree([](bool free) { settlePendingSaves(free); });
}

void LYRProjectPackage::recoverSavesBeside(const QString& package)
{
    // Only a save to this very package is worth the open's wait: the others are settled once the lock
    // comes free, and the staging folders that hold nothing wait for the next open.
    const Journal::Lock locked(hasSaveToSettle(package) ? Journal::Lock::Wait::Patiently : Journal::Lock::Wait::AtOnce);
    recoverPendingSaves();
    if (locked.mayChange())
        removeEmptyStagingsBeside(package);
    // Other hidden names that no note of a save under way accounts for are someone else's business: an
    // open never moves or removes anything on their say.
    QSet<QString> running;
    for (const PendingSave& save : Journal::read())
        running.insert(save.package);
    const QString folder = QFileInfo(package).absolutePath();
    for (const QString& name : FileManager::contentsOfDirectoryAtPath(folder).value_or(QStringList())) {
        for (const QString& suffix : {kSavingSuffix, kSavedSuffix, kReplacedSuffix}) {
            if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1Char('.') + suffix))
                continue;
            const QString target = folder + QLatin1Char('/') + name.mid(1, name.size() - suffix.size() - 2);
            if (QFileInfo(target).suffix().compare(LYRAudioBookProject::kPackageExtension, Qt::CaseInsensitive) == 0
                && !running.contains(QDir::cleanPath(target)))
                logLeftAlone(folder + QLatin1Char('/') + name, QStringLiteral("No save of this program's is noted for “%1”.").arg(target));
        }
    }
}
