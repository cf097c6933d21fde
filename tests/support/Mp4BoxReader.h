#pragma once
// Reads the box tree of an MPEG-4 / QuickTime file for tests, independent of the writer's own code, and
// compares two trees naming the first difference.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

struct Mp4Box {
    QByteArray type;       // empty for the root of a file
    quint64 offset = 0;    // of the size field, from the start of the file
    quint64 size = 0;      // the whole box, header included
    int headerSize = 8;    // 16 with a 64-bit size
    QByteArray payload;    // the body before any child boxes (all of it for a leaf); empty for 'mdat'
    QByteArray mdatHash;   // 'mdat' only: SHA-1 of its body
    QList<Mp4Box> children;

    // Path such as "moov/trak[1]/mdia/mdhd"; an index counts boxes of that type among siblings.
    const Mp4Box* find(const QString& path) const;
    QList<const Mp4Box*> childrenOfType(const QByteArray& boxType) const;
    // Every box below this one, depth first, each before its children.
    QList<const Mp4Box*> descendants() const;
    // Big-endian fields of the payload at a byte offset; 0 beyond its end.
    quint8 u8(int at) const;
    quint16 u16(int at) const;
    quint32 u32(int at) const;
    quint64 u64(int at) const;
    // FullBox fields.
    int version() const { return u8(0); }
    quint32 flags() const { return u32(0) & 0xFFFFFF; }
};

namespace Mp4BoxReader {

std::optional<Mp4Box> readFile(const QString& path, QString* error = nullptr);
std::optional<Mp4Box> parse(const QByteArray& bytes, QString* error = nullptr);
// Empty when equal; otherwise the path of the first box that differs and how. Payloads of the types in
// `ignorePayloadOf` are not compared (their sizes still are).
QString firstDifference(const Mp4Box& a, const Mp4Box& b, const QSet<QByteArray>& ignorePayloadOf = {});
// One line per box, indented by depth: type, offset and size.
QString dump(const Mp4Box& root);
// The file's bytes with the 32-bit size field of `box` set to `size`, as damaged files hold them.
QByteArray withSizeField(const QByteArray& bytes, const Mp4Box& box, quint32 size);

} // namespace Mp4BoxReader
