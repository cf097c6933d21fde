#include "platform/media/IsoTrackBoxes.h"

#include <QFile>
#include <QtEndian>

namespace platform::media_detail {

namespace {

constexpr qint64 kMaxMoovSize = 256 * 1024 * 1024;

struct Box {
    QByteArray type;
    qint64 bodyOffset = 0; // within the buffer
    qint64 bodySize = 0;
};

quint32 be32(const char* p) { return qFromBigEndian<quint32>(p); }

// The child boxes of data[from, from+size); stops at the first malformed header.
QList<Box> children(const QByteArray& data, qint64 from, qint64 size)
{
    QList<Box> out;
    qint64 pos = from;
    const qint64 end = qMin<qint64>(from + size, data.size());
    while (pos + 8 <= end) {
        qint64 boxSize = be32(data.constData() + pos);
        qint64 header = 8;
        if (boxSize == 1) {
            if (pos + 16 > end)
                break;
            boxSize = qint64(qFromBigEndian<quint64>(data.constData() + pos + 8));
            header = 16;
        } else if (boxSize == 0) {
            boxSize = end - pos;
        }
        if (boxSize < header || pos + boxSize > end)
            break;
        out.append({data.mid(pos + 4, 4), pos + header, boxSize - header});
        pos += boxSize;
    }
    return out;
}

const Box* find(const QList<Box>& boxes, const char* type)
{
    for (const Box& b : boxes)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Searches the sample description for an 'esds' box: its position depends on the sample entry version, so
// the entry's bytes are scanned for a well-formed box header of that type.
QByteArray findEsds(const QByteArray& data, const Box& stsd)
{
    const qint64 end = stsd.bodyOffset + stsd.bodySize;
    for (qint64 pos = stsd.bodyOffset; pos + 12 <= end; ++pos) {
        if (data.at(pos + 4) != 'e' || data.mid(pos + 4, 4) != "esds")
            continue;
        const qint64 size = be32(data.constData() + pos);
        if (size < 12 || pos + size > end)
            continue;
        return data.mid(pos + 12, size - 12); // skip header and version/flags
    }
    return {};
}

IsoTrackBoxes readTrak(const QByteArray& data, const Box& trak)
{
    IsoTrackBoxes track;
    const QList<Box> kids = children(data, trak.bodyOffset, trak.bodySize);
    if (const Box* tkhd = find(kids, "tkhd"); tkhd && tkhd->bodySize >= 24) {
        const char* p = data.constData() + tkhd->bodyOffset;
        const int version = quint8(p[0]);
        // ISO/IEC 14496-12 8.3.2: flags bit 0 = track enabled; track_ID after the two times.
        track.enabled = (quint8(p[3]) & 1) != 0;
        track.trackID = int(be32(p + (version == 1 ? 20 : 12)));
    }
    if (const Box* tref = find(kids, "tref")) {
        for (const Box& ref : children(data, tref->bodyOffset, tref->bodySize)) {
            QList<int> ids;
            for (qint64 i = 0; i + 4 <= ref.bodySize; i += 4)
                ids.append(int(be32(data.constData() + ref.bodyOffset + i)));
            track.references.insert(QString::fromLatin1(ref.type), ids);
        }
    }
    if (const Box* mdia = find(kids, "mdia")) {
        const QList<Box> m = children(data, mdia->bodyOffset, mdia->bodySize);
        if (const Box* minf = find(m, "minf")) {
            const QList<Box> n = children(data, minf->bodyOffset, minf->bodySize);
            if (const Box* stbl = find(n, "stbl")) {
                const QList<Box> s = children(data, stbl->bodyOffset, stbl->bodySize);
                if (const Box* stsd = find(s, "stsd"))
                    track.esdsDescriptor = findEsds(data, *stsd);
            }
        }
    }
    return track;
}

} // namespace

QList<IsoTrackBoxes> readIsoTrackBoxes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 fileSize = file.size();
    qint64 pos = 0;
    while (pos + 8 <= fileSize) {
        if (!file.seek(pos))
            return {};
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return {};
        qint64 size = be32(header.constData());
        qint64 headerSize = 8;
        if (size == 1) {
            if (header.size() < 16)
                return {};
            size = qint64(qFromBigEndian<quint64>(header.constData() + 8));
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - pos;
        }
        if (size < headerSize)
            return {};
        if (header.mid(4, 4) == "moov") {
            if (size > kMaxMoovSize || pos + size > fileSize)
                return {};
            file.seek(pos + headerSize);
            const QByteArray moov = file.read(size - headerSize);
            QList<IsoTrackBoxes> tracks;
            for (const Box& b : children(moov, 0, moov.size()))
                if (b.type == "trak")
                    tracks.append(readTrak(moov, b));
            return tracks;
        }
        pos += size;
    }
    return {};
}

} // namespace platform::media_detail
