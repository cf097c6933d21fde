// Locating ID3v2 tags (declared in QKMP4Atoms.h beside the atom searches).
#include "audiobook/QKMP4Atoms.h"

#include <QFile>

namespace {

constexpr qint64 kScanPiece = 500000;
constexpr qint64 kHeader = 10;

// ID3v2 4.1: "ID3", version bytes below 0xFF, flags, a synchsafe size whose bytes are below 0x80.
bool isHeader(const char* b, quint32* size)
{
    if (b[0] != 'I' || b[1] != 'D' || b[2] != '3' || quint8(b[3]) == 0xFF || quint8(b[4]) == 0xFF)
        return false;
    quint32 value = 0;
    for (int i = 6; i < 10; ++i) {
        if (quint8(b[i]) >= 0x80)
            return false;
        // Seven bits per byte, highest first: 00 00 02 01 gives 2 * 128 + 1 = 257. Four such bytes
        // fill 28 bits, so the shift cannot overflow.
        value = (value << 7) | quint8(b[i]);
    }
    *size = value;
    return true;
}

// The offset and size of the first valid header at or after `startOffset`, or false.
bool findHeader(const QString& path, qint64 startOffset, qint64* offset, quint32* size, qint64* fileLength)
{
    QFile file(path);
    if (startOffset < 0 || !file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    *fileLength = length;
    for (qint64 pieceStart = startOffset; pieceStart < length; pieceStart += kScanPiece) {
        if (!file.seek(pieceStart))
            return false;
        const QByteArray piece = file.read(std::min(kScanPiece, length - pieceStart));
        for (qint64 i = 0; i < piece.size(); ++i) {
            if (piece.at(i) != 'I')
                continue;
            const qint64 at = pieceStart + i;
            // Any later 'I' lies even closer to the end, so the whole search stops here.
            if (at + kHeader > length)
                return false;
            QByteArray header = piece.mid(i, kHeader);
            // A header cut by the end of the piece is read again at its own offset. Moving the
            // file position does not disturb the scan, because each piece begins with its own
            // seek.
            if (header.size() < kHeader) {
                file.seek(at);
                header = file.read(kHeader);
            }
            if (header.size() == kHeader && isHeader(header.constData(), size)) {
                *offset = at;
                return true;
            }
        }
    }
    return false;
}

} // namespace

QKAtomRange QKID3TagRangeInFile(const QString& path, qint64 startOffset)
{
    qint64 offset = 0, length = 0;
    quint32 size = 0;
    // At least one byte must follow the tag: a header at 0 with size 90 fills bytes 0 to 99, so
    // the file needs 101 bytes or more.
    if (!findHeader(path, startOffset, &offset, &size, &length) || offset + qint64(size) + kHeader >= length)
        return {};
    return {offset, quint64(size) + kHeader};
}

QByteArray QKID3TagDataInFile(const QString& path, qint64 startOffset)
{
    const QKAtomRange range = QKID3TagRangeInFile(path, startOffset);
    if (!range.isFound())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(range.location))
        return {};
    const QByteArray data = file.read(qint64(range.length));
    // A short read gives a null array rather than part of a tag.
    return data.size() == qint64(range.length) ? data : QByteArray();
}

// Looks at the header alone, so a tag reaching the end of the file counts here although
// QKID3TagRangeInFile answers not found for it.
bool QKFileHasID3Tag(const QString& path, qint64 startOffset)
{
    qint64 offset = 0, length = 0;
    quint32 size = 0;
    return findHeader(path, startOffset, &offset, &size, &length);
}
