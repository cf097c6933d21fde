#include "platform/core/FileNameBytes.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The length of the well-formed UTF-8 character at `p` (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF); 0 when the byte there begins none.
int characterLength(const uchar* p, qsizetype left)
{
    const auto continuation = [&](qsizetype i, uchar low = 0x80, uchar high = 0xBF) {
        return i < left && p[i] >= low && p[i] <= high;
    };
    const uchar lead = p[0];
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const bool second = lead == 0xE0 ? continuation(1, 0xA0) : lead == 0xED ? continuation(1, 0x80, 0x9F) : continuation(1);
        return second && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second = lead == 0xF0 ? continuation(1, 0x90) : lead == 0xF4 ? continuation(1, 0x80, 0x8F) : continuation(1);
        return second && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// At most this many look-alikes are followed from one path: each is a listing of its folder.
constexpr qsizetype kMaximumCandidates = 64;

} // namespace

bool FileNameBytes::isText(const QByteArray& bytes)
{
    // Exactly what the toolkit's paths can hold: what decodes and encodes back to the same bytes.
    return !bytes.contains('\0') && QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

FileNameBytes::Fault FileNameBytes::faultOf(const QByteArray& path)
{
    if (!isText(path))
        return Fault::NotText;
    if (path.size() >= PATH_MAX)
        return Fault::TooLong;
    for (const QByteArray& component : path.split('/'))
        if (component.size() > NAME_MAX)
            return Fault::TooLong;
    return Fault::None;
}

QString FileNameBytes::escaped(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = p[i] == 0 ? 0 : characterLength(p + i, bytes.size() - i);
        if (length == 0) {
            text += QStringLiteral("\\x") + QString::number(p[i], 16).toUpper().rightJustified(2, u'0');
            ++i;
            continue;
        }
        text += QString::fromUtf8(bytes.constData() + i, length);
        i += length;
    }
    return text;
}

QByteArray FileNameBytes::absolutePath(const QByteArray& path)
{
    if (path.startsWith('/'))
        return path;
    // The toolkit's working folder is text, a look-alike where the folder's own name is not.
    const std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
    if (!here)
        return {};
    const QByteArray folder(here.get());
    return path.isEmpty() ? folder : folder + (folder.endsWith('/') ? "" : "/") + path;
}

QByteArray FileNameBytes::pathOfLocalFileUrl(const QUrl& url)
{
    // Fully encoded, the path keeps every byte that is not UTF-8 as its escape.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

std::optional<QList<QByteArray>> FileNameBytes::namesInFolder(const QByteArray& folder)
{
    DIR* dir = folder.isEmpty() ? nullptr : ::opendir(folder.constData());
    if (!dir)
        return std::nullopt;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    return names;
}

bool FileNameBytes::itemExists(const QByteArray& path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(path.constData(), &st) == 0;
}

QList<QByteArray> FileNameBytes::itemsReadAs(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir().absoluteFilePath(path));
    const QByteArray own = QFile::encodeName(absolute);
    QList<QByteArray> items;
    if (itemExists(own))
        items.append(own);
    if (!absolute.contains(QChar::ReplacementCharacter))
        return items;
    // Component by component: where the text holds U+FFFD, every name of the folder that decodes to it.
    QList<QByteArray> candidates{QByteArray()};
    for (const QString& component : absolute.split(u'/', Qt::SkipEmptyParts)) {
        QList<QByteArray> next;
        for (const QByteArray& folder : std::as_const(candidates)) {
            if (!component.contains(QChar::ReplacementCharacter)) {
                next.append(folder + '/' + QFile::encodeName(component));
                continue;
            }
            for (const QByteArray& name : namesInFolder(folder.isEmpty() ? QByteArray("/") : folder).value_or(QList<QByteArray>()))
                if (QFile::decodeName(name) == component && next.size() < kMaximumCandidates)
                    next.append(folder + '/' + name);
        }
        candidates = next;
    }
    for (const QByteArray& candidate : std::as_const(candidates))
        if (candidate != own && !isText(candidate) && itemExists(candidate))
            items.append(candidate);
    return items;
}

} // namespace platform
