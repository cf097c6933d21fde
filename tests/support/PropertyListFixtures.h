#pragma once
// Property-list data made byte by byte, for shapes no writer produces: binary lists of arrays nested or
// shared at will, and XML nested at will.
#include <QByteArray>
#include <vector>

namespace PropertyListFixtures {

// A binary property list of arrays only: object i holds references to `children[i]`; object 0 is the top.
inline QByteArray binaryArrays(const std::vector<std::vector<quint32>>& children)
{
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    const auto bigEndian = [&out](quint64 value, int size) {
        for (int i = size - 1; i >= 0; --i)
            out.append(char((value >> (8 * i)) & 0xFF));
    };
    for (const std::vector<quint32>& refs : children) {
        offsets.push_back(quint64(out.size()));
        if (refs.size() < 15) {
            out.append(char(0xA0 | refs.size()));
        } else {
            out.append(char(0xAF));
            out.append(char(0x12));
            bigEndian(refs.size(), 4);
        }
        for (quint32 ref : refs)
            bigEndian(ref, 4);
    }
    const quint64 table = quint64(out.size());
    for (quint64 offset : offsets)
        bigEndian(offset, 8);
    out.append(QByteArray(6, '\0'));
    out.append(char(8));
    out.append(char(4));
    bigEndian(children.size(), 8);
    bigEndian(0, 8);
    bigEndian(table, 8);
    return out;
}

// Arrays nested `depth` levels deep.
inline QByteArray nestedBinary(int depth)
{
    std::vector<std::vector<quint32>> children;
    children.resize(size_t(depth));
    for (int i = 0; i + 1 < depth; ++i)
        children[size_t(i)] = {quint32(i + 1)};
    return binaryArrays(children);
}

inline QByteArray nestedXml(int depth)
{
    return "<?xml version=\"1.0\"?><plist version=\"1.0\">" + QByteArray("<array>").repeated(depth)
        + QByteArray("</array>").repeated(depth) + "</plist>";
}

} // namespace PropertyListFixtures
