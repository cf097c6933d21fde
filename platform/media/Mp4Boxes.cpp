#include "platform/media/Mp4Boxes.h"

#include <QTimeZone>

namespace platform {

void Mp4BoxWriter::u16(quint16 v)
{
    u8(quint8(v >> 8));
    u8(quint8(v));
}

void Mp4BoxWriter::u24(quint32 v)
{
    u8(quint8(v >> 16));
    u16(quint16(v));
}

void Mp4BoxWriter::u32(quint32 v)
{
    u16(quint16(v >> 16));
    u16(quint16(v));
}

void Mp4BoxWriter::u64(quint64 v)
{
    u32(quint32(v >> 32));
    u32(quint32(v));
}

void Mp4BoxWriter::fourcc(const char* code)
{
    Q_ASSERT(qstrlen(code) == 4);
    m_data.append(code, 4);
}

void Mp4BoxWriter::fourcc(const QByteArray& code)
{
    Q_ASSERT(code.size() == 4);
    m_data.append(code.left(4).leftJustified(4, ' '));
}

void Mp4BoxWriter::unityMatrix()
{
    // ISO/IEC 14496-12 8.2.2: { 0x00010000,0,0, 0,0x00010000,0, 0,0,0x40000000 }
    const quint32 m[9] = { 0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000 };
    for (quint32 v : m)
        u32(v);
}

void Mp4BoxWriter::begin(const char* type)
{
    m_open.emplace_back(size(), m_gapBytes);
    u32(0); // ISO/IEC 14496-12 4.2: size, filled in by end()
    fourcc(type);
}

void Mp4BoxWriter::beginFull(const char* type, quint8 version, quint32 flags)
{
    begin(type);
    u8(version);
    u24(flags);
}

void Mp4BoxWriter::end()
{
    Q_ASSERT(!m_open.empty());
    const auto [start, gapBefore] = m_open.back();
    m_open.pop_back();
    const quint32 length = quint32(quint64(size() - start) + m_gapBytes - gapBefore);
    m_data[start] = char(length >> 24);
    m_data[start + 1] = char(length >> 16);
    m_data[start + 2] = char(length >> 8);
    m_data[start + 3] = char(length);
}

QByteArray Mp4BoxWriter::take()
{
    Q_ASSERT(m_open.empty());
    QByteArray out;
    out.swap(m_data);
    return out;
}

namespace Mp4Boxes {

quint16 packedLanguage(const QString& code)
{
    const QString c = code.trimmed();
    bool ok = c.size() == 3;
    for (QChar ch : c)
        ok = ok && ch >= QLatin1Char('a') && ch <= QLatin1Char('z');
    const QString use = ok ? c : QStringLiteral("und");
    quint16 packed = 0;
    for (QChar ch : use)
        packed = quint16((packed << 5) | ((ch.unicode() - 0x60) & 0x1F));
    return packed;
}

quint64 timeSince1904(const QDateTime& time)
{
    static const QDateTime epoch(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    const qint64 s = epoch.secsTo(time.isValid() ? time : QDateTime::currentDateTimeUtc());
    return s > 0 ? quint64(s) : 0;
}

QByteArray fileType(const QByteArray& majorBrand, quint32 minorVersion, const QList<QByteArray>& compatibleBrands)
{
    Mp4BoxWriter w;
    w.begin("ftyp");
    w.fourcc(majorBrand);
    w.u32(minorVersion);
    for (const QByteArray& b : compatibleBrands)
        w.fourcc(b);
    w.end();
    return w.take();
}

namespace {

// ISO/IEC 14496-1 8.3.3: expandable size, here always in its shortest form.
void descriptor(Mp4BoxWriter& w, quint8 tag, const QByteArray& body)
{
    w.u8(tag);
    quint32 n = quint32(body.size());
    quint8 groups[4];
    int count = 0;
    do {
        groups[count++] = quint8(n & 0x7F);
        n >>= 7;
    } while (n && count < 4);
    for (int i = count - 1; i >= 0; --i)
        w.u8(quint8(groups[i] | (i ? 0x80 : 0)));
    w.bytes(body);
}

} // namespace

QByteArray elementaryStreamDescriptor(const QByteArray& asc, quint32 bufferSize, quint32 maxBitrate,
                                      quint32 averageBitrate)
{
    Mp4BoxWriter dsi; // ISO/IEC 14496-1 7.2.6.7: DecoderSpecificInfo (tag 5) is the AudioSpecificConfig
    descriptor(dsi, 0x05, asc);

    Mp4BoxWriter dcd; // ISO/IEC 14496-1 7.2.6.6: DecoderConfigDescriptor
    dcd.u8(0x40);               // objectTypeIndication: Audio ISO/IEC 14496-3
    dcd.u8((0x05 << 2) | 0x01); // streamType 5 (audio), upStream 0, reserved 1
    dcd.u24(bufferSize);        // bufferSizeDB
    dcd.u32(maxBitrate);
    dcd.u32(averageBitrate);
    dcd.bytes(dsi.data());

    Mp4BoxWriter sl; // ISO/IEC 14496-1 7.3.2.3: SLConfigDescriptor, predefined 2 (reserved for MP4)
    sl.u8(0x02);

    Mp4BoxWriter es; // ISO/IEC 14496-1 7.2.6.5: ES_Descriptor
    es.u16(0);       // ES_ID
    es.u8(0);        // no stream dependence, URL or OCR stream; priority 0
    descriptor(es, 0x04, dcd.data());
    descriptor(es, 0x06, sl.data());

    Mp4BoxWriter w;
    w.beginFull("esds", 0, 0);
    descriptor(w, 0x03, es.data());
    w.end();
    return w.take();
}

QByteArray mp4aSampleEntry(int channels, int sampleRate, const QByteArray& esds)
{
    Mp4BoxWriter w;
    w.begin("mp4a");
    w.zeros(6);                        // ISO/IEC 14496-12 8.5.2.2: reserved
    w.u16(1);                          // data_reference_index: the one 'url ' entry
    w.zeros(8);                        // 12.2.3.2: reserved (QuickTime: version 0, revision, vendor)
    w.u16(quint16(channels));          // channelcount
    w.u16(16);                         // samplesize
    w.u16(0);                          // pre_defined
    w.u16(0);                          // reserved
    w.u32(quint32(sampleRate) << 16);  // samplerate, 16.16
    w.bytes(esds);
    w.end();
    return w.take();
}

QByteArray jpegSampleEntry(int width, int height)
{
    Mp4BoxWriter w;
    w.begin("jpeg");
    w.zeros(6);                 // ISO/IEC 14496-12 8.5.2.2: reserved
    w.u16(1);                   // data_reference_index
    w.zeros(16);                // 12.1.3.2: pre_defined, reserved, pre_defined[3]
    w.u16(quint16(width));
    w.u16(quint16(height));
    w.u32(0x00480000);          // horizresolution 72 dpi
    w.u32(0x00480000);          // vertresolution 72 dpi
    w.u32(0);                   // reserved
    w.u16(1);                   // frame_count
    QByteArray name("Photo - JPEG"); // compressorname: a Pascal string in 32 bytes
    w.u8(quint8(name.size()));
    w.bytes(name);
    w.zeros(31 - int(name.size()));
    w.u16(0x0018);              // depth: colour without alpha
    w.i16(-1);                  // pre_defined
    w.end();
    return w.take();
}

QByteArray textSampleEntry()
{
    Mp4BoxWriter w;
    w.begin("text");
    w.zeros(6);   // ISO/IEC 14496-12 8.5.2.2: reserved
    w.u16(0);     // data_reference_index: filled in by the writer
    w.u32(0);     // display flags
    w.u32(0);     // text justification: left
    w.zeros(6);   // background colour
    w.zeros(8);   // default text box
    w.zeros(8);   // reserved
    w.u16(0);     // font number
    w.u16(0);     // font face: plain
    w.zeros(3);   // reserved
    w.zeros(6);   // foreground colour
    w.u8(0);      // text name: the empty Pascal string
    w.u32(0);     // no extensions follow: a zero where a box's size would be
    w.end();
    return w.take();
}

QByteArray textEncodingBox(quint32 encoding)
{
    Mp4BoxWriter w;
    w.begin("encd");
    w.u32(encoding);
    w.end();
    return w.take();
}

} // namespace Mp4Boxes
} // namespace platform
