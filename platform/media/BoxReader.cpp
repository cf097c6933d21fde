/*
 * Decodes MPEG-4 box headers and walks boxes laid end to end, over bytes in memory or a seekable
 * device. Walks pass through boxesIn, which asks headerAt for one header at a time and continues
 * at that box's end; decodeBoxHeader makes the size checks, so a box handed out lies within its
 * parent. A path is resolved by repeating the walk one level down for each component. Field
 * readers check against the body of the box first and then fetch through read(). Failure is an
 * empty optional, with a text in `error` where the method takes one.
 */
#include "platform/media/BoxReader.h"

#include <QIODevice>

#include <algorithm>

namespace platform {

namespace {

// Size and type take 8 bytes, a 64-bit size 8 more and the extended type 16, so 8 + 8 + 16 = 32
// bytes cover the longest header in one read.
constexpr int kMaxHeader = 32; // 64-bit size and a 'uuid' extended type

void fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

FourCC fourCC(QByteArrayView bytes)
{
    return bytes.size() == 4 ? bigEndian32(bytes.data()) : 0;
}

FourCC fourCC(QStringView text)
{
    if (text.size() != 4)
        return 0;
    FourCC code = 0;
    for (QChar c : text) {
        // A character above 0xFF would spill into the byte of the one before it; '©' (0xA9) still
        // fits.
        if (c.unicode() > 0xFF)
            return 0;
        code = (code << 8) | c.unicode();
    }
    return code;
}

QByteArray fourCCBytes(FourCC code)
{
    const char b[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QByteArray(b, 4);
}

QString fourCCText(FourCC code)
{
    QString text;
    for (char c : fourCCBytes(code)) {
        // Where char is signed, a byte such as 0xA9 is negative and would print as a longer hex
        // number; as quint8 it gives \xa9.
        const auto u = quint8(c);
        text += u >= 0x20 && u < 0x7F ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return text;
}

quint16 bigEndian16(const char* b)
{
    // Each byte goes through quint8 first, as a signed char from 0x80 up would spread its sign
    // over the high byte.
    return quint16((quint16(quint8(b[0])) << 8) | quint8(b[1]));
}

quint32 bigEndian32(const char* b)
{
    return (quint32(bigEndian16(b)) << 16) | bigEndian16(b + 2);
}

quint64 bigEndian64(const char* b)
{
    return (quint64(bigEndian32(b)) << 32) | bigEndian32(b + 4);
}

std::optional<BoxHeader> decodeBoxHeader(QByteArrayView bytes, qint64 offset, qint64 space, QString* error)
{
    // Bytes beyond the parent's end are not part of this header even when they are at hand, so the
    // smaller number counts.
    const qint64 available = std::min<qint64>(bytes.size(), space);
    auto cut = [&](qint64 needed) {
        fail(error, QStringLiteral("The box header at offset %1 is cut short: %2 bytes of %3.")
                        .arg(offset).arg(std::max<qint64>(available, 0)).arg(needed));
        return std::nullopt;
    };
    if (available < 8)
        return cut(8);
    BoxHeader box;
    box.offset = offset;
    box.type = bigEndian32(bytes.data() + 4);
    // Kept unsigned, so that a 64-bit size with its top bit set fails against `space` below
    // instead of turning negative.
    quint64 size = bigEndian32(bytes.data());
    if (size == 1) {
        if (available < 16)
            return cut(16);
        size = bigEndian64(bytes.data() + 8);
        box.largeSize = true;
        box.headerSize = 16;
    } else if (size == 0) {
        size = quint64(space);
        box.toEnd = true;
    }
    // The extended type follows the size fields, at byte 8 or, after a 64-bit size, at byte 16;
    // the header is then 24 or 32 bytes long.
    if (box.type == fourCC("uuid")) {
        if (available < box.headerSize + 16)
            return cut(box.headerSize + 16);
        box.userType = QByteArray(bytes.data() + box.headerSize, 16);
        box.headerSize += 16;
    }
    // Tested only now that headerSize is final: a 'uuid' box of 20 bytes fails, as its header
    // alone takes 24. The lower bound keeps bodySize() from going negative and makes a walk move
    // forward; the upper one keeps the box in its parent and its size within qint64.
    if (size < quint64(box.headerSize) || size > quint64(space)) {
        fail(error, QStringLiteral("The box '%1' at offset %2 claims %3 bytes, but %4 are %5.")
                        .arg(fourCCText(box.type)).arg(offset).arg(size)
                        .arg(size < quint64(box.headerSize) ? box.headerSize : space)
                        .arg(size < quint64(box.headerSize) ? QStringLiteral("its header alone")
                                                            : QStringLiteral("left in its parent")));
        return std::nullopt;
    }
    box.size = qint64(size);
    return box;
}

BoxReader::BoxReader(const QByteArray& bytes) : m_bytes(bytes), m_size(bytes.size()) {}

// A device that is null or not readable counts as empty: with size 0, read() returns before it
// touches the pointer.
BoxReader::BoxReader(QIODevice* device) : m_device(device), m_size(device && device->isReadable() ? device->size() : 0) {}

QByteArray BoxReader::read(qint64 offset, qint64 count) const
{
    if (offset < 0 || offset >= m_size || count <= 0)
        return {};
    // Limited by subtraction because offset + count could overflow; the difference is positive
    // after the check above.
    count = std::min(count, m_size - offset);
    if (!m_device)
        return m_bytes.mid(offset, count);
    // Seeking before each read makes calls independent of their order, but the device's position
    // moves although the method is const.
    if (!m_device->seek(offset))
        return {};
    // A device may deliver less than asked, so callers compare the size of the result with what
    // they need.
    return m_device->read(count);
}

namespace {

template <typename T>
std::optional<T> field(const BoxReader& reader, const BoxHeader& box, qint64 at)
{
    // The last start that fits is the body size less the field's size: in a 6-byte body a quint32
    // can start at 0 to 2. A body smaller than the field gives a negative limit, which refuses
    // every offset.
    if (at < 0 || at > box.bodySize() - qint64(sizeof(T)))
        return std::nullopt;
    const QByteArray b = reader.read(box.bodyOffset() + at, sizeof(T));
    // The decoders below take their bytes unchecked, so a failed or short read must end here.
    if (b.size() != qsizetype(sizeof(T)))
        return std::nullopt;
    if constexpr (sizeof(T) == 1)
        return T(quint8(b.at(0)));
    else if constexpr (sizeof(T) == 2)
        return bigEndian16(b.constData());
    else if constexpr (sizeof(T) == 4)
        return bigEndian32(b.constData());
    else
        return bigEndian64(b.constData());
}

} // namespace

std::optional<quint8> BoxReader::u8(const BoxHeader& box, qint64 at) const { return field<quint8>(*this, box, at); }
std::optional<quint16> BoxReader::u16(const BoxHeader& box, qint64 at) const { return field<quint16>(*this, box, at); }
std::optional<quint32> BoxReader::u32(const BoxHeader& box, qint64 at) const { return field<quint32>(*this, box, at); }
std::optional<quint64> BoxReader::u64(const BoxHeader& box, qint64 at) const { return field<quint64>(*this, box, at); }

std::optional<BoxHeader> BoxReader::headerAt(qint64 offset, qint64 end, int depth, QString* error) const
{
    end = std::min(end, m_size);
    // An offset equal to `end` passes this test and is then reported by decodeBoxHeader as a
    // header with 0 bytes of 8.
    if (offset < 0 || offset > end) {
        fail(error, QStringLiteral("No box can start at offset %1.").arg(offset));
        return std::nullopt;
    }
    const QByteArray bytes = read(offset, std::min<qint64>(kMaxHeader, end - offset));
    // The range was cut to the source's size, so fewer bytes than this mean that reading failed,
    // which gets its own text rather than being taken for a damaged header.
    if (bytes.size() < std::min<qint64>(kMaxHeader, end - offset)) {
        fail(error, QStringLiteral("The box header at offset %1 couldn’t be read.").arg(offset));
        return std::nullopt;
    }
    std::optional<BoxHeader> box = decodeBoxHeader(bytes, offset, end - offset, error);
    if (box)
        box->depth = depth;
    return box;
}

std::optional<QList<BoxHeader>> BoxReader::boxesIn(qint64 begin, qint64 end, int depth, QString* error,
                                                  const std::function<bool(const BoxHeader&)>& stop) const
{
    // The depth is that of the boxes to be listed, 0 at the top; kMaxBoxDepth itself is still
    // walked.
    if (depth > kMaxBoxDepth) {
        fail(error, QStringLiteral("The boxes at offset %1 are nested more than %2 deep.").arg(begin).arg(kMaxBoxDepth));
        return std::nullopt;
    }
    QList<BoxHeader> boxes;
    // Every header takes at least 8 bytes, so the walk ends; a size-0 box takes all that is left.
    for (qint64 at = begin; at < end;) {
        std::optional<BoxHeader> box = headerAt(at, end, depth, error);
        if (!box)
            return std::nullopt;
        boxes.append(*box);
        // Asked after the box is appended, so that the box that ended the walk is the last of the
        // list; child() and findIn() rely on this.
        if (stop && stop(*box))
            break;
        at = box->end();
    }
    return boxes;
}

std::optional<QList<BoxHeader>> BoxReader::topLevel(QString* error) const
{
    if (error)
        error->clear();
    return boxesIn(0, m_size, 0, error, {});
}

std::optional<QList<BoxHeader>> BoxReader::children(const BoxHeader& parent, qint64 skip, QString* error) const
{
    // Cleared before the walk, so that a text found afterwards tells of this call and not of an
    // earlier one.
    if (error)
        error->clear();
    return childrenUntil(parent, skip, error, {});
}

std::optional<QList<BoxHeader>> BoxReader::childrenUntil(const BoxHeader& parent, qint64 skip, QString* error,
                                                        const std::function<bool(const BoxHeader&)>& stop) const
{
    // A skip as long as the whole body is allowed and leaves no children to walk.
    if (skip < 0 || skip > parent.bodySize()) {
        fail(error, QStringLiteral("The box '%1' at offset %2 is too short for its fields.")
                        .arg(fourCCText(parent.type)).arg(parent.offset));
        return std::nullopt;
    }
    return boxesIn(parent.bodyOffset() + skip, std::min(parent.end(), m_size), parent.depth + 1, error, stop);
}

std::optional<BoxHeader> BoxReader::child(const BoxHeader& parent, FourCC type, qint64 skip, QString* error) const
{
    if (error)
        error->clear();
    // Only the boxes up to the one sought need to be sound.
    const auto boxes = childrenUntil(parent, skip, error, [type](const BoxHeader& box) { return box.type == type; });
    // The walk also ends when the boxes run out, so the last one's type tells a match from a mere
    // end. Without a match `error` stays empty.
    if (boxes && !boxes->isEmpty() && boxes->last().type == type)
        return boxes->last();
    return std::nullopt;
}

std::optional<BoxHeader> BoxReader::find(QStringView path, QString* error) const
{
    return findIn(std::nullopt, path, error);
}

std::optional<BoxHeader> BoxReader::find(const BoxHeader& from, QStringView path, QString* error) const
{
    return findIn(from, path, error);
}

// Goes one level down per path component: for "moov/trak[1]" the first round lists top-level boxes
// up to 'moov', the second its children up to the second 'trak'. An empty `from` starts at the top
// level.
std::optional<BoxHeader> BoxReader::findIn(std::optional<BoxHeader> from, QStringView path, QString* error) const
{
    if (error)
        error->clear();
    qint64 skip = 0;
    for (QStringView part : path.split(u'/')) {
        // "type", "type[index]", "type+skip" or "type[index]+skip".
        qint64 nextSkip = 0;
        // The skip is cut off before the index is parsed, so that "stsd[0]+8" leaves "stsd[0]",
        // which ends in its bracket as the next step requires.
        if (const qsizetype plus = part.indexOf(u'+'); plus >= 0) {
            bool ok = false;
            nextSkip = part.mid(plus + 1).toLongLong(&ok);
            if (!ok || nextSkip < 0) {
                fail(error, QStringLiteral("“%1” is no box path.").arg(path));
                return std::nullopt;
            }
            part = part.left(plus);
        }
        qint64 index = 0;
        if (const qsizetype bracket = part.indexOf(u'['); bracket >= 0) {
            bool ok = false;
            // "trak[1]" gives "1]" and then "1". A missing closing bracket gives -1 and empty
            // brackets fail to convert; both are refused below.
            index = part.endsWith(u']') ? part.mid(bracket + 1).chopped(1).toLongLong(&ok) : -1;
            if (!ok || index < 0) {
                fail(error, QStringLiteral("“%1” is no box path.").arg(path));
                return std::nullopt;
            }
            part = part.left(bracket);
        }
        const FourCC type = fourCC(part);
        // Empty components, as from a leading or doubled slash, are refused here too, since their
        // length is not 4.
        if (type == 0) {
            fail(error, QStringLiteral("“%1” is no box path.").arg(path));
            return std::nullopt;
        }
        // Only the boxes up to the one sought need to be sound.
        bool found = false;
        // The index counts down only on boxes of the right type, as && skips the decrement for
        // others. For "trak[1]" the first 'trak' compares 1 and the second 0, which ends the walk.
        auto sought = [&](const BoxHeader& box) { return found = box.type == type && index-- == 0; };
        const std::optional<QList<BoxHeader>> boxes =
            from ? childrenUntil(*from, skip, error, sought) : boxesIn(0, m_size, 0, error, sought);
        if (!boxes || !found)
            return std::nullopt;
        from = boxes->last();
        // The skip belongs to the box just found, so it takes effect when the next component
        // searches its children.
        skip = nextSkip;
    }
    return from;
}

std::optional<FullBoxFields> BoxReader::fullBox(const BoxHeader& box) const
{
    const std::optional<quint32> word = u32(box, 0);
    if (!word)
        return std::nullopt;
    // The version is the top byte and the flags the lower three: 0x01000003 is version 1 with
    // flags 3.
    return FullBoxFields{quint8(*word >> 24), *word & 0xFFFFFF};
}

std::optional<quint64> BoxReader::u32or64(const BoxHeader& box, qint64 offsetInBody, bool wide) const
{
    if (wide)
        return u64(box, offsetInBody);
    const std::optional<quint32> narrow = u32(box, offsetInBody);
    return narrow ? std::optional<quint64>(*narrow) : std::nullopt;
}

std::optional<HeaderTiming> BoxReader::headerTiming(const BoxHeader& box) const
{
    const std::optional<FullBoxFields> header = fullBox(box);
    if (!header)
        return std::nullopt;
    HeaderTiming t;
    t.wide = header->version == 1;
    // After 4 bytes of version and flags come two times of 4 or 8 bytes, which puts the timescale
    // at 4 + 2 × 4 = 12 or 4 + 2 × 8 = 20. It takes 4 bytes itself, so the duration follows at 16
    // or 24.
    const std::optional<quint32> timescale = u32(box, t.wide ? 20 : 12);
    t.durationAt = t.wide ? 24 : 16;
    const std::optional<quint64> duration = u32or64(box, t.durationAt, t.wide);
    if (!timescale || !duration)
        return std::nullopt;
    t.timescale = *timescale;
    t.duration = *duration;
    return t;
}

std::optional<QList<EditListEntry>> BoxReader::editList(const BoxHeader& elst, QString* error) const
{
    if (error)
        error->clear();
    const std::optional<FullBoxFields> header = fullBox(elst);
    const std::optional<quint32> count = u32(elst, 4);
    const bool wide = header && header->version == 1;
    const qint64 entrySize = wide ? 20 : 12;
    // A count that could be read means a body of at least 8 bytes, so the difference is not
    // negative. A 32-byte body holds (32 - 8) / 12 = 2 narrow entries, and a count of 3 is refused
    // before anything is read or reserved for it.
    if (header && count && qint64(*count) > (elst.bodySize() - 8) / entrySize) {
        fail(error, QStringLiteral("Its edit list names more edits than it holds."));
        return std::nullopt;
    }
    // Read at once: the entries lie side by side, and a damaged count is bounded by the box.
    const QByteArray table = header && count ? read(elst.bodyOffset() + 8, qint64(*count) * entrySize) : QByteArray();
    // A count of 0 passes, as the empty table has the expected size, and gives an empty list.
    if (!header || !count || table.size() != qint64(*count) * entrySize) {
        fail(error, QStringLiteral("Its edit list is cut short."));
        return std::nullopt;
    }
    QList<EditListEntry> edits;
    edits.reserve(qsizetype(*count));
    for (qint64 i = 0; i < qint64(*count); ++i) {
        // segment_duration, media_time (signed), then the media rate.
        const char* entry = table.constData() + i * entrySize;
        // The narrow media time goes through qint32 so that 0xFFFFFFFF becomes -1 and not
        // 4294967295. The rate is passed over and not kept.
        edits.append(wide ? EditListEntry{bigEndian64(entry), qint64(bigEndian64(entry + 8))}
                          : EditListEntry{bigEndian32(entry), qint64(qint32(bigEndian32(entry + 4)))});
    }
    return edits;
}

std::optional<FourCC> BoxReader::handlerType(const BoxHeader& trak, QString* error) const
{
    // ISO/IEC 14496-12 8.4.3: handler_type follows version, flags and pre_defined.
    const std::optional<BoxHeader> hdlr = find(trak, u"mdia/hdlr", error);
    // Version and flags take 4 bytes and pre_defined 4 more, hence offset 8. A box too short for
    // the field gives nothing and leaves `error` empty.
    return hdlr ? u32(*hdlr, 8) : std::nullopt;
}

} // namespace platform
