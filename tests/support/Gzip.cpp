#include "support/Gzip.h"

#include <QtEndian>

#include <array>

namespace Gzip {

namespace {

// ISO 3309 CRC-32, as gzip's trailer carries it.
quint32 crc32Of(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

QByteArray zlibbed(const QByteArray& data)
{
    // qCompress leads the zlib stream with its length, 4 bytes big-endian.
    return qCompress(data, 9).mid(4);
}

QByteArray gzipped(const QByteArray& data)
{
    // The deflate stream inside the zlib one: after its 2-byte header, before its 4-byte checksum.
    const QByteArray zlib = zlibbed(data);
    QByteArray member("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
    member += zlib.mid(2, zlib.size() - 6);
    char trailer[8];
    qToLittleEndian<quint32>(crc32Of(data), trailer);
    qToLittleEndian<quint32>(quint32(data.size()), trailer + 4);
    return member + QByteArray(trailer, 8);
}

} // namespace Gzip
