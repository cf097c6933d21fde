/*
 * Packs date ranges into bytes and back, and gives byte buffers string splitting, hexadecimal
 * text, hashing and download by handing the work to Qt and the platform layer.
 */
#include "foundation/QKNSDataAdditions.h"

#include "platform/core/Download.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <memory>

namespace QKNSDataAdditions {

QByteArray dataWithDateNumberRange(QKDateNumberRange range)
{
    QByteArray data(8, '\0');
    qToLittleEndian<qint32>(range.start, data.data());
    qToLittleEndian<qint32>(range.end, data.data() + 4);
    return data;
}

QKDateNumberRange asDateNumberRange(const QByteArray& data)
{
    // Checked before the two reads below, which take bytes 0 to 7; longer data is accepted and its
    // tail ignored.
    if (data.size() < 8)
        return {0, 0};
    return {qFromLittleEndian<qint32>(data.constData()), qFromLittleEndian<qint32>(data.constData() + 4)};
}

QList<Range> nullTerminatedStringRanges(const QByteArray& data)
{
    QList<Range> ranges;
    qsizetype offset = 0;
    for (;;) {
        const qsizetype nul = data.indexOf('\0', offset);
        if (nul < 0)
            break;
        // Start and length, the NUL counted: "ab", NUL, "c", NUL gives {0, 3} and {3, 2}.
        ranges.append({offset, nul - offset + 1});
        offset = nul + 1;
    }
    return ranges;
}

QString asHexString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex().toUpper());
}

QByteArray SHA1(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

std::optional<QByteArray> newDataWithContentsOfURL(const QUrl& url, platform::Error* error)
{
    return platform::Download::contentsOfURL(url, error);
}

} // namespace QKNSDataAdditions
