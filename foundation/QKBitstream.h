#pragma once
// A bit reader over a byte buffer, most significant bit of each byte first, with the Exp-Golomb codes of
// audio and video bit streams. It never reads outside its buffer: a read past the end (or past the
// readable length) answers 0 and leaves the location where it is.
#include <QByteArray>
#include <QtGlobal>
#include <optional>

class QKBitstream {
public:
    QKBitstream() = default;
    explicit QKBitstream(const QByteArray& data) { setData(data); }
    static QKBitstream bitstreamWithData(const QByteArray& data) { return QKBitstream(data); }

    // Stores the data with location 0 and length = bytes × 8; nullopt removes it.
    void setData(std::optional<QByteArray> data);
    const std::optional<QByteArray>& data() const { return m_data; }

    // Position of the next bit, in bits from the start. Stored only while there is data; -1 without.
    void setLocation(qint64 location);
    qint64 location() const;
    // Number of bits that may be read. Stored only while there is data; -1 without. Reads never go past
    // the buffer, whatever length is set.
    void setLength(qint64 length);
    qint64 length() const;

    // The next bit; 0 without data or at the end, where the location then stays.
    quint8 readBit();
    quint8 readByte();
    // The next bytes, big-endian, as a signed 32-bit number widened with its sign (the program reads 4).
    // From 9 bytes on, the first count - 8 bytes are skipped; at most 8 bytes are read, and the low 32
    // bits of what was read make the answer.
    qint64 readBytes(qint64 count);
    // min(count, bits left) bits, most significant first; of more than 64 only the last 64 are kept.
    quint64 readBits(qint64 count);
    quint64 readExpGolomb();
    qint64 readSignedExpGolomb();

    void skipBit() { skipBits(1); }
    void skipByte() { skipBits(8); }
    void skipBytes(qint64 count);
    // Advances the location; a location at or beyond the length lands on the last bit (length - 1).
    void skipBits(qint64 count);
    void skipExpGolomb();

private:
    // The end of what may be read: the length, never beyond the buffer.
    qint64 readableEnd() const;
    // Counts the zero bits up to and including the first 1 bit; nullopt when the data ends first.
    std::optional<int> countLeadingZeroBits();

    std::optional<QByteArray> m_data;
    qint64 m_location = 0;
    qint64 m_length = 0;
};
