#pragma once
// Reading the box (atom) structure of MPEG-4 / QuickTime files (ISO/IEC 14496-12 4.2): box headers with
// 32-bit, 64-bit (size 1) and to-the-end (size 0) sizes, 'uuid' extended types, full-box version and flags,
// the children of a box and a box found by path. Input is untrusted: a header that is cut short, a size
// below the header's own length or past the end of its parent, or nesting deeper than kMaxBoxDepth ends
// the walk with an error text that names the box and its offset; nothing is ever read outside the source.
//
// The source is either bytes in memory or a random-access device read on demand, so that a walk of a file
// reads only the headers and the fields asked for, never the media data.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <optional>

class QIODevice;

namespace platform {

// A four-character code, first character in the top byte ("©nam" is A9 6E 61 6D).
using FourCC = quint32;

constexpr FourCC fourCC(const char (&code)[5])
{
    return (FourCC(quint8(code[0])) << 24) | (FourCC(quint8(code[1])) << 16) | (FourCC(quint8(code[2])) << 8)
        | FourCC(quint8(code[3]));
}
// The code of exactly four bytes (Latin-1 for text); 0 for any other length.
FourCC fourCC(QByteArrayView bytes);
FourCC fourCC(QStringView text);
// The four bytes of a code, and a printable form for messages (other bytes as \xNN).
QByteArray fourCCBytes(FourCC code);
QString fourCCText(FourCC code);

// Big-endian fields of at least 2, 4 or 8 bytes at `bytes`.
quint16 bigEndian16(const char* bytes);
quint32 bigEndian32(const char* bytes);
quint64 bigEndian64(const char* bytes);

// Boxes nested deeper than this are taken for damage: no real file comes near it.
inline constexpr int kMaxBoxDepth = 32;

struct BoxHeader {
    FourCC type = 0;
    qint64 offset = 0;     // of the size field, from the start of the source
    qint64 size = 0;       // the whole box, header included
    int headerSize = 8;    // 8; 16 with a 64-bit size; 16 more for a 'uuid' box's extended type
    bool largeSize = false; // the size came from a 64-bit field (size 1)
    bool toEnd = false;     // size 0: the box runs to the end of its parent (of the file at the top)
    QByteArray userType;   // 'uuid' boxes: the 16-byte extended type
    int depth = 0;         // 0 at the top level

    qint64 bodyOffset() const { return offset + headerSize; }
    qint64 bodySize() const { return size - headerSize; }
    qint64 end() const { return offset + size; }
};

// Decodes the header of the box whose first bytes are `bytes` (as many as are at hand; 32 cover every
// header), found at `offset` with `space` bytes left in its parent. Nothing, and `error` filled, when the
// header is cut short or its size is below the header's length or beyond `space`.
std::optional<BoxHeader> decodeBoxHeader(QByteArrayView bytes, qint64 offset, qint64 space, QString* error = nullptr);

// ISO/IEC 14496-12 4.2: a FullBox starts its body with 8 bits of version and 24 bits of flags.
struct FullBoxFields {
    quint8 version = 0;
    quint32 flags = 0;
};

// ISO/IEC 14496-12 8.2.2, 8.4.2: the timescale and duration of an 'mvhd' or 'mdhd' box, after the
// creation and modification times, 32 or 64 bits each by its version; and where the duration lies in the
// body, for a patch.
struct HeaderTiming {
    quint32 timescale = 0;
    quint64 duration = 0;
    qint64 durationAt = 0;
    bool wide = false;
};

// ISO/IEC 14496-12 8.6.6: one edit of an edit list.
struct EditListEntry {
    quint64 segmentDuration = 0; // in the movie's timescale
    qint64 mediaTime = 0;        // in the media's timescale; -1 an empty edit, and below that no media
};

class BoxReader {
public:
    // All in memory; offsets count from the first byte of `bytes`.
    explicit BoxReader(const QByteArray& bytes);
    // A random-access device (a file) opened for reading, which must stay open while the reader is used;
    // its position is moved. Offsets count from the start of the device.
    explicit BoxReader(QIODevice* device);

    qint64 size() const { return m_size; }

    // Up to `count` bytes from `offset`, fewer at the end of the source; empty outside it.
    QByteArray read(qint64 offset, qint64 count) const;
    // Big-endian fields `offsetInBody` bytes into the body of `box`; nothing when they do not lie whole inside it.
    std::optional<quint8> u8(const BoxHeader& box, qint64 offsetInBody) const;
    std::optional<quint16> u16(const BoxHeader& box, qint64 offsetInBody) const;
    std::optional<quint32> u32(const BoxHeader& box, qint64 offsetInBody) const;
    std::optional<quint64> u64(const BoxHeader& box, qint64 offsetInBody) const;

    // The header at `offset` of a box that must end by `end`.
    std::optional<BoxHeader> headerAt(qint64 offset, qint64 end, int depth, QString* error = nullptr) const;
    // The boxes laid end to end over the whole source.
    std::optional<QList<BoxHeader>> topLevel(QString* error = nullptr) const;
    // The boxes laid end to end in the body of `parent` after `skip` bytes of fields (a full box's version
    // and flags, a sample description's entry count). Nothing, with `error` filled, when any of them is
    // damaged or the parent is nested too deep: a walk that patches a file must not act on half a tree.
    std::optional<QList<BoxHeader>> children(const BoxHeader& parent, qint64 skip = 0, QString* error = nullptr) const;
    // The first child of the type; nothing when there is none (`error` then stays empty) or when a box
    // before it is damaged. Boxes behind the one found are not looked at.
    std::optional<BoxHeader> child(const BoxHeader& parent, FourCC type, qint64 skip = 0, QString* error = nullptr) const;
    // A box by a path such as "moov/trak[1]/mdia/hdlr" from the top level, or below `from`: an index counts
    // the boxes of that type among their siblings, from 0. A component may name fields to pass over before
    // the children as "meta+4" (a full box) or "stsd+8". Nothing when a component is missing (`error`
    // empty), the path is malformed or the walk meets damage before the box sought (`error` filled).
    std::optional<BoxHeader> find(QStringView path, QString* error = nullptr) const;
    std::optional<BoxHeader> find(const BoxHeader& from, QStringView path, QString* error = nullptr) const;
    // The version and flags of a full box; nothing when its body is shorter than 4 bytes.
    std::optional<FullBoxFields> fullBox(const BoxHeader& box) const;
    // A field of 64 bits where `wide` (the times and durations of a version 1 full box), else of 32.
    std::optional<quint64> u32or64(const BoxHeader& box, qint64 offsetInBody, bool wide) const;
    // The timing of an 'mvhd' or 'mdhd' box; nothing when the box is cut short.
    std::optional<HeaderTiming> headerTiming(const BoxHeader& box) const;
    // The edits of an 'elst' box, their fields 32 or 64 bits by its version; nothing, with `error` filled
    // for the user, when the box is cut short or names more edits than it holds.
    std::optional<QList<EditListEntry>> editList(const BoxHeader& elst, QString* error = nullptr) const;
    // The handler type of a 'trak' box's media ('soun' for sound); nothing without a readable one
    // (`error` filled when damage came before it).
    std::optional<FourCC> handlerType(const BoxHeader& trak, QString* error = nullptr) const;

private:
    // The walk ends after the box for which `stop` answers true.
    std::optional<QList<BoxHeader>> boxesIn(qint64 begin, qint64 end, int depth, QString* error,
                                            const std::function<bool(const BoxHeader&)>& stop) const;
    std::optional<QList<BoxHeader>> childrenUntil(const BoxHeader& parent, qint64 skip, QString* error,
                                                  const std::function<bool(const BoxHeader&)>& stop) const;
    std::optional<BoxHeader> findIn(std::optional<BoxHeader> from, QStringView path, QString* error) const;

    QByteArray m_bytes;
    QIODevice* m_device = nullptr;
    qint64 m_size = 0;
};

} // namespace platform
