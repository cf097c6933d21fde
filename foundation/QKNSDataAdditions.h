#pragma once
// Additions to byte buffers: date-number ranges, NUL-separated names, hexadecimal text, SHA-1 and a
// blocking download.
#include "foundation/QKNSDateAdditions.h"
#include "foundation/QKNSIndexSetAdditions.h"
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace QKNSDataAdditions {

using Range = QKNSIndexSetAdditions::Range;

// The 8-byte form: start, then end, each 32-bit little-endian.
QByteArray dataWithDateNumberRange(QKDateNumberRange range);
// {0, 0} for data shorter than 8 bytes.
QKDateNumberRange asDateNumberRange(const QByteArray& data);
// One range per NUL-terminated string, the NUL included; bytes after the last NUL are not reported.
QList<Range> nullTerminatedStringRanges(const QByteArray& data);
// Two uppercase hexadecimal digits per byte.
QString asHexString(const QByteArray& data);
QByteArray SHA1(const QByteArray& data);

// Downloads the URL on the calling thread, which waits until the transfer ends (no time limit; nothing
// is cached or kept on disk). An HTTP answer counts as data whatever its status; std::nullopt with
// `error` filled when no answer came (unreachable host, refused connection, bad URL).
// Never call it on the main thread: the thread's other events wait meanwhile.
std::optional<QByteArray> newDataWithContentsOfURL(const QUrl& url, platform::Error* error = nullptr);

} // namespace QKNSDataAdditions
