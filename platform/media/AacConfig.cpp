/*
 * Reads and writes MPEG-4 audio configurations at bit level and the nested descriptors that carry
 * them. parse runs a BitReader over the configuration and fills an AacConfigInfo, from which
 * streamKey and formatCode derive their answers. Descriptors are built from the innermost
 * outwards, because each header states its body's length, and are parsed from the outermost
 * inwards.
 */
#include "platform/media/AacConfig.h"

namespace platform {

namespace {

// The position in the table is the 4-bit index used in the bit stream, so the order must not
// change.
const int kSampleRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Takes bits from the most significant end of each byte: the first five bits of 0x12 (00010010)
// read as 2. It keeps a reference to the bytes, which must outlive it.
class BitReader {
public:
    explicit BitReader(const QByteArray& d) : m_data(d) {}
    qint64 left() const { return qint64(m_data.size()) * 8 - m_pos; }
    quint32 read(int bits)
    {
        quint32 v = 0;
        for (int i = 0; i < bits; ++i) {
            if (m_pos >= qint64(m_data.size()) * 8) {
                // The flag stays set and the bits gathered so far are dropped, so callers can make
                // several reads and check overrun() once.
                m_overrun = true;
                return 0;
            }
            const int bit = (quint8(m_data.at(int(m_pos / 8))) >> (7 - int(m_pos % 8))) & 1;
            v = (v << 1) | quint32(bit);
            ++m_pos;
        }
        return v;
    }
    bool overrun() const { return m_overrun; }

private:
    const QByteArray& m_data;
    qint64 m_pos = 0;
    bool m_overrun = false;
};

// Types above 30 use an escape: 31 in five bits, then six more bits added to 32. Type 39 is thus
// coded as 31 followed by 7.
int readObjectType(BitReader& r)
{
    int t = int(r.read(5));
    if (t == 31)
        t = 32 + int(r.read(6));
    return t;
}

// Index 15 means that the rate follows as a plain 24-bit number. Indexes 13 and 14 have no rate
// and give 0, which parse rejects for the core rate.
int readSampleRate(BitReader& r)
{
    const int index = int(r.read(4));
    if (index == 15)
        return int(r.read(24));
    return index < 13 ? kSampleRates[index] : 0;
}

void appendDescriptor(QByteArray& out, quint8 tag, const QByteArray& body)
{
    out.append(char(tag));
    // ISO/IEC 14496-1 8.3.3: length in 7-bit groups, high bit = more follows; four bytes always.
    const quint32 n = quint32(body.size());
    // A length of 200 is written as 80 80 81 48 in hex, since 200 = 1 * 128 + 72. Every header
    // therefore takes five bytes, tag included.
    out.append(char(0x80 | ((n >> 21) & 0x7F)));
    out.append(char(0x80 | ((n >> 14) & 0x7F)));
    out.append(char(0x80 | ((n >> 7) & 0x7F)));
    out.append(char(n & 0x7F));
    out.append(body);
}

void appendBE(QByteArray& out, quint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// Reads a descriptor header at pos; answers the body length and moves pos to the body.
bool readDescriptorHeader(const QByteArray& d, int& pos, quint8 expectedTag, int& length)
{
    if (pos >= d.size() || quint8(d.at(pos)) != expectedTag)
        return false;
    ++pos;
    length = 0;
    // Accepts one to four length bytes, so shorter forms than appendDescriptor's are read as well.
    // Four groups give at most 28 bits, which fit an int.
    for (int i = 0; i < 4; ++i) {
        if (pos >= d.size())
            return false;
        const quint8 b = quint8(d.at(pos++));
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    // True only if the whole body lies inside the data, so callers may read `length` bytes from
    // pos without further checks.
    return pos + length <= d.size();
}

} // namespace

AacConfigInfo AacConfig::parse(const QByteArray& asc)
{
    AacConfigInfo info;
    // Type, rate index and channels alone take 13 bits.
    if (asc.size() < 2)
        return info;
    BitReader r(asc);
    info.objectType = readObjectType(r);
    info.sampleRate = readSampleRate(r);
    info.channelConfiguration = int(r.read(4));
    info.coreObjectType = info.objectType;
    if (info.objectType == 5 || info.objectType == 29) {
        // ISO/IEC 14496-3 1.6.2.1: explicit hierarchical SBR (and PS) signalling.
        info.sbr = true;
        info.ps = info.objectType == 29;
        // In this form the first type names the extension; the output rate and the real core type
        // come after the channels.
        info.extensionSampleRate = readSampleRate(r);
        info.coreObjectType = readObjectType(r);
    }
    if (r.overrun() || info.sampleRate <= 0 || info.coreObjectType == 0)
        return info;
    // Set before the optional part is read: data ending inside it still gives a valid result, but
    // with gaRead false.
    info.valid = true;
    const int t = info.coreObjectType;
    const bool gaSpecific = t == 1 || t == 2 || t == 3 || t == 4 || t == 6 || t == 7;
    if (!info.sbr && gaSpecific && info.channelConfiguration != 0) {
        // GASpecificConfig: frameLengthFlag, dependsOnCoreCoder (+ coreCoderDelay), extensionFlag.
        info.frameLength960 = r.read(1) == 1;
        if (r.read(1))
            info.coreCoderDelay = int(r.read(14));
        info.extensionFlag = r.read(1) == 1;
        info.gaRead = !r.overrun();
        // Backward-compatible signalling: syncExtensionType 0x2B7, extension type SBR, sbrPresentFlag.
        if (!r.overrun() && r.left() >= 16 && r.read(11) == 0x2B7) {
            if (readObjectType(r) == 5 && r.read(1) == 1) {
                info.sbr = true;
                info.extensionSampleRate = readSampleRate(r);
                if (r.left() >= 12 && r.read(11) == 0x548)
                    info.ps = r.read(1) == 1;
            }
        }
    }
    return info;
}

// The bytes 12 10 and 12 10 56 E5 00 share a key: both give type 2, 44100 Hz and two channels, and
// the second only adds that SBR is absent. Other configurations fall back to their hex text.
QString AacConfig::streamKey(const QByteArray& asc)
{
    const AacConfigInfo info = parse(asc);
    // Extension flags of the error-resilient types and explicit SBR signalling are not taken apart.
    if (!info.valid || !info.gaRead || info.extensionFlag || info.objectType != info.coreObjectType)
        return QString::fromLatin1(asc.toHex());
    return QStringLiteral("aot %1, %2 Hz, channels %3, %4 frames, core delay %5, sbr %6 (%7 Hz), ps %8")
        .arg(info.objectType)
        .arg(info.sampleRate)
        .arg(info.channelConfiguration)
        .arg(info.frameLength960 ? 960 : 1024)
        .arg(info.coreCoderDelay)
        .arg(int(info.sbr))
        .arg(info.extensionSampleRate)
        .arg(int(info.ps));
}

FourCharCode AacConfig::formatCode(const AacConfigInfo& info)
{
    if (!info.valid)
        return 0;
    // Tested before sbr, because parse sets sbr as well whenever it sets ps.
    if (info.ps)
        return AudioFormat::MPEG4AAC_HE_V2;
    if (info.sbr)
        return AudioFormat::MPEG4AAC_HE;
    switch (info.coreObjectType) {
    case 23: return AudioFormat::MPEG4AAC_LD;
    case 39: return AudioFormat::MPEG4AAC_ELD;
    default: return AudioFormat::MPEG4AAC;
    }
}

QByteArray AacConfig::makeAudioSpecificConfig(int objectType, int sampleRate, int channelConfiguration)
{
    int index = -1;
    for (int i = 0; i < 13; ++i)
        if (kSampleRates[i] == sampleRate)
            index = i;
    // Type 31 is the escape code and larger types need more than five bits, so neither fits the
    // two-byte form.
    if (index < 0 || objectType <= 0 || objectType > 30)
        return {};
    // Five bits of type, four of rate index, four of channels, then three zero bits. Type 2 at
    // 44100 Hz (index 4) with two channels gives 0x1000 | 0x200 | 0x10 = 0x1210.
    const quint16 v = quint16((objectType << 11) | (index << 7) | ((channelConfiguration & 0xF) << 3));
    QByteArray out;
    appendBE(out, v, 2);
    return out;
}

// With a two-byte configuration the innermost descriptor takes 7 bytes, the decoder configuration
// 5 + 13 + 7 = 25, and the whole result 5 + 3 + 25 + 6 = 39.
QByteArray AacConfig::makeElementaryStreamDescriptor(const QByteArray& asc, quint32 averageBitRate,
                                                     quint32 maxBitRate, quint32 bufferSize)
{
    QByteArray decoderSpecific;
    appendDescriptor(decoderSpecific, 0x05, asc);
    QByteArray config;
    config.append(char(0x40)); // objectTypeIndication: MPEG-4 audio
    config.append(char(0x15)); // streamType 5 (audio) << 2 | upStream 0 | reserved 1
    appendBE(config, bufferSize, 3);
    appendBE(config, maxBitRate, 4);
    appendBE(config, averageBitRate, 4);
    config.append(decoderSpecific);
    QByteArray es;
    appendBE(es, 0, 2); // ES_ID
    es.append(char(0)); // no dependency, URL or OCR stream
    appendDescriptor(es, 0x04, config);
    QByteArray sl;
    sl.append(char(0x02)); // SLConfigDescriptor predefined = 2 (MP4 file)
    appendDescriptor(es, 0x06, sl);
    QByteArray out;
    appendDescriptor(out, 0x03, es);
    return out;
}

bool AacConfig::parseElementaryStreamDescriptor(const QByteArray& d, QByteArray* asc, quint32* averageBitRate,
                                                quint32* maxBitRate)
{
    int pos = 0;
    int length = 0;
    if (!readDescriptorHeader(d, pos, 0x03, length) || pos + 3 > d.size())
        return false;
    const quint8 flags = quint8(d.at(pos + 2));
    // Skips the two ID bytes and the flags; each flag then tells of an optional field to step
    // over. If a skip runs past the end, the next header read fails.
    pos += 3;
    if (flags & 0x80)
        pos += 2; // dependsOn_ES_ID
    if (flags & 0x40) {
        if (pos >= d.size())
            return false;
        pos += 1 + quint8(d.at(pos)); // URL
    }
    if (flags & 0x20)
        pos += 2; // OCR_ES_ID
    // The 13 fixed bytes are type, stream type, a 3-byte buffer size and two 4-byte rates. This
    // check keeps the u32 reads below, which reach pos + 12, inside the data.
    if (!readDescriptorHeader(d, pos, 0x04, length) || length < 13)
        return false;
    const auto u32 = [&](int at) {
        return (quint32(quint8(d.at(at))) << 24) | (quint32(quint8(d.at(at + 1))) << 16)
            | (quint32(quint8(d.at(at + 2))) << 8) | quint32(quint8(d.at(at + 3)));
    };
    // Each output pointer may be null. The rates are stored before the last header is checked, so
    // they may have been set even when the result is false.
    if (maxBitRate)
        *maxBitRate = u32(pos + 5);
    if (averageBitRate)
        *averageBitRate = u32(pos + 9);
    pos += 13;
    if (!readDescriptorHeader(d, pos, 0x05, length))
        return false;
    if (asc)
        *asc = d.mid(pos, length);
    return true;
}

} // namespace platform
