#include "platform/media/IsoTrackBoxes.h"

#include "platform/media/BoxReader.h"

#include <QFile>

namespace platform::media_detail {

namespace {

// Searches the sample description for an 'esds' box: its position depends on the sample entry's version
// (and QuickTime nests it in a 'wave' box), so the description's bytes are scanned for a sound box header
// of that type.
QByteArray findEsds(const BoxReader& reader, const BoxHeader& stsd)
{
    const QByteArray body = reader.read(stsd.bodyOffset(), stsd.bodySize());
    for (qsizetype pos = body.indexOf("esds"); pos >= 4; pos = body.indexOf("esds", pos + 1)) {
        const std::optional<BoxHeader> esds =
            decodeBoxHeader(QByteArrayView(body).sliced(pos - 4), pos - 4, body.size() - (pos - 4));
        // Version and flags come before the descriptor.
        if (esds && !esds->largeSize && !esds->toEnd && esds->bodySize() >= 4)
            return body.mid(esds->bodyOffset() + 4, esds->bodySize() - 4);
    }
    return {};
}

IsoTrackBoxes readTrak(const BoxReader& reader, const BoxHeader& trak)
{
    IsoTrackBoxes track;
    if (const std::optional<BoxHeader> tkhd = reader.child(trak, fourCC("tkhd"))) {
        // ISO/IEC 14496-12 8.3.2: flags bit 0 = track enabled; track_ID after the two times.
        const std::optional<FullBoxFields> header = reader.fullBox(*tkhd);
        const std::optional<quint32> id = header ? reader.u32(*tkhd, header->version == 1 ? 20 : 12) : std::nullopt;
        if (id) {
            track.enabled = (header->flags & 1) != 0;
            track.trackID = int(*id);
        }
    }
    if (const std::optional<BoxHeader> tref = reader.child(trak, fourCC("tref"))) {
        for (const BoxHeader& ref : reader.children(*tref).value_or(QList<BoxHeader>())) {
            QList<int> ids;
            for (qint64 i = 0; i + 4 <= ref.bodySize(); i += 4)
                ids.append(int(reader.u32(ref, i).value_or(0)));
            track.references.insert(QString::fromLatin1(fourCCBytes(ref.type)), ids);
        }
    }
    if (const std::optional<BoxHeader> stsd = reader.find(trak, u"mdia/minf/stbl/stsd"))
        track.esdsDescriptor = findEsds(reader, *stsd);
    return track;
}

} // namespace

QList<IsoTrackBoxes> readIsoTrackBoxes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read on demand: the headers and the few fields wanted, never the media data.
    const BoxReader reader(&file);
    const std::optional<BoxHeader> moov = reader.find(u"moov");
    if (!moov)
        return {};
    QList<IsoTrackBoxes> tracks;
    for (const BoxHeader& box : reader.children(*moov).value_or(QList<BoxHeader>()))
        if (box.type == fourCC("trak"))
            tracks.append(readTrak(reader, box));
    return tracks;
}

} // namespace platform::media_detail
