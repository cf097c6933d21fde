#include "platform/media/MovieTrackVolume.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <optional>

namespace platform {

namespace {

struct Box {
    quint32 type = 0;
    qint64 offset = 0;       // of the box header in the file
    qint64 headerSize = 0;   // 8, or 16 with a 64-bit size
    qint64 size = 0;         // whole box
};

constexpr quint32 fourCC(const char (&c)[5])
{
    return (quint32(quint8(c[0])) << 24) | (quint32(quint8(c[1])) << 16) | (quint32(quint8(c[2])) << 8) | quint8(c[3]);
}

// The boxes laid end to end in [begin, end) of `data` (which starts at file offset `base`).
QList<Box> children(const QByteArray& data, qint64 base, qint64 begin, qint64 end)
{
    QList<Box> out;
    qint64 at = begin;
    while (at + 8 <= end) {
        const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
        Box b;
        b.offset = base + at;
        b.type = qFromBigEndian<quint32>(p + 4);
        qint64 size = qFromBigEndian<quint32>(p);
        b.headerSize = 8;
        if (size == 1) {
            if (at + 16 > end)
                break;
            size = qint64(qFromBigEndian<quint64>(p + 8));
            b.headerSize = 16;
        } else if (size == 0) {
            size = end - at; // to the end of the enclosing space
        }
        if (size < b.headerSize || at + size > end)
            break; // damaged: stop rather than read past the space
        b.size = size;
        out.append(b);
        at += size;
    }
    return out;
}

std::optional<Box> child(const QList<Box>& boxes, quint32 type)
{
    for (const Box& b : boxes)
        if (b.type == type)
            return b;
    return std::nullopt;
}

Error movieError(const QString& path, const QString& reason)
{
    return Error::make(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                       QStringLiteral("The volume of “%1” couldn’t be set.").arg(path.section(u'/', -1)), reason);
}

} // namespace

bool setSoundTrackVolumes(const QString& path, double volume, Error* error)
{
    resetError(error);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        setError(error, movieError(path, file.errorString()));
        return false;
    }
    // Top level: headers only, so that the media data is never read.
    std::optional<Box> moov;
    for (qint64 at = 0; at + 8 <= file.size();) {
        file.seek(at);
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        const auto* p = reinterpret_cast<const uchar*>(header.constData());
        qint64 size = qFromBigEndian<quint32>(p);
        qint64 headerSize = 8;
        if (size == 1 && header.size() >= 16) {
            size = qint64(qFromBigEndian<quint64>(p + 8));
            headerSize = 16;
        } else if (size == 0) {
            size = file.size() - at;
        }
        if (size < headerSize || at + size > file.size())
            break;
        if (qFromBigEndian<quint32>(p + 4) == fourCC("moov")) {
            moov = Box{fourCC("moov"), at, headerSize, size};
            break;
        }
        at += size;
    }
    if (!moov || moov->size > (qint64(256) << 20)) {
        setError(error, movieError(path, QStringLiteral("The file holds no movie header.")));
        return false;
    }
    file.seek(moov->offset);
    const QByteArray data = file.read(moov->size);
    if (data.size() != moov->size) {
        setError(error, movieError(path, QStringLiteral("The movie header is cut short.")));
        return false;
    }

    // ISO/IEC 14496-12 8.3.2: tkhd volume, 8.8 fixed point, after the timing fields of version 0 or 1.
    const quint16 fixed = quint16(std::clamp(volume, 0.0, 1.0) * 256.0 + 0.5);
    int patched = 0;
    for (const Box& trak : children(data, moov->offset, moov->headerSize, moov->size)) {
        if (trak.type != fourCC("trak"))
            continue;
        const qint64 t0 = trak.offset - moov->offset;
        const QList<Box> inTrak = children(data, moov->offset, t0 + trak.headerSize, t0 + trak.size);
        const auto tkhd = child(inTrak, fourCC("tkhd"));
        const auto mdia = child(inTrak, fourCC("mdia"));
        if (!tkhd || !mdia)
            continue;
        const qint64 m0 = mdia->offset - moov->offset;
        const auto hdlr = child(children(data, moov->offset, m0 + mdia->headerSize, m0 + mdia->size), fourCC("hdlr"));
        // ISO/IEC 14496-12 8.4.3: hdlr handler_type follows version, flags and pre_defined.
        const qint64 h0 = hdlr ? hdlr->offset - moov->offset + hdlr->headerSize : -1;
        if (!hdlr || h0 + 12 > data.size()
            || qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(data.constData() + h0 + 8)) != fourCC("soun"))
            continue;
        const qint64 k0 = tkhd->offset - moov->offset + tkhd->headerSize;
        const quint8 version = quint8(data.at(k0));
        const qint64 volumeAt = k0 + (version == 1 ? 48 : 36);
        if (volumeAt + 2 > tkhd->offset - moov->offset + tkhd->size)
            continue;
        uchar bytes[2];
        qToBigEndian(fixed, bytes);
        if (!file.seek(moov->offset + volumeAt) || file.write(reinterpret_cast<const char*>(bytes), 2) != 2) {
            setError(error, movieError(path, file.errorString()));
            return false;
        }
        ++patched;
    }
    if (patched == 0) {
        setError(error, movieError(path, QStringLiteral("The movie holds no sound track.")));
        return false;
    }
    return file.flush();
}

} // namespace platform
