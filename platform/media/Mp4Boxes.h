#pragma once
// Building MPEG-4 / QuickTime boxes byte by byte (ISO/IEC 14496-12 and the QuickTime file format): a
// big-endian writer with nested boxes whose sizes are filled in when they close, and the few boxes the
// writer needs that stand on their own. Everything here is pure: bytes in, bytes out.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace platform {

class Mp4BoxWriter {
public:
    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v);
    void u24(quint32 v);
    void u32(quint32 v);
    void u64(quint64 v);
    void i16(qint16 v) { u16(quint16(v)); }
    void i32(qint32 v) { u32(quint32(v)); }
    // Four bytes of a type code; `code` must have exactly four bytes.
    void fourcc(const char* code);
    void fourcc(const QByteArray& code);
    void bytes(const QByteArray& b) { m_data.append(b); }
    void zeros(int count) { m_data.append(count, '\0'); }
    // 16.16 and 2.30 fixed point, as in the ISO matrix.
    void fixed16(double v) { u32(quint32(qint32(v * 65536.0))); }
    // ISO/IEC 14496-12 8.3.2 and 8.2.2: the identity transformation matrix.
    void unityMatrix();

    // Leaves out `length` bytes that the caller writes in their place later; the enclosing boxes count them.
    void gap(quint64 length) { m_gapBytes += length; }
    quint64 gapBytes() const { return m_gapBytes; }

    // Opens a box; its 32-bit size is written by end().
    void begin(const char* type);
    // ISO/IEC 14496-12 4.2: a FullBox adds 8 bits of version and 24 bits of flags.
    void beginFull(const char* type, quint8 version, quint32 flags);
    void end();

    int size() const { return int(m_data.size()); }
    const QByteArray& data() const { return m_data; }
    QByteArray take();

private:
    QByteArray m_data;
    std::vector<std::pair<int, quint64>> m_open; // (start, gap bytes before it)
    quint64 m_gapBytes = 0;
};

namespace Mp4Boxes {

// ISO/IEC 14496-12 8.4.2.3: three lower-case ISO 639-2/T letters packed as 5-bit values; anything else
// gives "und" (undetermined).
quint16 packedLanguage(const QString& code);
// Seconds since midnight, 1 January 1904, UTC: the time base of the movie and track headers.
quint64 timeSince1904(const QDateTime& time);

// ISO/IEC 14496-12 4.3: 'ftyp'.
QByteArray fileType(const QByteArray& majorBrand, quint32 minorVersion, const QList<QByteArray>& compatibleBrands);

// ISO/IEC 14496-14 5.6 'esds' around an ISO/IEC 14496-1 7.2.6.5 ES_Descriptor for MPEG-4 audio
// (object type indication 0x40) whose decoder-specific info is `audioSpecificConfig`.
QByteArray elementaryStreamDescriptor(const QByteArray& audioSpecificConfig, quint32 bufferSize,
                                      quint32 maxBitrate, quint32 averageBitrate);

// ISO/IEC 14496-14 5.6 / 14496-12 12.2.3: 'mp4a' sample entry holding `esds`.
QByteArray mp4aSampleEntry(int channels, int sampleRate, const QByteArray& esds);

// QuickTime image description / ISO/IEC 14496-12 12.1.3 VisualSampleEntry of type 'jpeg'.
QByteArray jpegSampleEntry(int width, int height);

// QuickTime text sample description ('text'): every field zero (left-justified plain text, no font name);
// 64 bytes. The data reference index is left to the writer, which names its one entry.
QByteArray textSampleEntry();

// QuickTime text sample modifier 'encd': the text encoding of the sample that it closes.
QByteArray textEncodingBox(quint32 encoding);

// The 16.16 sample rate field of an audio sample entry holds at most 65535 Hz.
inline bool fitsAudioSampleEntry(int sampleRate) { return sampleRate > 0 && sampleRate <= 65535; }

} // namespace Mp4Boxes
} // namespace platform
