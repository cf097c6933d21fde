// What killed saves to a new place leave beside a package that no trusted note settles: staging
// folders that hold nothing of a project are removed, and a project left whole under a hidden name is
// pointed out to the user, never moved.
#include "shell/LYRProjectPackage.h"

#include "foundation/QKLog.h"
#include "platform/core/FileManager.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRPendingSavesJournal.h"
#include "shell/LYRProjectPackageHidden.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

using platform::FileManager;
using Journal = LYRPendingSavesJournal;
using namespace LYRProjectPackageHidden;

namespace {

// A token file larger than this is no token of ours.
constexpr qint64 kTokenLimit = 256;

// The package a staging folder's name belongs to (".Book.lyrproj.saving", or with "-" and the first
// twelve characters of its save's token while it is being made); empty for any other name.
QString stagingTarget(const QString& name)
{
    static const QRegularExpression staging(QStringLiteral("^\\.(.+\\.%1)\\.%2(-[0-9A-Fa-f-]{12})?$")
                                                .arg(LYRAudioBookProject::kPackageExtension, kSavingSuffix),
                                            QRegularExpression::CaseInsensitiveOption);
    return staging.match(name).captured(1);
}

// The packages that a save still under way is noted for, but for `current`.
QSet<QString> savesUnderWay(const LYRProjectPackage::PendingSave* current)
{
    QSet<QString> packages;
    for (const LYRProjectPackage::PendingSave& note : Journal::read())
        if (Journal::isRunning(note) && !(current && Journal::isSameNote(note, *current)))
            packages.insert(note.package);
    return packages;
}

// A real folder of this user's holding a project's list.
bool holdsAProject(const QString& folder)
{
    struct stat st;
    struct stat list;
    return lstatOf(folder, &st) && isOwnRealFolder(st)
        && lstatOf(folder + QLatin1Char('/') + LYRAudioBookProject::kPropertyListName, &list) && S_ISREG(list.st_mode);
}

} // namespace

bool LYRProjectPackageHidden::holdsNothingOfAProject(const QString& folder)
{
    struct stat st;
    if (!lstatOf(folder, &st) || !isOwnRealFolder(st))
        return false;
    const std::optional<QStringList> names = FileManager::contentsOfDirectoryAtPath(folder);
    if (!names || names->size() > 1)
        return false;
    if (names->isEmpty())
        return true;
    struct stat token;
    return names->first() == LYRProjectPackage::kSaveTokenName
        && lstatOf(folder + QLatin1Char('/') + LYRProjectPackage::kSaveTokenName, &token) && S_ISREG(token.st_mode)
        && token.st_uid == ::geteuid() && token.st_size <= kTokenLimit;
}

void LYRProjectPackage::removeEmptyStagingsBeside(const QString& package, const PendingSave* current)
{
    const QString folder = QFileInfo(package).absolutePath();
    // A save notes itself before it makes its staging folder, and no note is lost while the lock is
    // held: a folder listed here whose save is under way is found in the journal read after it.
    const Journal::Lock locked;
    const std::optional<QStringList> names = FileManager::contentsOfDirectoryAtPath(folder);
    if (!names)
        return;
    QSet<QString> underWay;
    bool underWayRead = false;
    for (const QString& name : *names) {
        const QString target = stagingTarget(name);
        const QString staging = folder + QLatin1Char('/') + name;
        if (target.isEmpty() || !holdsNothingOfAProject(staging))
            continue;
        if (!std::exchange(underWayRead, true))
            underWay = savesUnderWay(current);
        if (underWay.contains(QDir::cleanPath(folder + QLatin1Char('/') + target)))
            continue;
        // The token first, then the folder, which goes only while it is still empty.
        ::unlink(native(staging + QLatin1Char('/') + kSaveTokenName).constData());
        if (::rmdir(native(staging).constData()) == 0)
            QKLog(QStringLiteral("Removed %@:  %@"), staging, QStringLiteral("It held nothing of a project."));
    }
}

std::optional<LYRProjectPackage::LeftProject> LYRProjectPackage::projectLeftBeside(const QString& package)
{
    if (exists(package))
        return std::nullopt;
    const QFileInfo info(package);
    const QString name = info.fileName();
    const QString saved = besidePackage(package, kSavedSuffix);
    const QString replaced = besidePackage(package, kReplacedSuffix);
    const bool hasSaved = holdsAProject(saved);
    const bool hasReplaced = holdsAProject(replaced);
    if (!hasSaved && !hasReplaced)
        return std::nullopt;
    Journal::State state = Journal::State::Missing;
    Journal::read(&state);
    // Why it stays there: the journal's own trouble is in the log.
    const QString why = state == Journal::State::Untrusted
        ? QStringLiteral("its record of saves under way is not a file of this user's own that only they can write")
        : QStringLiteral("it found no record of that save");
    LeftProject left;
    left.message = QStringLiteral("A save of this project was interrupted, and the project was left whole in a hidden folder "
                                  "beside it. Lyrwell did not put it back by itself, because %1.")
                       .arg(why);
    const QString back = QFileInfo(hasSaved ? saved : replaced).fileName();
    left.details = hasSaved
        ? QStringLiteral("The project as last saved is in “%1”").arg(QFileInfo(saved).fileName())
            + (hasReplaced ? QStringLiteral(", and the project that stood at “%1” before that save is in “%2”")
                                 .arg(name, QFileInfo(replaced).fileName())
                           : QString())
            + QLatin1Char('.')
        : QStringLiteral("The project as it was before the save is in “%1”.").arg(back);
    left.details += QStringLiteral(" To get it back, rename “%1” to “%2” in the folder “%3” (file managers show hidden "
                                   "items with Ctrl+H), then open it.")
                        .arg(back, name, QDir::toNativeSeparators(info.absolutePath()));
    return left;
}
