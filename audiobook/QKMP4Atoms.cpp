/*
 * Finds atoms by comparing the four type bytes at successive offsets with the wanted code and
 * reporting the size field in front of them. The search from the current position slides an 8-byte
 * window through the file; the indexed one repeats it and jumps over bodies, while the copying one
 * reads large pieces and checks each size against the file. File searches work through the one
 * position of the FILE, which some restore and others leave for the next search to go on from.
 */
#include "audiobook/QKMP4Atoms.h"

#include "platform/media/BoxReader.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

constexpr quint32 kMdat = 0x6D646174; // 'mdat'
constexpr qint64 kCopyPiece = 1 << 20;

bool seekTo(std::FILE* file, qint64 offset)
{
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

// All or nothing: a failed seek or a short read gives a null array, not a partial one.
QByteArray readAt(std::FILE* file, qint64 offset, qint64 count)
{
    if (count < 0 || !seekTo(file, offset))
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && std::fread(bytes.data(), 1, size_t(count), file) != size_t(count))
        return {};
    return bytes;
}

// A failure gives -1, with which the loop in QKCopyAtomFromFileWithRange does not run at all.
qint64 fileLength(std::FILE* file)
{
    const off_t saved = ftello(file);
    if (fseeko(file, 0, SEEK_END) != 0)
        return -1;
    const qint64 length = qint64(ftello(file));
    fseeko(file, saved, SEEK_SET);
    return length;
}

} // namespace

quint32 QKMP4Atoms::typeFromString(const QString& type)
{
    return platform::fourCC(QStringView(type));
}

using platform::bigEndian32;
using platform::bigEndian64;

// --- Files ---------------------------------------------------------------------------------------------------

QKAtomRange QKFindAtomInFile(quint32 type, std::FILE* file)
{
    if (!file || type == 0)
        return {};
    qint64 position = qint64(ftello(file));
    char window[8];
    if (position < 0 || std::fread(window, 1, 8, file) != 8)
        return {};
    for (;;) {
        if (bigEndian32(window + 4) == type) {
            quint64 size = bigEndian32(window);
            if (type == kMdat && size == 1) {
                char wide[8];
                if (std::fread(wide, 1, 8, file) != 8)
                    return {};
                size = bigEndian64(wide);
                // Steps back over the 64-bit size, so that the file is left just behind the 8-byte
                // header as with other atoms.
                fseeko(file, -8, SEEK_CUR);
            }
            return {position, size};
        }
        const int next = std::fgetc(file);
        if (next == EOF)
            return {};
        // Drops the oldest byte and appends the new one: a window over bytes 0 to 7 becomes 1 to
        // 8, and position stays the offset of its first byte.
        std::memmove(window, window + 1, 7);
        window[7] = char(next);
        ++position;
    }
}

QKAtomRange QKFindAtomInFileWithOptions(quint32 type, qint64 index, std::FILE* file, bool rewind, bool restore)
{
    if (!file || type == 0 || index < 0)
        return {};
    const off_t saved = ftello(file);
    if (rewind)
        seekTo(file, 0);
    QKAtomRange result;
    // An atom of size 24 at offset 100 sends the next round to 124, so matches inside its body are
    // not counted, unlike in QKFindAtomInData.
    for (qint64 count = 0;; ++count) {
        const QKAtomRange found = QKFindAtomInFile(type, file);
        if (!found.isFound() || count == index) {
            result = found;
            break;
        }
        // Over the body; a size that cannot be an atom's would step backwards, so the search slides on.
        seekTo(file, found.length >= 8 ? found.location + qint64(found.length) : found.location + 1);
    }
    if (restore)
        fseeko(file, saved, SEEK_SET);
    return result;
}

QKAtomRange QKFindAtomInWholeFile(quint32 type, qint64 index, std::FILE* file)
{
    return QKFindAtomInFileWithOptions(type, index, file, true, true);
}

QByteArray QKCopyAtomFromFileWithRange(quint32 type, qint64 index, std::FILE* file, QKAtomRange* range)
{
    if (range)
        *range = {};
    if (!file || type == 0 || index < 0)
        return {};
    const off_t saved = ftello(file);
    const qint64 length = fileLength(file);
    QByteArray result;
    QByteArray piece;
    qint64 pieceStart = 0;
    qint64 count = 0;
    for (qint64 p = 0; p + 8 <= length;) {
        // Reloads when the 8 header bytes at p are not all in memory, which happens near a piece's
        // end and after a jump over a body. The new piece starts at p itself, so headers cut by a
        // piece's end are seen whole.
        if (p < pieceStart || p + 8 > pieceStart + piece.size()) {
            pieceStart = p;
            piece = readAt(file, p, std::min(kCopyPiece, length - p));
            if (piece.size() < 8)
                break;
        }
        const char* header = piece.constData() + (p - pieceStart);
        const quint64 size = bigEndian32(header);
        // The loop condition keeps length - p at 8 or more, so the unsigned cast cannot wrap.
        if (bigEndian32(header + 4) != type || size < 8 || quint64(length - p) < size) {
            ++p;
            continue;
        }
        // Only matches that passed the size test count. For index 1 the first match compares 0 < 1
        // and is skipped; the second compares 1 < 1 and is taken.
        if (count++ < index) {
            p += qint64(size);
            continue;
        }
        // Copied from memory when the whole atom lies in the piece, else read from the file in one
        // go.
        result = p + qint64(size) <= pieceStart + piece.size() ? piece.mid(p - pieceStart, qint64(size))
                                                                : readAt(file, p, qint64(size));
        if (range && !result.isNull())
            *range = {p, size};
        break;
    }
    fseeko(file, saved, SEEK_SET);
    return result;
}

QByteArray QKCopyAtomFromFile(quint32 type, qint64 index, std::FILE* file)
{
    return QKCopyAtomFromFileWithRange(type, index, file, nullptr);
}

QByteArray QKCopyNextAtomFromFile(quint32 type, std::FILE* file)
{
    const QKAtomRange found = QKFindAtomInFile(type, file);
    if (!found.isFound() || found.length < 8)
        return {};
    // Goes back to the size field and ends behind the body, so a repeated call continues after
    // this atom.
    return readAt(file, found.location, qint64(found.length));
}

// --- Buffers -------------------------------------------------------------------------------------------------

QKAtomRange QKFindAtomInData(quint32 type, qint64 index, const QByteArray& data)
{
    if (type == 0 || index < 0)
        return {};
    const char* bytes = data.constData();
    qint64 count = 0;
    for (qint64 p = 0; p + 8 <= data.size(); ++p) {
        // The type test comes first, so count rises on matches alone. The size is passed on
        // unchecked; QKCopyAtomFromData does that check.
        if (bigEndian32(bytes + p + 4) == type && count++ == index)
            return {p, bigEndian32(bytes + p)};
    }
    return {};
}

QByteArray QKCopyAtomFromData(quint32 type, qint64 index, const QByteArray& data)
{
    const QKAtomRange found = QKFindAtomInData(type, index, data);
    if (!found.isFound() || found.length < 8 || found.length > quint64(data.size() - found.location))
        return {};
    return data.mid(found.location, qint64(found.length));
}

QKAtomRange QKFindAtomPathInData(const QString& path, const QByteArray& data)
{
    const QStringList components = path.split(QLatin1Char('/'));
    QByteArray scope = data;
    qint64 offset = 0;
    QKAtomRange found;
    for (const QString& component : components) {
        // A component that is not four characters long has type 0 and ends the search as not
        // found, so an empty one does too.
        found = QKFindAtomInData(QKMP4Atoms::typeFromString(component), 0, scope);
        if (!found.isFound())
            return {};
        const qint64 available = scope.size() - found.location;
        scope = scope.mid(found.location, qint64(std::min<quint64>(found.length, quint64(available))));
        // Each hit is relative to the atom before: found at 8 and then at 40 inside that, the
        // second lies at 48 in data.
        offset += found.location;
        found.location = offset;
    }
    return found;
}
