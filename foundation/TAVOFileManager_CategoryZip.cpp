// Zip archives: listing and unpacking with libzip into the per-run temporary folder, refusing entries
// that would land outside it and archives, or nests of archives, that unpack to far more than they hold.
#include "foundation/TAVOFileManager_CategoryArchives.h"

#include "foundation/QKErrorParameters.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/QKTemporaryFilePath.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace TAVOFileManager_Category {

namespace {

QString kitText(const char* english)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(english), QString(), QStringLiteral("QuorilKit"));
}

// The exit statuses of the archive tools, so that messages carry the numbers users know.
constexpr int kStatusNotAnArchive = 9; // missing, or no zip directory found
constexpr int kStatusSevereError = 3;
constexpr int kStatusOutOfMemory = 4;
constexpr int kStatusUnpackFailed = 1;
constexpr int kMaximumLinkHops = 40;
constexpr qint64 kMaximumLinkTargetLength = 4096;
// An archive may unpack to this many times its own size (audio barely compresses; a bomb does), and
// always to a few megabytes, but never to more than the temporary folder's free space.
constexpr quint64 kMaximumExpansion = 100;
constexpr quint64 kMinimumUnpackBudget = quint64(64) << 20;
constexpr zip_int64_t kMaximumEntries = 100000;

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

// What the user can do about a refused archive: its error's recovery suggestion.
enum class Advice {
    CompleteCopy,  // damaged or cut short
    UnpackItYourself,
    IfTrusted,     // made to write elsewhere, or to fill the disk
    Password,
    Memory,
};

QString adviceText(Advice advice)
{
    switch (advice) {
    case Advice::CompleteCopy:
        return kitText("Get a complete copy of the archive (download it again, for example) and add it again.");
    case Advice::UnpackItYourself:
        return kitText("Unpack it with another program and add the files it holds.");
    case Advice::IfTrusted:
        return kitText("Nothing of it was added. If you trust the archive, unpack it with another program, look at what "
                       "it holds, and add its audio files.");
    case Advice::Password:
        return kitText("Unpack it with its password in another program and add the files it holds.");
    case Advice::Memory:
        return kitText("Quit other programs and add the archive again.");
    }
    return {};
}

// `failureReason` says what happened (naming the item refused, where there is one), `advice` what the
// user can do about it.
platform::Error archiveError(const QString& description, const QString& failureReason = QString(),
                             std::optional<Advice> advice = std::nullopt)
{
    QVariantMap info{{platform::NSLocalizedDescriptionKey, description}};
    if (!failureReason.isEmpty())
        info.insert(platform::NSLocalizedFailureReasonErrorKey, failureReason);
    if (advice)
        info.insert(platform::NSLocalizedRecoverySuggestionErrorKey, adviceText(*advice));
    return platform::Error(QString(), 0, info);
}

QString statusMessage(const QString& archivePath, const QString& tool, int status)
{
    return platform::stringWithFormat(kitText("Unable to unarchive %@.  %@ returned status code %i."), archivePath,
                                      tool, status);
}

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Why an archive could not be opened, in words for the user, and what to do about it.
struct OpenFailure {
    int status = 0;
    QString reason;
    Advice advice = Advice::CompleteCopy;
};

ZipArchive openArchive(const QString& path, OpenFailure* failure)
{
    struct stat st;
    const bool regular = !path.isEmpty() && ::stat(platform::fileSystemRepresentation(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    // An empty file would open as an empty archive; it is no archive at all.
    if (!regular || st.st_size == 0) {
        *failure = {kStatusNotAnArchive,
                    !regular ? kitText("It is not a file that can be read.")
                             : kitText("It is empty: it holds no list of contents, as every zip archive does."),
                    !regular ? Advice::UnpackItYourself : Advice::CompleteCopy};
        return nullptr;
    }
    int code = 0;
    zip_t* archive = zip_open(platform::fileSystemRepresentation(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        if (code == ZIP_ER_MEMORY)
            *failure = {kStatusOutOfMemory, kitText("There was not enough memory to read it."), Advice::Memory};
        else if (code == ZIP_ER_NOZIP)
            *failure = {kStatusNotAnArchive,
                        kitText("It is not a zip archive, or it was cut short: its list of contents was not found."),
                        Advice::CompleteCopy};
        else if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ)
            *failure = {code == ZIP_ER_READ ? kStatusSevereError : kStatusNotAnArchive,
                        platform::stringWithFormat(kitText("It can't be read: %@."), zipErrorText(code)), Advice::UnpackItYourself};
        else
            *failure = {kStatusSevereError, platform::stringWithFormat(kitText("It is damaged: %@."), zipErrorText(code)),
                        Advice::CompleteCopy};
        return nullptr;
    }
    return ZipArchive(archive);
}

// Why an unpack stopped, in words for the user, and what the user can do; `tooLarge` when the unpacked
// files outgrew the budget while `entry` was written.
struct UnpackFailure {
    QString reason;
    Advice advice = Advice::UnpackItYourself;
    bool tooLarge = false;
    QString entry;
};

// A failure of the entry `name`: `format` holds "%@" for the name and, when `detail` is given, a second
// "%@" for it.
UnpackFailure entryFailure(const char* format, const QString& name, const QString& detail = QString(),
                           Advice advice = Advice::UnpackItYourself)
{
    return UnpackFailure{detail.isNull() ? platform::stringWithFormat(kitText(format), name)
                                         : platform::stringWithFormat(kitText(format), name, detail),
                         advice, false, QString()};
}

UnpackFailure outsideFailure(const QString& name)
{
    return entryFailure("The item “%@” would be placed outside the folder the archive is unpacked into.", name, QString(),
                        Advice::IfTrusted);
}

UnpackFailure unreadableFailure(const QString& name, const QString& detail)
{
    return entryFailure("The item “%@” can't be read: %@.", name, detail, Advice::CompleteCopy);
}

UnpackFailure encryptedFailure(const QString& name)
{
    return entryFailure("The archive is encrypted: the item “%@” can't be unpacked without its password.", name, QString(),
                        Advice::Password);
}

constexpr char kUnwritableText[] = "The item “%@” can't be written: %@.";

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool isEncrypted(const zip_stat_t& st)
{
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
}

class Unpacker {
public:
    // `budget`: the most bytes the unpacked files may hold together.
    Unpacker(zip_t* archive, QString root, quint64 budget) : m_archive(archive), m_root(std::move(root)), m_budget(budget) {}

    // Bytes of file data written so far, counted as read from the archive.
    quint64 written() const { return m_written; }

    std::optional<UnpackFailure> run()
    {
        const zip_int64_t count = zip_get_num_entries(m_archive, 0);
        if (count > kMaximumEntries)
            return UnpackFailure{platform::stringWithFormat(kitText("The archive holds more than %i items."), qint64(kMaximumEntries)),
                                 Advice::IfTrusted, false, QString()};
        for (zip_int64_t i = 0; i < count; ++i)
            if (std::optional<UnpackFailure> failure = unpackEntry(zip_uint64_t(i)))
                return failure;
        for (const QStringList& link : std::as_const(m_links))
            if (!staysInside(link))
                return outsideFailure(link.join(QLatin1Char('/')));
        // Folders last and deepest first: writing into a folder changes its date, and a folder without
        // write permission takes no more entries.
        std::sort(m_folders.begin(), m_folders.end(),
                  [](const Folder& a, const Folder& b) { return a.components.size() > b.components.size(); });
        for (const Folder& folder : std::as_const(m_folders)) {
            const QByteArray p = platform::fileSystemRepresentation(pathOf(folder.components));
            if (folder.mode)
                ::chmod(p.constData(), (folder.mode & 0777) | S_IRWXU);
            if (folder.modified > 0) {
                const struct timespec times[2] = {{0, UTIME_OMIT}, {folder.modified, 0}};
                ::utimensat(AT_FDCWD, p.constData(), times, AT_SYMLINK_NOFOLLOW);
            }
        }
        return std::nullopt;
    }

private:
    enum class Kind { File, Folder, Link };
    struct Folder {
        QStringList components;
        mode_t mode = 0;
        time_t modified = 0;
    };

    QString pathOf(const QStringList& components) const { return m_root + QLatin1Char('/') + components.join(QLatin1Char('/')); }

    // The entry's path below the folder, made lexically; nothing when it is absolute or climbs out.
    static std::optional<QStringList> componentsOfName(const QString& name)
    {
        if (name.startsWith(QLatin1Char('/')))
            return std::nullopt;
        QStringList components;
        for (const QString& c : name.split(QLatin1Char('/'))) {
            if (c.isEmpty() || c == QLatin1String("."))
                continue;
            if (c == QLatin1String("..")) {
                if (components.isEmpty())
                    return std::nullopt;
                components.removeLast();
                continue;
            }
            components.append(c);
        }
        return components;
    }

    // Makes the folders that lead to an entry. Never passes through a symbolic link, so nothing is
    // written where a link points.
    std::optional<UnpackFailure> makeFolders(const QStringList& components, qsizetype count, const QString& entry)
    {
        for (qsizetype n = 1; n <= count; ++n) {
            const QByteArray p = platform::fileSystemRepresentation(pathOf(components.first(n)));
            struct stat st;
            if (::lstat(p.constData(), &st) != 0) {
                if (::mkdir(p.constData(), 0755) != 0)
                    return entryFailure(kUnwritableText, entry, systemErrorText(errno));
                continue;
            }
            if (S_ISLNK(st.st_mode))
                return outsideFailure(entry);
            if (!S_ISDIR(st.st_mode))
                return entryFailure("The item “%@” lies inside “%@”, which is a file of the archive, not a folder.", entry,
                                    components.first(n).join(QLatin1Char('/')));
        }
        return std::nullopt;
    }

    std::optional<UnpackFailure> unpackEntry(zip_uint64_t index)
    {
        const char* rawName = zip_get_name(m_archive, index, ZIP_FL_ENC_GUESS);
        if (!rawName)
            return UnpackFailure{platform::stringWithFormat(kitText("The name of item %i can't be read."), qint64(index + 1)),
                                 Advice::CompleteCopy, false, QString()};
        const QString name = QString::fromUtf8(rawName);
        const std::optional<QStringList> components = componentsOfName(name);
        if (!components)
            return outsideFailure(name);
        // Finder's archives keep resource forks and attributes as "__MACOSX/._name" files; they are not
        // part of the contents.
        if (components->isEmpty() || components->first() == QLatin1String("__MACOSX"))
            return std::nullopt;

        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_archive, index, 0, &st) != 0)
            return unreadableFailure(name, QString::fromUtf8(zip_strerror(m_archive)));
        // No password is ever asked for: an encrypted entry cannot be unpacked.
        if (isEncrypted(st))
            return encryptedFailure(name);
        const time_t modified = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        mode_t mode = 0;
        Kind kind = name.endsWith(QLatin1Char('/')) ? Kind::Folder : Kind::File;
        if (zip_file_get_external_attributes(m_archive, index, 0, &system, &attributes) == 0) {
            if (system == ZIP_OPSYS_UNIX) {
                mode = mode_t(attributes >> 16);
                if (S_ISLNK(mode))
                    kind = Kind::Link;
                else if (S_ISDIR(mode))
                    kind = Kind::Folder;
            } else if (system == ZIP_OPSYS_DOS && (attributes & 0x10)) {
                kind = Kind::Folder;
            }
        }

        const qsizetype parents = components->size() - 1;
        if (kind == Kind::Folder) {
            if (std::optional<UnpackFailure> failure = makeFolders(*components, components->size(), name))
                return failure;
            m_folders.append({*components, mode, modified});
            return std::nullopt;
        }
        if (std::optional<UnpackFailure> failure = makeFolders(*components, parents, name))
            return failure;
        const QByteArray path = platform::fileSystemRepresentation(pathOf(*components));
        struct stat existing;
        if (::lstat(path.constData(), &existing) == 0) {
            // A later entry of the same name replaces a file or link, never a folder.
            if (S_ISDIR(existing.st_mode))
                return entryFailure("The item “%@” has the name of a folder of the archive.", name);
            if (::unlink(path.constData()) != 0)
                return entryFailure(kUnwritableText, name, systemErrorText(errno));
        }
        if (kind == Kind::Link)
            return unpackLink(index, st, *components, name, path);
        return unpackFile(index, name, path, mode, modified);
    }

    // Opens an entry for reading; nothing, with `failure` filled, when it cannot be.
    zip_file_t* openEntry(zip_uint64_t index, const QString& name, UnpackFailure* failure)
    {
        zip_file_t* in = zip_fopen_index(m_archive, index, 0);
        if (in)
            return in;
        const int code = zip_error_code_zip(zip_get_error(m_archive));
        *failure = code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD
                       ? encryptedFailure(name)
                       : unreadableFailure(name, QString::fromUtf8(zip_strerror(m_archive)));
        return nullptr;
    }

    std::optional<UnpackFailure> unpackFile(zip_uint64_t index, const QString& name, const QByteArray& path, mode_t mode,
                                            time_t modified)
    {
        UnpackFailure failure;
        zip_file_t* in = openEntry(index, name, &failure);
        if (!in)
            return failure;
        const int out = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            const int code = errno;
            zip_fclose(in);
            return entryFailure(kUnwritableText, name, systemErrorText(code));
        }
        std::optional<UnpackFailure> result;
        char buffer[1 << 16];
        while (!result) {
            const zip_int64_t n = zip_fread(in, buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0) {
                result = unreadableFailure(name, QString::fromUtf8(zip_file_strerror(in)));
                break;
            }
            // Counted as written, not as the archive declares: a declared size can lie.
            m_written += quint64(n);
            if (m_written > m_budget) {
                result = UnpackFailure{QString(), Advice::IfTrusted, true, name};
                break;
            }
            for (zip_int64_t done = 0; !result && done < n;) {
                const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                if (w < 0 && errno != EINTR)
                    result = entryFailure(kUnwritableText, name, systemErrorText(errno));
                else if (w > 0)
                    done += w;
            }
        }
        // Closing checks the entry's checksum.
        if (const int code = zip_fclose(in); code != 0 && !result)
            result = unreadableFailure(name, zipErrorText(code));
        ::fchmod(out, mode ? (mode & 0777) | S_IRUSR | S_IWUSR : 0644);
        if (modified > 0) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
            ::futimens(out, times);
        }
        if (::close(out) != 0 && !result)
            result = entryFailure(kUnwritableText, name, systemErrorText(errno));
        return result;
    }

    std::optional<UnpackFailure> unpackLink(zip_uint64_t index, const zip_stat_t& st, const QStringList& components,
                                            const QString& name, const QByteArray& path)
    {
        constexpr char kInvalidLinkText[] = "The item “%@” is a link without a valid target.";
        if (!(st.valid & ZIP_STAT_SIZE) || st.size == 0 || st.size > zip_uint64_t(kMaximumLinkTargetLength))
            return entryFailure(kInvalidLinkText, name);
        UnpackFailure failure;
        zip_file_t* in = openEntry(index, name, &failure);
        if (!in)
            return failure;
        QByteArray target(qsizetype(st.size), '\0');
        const zip_int64_t n = zip_fread(in, target.data(), st.size);
        const QString readError = n < 0 ? QString::fromUtf8(zip_file_strerror(in)) : QString();
        const int closed = zip_fclose(in);
        if (n < 0 || closed != 0)
            return unreadableFailure(name, n < 0 ? readError : zipErrorText(closed));
        if (n != zip_int64_t(st.size) || target.contains('\0'))
            return entryFailure(kInvalidLinkText, name);
        if (target.startsWith('/'))
            return outsideFailure(name);
        if (::symlink(target.constData(), path.constData()) != 0)
            return entryFailure(kUnwritableText, name, systemErrorText(errno));
        m_links.append(components);
        return std::nullopt;
    }

    // Follows the link at `components` through everything unpacked, as the system would; false when the
    // way leaves the folder at any point or does not end.
    bool staysInside(const QStringList& components) const
    {
        QStringList at = components;
        QStringList pending;
        int hops = 0;
        auto follow = [&]() -> bool {
            char buffer[kMaximumLinkTargetLength + 1];
            const ssize_t n = ::readlink(platform::fileSystemRepresentation(pathOf(at)).constData(), buffer, sizeof buffer - 1);
            if (n <= 0 || buffer[0] == '/' || ++hops > kMaximumLinkHops)
                return false;
            at.removeLast();
            pending = QString::fromUtf8(QByteArray(buffer, n)).split(QLatin1Char('/')) + pending;
            return true;
        };
        if (!follow())
            return false;
        while (!pending.isEmpty()) {
            const QString c = pending.takeFirst();
            if (c.isEmpty() || c == QLatin1String("."))
                continue;
            if (c == QLatin1String("..")) {
                if (at.isEmpty())
                    return false;
                at.removeLast();
                continue;
            }
            at.append(c);
            struct stat st;
            if (::lstat(platform::fileSystemRepresentation(pathOf(at)).constData(), &st) == 0 && S_ISLNK(st.st_mode) && !follow())
                return false;
        }
        return true;
    }

    zip_t* m_archive;
    QString m_root;
    QList<QStringList> m_links;
    QList<Folder> m_folders;
    quint64 m_budget;
    quint64 m_written = 0;
};

// The failure of an unpack: the archive's path and, when known, why and what to do.
platform::Error unpackError(const QString& archivePath, const QString& reason, Advice advice)
{
    return archiveError(statusMessage(archivePath, QStringLiteral("ditto -x -k"), kStatusUnpackFailed), reason, advice);
}

void logUnpackFailure(const QString& archivePath, const QString& reason)
{
    QKLog(QStringLiteral("Couldn't unarchive %@."), archivePath);
    if (!reason.isEmpty())
        QKLog(QStringLiteral("%@"), reason);
}

// What the outermost archive of a nest may unpack to, the archives inside it included.
quint64 unpackBudgetOfArchive(const QString& path)
{
    return std::max<quint64>(quint64(QFileInfo(path).size()) * kMaximumExpansion, kMinimumUnpackBudget);
}

} // namespace

std::shared_ptr<QKFileManagerTemporaryFilePathArray> contentsOfFileArchiveAtPath(const QString& path, bool unarchive,
                                                                                 platform::Error* error, ArchiveNest* nest)
{
    auto result = QKFileManagerTemporaryFilePathArray::temporaryFilePathArray();
    if (unarchive && nest) {
        if (nest->depth <= 0)
            nest->outermostPath = path;
        if (nest->refusal) {
            platform::setError(error, *nest->refusal);
            return result;
        }
        if (nest->depth > kMaximumArchiveNesting) {
            // Refused before anything is written: each level of a deep nest keeps its files until the
            // levels inside it are done.
            const QString reason = platform::stringWithFormat(kitText("It holds archives nested more than %i levels deep: "
                                                                      "the archive “%@” lies deeper."),
                                                              qint64(kMaximumArchiveNesting), QFileInfo(path).fileName());
            logUnpackFailure(path, reason);
            nest->refusal = unpackError(nest->outermostPath, reason, Advice::IfTrusted);
            platform::setError(error, *nest->refusal);
            return result;
        }
    }
    OpenFailure opening;
    const ZipArchive archive = openArchive(path, &opening);
    if (!archive) {
        platform::setError(error, archiveError(statusMessage(path, QStringLiteral("zipinfo -t"), opening.status), opening.reason,
                                               opening.advice));
        return result;
    }
    if (!unarchive) {
        const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            if (name && *name)
                result->addFilePath(QString::fromUtf8(name));
        }
        return result;
    }

    const QString folder = platform::appendingPathComponent(QKTemporaryDirectory(), QKNewUUIDString());
    if (!platform::FileManager::createDirectoryAtPath(folder, true, {}, QKResetErrorParameter(error)))
        return result;
    const quint64 budget = nest && nest->remainingBytes ? *nest->remainingBytes : unpackBudgetOfArchive(path);
    quint64 allowed = budget;
    const QStorageInfo volume(folder);
    if (volume.isValid() && volume.bytesAvailable() >= 0)
        allowed = std::min<quint64>(allowed, quint64(volume.bytesAvailable()));
    Unpacker unpacker(archive.get(), folder, allowed);
    const std::optional<UnpackFailure> failure = unpacker.run();
    if (nest)
        nest->remainingBytes = budget - std::min(budget, unpacker.written());
    if (failure) {
        platform::FileManager::removeItemAtPath(folder);
        QString reason = failure->reason;
        if (failure->tooLarge) {
            const bool inner = nest && nest->depth > 0;
            reason = inner ? platform::stringWithFormat(kitText("Together with the archives inside it, the archive unpacks to "
                                                                "far more than its own size or than the free space allows: "
                                                                "unpacking stopped at the item “%@” of “%@”."),
                                                        failure->entry, QFileInfo(path).fileName())
                           : platform::stringWithFormat(kitText("The archive unpacks to far more than its own size or than the "
                                                                "free space allows: unpacking stopped at the item “%@”."),
                                                        failure->entry);
        }
        logUnpackFailure(path, reason);
        // Running out of the budget refuses the whole nest: every further unpack of it would fail the same way.
        if (failure->tooLarge && nest)
            nest->refusal = unpackError(nest->outermostPath, reason, failure->advice);
        platform::setError(error, nest && nest->refusal ? *nest->refusal : unpackError(path, reason, failure->advice));
        return result;
    }
    const std::optional<QStringList> names = platform::FileManager::contentsOfDirectoryAtPath(folder, QKResetErrorParameter(error));
    if (!names) {
        platform::FileManager::removeItemAtPath(folder);
        return result;
    }
    result->setParentFolder(folder);
    for (const QString& name : *names)
        result->addFilePath(platform::appendingPathComponent(folder, name));
    return result;
}

} // namespace TAVOFileManager_Category
