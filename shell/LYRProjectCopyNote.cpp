#include "shell/LYRProjectCopyNote.h"

#include "foundation/QKLog.h"
#include "platform/core/PropertyList.h"
#include "platform/system/MachineIdentity.h"
#include "platform/system/NoteFolder.h"
#include "platform/system/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

using platform::MachineIdentity;
using platform::NoteFolder;
using platform::Processes;

namespace {

const QString kHost = QStringLiteral("host");
const QString kMachine = QStringLiteral("machine");
const QString kBoot = QStringLiteral("boot");
const QString kBootTime = QStringLiteral("bootTime");
const QString kPidNamespace = QStringLiteral("pidNamespace");
const QString kProcess = QStringLiteral("process");
const QString kIdentity = QStringLiteral("identity");
const QString kClaims = QStringLiteral("claims");
const QString kPath = QStringLiteral("path");
const QString kInode = QStringLiteral("inode");
const QString kSize = QStringLiteral("size");
const QString kModified = QStringLiteral("modified");
const QString kNoteSuffix = QStringLiteral(".plist");
constexpr qint64 kNanoseconds = 1000000000;

NoteFolder notesFolder(const QString& package)
{
    return NoteFolder(package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName);
}

qint64 integerIn(const QVariant& value)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? number : -1;
}

// A note of this machine from before it last started: a copied disk image carries the machine's
// identifier to another machine, so the host's name must be this one's too, the note's machine must
// have started before this one did, and the note must not have been written or renewed since (told by
// the volume's clock `now`, against which this start is placed by the time it has been running).
bool isOfThisMachineBeforeItStarted(const QVariantMap& note, qint64 modified, std::optional<qint64> now)
{
    const QString boot = note.value(kBoot).toString();
    const QString thisBoot = MachineIdentity::bootId();
    const QString machine = MachineIdentity::machineId();
    if (!now || boot.isEmpty() || thisBoot.isEmpty() || boot == thisBoot || machine.isEmpty()
        || note.value(kMachine).toString() != machine || note.value(kHost).toString() != MachineIdentity::hostName())
        return false;
    const qint64 started = *now - MachineIdentity::secondsSinceBoot() * kNanoseconds;
    const qint64 noteStarted = integerIn(note.value(kBootTime));
    return modified < started && (noteStarted <= 0 || noteStarted < MachineIdentity::bootTime());
}

// Whether the copy that wrote the note may still run. On this machine since its start (the same boot,
// the same process numbers) its process tells, where /proc shows it; one of this machine's before it
// restarted has ended; any other is taken to run while it renews its note.
bool isLive(const QVariantMap& note, qint64 modified, std::optional<qint64> now)
{
    const QString boot = note.value(kBoot).toString();
    if (!boot.isEmpty() && boot == MachineIdentity::bootId()
        && note.value(kPidNamespace).toString() == MachineIdentity::processNamespace()) {
        switch (Processes::state(integerIn(note.value(kProcess)), note.value(kIdentity).toString())) {
        case Processes::State::Running:
            return true;
        case Processes::State::Ended:
            return false;
        case Processes::State::Unknown:
            break;
        }
    } else if (isOfThisMachineBeforeItStarted(note, modified, now)) {
        return false;
    }
    return !now || *now - modified < LYRProjectCopyNote::kStaleAfterSeconds * kNanoseconds;
}

// The note as the program writes it: UTF-8 text of a dictionary with a list of claims. Only a forged
// note is anything else.
std::optional<QVariantMap> noteIn(const NoteFolder::Note& file)
{
    if (!file.whole)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = utf8(file.bytes);
    if (utf8.hasError())
        return std::nullopt;
    const QVariant value = platform::PropertyList::fromData(file.bytes);
    if (value.typeId() != QMetaType::QVariantMap || value.toMap().value(kClaims).typeId() != QMetaType::QVariantList)
        return std::nullopt;
    return value.toMap();
}

} // namespace

bool LYRProjectCopyNote::Others::isLeftover(const QString& package, const QString& relative) const
{
    if (!leftovers.contains(relative))
        return false;
    const Stamp now = Stamp::ofItemAt(package + QLatin1Char('/') + relative);
    return now.isValid() && leftovers.values(relative).contains(now);
}

bool LYRProjectCopyNote::Others::isEndedAddingName(const QString& fileName) const
{
    return fileName.startsWith(kAddingPrefix)
        && std::any_of(endedTokens.cbegin(), endedTokens.cend(), [&](const QString& token) {
               return fileName.startsWith(kAddingPrefix + token + QLatin1Char('-'));
           });
}

LYRProjectCopyNote::LYRProjectCopyNote() : m_token(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

LYRProjectCopyNote::~LYRProjectCopyNote()
{
    remove();
}

QString LYRProjectCopyNote::notePath() const
{
    return m_package.isEmpty() ? QString() : notesFolder(m_package).path() + QLatin1Char('/') + m_token + kNoteSuffix;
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
    if (changed && !write())
        return false;
    releaseAddingNames();
    return true;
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
    const qint64 process = Processes::currentProcessIdentifier();
    const QVariantMap note{{kHost, MachineIdentity::hostName()}, {kMachine, MachineIdentity::machineId()},
                           {kBoot, MachineIdentity::bootId()}, {kBootTime, MachineIdentity::bootTime()},
                           {kPidNamespace, MachineIdentity::processNamespace()}, {kProcess, process},
                           {kIdentity, Processes::identity(process)}, {kClaims, claims}};
    const NoteFolder folder = notesFolder(m_package);
    platform::Error error;
    m_placed = folder.write(m_token + kNoteSuffix, platform::PropertyList::toData(note), &error);
    m_keptOut = !m_placed && folder.isAnotherUsers();
    if (!m_placed && !std::exchange(m_failureLogged, true))
        QKLog(QStringLiteral("Couldn't note in %@ that this copy of the program has it open:  %@"), m_package,
              QStringLiteral("%1 %2").arg(error.localizedDescription(), error.localizedFailureReason()).trimmed());
    return m_placed;
}

void LYRProjectCopyNote::releaseAddingNames() const
{
    QSet<QString> folders;
    for (auto it = m_claims.cbegin(); it != m_claims.cend(); ++it)
        folders.insert(QFileInfo(m_package + QLatin1Char('/') + it.key()).absolutePath());
    for (const QString& folder : std::as_const(folders))
        releaseAddingNames(folder, false);
}

void LYRProjectCopyNote::releaseAddingNames(const QString& folder, bool addEnded) const
{
    QSet<quint64> claimed;
    for (auto it = m_claims.cbegin(); it != m_claims.cend(); ++it)
        if (it.value().isValid())
            claimed.insert(it.value().inode);
    // Once the add has ended, a hidden name whose data no other name holds is what it took away again.
    QSet<quint64> named;
    for (const QString& name : addEnded ? QDir(folder).entryList(QDir::Files | QDir::System) : QStringList())
        named.insert(Stamp::ofItemAt(folder + QLatin1Char('/') + name).inode);
    const QStringList names = QDir(folder).entryList({addingPrefix() + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const quint64 data = Stamp::ofItemAt(path).inode;
        // While it runs, only a second name of a file the note claims now: the others are being written.
        if (claimed.contains(data) || (addEnded && !named.contains(data)))
            QFile::remove(path);
    }
}

void LYRProjectCopyNote::renew()
{
    if (m_package.isEmpty())
        return;
    // Gone: a copy that took this one for ended removed it, or it could not be written before.
    if (!m_placed || !notesFolder(m_package).renew(m_token + kNoteSuffix))
        write();
}

void LYRProjectCopyNote::remove()
{
    if (m_package.isEmpty())
        return;
    const NoteFolder folder = notesFolder(m_package);
    if (m_placed)
        folder.remove(m_token + kNoteSuffix);
    m_placed = false;
    // Only while it is empty: another copy's notes keep it.
    folder.removeIfEmpty();
}

LYRProjectCopyNote::Others LYRProjectCopyNote::others(const QString& package) const
{
    Others others;
    const NoteFolder folder = notesFolder(package);
    QList<NoteFolder::Note> notes;
    const NoteFolder::Listing listing = folder.read(kNoteSuffix, kNoteLimit, &notes);
    // None there: no other copy has the project open. Anything else in its place might hide notes.
    if (listing == NoteFolder::Listing::Unreadable) {
        QKLog(QStringLiteral("Left the project's files alone:  %@ is not a folder that can be read."), folder.path());
        others.readable = false;
    }
    if (listing != NoteFolder::Listing::Listed)
        return others;
    const QString own = package == m_package ? m_token + kNoteSuffix : QString();
    const std::optional<qint64> now = folder.now(m_placed ? own : QString());
    for (const NoteFolder::Note& file : std::as_const(notes)) {
        if (file.name == own)
            continue;
        const std::optional<QVariantMap> note = noteIn(file);
        if (!note) {
            QKLog(QStringLiteral("Left the project's files alone:  %@ cannot be read as a note of an open copy."),
                  folder.path() + QLatin1Char('/') + file.name);
            others.readable = false;
            continue;
        }
        const bool live = isLive(*note, file.modified, now);
        if (!live) {
            others.endedNotes.append(folder.path() + QLatin1Char('/') + file.name);
            others.endedTokens.insert(file.name.chopped(kNoteSuffix.size()));
        }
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
            Stamp stamp;
            stamp.inode = claim.value(kInode).toString().toULongLong(&ok);
            stamp.size = integerIn(claim.value(kSize));
            stamp.modified = claim.value(kModified).toLongLong();
            stamp.valid = ok && stamp.inode != 0;
            if (ok && stamp.isValid())
                others.leftovers.insert(relative, stamp);
        }
    }
    return others;
}

void LYRProjectCopyNote::removeEndedNotes(const Others& others)
{
    for (const QString& note : others.endedNotes) {
        const NoteFolder folder(QFileInfo(note).absolutePath());
        folder.remove(QFileInfo(note).fileName());
        folder.removeIfEmpty();
    }
}
