/*
 * Reads bits through one location counter that reads and skips move along. Only readBit looks at
 * the buffer's bytes; wider reads are built from it, and an Exp-Golomb code is a count of zeros
 * followed by a readBits of that many bits.
 */
#include "foundation/QKBitstream.h"

#include <algorithm>
#include <limits>

namespace {

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // A sum can overflow only when both numbers have the same sign, so the sign of b alone tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 saturatingBits(qint64 bytes)
{
    qint64 bits = 0;
    if (__builtin_mul_overflow(bytes, qint64(8), &bits))
        return bytes > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return bits;
}

} // namespace

void QKBitstream::setData(std::optional<QByteArray> data)
{
    m_data = std::move(data);
    m_location = 0;
    m_length = m_data ? qint64(m_data->size()) * 8 : 0;
}

void QKBitstream::setLocation(qint64 location)
{
    if (m_data)
        m_location = location;
}

qint64 QKBitstream::location() const { return m_data ? m_location : -1; }

void QKBitstream::setLength(qint64 length)
{
    if (m_data)
        m_length = length;
}

qint64 QKBitstream::length() const { return m_data ? m_length : -1; }

qint64 QKBitstream::readableEnd() const
{
    if (!m_data)
        return 0;
    return std::min(m_length, qint64(m_data->size()) * 8);
}

quint8 QKBitstream::readBit()
{
    if (!m_data || m_location < 0 || m_location >= readableEnd())
        return 0;
    const auto byte = static_cast<quint8>(m_data->at(m_location / 8));
    // Location 10 is in byte 1 with a shift of 5, the third bit from the top.
    const quint8 bit = (byte >> (7 - m_location % 8)) & 1;
    ++m_location;
    return bit;
}

quint8 QKBitstream::readByte() { return static_cast<quint8>(readBits(8)); }

qint64 QKBitstream::readBytes(qint64 count)
{
    if (count <= 0)
        return 0;
    if (count >= 9) {
        skipBytes(count - 8);
        count = 8;
    }
    quint64 value = 0;
    for (qint64 i = 0; i < count; ++i)
        value = (value << 8) | readByte();
    // The sign comes from bit 31 of the value: FF FF FF FE gives -2, but a two-byte read of FF FE
    // gives 65534.
    return static_cast<qint32>(static_cast<quint32>(value));
}

quint64 QKBitstream::readBits(qint64 count)
{
    if (!m_data)
        return 0;
    // Bits before the location (a negative location) cannot be read: count only what lies ahead.
    qint64 n = std::min(count, m_length - std::max<qint64>(m_location, 0));
    if (n <= 0)
        return 0;
    if (n > 64) {
        skipBits(n - 64);
        n = 64;
    }
    quint64 value = 0;
    for (qint64 i = 0; i < n; ++i)
        value = (value << 1) | readBit();
    return value;
}

std::optional<int> QKBitstream::countLeadingZeroBits()
{
    int zeros = 0;
    for (;;) {
        if (!m_data || m_location < 0 || m_location >= readableEnd())
            return std::nullopt;
        if (readBit() == 1)
            return zeros;
        ++zeros;
    }
}

quint64 QKBitstream::readExpGolomb()
{
    const std::optional<int> zeros = countLeadingZeroBits();
    if (!zeros || *zeros == 0)
        return 0; // a code cut off by the end of the data reads as 0
    // 2^z - 1 is computed on 32 bits, as the codes of real streams never need more.
    const quint32 base = static_cast<quint32>((quint64(1) << std::min(*zeros, 63)) - 1);
    // The bits 00101 have two zeros; the 1 is already consumed, the last two bits read as 1, and
    // the base of 3 makes 4.
    return readBits(*zeros) + base;
}

qint64 QKBitstream::readSignedExpGolomb()
{
    const quint64 k = readExpGolomb();
    // Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
    if (k & 1)
        return static_cast<qint64>((k + 1) / 2);
    return -static_cast<qint64>(k / 2);
}

void QKBitstream::skipBytes(qint64 count) { skipBits(saturatingBits(count)); }

void QKBitstream::skipBits(qint64 count)
{
    if (!m_data)
        return;
    m_location = saturatingAdd(m_location, count);
    // With 16 bits, skipping 20 from the start lands on 15, so one bit can still be read. With a
    // length of 0 the location becomes -1, which readBit answers with 0.
    if (m_location >= m_length)
        m_location = m_length - 1;
}

void QKBitstream::skipExpGolomb()
{
    const std::optional<int> zeros = countLeadingZeroBits();
    // The zeros and the 1 are already consumed, and as many bits follow as there were zeros.
    if (zeros)
        skipBits(*zeros);
}
