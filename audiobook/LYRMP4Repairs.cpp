/*
 * Patches single fields of MP4 boxes and ID3 tags by overwriting bytes at the same width, so no
 * box or tag changes size and offsets stored elsewhere in the file stay valid. Two of the
 * functions patch a temporary copy and return its path, or an empty string both when there is
 * nothing to change and when a step fails. The other two write into the given file and answer
 * whether that worked. Each finds and checks its targets before the first write.
 */
#include "audiobook/LYRMP4Repairs.h"

#include "audiobook/QKMP4Atoms.h"
#include "foundation/QKLog.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "platform/media/Asset.h"
#include "platform/media/BoxReader.h"
#include "platform/media/Mp4Boxes.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

using platform::BoxHeader;
using platform::BoxReader;
using platform::fourCC;

namespace {

constexpr quint64 kMax32 = std::numeric_limits<quint32>::max();

// Overwrites the bytes at the offset. A short write counts as a failure just as an error does,
// since both give a count other than the size asked for.
bool writeAt(QFile& file, qint64 offset, const QByteArray& bytes)
{
    return file.seek(offset) && file.write(bytes) == bytes.size();
}

// A 32- or 64-bit field's bytes.
QByteArray field(quint64 value, bool wide)
{
    // The narrow form keeps only the low 32 bits, so the caller must check first that the value
    // fits.
    platform::Mp4BoxWriter w;
    if (wide)
        w.u64(value);
    else
        w.u32(quint32(value));
    return w.take();
}

// The UUID keeps names from colliding, and the last suffix is kept: "part.one.m4b" gives a name
// ending in ".m4b". On success the copy is left for the caller to remove.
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
    // The source is only read. Offsets found in it hold for the copy too, because the copy starts
    // out byte for byte the same.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const BoxReader reader(&source);
    const std::optional<BoxHeader> movie = reader.find(u"moov");
    const std::optional<QList<BoxHeader>> tracks = movie ? reader.children(*movie) : std::nullopt;
    if (!tracks)
        return {};

    // File offsets of the types to rename and of the sample counts to set; a damaged box anywhere on the
    // way means no copy at all.
    QList<qint64> renames;
    QList<qint64> emptyCounts;
    for (const BoxHeader& trak : *tracks) {
        if (trak.type != fourCC("trak"))
            continue;
        QString damage;
        const std::optional<BoxHeader> stbl = reader.find(trak, u"mdia/minf/stbl", &damage);
        const std::optional<QList<BoxHeader>> tables = stbl ? reader.children(*stbl, 0, &damage) : std::nullopt;
        if (!damage.isEmpty())
            return {};
        // No sample table and no damage reported: this track has nothing to change, but the others
        // still get their turn.
        if (!tables)
            continue;
        for (const BoxHeader& box : *tables) {
            // A box's type follows its 32-bit size, hence offset + 4. The size stays as it is, so
            // readers pass over the renamed box and its contents as free space and find the next
            // box where it was.
            if (box.type == fourCC("sgpd") || box.type == fourCC("sbgp") || box.type == fourCC("ctts"))
                renames.append(box.offset + 4);
            // ISO/IEC 14496-12 8.7.3.2: version and flags, sample_size, then sample_count.
            if (box.type == fourCC("stsz") && reader.u32(box, 8) == 0u)
                emptyCounts.append(box.bodyOffset() + 8);
            // 8.5.2: version and flags and the entry count come before the sample entries.
            if (box.type == fourCC("stsd")) {
                const std::optional<QList<BoxHeader>> entries = reader.children(box, 8);
                if (!entries)
                    return {};
                for (const BoxHeader& entry : *entries)
                    if (entry.type == fourCC("tx3g"))
                        renames.append(entry.offset + 4);
            }
        }
    }
    source.close();
    // Checked before copying, so a file that needs no change costs no copy.
    if (renames.isEmpty() && emptyCounts.isEmpty())
        return {};

    const QString copyPath = temporaryCopyOf(path);
    if (copyPath.isEmpty())
        return {};
    QFile copy(copyPath);
    bool written = copy.open(QIODevice::ReadWrite);
    // After one failed write the rest are skipped, and the partly patched copy is removed below.
    for (qint64 at : renames)
        written = written && writeAt(copy, at, QByteArrayLiteral("free"));
    // A sample count of 0 becomes 1, in the four bytes the field already has.
    for (qint64 at : emptyCounts)
        written = written && writeAt(copy, at, field(1, false));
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
    // Works on the file itself, without a copy. Every refusal therefore has to come before the
    // first write, so that it leaves the file unchanged.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const BoxReader reader(&file);
    const std::optional<BoxHeader> mvhd = reader.find(u"moov/mvhd");
    const std::optional<BoxHeader> tkhd = reader.find(u"moov/trak/tkhd");
    const std::optional<BoxHeader> elst = reader.find(u"moov/trak/edts/elst");
    if (!mvhd || !tkhd || !elst)
        return false;

    // ISO/IEC 14496-12 8.2.2 and 8.3.2: version 1 widens the times and the duration to 64 bits.
    const auto movieVersion = reader.u8(*mvhd, 0);
    const auto trackVersion = reader.u8(*tkhd, 0);
    const auto listVersion = reader.u8(*elst, 0);
    // The offsets below are known only for versions 0 and 1; a higher version is refused rather
    // than written at a guessed place.
    if (!movieVersion || !trackVersion || !listVersion || *movieVersion > 1 || *trackVersion > 1 || *listVersion > 1)
        return false;
    const bool movieWide = movieVersion == 1, trackWide = trackVersion == 1, listWide = listVersion == 1;
    // Version and flags take 4 bytes, then come the creation and modification times: 4 + 4 + 4 =
    // 12 in version 0, 4 + 8 + 8 = 20 in version 1. The track header has a track ID and a reserved
    // field of 4 bytes each before its duration, which gives 20 and 28.
    const qint64 timescaleAt = movieWide ? 20 : 12;
    const qint64 movieDurationAt = timescaleAt + 4;
    const qint64 trackDurationAt = trackWide ? 28 : 20;
    const std::optional<quint32> timescale = reader.u32(*mvhd, timescaleAt);
    const std::optional<quint64> movieDuration = reader.u32or64(*mvhd, movieDurationAt, movieWide);
    if (!timescale || !movieDuration || !reader.u32or64(*tkhd, trackDurationAt, trackWide))
        return false;

    const std::optional<QList<platform::EditListEntry>> edits = reader.editList(*elst);
    if (!edits || edits->size() != durations.size())
        return false;

    const quint64 fieldLimit = listWide ? std::numeric_limits<quint64>::max() : kMax32;
    quint64 sum = 0;
    for (qsizetype i = 0; i < edits->size(); ++i) {
        const double wanted = std::trunc(durations.at(i) * double(*timescale));
        if (!(wanted >= 0) || wanted > double(fieldLimit))
            return false;
        sum += edits->at(i).segmentDuration;
    }
    // The movie's duration only ever grows here, since another track may be the longest. With a
    // movie of 1000 ticks, a sum of 1200 goes into both headers, while a sum of 800 goes into the
    // track header alone.
    const bool longerMovie = sum > *movieDuration;
    // A 32-bit field would silently lose the high bits of a larger sum. The movie's field matters
    // only when it is to be written.
    if ((!trackWide && sum > kMax32) || (longerMovie && !movieWide && sum > kMax32))
        return false;

    bool written = true;
    if (longerMovie)
        written = writeAt(file, mvhd->bodyOffset() + movieDurationAt, field(sum, movieWide));
    written = written && writeAt(file, tkhd->bodyOffset() + trackDurationAt, field(sum, trackWide));
    // QFile buffers its writes, so a failure to hand them to the system may show only at the
    // flush.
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
    // Only the leading hexadecimal digits are parsed, as toULongLong refuses a text with anything
    // else after them. With no digit at all the parse fails and no copy is made.
    qsizetype digits = 0;
    while (digits < countText.size() && digits < 16 && std::isxdigit(quint8(countText.at(digits))))
        ++digits;
    bool parsed = false;
    const quint64 sampleCount = countText.left(digits).toULongLong(&parsed, 16);
    if (!parsed)
        return {};

    platform::MediaTime length = duration;
    std::shared_ptr<platform::Asset> asset;
    // A duration of 0 with timescale 0 counts as not given, like one that is not numeric; the
    // length is then measured from the file with precise timing.
    if (!length.isNumeric() || (length.value == 0 && length.timescale == 0)) {
        platform::AssetOptions options;
        options.preferPreciseDurationAndTiming = true;
        asset = platform::Asset::open(path, options);
        if (!asset)
            return {};
        length = asset->duration();
    }
    // The timescale must be positive because it is the fallback divisor for the sample count
    // below.
    if (!length.isNumeric() || length.timescale <= 0)
        return {};
    // The count is in samples: it becomes seconds at the audio's sample rate, which the media layer does
    // not use as the duration's timescale (MP3 durations come in ticks of 1/14112000 second).
    quint64 rate = quint64(length.timescale);
    // When the caller gave the duration, the file is opened only now, for its sample rate. If that
    // fails, the timescale stays as the rate.
    if (!asset)
        asset = platform::Asset::open(path);
    if (const std::optional<platform::AssetTrack> audio = asset ? asset->firstAudibleTrack() : std::nullopt;
        audio && audio->sampleRate > 0)
        rate = quint64(audio->sampleRate);
    // Only a count that falls more than five seconds short is invalid; one that is too long is
    // left alone. The count above, 1CDF28, is 1892136 samples, which at 44100 Hz is 42 whole
    // seconds, so the audio must last longer than 47 seconds for a copy to be made.
    if (!(length.seconds() - 5.0 > double(sampleCount / rate)))
        return {};

    QKLog(QStringLiteral("%@ has an invalid iTunSMPB sample count so its exported or flattened duration may be "
                         "incorrect.  Attempting to bypass iTunSMPB."),
          path);
    const QString copyPath = temporaryCopyOf(path);
    if (copyPath.isEmpty())
        return {};
    QFile copy(copyPath);
    // The replacement has the same eight characters' length, so the tag keeps its size. The key
    // was found relative to the tag's data, so the tag's location is added to get the place in the
    // file.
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
    // Changes one byte of the file itself; a missing box or another handler leaves it as it was.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const BoxReader reader(&file);
    // ISO/IEC 14496-12 8.11.1: 'meta' is a full box ("+4" passes its version and flags); its handler names
    // the item list's format.
    const std::optional<BoxHeader> hdlr = reader.find(u"moov/udta/meta+4/hdlr");
    // The handler type comes after version and flags and a 4-byte predefined field, hence byte 8.
    if (!hdlr || reader.u32(*hdlr, 8) != fourCC("mdir"))
        return false;
    const std::optional<BoxHeader> data = reader.find(u"moov/udta/meta+4/ilst/stik/data");
    // The body starts with a 4-byte type and a 4-byte locale, so anything shorter than 8 is not a
    // usable data atom. The type is big-endian, so its lowest byte is at offset 3; a type of 0
    // becomes 00 00 00 15 in hexadecimal, and the value after it is untouched.
    if (!data || data->bodySize() < 8)
        return false;
    // The data atom's 32-bit type: 21 is a signed big-endian integer.
    return writeAt(file, data->bodyOffset() + 3, QByteArray(1, char(21))) && file.flush();
}
