#include "audiobook/LYRMP4Repairs.h"

#include "audiobook/QKMP4Atoms.h"
#include "foundation/QKLog.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "platform/media/Asset.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

using QKMP4Atoms::bigEndian32;
using QKMP4Atoms::bigEndian64;

namespace {

constexpr quint64 kMax32 = std::numeric_limits<quint32>::max();

constexpr quint32 fourcc(const char (&c)[5])
{
    return (quint32(quint8(c[0])) << 24) | (quint32(quint8(c[1])) << 16) | (quint32(quint8(c[2])) << 8) | quint8(c[3]);
}

// One box of a buffer or file: where it starts, how long it is, how long its header is.
struct Box {
    qint64 offset = 0;
    qint64 size = 0;
    qint64 header = 8;
    quint32 type = 0;
    qint64 body() const { return offset + header; }
    qint64 end() const { return offset + size; }
    // A box that was not found has no size.
    explicit operator bool() const { return size > 0; }
};

// The box whose header stands at bytes[at], found at `offset` with `space` bytes left in its container
// (ISO/IEC 14496-12 4.2: size 1 = a 64-bit size follows, size 0 = to the end of the container); a box
// without size when the header does not fit.
Box boxAt(const QByteArray& bytes, qint64 at, qint64 offset, qint64 space)
{
    if (bytes.size() - at < 8 || space < 8)
        return {};
    Box box{offset, bigEndian32(bytes.constData() + at), 8, bigEndian32(bytes.constData() + at + 4)};
    if (box.size == 1) {
        if (bytes.size() - at < 16)
            return {};
        const quint64 large = bigEndian64(bytes.constData() + at + 8);
        box.size = large > quint64(space) ? -1 : qint64(large);
        box.header = 16;
    } else if (box.size == 0) {
        box.size = space;
    }
    return box.size < box.header || box.size > space ? Box{} : box;
}

// A movie box read from its file on demand: only the headers and fields looked at are read, so the
// sample tables of a long book (megabytes of them) never come into memory.
class MovieBytes {
public:
    MovieBytes() = default;
    MovieBytes(QFile* file, qint64 offset, qint64 size) : m_file(file), m_offset(offset), m_size(size) {}
    qint64 size() const { return m_size; }
    // Up to n bytes from `at`, fewer at the end of the box or when the file can't be read.
    QByteArray mid(qint64 at, qint64 n) const
    {
        n = std::min(n, m_size - at);
        if (!m_file || at < 0 || n <= 0 || !m_file->seek(m_offset + at))
            return {};
        return m_file->read(n);
    }
    quint8 u8(qint64 at) const
    {
        const QByteArray b = mid(at, 1);
        return b.size() == 1 ? quint8(b.at(0)) : 0;
    }
    quint32 u32(qint64 at) const
    {
        const QByteArray b = mid(at, 4);
        return b.size() == 4 ? bigEndian32(b.constData()) : 0;
    }
    quint64 u64(qint64 at) const
    {
        const QByteArray b = mid(at, 8);
        return b.size() == 8 ? bigEndian64(b.constData()) : 0;
    }

private:
    QFile* m_file = nullptr;
    qint64 m_offset = 0;
    qint64 m_size = 0;
};

// The boxes laid end to end in data[begin, end); walking stops at the first header that does not fit.
QList<Box> boxesIn(const MovieBytes& data, qint64 begin, qint64 end)
{
    QList<Box> boxes;
    end = std::min<qint64>(end, data.size());
    for (qint64 p = begin; p < end;) {
        const Box box = boxAt(data.mid(p, 16), 0, p, end - p);
        if (!box)
            break;
        boxes.append(box);
        p += box.size;
    }
    return boxes;
}

// The first child of the type; `skip` bytes of the parent's body come before its children (a full box's
// version and flags, a sample description's entry count).
Box child(const MovieBytes& data, const Box& parent, quint32 type, qint64 skip = 0)
{
    for (const Box& box : boxesIn(data, parent.body() + skip, parent.end()))
        if (box.type == type)
            return box;
    return {};
}

QList<Box> children(const MovieBytes& data, const Box& parent, quint32 type, qint64 skip = 0)
{
    QList<Box> found;
    for (const Box& box : boxesIn(data, parent.body() + skip, parent.end()))
        if (box.type == type)
            found.append(box);
    return found;
}

// The top-level boxes of a file, headers only.
QList<Box> topLevelBoxes(QFile& file)
{
    QList<Box> boxes;
    const qint64 length = file.size();
    for (qint64 p = 0; p < length;) {
        const Box box = file.seek(p) ? boxAt(file.read(16), 0, p, length - p) : Box{};
        if (!box)
            break;
        boxes.append(box);
        p += box.size;
    }
    return boxes;
}

// The first top-level 'moov' (offsets in the answer and in `bytes` count from the moov's first byte) and
// its offset in the file. `bytes` reads from `file`, which must stay open while it is used.
Box readMovie(QFile& file, MovieBytes* bytes, qint64* fileOffset)
{
    for (const Box& box : topLevelBoxes(file)) {
        if (box.type != fourcc("moov"))
            continue;
        *bytes = MovieBytes(&file, box.offset, box.size);
        *fileOffset = box.offset;
        return Box{0, box.size, box.header, box.type};
    }
    return Box{};
}

bool writeAt(QFile& file, qint64 offset, const QByteArray& bytes)
{
    return file.seek(offset) && file.write(bytes) == bytes.size();
}

QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray be64(quint64 v)
{
    return be32(quint32(v >> 32)) + be32(quint32(v));
}

QByteArray field(quint64 value, bool wide)
{
    return wide ? be64(value) : be32(quint32(value));
}

quint64 readField(const MovieBytes& data, qint64 at, bool wide)
{
    return wide ? data.u64(at) : data.u32(at);
}

QString temporaryCopyOf(const QString& path)
{
    const QString folder = QKTemporaryDirectory();
    if (folder.isEmpty())
        return {};
    QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString extension = QFileInfo(path).suffix();
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    const QString copy = folder + QLatin1Char('/') + name;
    return QFile::copy(path, copy) ? copy : QString();
}

} // namespace

// --- Neutralising a source file ---------------------------------------------------------------------------------

QString LYRCopyOfMovieWithNeutralizedAtoms(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    MovieBytes moov;
    qint64 movieOffset = 0;
    const Box movie = readMovie(source, &moov, &movieOffset);
    if (!movie)
        return {};

    // Offsets in the moov of the types to rename and of the sample counts to set.
    QList<qint64> renames;
    QList<qint64> emptyCounts;
    for (const Box& trak : children(moov, movie, fourcc("trak"))) {
        const Box mdia = child(moov, trak, fourcc("mdia"));
        const Box minf = mdia ? child(moov, mdia, fourcc("minf")) : Box{};
        const Box stbl = minf ? child(moov, minf, fourcc("stbl")) : Box{};
        if (!stbl)
            continue;
        for (const Box& box : boxesIn(moov, stbl.body(), stbl.end())) {
            if (box.type == fourcc("sgpd") || box.type == fourcc("sbgp") || box.type == fourcc("ctts"))
                renames.append(box.offset + 4);
            // ISO/IEC 14496-12 8.7.3.2: version and flags, sample_size, then sample_count.
            if (box.type == fourcc("stsz") && box.size >= 20 && moov.u32(box.offset + 16) == 0)
                emptyCounts.append(box.offset + 16);
            // 8.5.2: version and flags and the entry count come before the sample entries.
            if (box.type == fourcc("stsd"))
                for (const Box& entry : children(moov, box, fourcc("tx3g"), 8))
                    renames.append(entry.offset + 4);
        }
    }
    source.close();
    if (renames.isEmpty() && emptyCounts.isEmpty())
        return {};

    const QString copyPath = temporaryCopyOf(path);
    if (copyPath.isEmpty())
        return {};
    QFile copy(copyPath);
    bool written = copy.open(QIODevice::ReadWrite);
    for (qint64 at : renames)
        written = written && writeAt(copy, movieOffset + at, QByteArrayLiteral("free"));
    for (qint64 at : emptyCounts)
        written = written && writeAt(copy, movieOffset + at, be32(1));
    copy.close();
    if (!written) {
        QFile::remove(copyPath);
        return {};
    }
    return copyPath;
}

// --- Edit-list repair ------------------------------------------------------------------------------------------------

bool LYRFixEditListEntryDurations(const QString& path, const QList<double>& durations)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    MovieBytes moov;
    qint64 movieOffset = 0;
    const Box movie = readMovie(file, &moov, &movieOffset);
    if (!movie)
        return false;
    const Box mvhd = child(moov, movie, fourcc("mvhd"));
    const Box trak = child(moov, movie, fourcc("trak"));
    const Box tkhd = trak ? child(moov, trak, fourcc("tkhd")) : Box{};
    const Box edts = trak ? child(moov, trak, fourcc("edts")) : Box{};
    const Box elst = edts ? child(moov, edts, fourcc("elst")) : Box{};
    if (!mvhd || !tkhd || !elst)
        return false;

    // ISO/IEC 14496-12 8.2.2 and 8.3.2: version 1 widens the times and the duration to 64 bits.
    const int movieVersion = moov.u8(mvhd.body());
    const int trackVersion = moov.u8(tkhd.body());
    const int listVersion = moov.u8(elst.body());
    if (movieVersion > 1 || trackVersion > 1 || listVersion > 1)
        return false;
    const bool movieWide = movieVersion == 1, trackWide = trackVersion == 1, listWide = listVersion == 1;
    const qint64 timescaleAt = mvhd.body() + (movieWide ? 20 : 12);
    const qint64 movieDurationAt = timescaleAt + 4;
    const qint64 trackDurationAt = tkhd.body() + (trackWide ? 28 : 20);
    if (movieDurationAt + (movieWide ? 8 : 4) > mvhd.end() || trackDurationAt + (trackWide ? 8 : 4) > tkhd.end())
        return false;
    const quint64 timescale = moov.u32(timescaleAt);
    const quint64 movieDuration = readField(moov, movieDurationAt, movieWide);

    // 8.6.6: entry_count, then per entry segment_duration, media_time and the media rate.
    const qint64 entrySize = listWide ? 20 : 12;
    const qint64 count = moov.u32(elst.body() + 4);
    const qint64 entriesAt = elst.body() + 8;
    if (count != durations.size() || entriesAt + count * entrySize > elst.end())
        return false;

    const quint64 fieldLimit = listWide ? std::numeric_limits<quint64>::max() : kMax32;
    quint64 sum = 0;
    for (qint64 i = 0; i < count; ++i) {
        const double wanted = std::trunc(durations.at(i) * double(timescale));
        if (!(wanted >= 0) || wanted > double(fieldLimit))
            return false;
        sum += readField(moov, entriesAt + i * entrySize, listWide);
    }
    const bool longerMovie = sum > movieDuration;
    if ((!trackWide && sum > kMax32) || (longerMovie && !movieWide && sum > kMax32))
        return false;

    bool written = true;
    if (longerMovie)
        written = writeAt(file, movieOffset + movieDurationAt, field(sum, movieWide));
    written = written && writeAt(file, movieOffset + trackDurationAt, field(sum, trackWide));
    return written && file.flush();
}

// --- Hiding an invalid iTunSMPB -------------------------------------------------------------------------------------

QString LYRCopyBypassingInvalidITunSMPB(const QString& path, const platform::MediaTime& duration)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    const QKAtomRange tag = QKID3TagRangeInFile(path, 0);
    const QByteArray tagData = QKID3TagDataInFile(path, 0);
    if (!tag.isFound() || tagData.isEmpty())
        return {};
    const qsizetype key = tagData.indexOf("iTunSMPB");
    if (key < 0)
        return {};
    // The comment's text follows the key's terminator: " 00000000 00000840 000001CA 00000000001CDF28 ...";
    // the fourth field, from byte 36 on, is the sample count in 16 hexadecimal digits.
    QByteArray countText = tagData.mid(key + 36, 17).trimmed();
    qsizetype digits = 0;
    while (digits < countText.size() && digits < 16 && std::isxdigit(quint8(countText.at(digits))))
        ++digits;
    bool parsed = false;
    const quint64 sampleCount = countText.left(digits).toULongLong(&parsed, 16);
    if (!parsed)
        return {};

    platform::MediaTime length = duration;
    std::shared_ptr<platform::Asset> asset;
    if (!length.isNumeric() || (length.value == 0 && length.timescale == 0)) {
        platform::AssetOptions options;
        options.preferPreciseDurationAndTiming = true;
        asset = platform::Asset::open(path, options);
        if (!asset)
            return {};
        length = asset->duration();
    }
    if (!length.isNumeric() || length.timescale <= 0)
        return {};
    // The count is in samples: it becomes seconds at the audio's sample rate, which the media layer does
    // not use as the duration's timescale (MP3 durations come in ticks of 1/14112000 second).
    quint64 rate = quint64(length.timescale);
    if (!asset)
        asset = platform::Asset::open(path);
    if (const std::optional<platform::AssetTrack> audio = asset ? asset->firstAudibleTrack() : std::nullopt;
        audio && audio->sampleRate > 0)
        rate = quint64(audio->sampleRate);
    if (!(length.seconds() - 5.0 > double(sampleCount / rate)))
        return {};

    QKLog(QStringLiteral("%@ has an invalid iTunSMPB sample count so its exported or flattened duration may be "
                         "incorrect.  Attempting to bypass iTunSMPB."),
          path);
    const QString copyPath = temporaryCopyOf(path);
    if (copyPath.isEmpty())
        return {};
    QFile copy(copyPath);
    if (!copy.open(QIODevice::ReadWrite) || !writeAt(copy, tag.location + key, QByteArrayLiteral("iTunSMP*"))) {
        copy.close();
        QFile::remove(copyPath);
        return {};
    }
    return copyPath;
}

// --- stik data type ---------------------------------------------------------------------------------------------------

bool LYRMarkStikDataAsInteger(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    MovieBytes moov;
    qint64 movieOffset = 0;
    const Box movie = readMovie(file, &moov, &movieOffset);
    const Box udta = movie ? child(moov, movie, fourcc("udta")) : Box{};
    // ISO/IEC 14496-12 8.11.1: 'meta' is a full box; its handler names the item list's format.
    const Box meta = udta ? child(moov, udta, fourcc("meta")) : Box{};
    const Box hdlr = meta ? child(moov, meta, fourcc("hdlr"), 4) : Box{};
    if (!hdlr || hdlr.size < 20 || moov.u32(hdlr.body() + 8) != fourcc("mdir"))
        return false;
    const Box ilst = child(moov, meta, fourcc("ilst"), 4);
    const Box stik = ilst ? child(moov, ilst, fourcc("stik")) : Box{};
    const Box data = stik ? child(moov, stik, fourcc("data")) : Box{};
    if (!data || data.size < 16)
        return false;
    // The data atom's 32-bit type: 21 is a signed big-endian integer.
    return writeAt(file, movieOffset + data.body() + 3, QByteArray(1, char(21))) && file.flush();
}

// --- Part-file headers ------------------------------------------------------------------------------------------------

bool LYRPatchPartFileHeaders(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QList<Box> boxes = topLevelBoxes(file);
    if (boxes.isEmpty() || boxes.first().type != fourcc("ftyp") || boxes.first().header != 8
        || boxes.first().size < 16)
        return false;
    // ISO/IEC 14496-12 4.3: major_brand, minor_version, then the compatible brands.
    const Box& ftyp = boxes.first();
    bool written = writeAt(file, ftyp.offset + 8, QByteArrayLiteral("M4A "));
    if (ftyp.size >= 20)
        written = written && writeAt(file, ftyp.offset + 16, QByteArrayLiteral("M4A "));

    bool afterMovie = false;
    for (const Box& box : boxes) {
        if (box.type == fourcc("moov"))
            afterMovie = true;
        if (!afterMovie || box.type != fourcc("mdat"))
            continue;
        // A 64-bit header whose size fits in 32 bits: an 8-byte 'wide' atom and a 32-bit 'mdat' header
        // over the same 16 bytes.
        if (box.header == 16 && quint64(box.size - 8) <= kMax32) {
            written = written && writeAt(file, box.offset,
                                         be32(8) + QByteArrayLiteral("wide") + be32(quint32(box.size - 8))
                                             + QByteArrayLiteral("mdat"));
        }
        break;
    }
    return written && file.flush();
}
