#pragma once
// Compressed bodies for test servers: the content codings an HTTP answer may carry.
#include <QByteArray>

namespace Gzip {

// RFC 1952: `data` as one gzip member, with its CRC-32 and length.
QByteArray gzipped(const QByteArray& data);
// RFC 1950: `data` as a zlib stream, what HTTP calls "deflate".
QByteArray zlibbed(const QByteArray& data);

} // namespace Gzip
