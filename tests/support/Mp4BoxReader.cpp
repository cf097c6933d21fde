/*
 * Parses MP4 or QuickTime bytes into a tree of Mp4Box and lets tests search, compare and print it.
 * parse() makes a root without a type and parseBoxes() fills it recursively, asking childOffset()
 * where a box's children begin. Boxes keep their offset in the input, which withSizeField() uses
 * to alter a copy of the same bytes.
 */
#include "support/Mp4BoxReader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringList>
#include <QtEndian>

namespace {

// Boxes whose body is only boxes.
const QSet<QByteArray> kContainers {
    "moov", "trak", "mdia", "minf", "stbl", "dinf", "edts", "udta", "tref", "gmhd", "mvex", "moof", "traf", "ilst",
};
// Boxes whose body starts with fields of the given length and then holds boxes.
int childOffset(const QByteArray& type, const QByteArray& parentType, const QByteArray& body)
{
    // The result is the distance from the start of the body to the first child, or -1 for a leaf.
    // `body` holds only the first 16 bytes at most.
    if (kContainers.contains(type))
        return 0;
    if (parentType == "ilst")
        return 0; // an item holds its 'data' (and 'mean', 'name') boxes
    // A FullBox starts with version and flags, normally four zero bytes, while a plain container
    // starts with its first child's size, which is not zero. So 00 00 00 00 gives 4 and 00 00 00
    // 21 gives 0.
    if (type == "meta") // ISO: a FullBox; QuickTime: a plain container
        return body.size() >= 8 && qFromBigEndian<quint32>(body.constData()) == 0 ? 4 : 0;
    if (type == "dref" || type == "stsd")
        return 8; // version, flags, entry_count
    // A sample entry has 8 common bytes, followed by 20 of audio fields or 70 of video fields,
    // before its child boxes.
    if (parentType == "stsd") {
        if (type == "mp4a")
            return 28;
        if (type == "jpeg" || type == "avc1" || type == "mp4v")
            return 78;
    }
    return -1; // a leaf
}

bool parseBoxes(const QByteArray& data, qint64 begin, qint64 end, quint64 base, const QByteArray& parentType,
                QList<Mp4Box>* out, QString* error, int depth)
{
    qint64 pos = begin;
    while (pos < end) {
        if (end - pos < 8) {
            if (error)
                *error = QStringLiteral("%1 stray bytes at offset %2").arg(end - pos).arg(base + quint64(pos));
            return false;
        }
        Mp4Box box;
        box.offset = base + quint64(pos);
        quint64 size = qFromBigEndian<quint32>(data.constData() + pos);
        box.type = data.mid(pos + 4, 4);
        // Size 1 means that the real size follows the type as 64 bits, which makes the header 16
        // bytes long.
        if (size == 1) {
            if (end - pos < 16) {
                if (error)
                    *error = QStringLiteral("truncated 64-bit size at offset %1").arg(box.offset);
                return false;
            }
            size = qFromBigEndian<quint64>(data.constData() + pos + 8);
            box.headerSize = 16;
        } else if (size == 0) {
            // Size 0 means that the box reaches to the end of the enclosing range.
            size = quint64(end - pos);
        }
        // A size below the header's own length would keep `pos` from advancing properly, and one
        // beyond `end` would leave the parent. Comparing unsigned also rejects huge 64-bit sizes
        // before the conversion to qint64 below.
        if (size < quint64(box.headerSize) || size > quint64(end - pos)) {
            if (error)
                *error = QStringLiteral("box '%1' at offset %2 claims %3 bytes, %4 available")
                             .arg(QString::fromLatin1(box.type)).arg(box.offset).arg(size).arg(end - pos);
            return false;
        }
        box.size = size;
        const qint64 bodyStart = pos + box.headerSize;
        const qint64 bodyEnd = pos + qint64(size);
        const QByteArray bodyHead = data.mid(bodyStart, std::min<qint64>(16, bodyEnd - bodyStart));
        if (box.type == "mdat") {
            // Only a hash of the media data is kept, so the tree stays small and compare() can
            // still tell two files apart.
            box.mdatHash = QCryptographicHash::hash(QByteArrayView(data.constData() + bodyStart, bodyEnd - bodyStart),
                                                    QCryptographicHash::Sha1);
        } else {
            // From depth 32 on, boxes are kept as leaves, which bounds the recursion for deeply
            // nested input.
            const int offset = depth < 32 ? childOffset(box.type, parentType, bodyHead) : -1;
            // A body too short for its leading fields, such as an `stsd` of 4 bytes, is kept whole
            // as a leaf instead of failing the parse.
            if (offset < 0 || offset > bodyEnd - bodyStart) {
                box.payload = data.mid(bodyStart, bodyEnd - bodyStart);
            } else {
                // The fields ahead of the children, such as the 8 bytes of `stsd`, become the
                // payload, so compare() and the u8() to u64() readers still reach them.
                box.payload = data.mid(bodyStart, offset);
                if (!parseBoxes(data, bodyStart + offset, bodyEnd, base, box.type, &box.children, error, depth + 1))
                    return false;
            }
        }
        out->append(box);
        pos = bodyEnd;
    }
    return true;
}

QString hex(const QByteArray& b, int from, int count)
{
    return QString::fromLatin1(b.mid(from, count).toHex(' '));
}

// Returns a description of the first difference found depth first, or an empty string when the
// trees match.
QString compare(const Mp4Box& a, const Mp4Box& b, const QString& path, const QSet<QByteArray>& ignore)
{
    if (a.type != b.type)
        return QStringLiteral("%1: type '%2' vs '%3'").arg(path, QString::fromLatin1(a.type), QString::fromLatin1(b.type));
    if (a.mdatHash != b.mdatHash)
        return QStringLiteral("%1: media data differs").arg(path);
    // `ignore` skips only the box's own payload; its children, media hash and size are still
    // compared.
    if (!ignore.contains(a.type) && a.payload != b.payload) {
        int i = 0;
        // Stops at the first differing byte or at the end of the shorter body. For 01 02 against
        // 01 02 03, `i` is 2 and the first side prints no bytes.
        while (i < a.payload.size() && i < b.payload.size() && a.payload[i] == b.payload[i])
            ++i;
        return QStringLiteral("%1: byte %2 of the body: %3 vs %4")
            .arg(path).arg(i).arg(hex(a.payload, i, 8), hex(b.payload, i, 8));
    }
    if (a.children.size() != b.children.size())
        return QStringLiteral("%1: %2 vs %3 child boxes").arg(path).arg(a.children.size()).arg(b.children.size());
    QHash<QByteArray, int> seen;
    for (int i = 0; i < a.children.size(); ++i) {
        const QByteArray& t = a.children[i].type;
        // `n` counts the earlier siblings of the same type, so a second track is reported as
        // `moov/trak[1]`, a path that find() accepts.
        const int n = seen[t]++;
        const QString childPath = (path.isEmpty() ? QString() : path + QLatin1Char('/')) + QString::fromLatin1(t)
            + (n ? QStringLiteral("[%1]").arg(n) : QString());
        const QString diff = compare(a.children[i], b.children[i], childPath, ignore);
        if (!diff.isEmpty())
            return diff;
    }
    // Sizes last: a different child or body is the more telling difference.
    if (a.size != b.size)
        return QStringLiteral("%1: size %2 vs %3").arg(path.isEmpty() ? QStringLiteral("file") : path).arg(a.size).arg(b.size);
    return {};
}

void dumpInto(const Mp4Box& box, int depth, QStringList* lines)
{
    // The root has no type, so it prints no line and its children start without indentation.
    if (!box.type.isEmpty())
        lines->append(QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("%1 @%2 size %3")
                          .arg(QString::fromLatin1(box.type)).arg(box.offset).arg(box.size));
    for (const Mp4Box& c : box.children)
        dumpInto(c, box.type.isEmpty() ? depth : depth + 1, lines);
}

} // namespace

const Mp4Box* Mp4Box::find(const QString& path) const
{
    // An empty path returns the box itself. The result points into this tree, so it is valid only
    // while the tree lives unchanged.
    const Mp4Box* box = this;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QString name = part;
        int index = 0;
        const int bracket = part.indexOf(QLatin1Char('['));
        if (bracket >= 0) {
            // For "trak[1]" the text after the bracket is "1]", and dropping its last character
            // leaves 1. A part without a bracket keeps index 0, the first match.
            index = part.mid(bracket + 1).chopped(1).toInt();
            name = part.left(bracket);
        }
        const QList<const Mp4Box*> matches = box->childrenOfType(name.toLatin1());
        if (index >= matches.size())
            return nullptr;
        box = matches[index];
    }
    return box;
}

QList<const Mp4Box*> Mp4Box::childrenOfType(const QByteArray& boxType) const
{
    QList<const Mp4Box*> out;
    for (const Mp4Box& c : children)
        if (c.type == boxType)
            out.append(&c);
    return out;
}

QList<const Mp4Box*> Mp4Box::descendants() const
{
    QList<const Mp4Box*> out;
    // Parents come before their children, in file order; the box itself is not in the list.
    for (const Mp4Box& c : children) {
        out.append(&c);
        out.append(c.descendants());
    }
    return out;
}

// Positions count from the start of the payload, and bytes outside it read as 0. The wider readers
// build on this in big-endian order: u32(2) on AA BB CC DD gives 0xCCDD0000.
quint8 Mp4Box::u8(int at) const { return at >= 0 && at < payload.size() ? quint8(payload[at]) : 0; }
quint16 Mp4Box::u16(int at) const { return quint16(u8(at) << 8 | u8(at + 1)); }
quint32 Mp4Box::u32(int at) const { return quint32(u16(at)) << 16 | u16(at + 2); }
quint64 Mp4Box::u64(int at) const { return quint64(u32(at)) << 32 | u32(at + 4); }

namespace Mp4BoxReader {

std::optional<Mp4Box> parse(const QByteArray& bytes, QString* error)
{
    Mp4Box root;
    // The root spans the whole input, so firstDifference() can report differing file lengths under
    // the name "file".
    root.size = quint64(bytes.size());
    if (!parseBoxes(bytes, 0, bytes.size(), 0, QByteArray(), &root.children, error, 0))
        return std::nullopt;
    return root;
}

std::optional<Mp4Box> readFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return parse(file.readAll(), error);
}

QString firstDifference(const Mp4Box& a, const Mp4Box& b, const QSet<QByteArray>& ignorePayloadOf)
{
    return compare(a, b, QString(), ignorePayloadOf);
}

QByteArray withSizeField(const QByteArray& bytes, const Mp4Box& box, quint32 size)
{
    QByteArray damaged = bytes;
    // `box` must come from parsing these same bytes. Only the 32-bit size field is overwritten;
    // the data keeps its length, and the sizes of enclosing boxes stay as they were.
    qToBigEndian(size, damaged.data() + box.offset);
    return damaged;
}

QString dump(const Mp4Box& root)
{
    QStringList lines;
    dumpInto(root, 0, &lines);
    return lines.join(QLatin1Char('\n'));
}

} // namespace Mp4BoxReader
