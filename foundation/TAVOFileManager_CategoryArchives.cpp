/*
 * Lists folders, reads and changes extended attributes, and writes what can be learnt about an
 * item to the log. Some listings go through platform::FileManager, two read the folder directly
 * with readdir(3). The attribute functions build on one another: names are listed without their
 * "user." prefix, attributeKey() puts it back for the system calls, and the bulk remove, copy and
 * replace walk that list of names. Those bulk functions stop at the first failure without undoing
 * earlier changes. No state is kept between calls, so the file system itself is the sole thing
 * they share.
 */
#include "foundation/TAVOFileManager_CategoryArchives.h"

#include "foundation/QKErrorParameters.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKVersion.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/FileManager.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace TAVOFileManager_Category {

// --- Folder listings --------------------------------------------------------------------------------

std::optional<QStringList> subpathsOfDirectoryAtPath(const QString& path, bool returnAbsolutePaths,
                                                     platform::Error* error)
{
    std::optional<QStringList> subpaths = platform::FileManager::subpathsOfDirectoryAtPath(path, QKResetErrorParameter(error));
    // The listing is relative to the folder, so with the flag "a/b.txt" below "/x" becomes
    // "/x/a/b.txt". On failure there is no list to rewrite and nullopt is passed on as it is.
    if (subpaths && returnAbsolutePaths)
        for (QString& p : *subpaths)
            p = platform::appendingPathComponent(path, p);
    return subpaths;
}

QStringList contentsOfDirectoryAtPath(const QString& path, bool returnAbsolutePaths, platform::Error* error)
{
    // A failed listing and an empty folder both give an empty list, so a caller that must tell
    // them apart has to look at the error.
    QStringList names = platform::FileManager::contentsOfDirectoryAtPath(path, QKResetErrorParameter(error)).value_or(QStringList());
    if (returnAbsolutePaths)
        for (QString& n : names)
            n = platform::appendingPathComponent(path, n);
    return names;
}

QStringList visibleContentsOfDirectoryAtPath(const QString& path, bool returnAbsolutePaths, platform::Error* error)
{
    Q_UNUSED(error);
    QStringList out;
    // Hidden means a leading dot in the name; no other marking is looked at. A folder that cannot
    // be read gives an empty list.
    for (const QString& name : platform::FileManager::contentsOfDirectoryAtPath(path).value_or(QStringList()))
        if (!name.startsWith(QLatin1Char('.')))
            out.append(returnAbsolutePaths ? platform::appendingPathComponent(path, name) : name);
    return out;
}

std::optional<QList<DirectoryEntryURL>> readdirContentsOfDirectoryAtURL(const QString& url, platform::Error* error)
{
    Q_UNUSED(error);
    // An empty path is turned away before opendir(3) and ends in the same nullopt as a folder that
    // cannot be opened.
    DIR* dir = url.isEmpty() ? nullptr : ::opendir(platform::fileSystemRepresentation(url).constData());
    if (!dir)
        return std::nullopt;
    QList<DirectoryEntryURL> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QString::fromUtf8(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        // The kind comes from the entry itself without a further stat(2), so a symbolic link to a
        // folder is reported as not being a directory.
        entries.append({platform::appendingPathComponent(url, name), entry->d_type == DT_DIR});
    }
    ::closedir(dir);
    return entries;
}

void removeOrphanedAppleDoubleFilesInDirectoryAtURL(const QString& url)
{
    DIR* dir = url.isEmpty() ? nullptr : ::opendir(platform::fileSystemRepresentation(url).constData());
    if (!dir)
        return;
    // Orphans are collected first and deleted once the folder is closed, so the listing is not
    // changed while readdir(3) is still walking it.
    QStringList orphans;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QString::fromUtf8(entry->d_name);
        if (!name.startsWith(QStringLiteral("._")))
            continue;
        // "._" alone names the folder itself, which exists.
        const QString described = name.size() == 2 ? url : platform::appendingPathComponent(url, name.mid(2));
        // For "._photo.jpg" the item looked for is "photo.jpg" in the same folder; the "._" file
        // is kept as long as that item exists.
        if (!platform::FileManager::itemExistsAtPath(described))
            orphans.append(platform::appendingPathComponent(url, name));
    }
    ::closedir(dir);
    for (const QString& orphan : std::as_const(orphans))
        ::unlink(platform::fileSystemRepresentation(orphan).constData());
}

// --- Extended attributes ----------------------------------------------------------------------------

namespace {

const char kUserNamespace[] = "user.";

QByteArray attributeKey(const QString& name)
{
    return QByteArray(kUserNamespace) + name.toUtf8();
}

// nullopt when the attribute cannot be read whole; an empty attribute reads as empty bytes.
std::optional<QByteArray> readAttribute(const QByteArray& path, const QByteArray& key)
{
    // With no buffer and size 0, getxattr(2) answers the size of the value, which is then used to
    // allocate the buffer.
    const ssize_t size = ::getxattr(path.constData(), key.constData(), nullptr, 0);
    if (size < 0)
        return std::nullopt;
    QByteArray value(size, '\0');
    if (size == 0)
        return value;
    const ssize_t read = ::getxattr(path.constData(), key.constData(), value.data(), size_t(size));
    // The attribute can change between the two calls. One that grew makes the second call fail and
    // one that shrank returns fewer bytes; both count as unreadable, so a partial value is not
    // handed out.
    if (read != size)
        return std::nullopt;
    return value;
}

} // namespace

QStringList extendedAttributeNamesOfItemAtURL(const QString& url)
{
    const QByteArray path = platform::fileSystemRepresentation(url);
    const ssize_t size = url.isEmpty() ? -1 : ::listxattr(path.constData(), nullptr, 0);
    if (size <= 0)
        return {};
    QByteArray buffer(size, '\0');
    if (::listxattr(path.constData(), buffer.data(), size_t(size)) != size)
        return {};
    QStringList names;
    // listxattr(2) ends each name with a NUL, so the split leaves an empty last piece, which the
    // prefix test drops. sizeof counts the terminating NUL of "user.", hence the - 1: five
    // characters are cut and "user.tag" is listed as "tag". A bare "user." has no name left and is
    // skipped.
    for (const QByteArray& key : buffer.split('\0'))
        if (key.startsWith(kUserNamespace) && key.size() > qsizetype(sizeof kUserNamespace) - 1)
            names.append(QString::fromUtf8(key.mid(sizeof kUserNamespace - 1)));
    return names;
}

QByteArray extendedAttribute(const QString& name, const QString& ofItemAtURL)
{
    if (name.isEmpty() || ofItemAtURL.isEmpty())
        return {};
    return readAttribute(platform::fileSystemRepresentation(ofItemAtURL), attributeKey(name)).value_or(QByteArray());
}

bool setExtendedAttribute(const QByteArray& data, const QString& name, const QString& ofItemAtURL)
{
    if (name.isEmpty() || ofItemAtURL.isEmpty())
        return false;
    // XATTR_CREATE makes the call fail when the name is there already. To change a value, remove
    // the attribute first, as replaceExtendedAttributesOfItemAtURL() does.
    return ::setxattr(platform::fileSystemRepresentation(ofItemAtURL).constData(), attributeKey(name).constData(), data.constData(),
                      size_t(data.size()), XATTR_CREATE) == 0;
}

bool removeExtendedAttribute(const QString& name, const QString& fromItemAtURL)
{
    if (name.isEmpty() || fromItemAtURL.isEmpty())
        return false;
    return ::removexattr(platform::fileSystemRepresentation(fromItemAtURL).constData(), attributeKey(name).constData()) == 0;
}

bool removeExtendedAttributesFromItemAtURL(const QString& url)
{
    // The names are read into a list before the first removal, so removing attributes does not
    // disturb the loop.
    for (const QString& name : extendedAttributeNamesOfItemAtURL(url))
        if (!removeExtendedAttribute(name, url))
            return false;
    return true;
}

bool copyExtendedAttributesFromItemAtURL(const QString& url, const QString& toItemAtURL)
{
    const QByteArray from = platform::fileSystemRepresentation(url);
    for (const QString& name : extendedAttributeNamesOfItemAtURL(url)) {
        // readAttribute() is used here because extendedAttribute() answers empty bytes both for an
        // empty value and for a failed read. An empty attribute must be copied, a failed read must
        // stop the copy.
        const std::optional<QByteArray> value = readAttribute(from, attributeKey(name));
        if (!value || !setExtendedAttribute(*value, name, toItemAtURL))
            return false;
    }
    return true;
}

bool replaceExtendedAttributesOfItemAtURL(const QString& url, const QString& withExtendedAttributesOfItemAtURL)
{
    // Removal has to come first, since setExtendedAttribute() refuses names that exist. If it
    // fails, nothing is copied, but the attributes removed up to then are gone.
    return removeExtendedAttributesFromItemAtURL(url)
        && copyExtendedAttributesFromItemAtURL(withExtendedAttributesOfItemAtURL, url);
}

// --- Diagnostics ------------------------------------------------------------------------------------

namespace {

// The attributes in the platform's dictionary description.
QString describeAttributes(const QVariantMap& attributes)
{
    QString text = QStringLiteral("{\n");
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QVariant& v = it.value();
        // The "+0000" in the format is fixed text, so the date must be converted to UTC before it
        // is written out.
        const QString value = v.typeId() == QMetaType::QDateTime
            ? QStringLiteral("\"%1\"").arg(v.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")))
            : v.toString();
        // Both values go into a single arg() call, so a "%1" or "%2" inside a key or value is not
        // taken for a placeholder.
        text += QStringLiteral("    %1 = %2;\n").arg(it.key(), value);
    }
    return text + QStringLiteral("}");
}

// `which` is just the label shown in the log; it does not select a different file manager.
void logFileManagerView(const QString& path, const QString& which)
{
    if (platform::FileManager::fileExistsAtPath(path)) {
        QKLog(QStringLiteral("DEBUG:  %@ file manager says yes, %@ exists."), which, path);
        QKLog(QStringLiteral("DEBUG:  %@ attributes:\n"), path);
        platform::Error error;
        if (const std::optional<QVariantMap> attributes = platform::FileManager::attributesOfItemAtPath(path, &error))
            QKLog(QStringLiteral("%@"), describeAttributes(*attributes));
        else {
            QKLog(QStringLiteral("DEBUG:  %@ file manager couldn't get the attributes of %@"), which, path);
            QKLog(QStringLiteral("%@"), error.description());
        }
        QKLog(QStringLiteral("DEBUG:  Is %@ writable?  %@.  Accessible?  %@\n\n"), path,
              QString::fromLatin1(platform::FileManager::isWritableFileAtPath(path) ? "Yes" : "No"),
              QString::fromLatin1(isAccessibleFileAtPath(path) ? "Yes" : "No"));
    } else {
        QKLog(QStringLiteral("DEBUG:  %@ file manager can't access %@\n\n"), which, path);
    }
}

} // namespace

void logDebugInfoForFileAtPath(const QString& path)
{
    QKLog(QStringLiteral("DEBUG:  Does %@ exist?"), path);
    // The platform's shared file manager and a new one answer alike here; both views are kept so the
    // log reads the same as on every system.
    logFileManagerView(path, QStringLiteral("Default"));
    logFileManagerView(path, QStringLiteral("Alternative"));
    struct stat st;
    // stat(2) follows symbolic links, so for a link these lines describe its target, and a link
    // whose target is gone is logged as one that cannot be examined.
    if (::stat(platform::fileSystemRepresentation(path).constData(), &st) == 0) {
        QKLog(QStringLiteral("DEBUG:  stat() says yes, %@ exists."), path);
        QKLog(QStringLiteral("DEBUG:  %@ attributes:\n"), path);
        QKLog(QStringLiteral("inode:  %u"), quint64(st.st_ino));
        QKLog(QStringLiteral("ctime:  %i"), qint64(st.st_ctim.tv_sec));
        // Written in hexadecimal and including the file type: a regular file with permissions 0644
        // has mode 0100644 and shows as 81a4.
        QKLog(QStringLiteral("mode:  %x"), quint64(st.st_mode));
        QKLog(QStringLiteral("DEBUG:  Is %@ accessible?  %@"), path,
              QString::fromLatin1(::access(platform::fileSystemRepresentation(path).constData(), R_OK | W_OK) == 0 ? "Yes" : "No"));
    } else {
        QKLog(QStringLiteral("DEBUG:  Can't stat() %@"), path);
    }
    if (QKSystemVersionBCD() >= 0x1010) {
        // Files here carry no quarantine properties: the query succeeds with nothing, as for a file
        // that was never quarantined.
        QKLog(QStringLiteral("DEBUG:  Quarantine info for %@\n\n%@"), path, QVariant());
    }
}

QString permissionsDescriptionOfItemAtPath(const QString& path)
{
    // The last letter passes mode 4 explicitly, because the overload without a mode asks for
    // reading and writing together. A file the user may read but not write gives "r-a".
    return platform::stringWithFormat(QStringLiteral("%@%@%@"),
                                      QString::fromLatin1(platform::FileManager::isReadableFileAtPath(path) ? "r" : "-"),
                                      QString::fromLatin1(platform::FileManager::isWritableFileAtPath(path) ? "w" : "-"),
                                      QString::fromLatin1(isAccessibleFileAtPath(path, 4) ? "a" : "-"));
}

} // namespace TAVOFileManager_Category
