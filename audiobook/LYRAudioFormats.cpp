/*
 * Answers which AAC and HE-AAC settings are offered, words audio settings for display, and reads
 * ID3v1 tags and MPEG-4 stream descriptors from raw bytes. The offered settings come from two
 * constant tables, read in the order data rate, channels, sample rate, because each choice limits
 * the next. Snapping walks the same order to turn arbitrary values into an offered combination.
 * The pass-through check relies on the descriptor parser, and both parsers report unusable input
 * as an empty map.
 */
#include "audiobook/LYRAudioFormats.h"

#include "platform/core/Bundle.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaults.h"
#include "audiobook/LYRSampleIterator.h"
#include "foundation/QKBitstream.h"
#include "foundation/QKTimeIntervalFormatter.h"

#include <QFile>
#include <cmath>

namespace {

// Keep this ascending: series() preserves the order, and snapInList() takes the first and last
// entries of its list as the limits.
const qint64 kRateSeries[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Both ends are inclusive, so 8000 to 11025 yields {8000, 11025}.
QList<qint64> series(qint64 from, qint64 to)
{
    QList<qint64> out;
    for (qint64 r : kRateSeries)
        if (r >= from && r <= to)
            out.append(r);
    return out;
}

// One offered data rate with the lowest and highest sample rate for each channel layout. A zero
// lower bound alone marks a layout as not offered, and each row must offer at least one layout, or
// snapping would run on an empty list.
struct Row {
    qint64 dataRate;
    qint64 monoFrom, monoTo;     // 0, 0: mono not offered
    qint64 stereoFrom, stereoTo; // 0, 0: stereo not offered
};

// Rows stay in ascending data rate, since dataRates() copies their order and snapInList() depends
// on it. The lowest row is mono only and the highest stereo only.
const Row kAAC[] = {
    {8000, 8000, 11025, 0, 0},          {16000, 8000, 24000, 8000, 11025},   {20000, 8000, 24000, 8000, 11025},
    {24000, 8000, 32000, 8000, 16000},  {28000, 11025, 32000, 8000, 16000},  {32000, 11025, 48000, 8000, 24000},
    {40000, 16000, 48000, 8000, 24000}, {48000, 16000, 48000, 8000, 32000},  {56000, 22050, 48000, 11025, 32000},
    {64000, 22050, 48000, 11025, 48000}, {80000, 32000, 48000, 16000, 48000}, {96000, 32000, 48000, 16000, 48000},
    {112000, 44100, 48000, 22050, 48000}, {128000, 44100, 48000, 22050, 48000}, {160000, 44100, 48000, 32000, 48000},
    {192000, 44100, 48000, 32000, 48000}, {224000, 44100, 48000, 44100, 48000}, {256000, 44100, 48000, 44100, 48000},
    {320000, 0, 0, 44100, 48000},
};

const Row kHEAAC[] = {
    {10000, 16000, 22050, 0, 0},        {12000, 16000, 32000, 0, 0},         {16000, 16000, 48000, 0, 0},
    {20000, 16000, 48000, 16000, 22050}, {24000, 16000, 48000, 16000, 32000}, {28000, 16000, 48000, 16000, 32000},
    {32000, 16000, 48000, 16000, 48000}, {40000, 32000, 48000, 16000, 48000}, {48000, 0, 0, 16000, 48000},
    {56000, 0, 0, 16000, 48000},        {64000, 0, 0, 16000, 48000},         {80000, 0, 0, 32000, 48000},
};

// Matches exactly, so a rate between two rows gives null; callers with arbitrary rates must snap
// first. The pointer refers to a constant table and stays valid.
template <size_t N>
const Row* findRow(const Row (&table)[N], qint64 dataRate)
{
    for (const Row& r : table)
        if (r.dataRate == dataRate)
            return &r;
    return nullptr;
}

template <size_t N>
QList<qint64> dataRates(const Row (&table)[N])
{
    QList<qint64> out;
    for (const Row& r : table)
        out.append(r.dataRate);
    return out;
}

// The counts are appended in ascending order, as snapInList() needs; an unknown data rate gives an
// empty list.
template <size_t N>
QList<qint64> channelsFor(const Row (&table)[N], qint64 dataRate)
{
    const Row* r = findRow(table, dataRate);
    QList<qint64> out;
    if (!r)
        return out;
    if (r->monoFrom)
        out.append(1);
    if (r->stereoFrom)
        out.append(2);
    return out;
}

template <size_t N>
QList<qint64> sampleRatesFor(const Row (&table)[N], qint64 dataRate, qint64 channels)
{
    const Row* r = findRow(table, dataRate);
    if (!r)
        return {};
    if (channels == 1 && r->monoFrom)
        return series(r->monoFrom, r->monoTo);
    if (channels == 2 && r->stereoFrom)
        return series(r->stereoFrom, r->stereoTo);
    return {};
}

// Below the first entry: the first; above the last: the last; in the list: itself; else the largest
// entry below it.
qint64 snapInList(const QList<qint64>& list, qint64 value)
{
    // With nothing to choose from, the value goes back unchanged, which also keeps first() and
    // last() from being called on an empty list.
    if (list.isEmpty())
        return value;
    if (value <= list.first())
        return list.first();
    if (value >= list.last())
        return list.last();
    // Rounds down even when the next entry is closer: 110000 among the AAC data rates becomes
    // 96000, not 112000.
    qint64 best = list.first();
    for (qint64 v : list) {
        if (v == value)
            return v;
        if (v < value)
            best = v;
    }
    return best;
}

// The English text itself is the lookup key, so rewording it at a call detaches it from its
// translation.
QString tr(const char* text)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(text));
}

} // namespace

QList<qint64> LYRAACDataRates() { return dataRates(kAAC); }
QList<qint64> LYRHEAACDataRates() { return dataRates(kHEAAC); }
QList<qint64> LYRAACChannelsForDataRate(qint64 dataRate) { return channelsFor(kAAC, dataRate); }
QList<qint64> LYRHEAACChannelsForDataRate(qint64 dataRate) { return channelsFor(kHEAAC, dataRate); }
QList<qint64> LYRAACSampleRatesForDataRateAndChannels(qint64 d, qint64 c) { return sampleRatesFor(kAAC, d, c); }
QList<qint64> LYRHEAACSampleRatesForDataRateAndChannels(qint64 d, qint64 c) { return sampleRatesFor(kHEAAC, d, c); }

bool LYRIsValidEncoderSetting(qint64 encoder, qint64 dataRate, qint64 channels, qint64 sampleRate)
{
    // An unlisted data rate or channel count produces an empty list, so contains() is false
    // without a separate check.
    const QList<qint64> rates = encoder == LYREncoderAAC ? LYRAACSampleRatesForDataRateAndChannels(dataRate, channels)
                                                         : LYRHEAACSampleRatesForDataRateAndChannels(dataRate, channels);
    return rates.contains(sampleRate);
}

bool LYRSnapToValidEncoderSetting(qint64 encoder, qint64* dataRate, qint64* channels, qint64* sampleRate)
{
    if (!dataRate || !channels || !sampleRate)
        return false;
    if (LYRIsValidEncoderSetting(encoder, *dataRate, *channels, *sampleRate))
        return true;
    // Only negative values are refused; zero is accepted and snaps to the lowest entry. The
    // outputs are written after all three results are known, so a refusal leaves them untouched.
    if (*dataRate < 0 || *channels < 0 || *sampleRate < 0)
        return false;
    const bool aac = encoder == LYREncoderAAC;
    // Each step uses the value already snapped, not the caller's. AAC at 320000, 1 channel, 22050
    // Hz keeps 320000, moves to 2 channels because that row has no mono, then to 44100, the lowest
    // stereo rate there.
    const qint64 d = snapInList(aac ? LYRAACDataRates() : LYRHEAACDataRates(), *dataRate);
    const qint64 c = snapInList(aac ? LYRAACChannelsForDataRate(d) : LYRHEAACChannelsForDataRate(d), *channels);
    const qint64 s = snapInList(aac ? LYRAACSampleRatesForDataRateAndChannels(d, c)
                                    : LYRHEAACSampleRatesForDataRateAndChannels(d, c),
                                *sampleRate);
    *dataRate = d;
    *channels = c;
    *sampleRate = s;
    return true;
}

QString LYRAudioSettingsDescription(qint64 channels, qint64 sampleRate, qint64 dataRate, bool passthrough)
{
    QString rate;
    // The offered rates have fixed spellings, so 48000 reads "48" and 11025 keeps its third
    // decimal. Others get two decimals: 96000 reads "96.00".
    switch (sampleRate) {
    case 8000: rate = QStringLiteral("8"); break;
    case 11025: rate = QStringLiteral("11.025"); break;
    case 12000: rate = QStringLiteral("12"); break;
    case 16000: rate = QStringLiteral("16"); break;
    case 22050: rate = QStringLiteral("22.05"); break;
    case 24000: rate = QStringLiteral("24"); break;
    case 32000: rate = QStringLiteral("32"); break;
    case 44100: rate = QStringLiteral("44.1"); break;
    case 48000: rate = QStringLiteral("48"); break;
    default: rate = QString::asprintf("%.2f", double(sampleRate) / 1000.0); break;
    }
    // The data rate is rounded to whole kilobits, so 127999 shows as 128. One channel reads as
    // mono and any other count as stereo. The last two texts go in through a single arg() call, so
    // a percent sign in a translation is not taken for a placeholder.
    QString text = QStringLiteral("%1 Kbps, %2, %3 kHz")
                       .arg(qint64(std::llround(double(dataRate) / 1000.0)))
                       .arg(channels == 1 ? tr("Mono") : tr("Stereo"), rate);
    if (passthrough)
        text += QStringLiteral(", ") + tr("Pass through");
    return text;
}

QString LYRAudioCodecName(quint32 code)
{
    struct Entry {
        quint32 code;
        const char* name;
    };
    // The names are shown as written, without translation; only the fallback text goes through
    // tr(). Two codes are plain numbers because they contain a zero byte, which printable
    // characters cannot express.
    static const Entry table[] = {
        {LYRFourCharCode("lpcm"), "Linear PCM"}, {LYRFourCharCode("ac-3"), "AC-3"},
        {LYRFourCharCode("cac3"), "AC-3"}, {LYRFourCharCode("ima4"), "IMA 4:1 ADPCM"},
        {LYRFourCharCode("aac "), "AAC-LC"}, {LYRFourCharCode("celp"), "CELP"},
        {LYRFourCharCode("hvxc"), "HVXC"}, {LYRFourCharCode("twvq"), "TwinVQ"},
        {LYRFourCharCode("MAC3"), "Mace 3:1"}, {LYRFourCharCode("MAC6"), "Mace 6:1"},
        {LYRFourCharCode("ulaw"), "µLaw 2:1"}, {LYRFourCharCode("alaw"), "aLaw 2:1"},
        {LYRFourCharCode("QDMC"), "QDesign Music"}, {LYRFourCharCode("QDM2"), "QDesign2 Music"},
        {LYRFourCharCode("Qclp"), "QUALCOMM PureVoice"}, {LYRFourCharCode(".mp1"), "MPEG Layer 1"},
        {LYRFourCharCode(".mp2"), "MPEG Layer 2"}, {LYRFourCharCode(".mp3"), "MPEG Layer 3"},
        {LYRFourCharCode("time"), "IOAudioTimeStamps"}, {LYRFourCharCode("midi"), "MIDI"},
        {LYRFourCharCode("apvs"), "Value Stream"}, {LYRFourCharCode("alac"), "Apple Lossless"},
        {LYRFourCharCode("aach"), "HE-AAC"}, {LYRFourCharCode("aacl"), "AAC-LD"},
        {LYRFourCharCode("aace"), "AAC-ELD"}, {LYRFourCharCode("aacf"), "AAC-ELD"},
        {LYRFourCharCode("aacp"), "HE-AAC 2"}, {LYRFourCharCode("aacs"), "MPEG-4 Spatial Audio"},
        {LYRFourCharCode("samr"), "AMR"}, {LYRFourCharCode("sawb"), "AMR Wide Band"},
        {LYRFourCharCode("AUDB"), "Audible"}, {LYRFourCharCode("ilbc"), "iLBC"},
        {0x6D730011u, "DVI/Intel IMA"}, {0x6D730031u, "Microsoft GSM"},
        {LYRFourCharCode("aes3"), "AES3"}, {LYRFourCharCode("ec-3"), "Enhanced AC-3"},
        {LYRFourCharCode("flac"), "FLAC"}, {LYRFourCharCode("opus"), "Opus"},
    };
    for (const Entry& e : table)
        if (e.code == code)
            return QString::fromUtf8(e.name);
    return tr("Not available");
}

QVariantMap QKID3v1TagAtPath(const QString& path)
{
    QFile file(path);
    // The size test comes before the seek, as a file under 128 bytes would give a negative offset.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 128 || !file.seek(file.size() - 128))
        return {};
    const QByteArray tag = file.read(128);
    if (tag.size() != 128 || !tag.startsWith("TAG"))
        return {};

    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Testing the stored object tells an unset preference from a stored 0, which integerForKey()
    // alone could not do.
    const quint32 encoding = defaults.objectForKey(QStringLiteral("ID3v1StringEncoding")).isValid()
                                 ? quint32(defaults.integerForKey(QStringLiteral("ID3v1StringEncoding")))
                                 : platform::TextEncoding::ISOLatin1;
    // A field that does not decode in the chosen encoding reads as empty text.
    auto decode = [&](const QByteArray& bytes) {
        return platform::TextEncoding::decode(bytes, encoding).value_or(QString());
    };
    // Cuts the field at its first zero byte, so whatever follows the terminator never reaches the
    // decoder; a field that fills its whole length needs no terminator.
    auto field = [&](int offset, int length) {
        QByteArray bytes = tag.mid(offset, length);
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        return decode(bytes);
    };

    QVariantMap fields;
    fields.insert(QStringLiteral("title"), field(3, 30));
    fields.insert(QStringLiteral("artist"), field(33, 30));
    fields.insert(QStringLiteral("album"), field(63, 30));
    fields.insert(QStringLiteral("year"), field(93, 4));
    // A zero at byte 125 marks the ID3v1.1 layout: the comment shrinks from 30 to 28 bytes and
    // byte 126 holds the track number. Otherwise that byte is comment text, and -1 reports that no
    // track is stored.
    if (tag.at(125) != 0) {
        fields.insert(QStringLiteral("comments"), decode(tag.mid(97, 30)));
        fields.insert(QStringLiteral("track"), qint64(-1));
    } else {
        fields.insert(QStringLiteral("comments"), decode(tag.mid(97, 28)));
        fields.insert(QStringLiteral("track"), qint64(quint8(tag.at(126))));
    }
    // The cast to quint8 comes first because char may be signed; without it 255 would read as -1
    // and genres from 128 up as negative numbers. 255 means no genre and is reported as -1.
    const int genre = quint8(tag.at(127));
    fields.insert(QStringLiteral("genre"), qint64(genre == 255 ? -1 : genre));
    return fields;
}

// --- Elementary stream descriptors, AAC pass-through and sample probes ---------------------------------

namespace {

// ISO/IEC 14496-1 8.3.3: a descriptor length is up to four bytes of seven bits, most significant first,
// ending after a byte whose top bit is clear.
qint64 readDescriptorLength(QKBitstream& bits)
{
    // The bytes 0x81 0x00 give 1 * 128 + 0 = 128, and the padded form 0x80 0x80 0x80 0x22 gives
    // 34. A fourth byte ends the length even with its top bit set, so the result stays below 2^28.
    qint64 length = 0;
    for (int i = 0; i < 4; ++i) {
        const quint8 byte = bits.readByte();
        length = (length << 7) | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    return length;
}

// The result is in bits while descriptor lengths are in bytes, hence the factor of 8 in the
// comparisons below.
qint64 bitsLeft(const QKBitstream& bits)
{
    return bits.length() - bits.location();
}

} // namespace

// Moves forward through the nested descriptors in one pass, so each read relies on the position
// left by the one before. A wrong tag, short length or unsupported value ends the parse with an
// empty map, never a partial one.
QVariantMap LYRESDSAttributesFromMagicCookie(const QByteArray& cookie)
{
    if (cookie.isEmpty())
        return {};
    QKBitstream bits(cookie);
    if (bitsLeft(bits) < 40)
        return {};
    // ISO/IEC 14496-1 7.2.6.5: ES_DescrTag 3, then ES_ID (16 bits) and the flags byte.
    if (bits.readByte() == 3) {
        if (readDescriptorLength(bits) < 20)
            return {};
        bits.skipBytes(3);
    } else {
        // Without the tag, the byte just read was the first half of the stream identifier; two
        // more bytes reach the same position as the other branch.
        bits.skipBytes(2);
    }
    // 7.2.6.6: DecoderConfigDescrTag 4: objectTypeIndication, streamType, bufferSizeDB, maxBitrate, avgBitrate.
    if (bitsLeft(bits) < 40 || bits.readByte() != 4)
        return {};
    qint64 length = readDescriptorLength(bits);
    // 13 bytes is the fixed part read below: 1 + 1 + 3 skipped, then two bit rates of 4 each.
    if (length < 13 || length * 8 > bitsLeft(bits))
        return {};
    bits.skipBytes(5);
    const qint64 maxBitrate = qint64(bits.readBits(32));
    const qint64 averageBitrate = qint64(bits.readBits(32));
    // 7.2.6.7: DecSpecificInfoTag 5 holding the AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1).
    if (bitsLeft(bits) < 40 || bits.readByte() != 5)
        return {};
    length = readDescriptorLength(bits);
    if (length < 2 || length * 8 > bitsLeft(bits))
        return {};
    // These fields take 5 + 4 + 4 = 13 bits, which is why two bytes suffice. The bytes 0x12 0x10
    // split into 2, 4 and 2: object type 2, 44100 Hz, two channels.
    const qint64 objectType = qint64(bits.readBits(5));
    const quint64 frequencyIndex = bits.readBits(4);
    const quint64 channelConfiguration = bits.readBits(4);
    static const qint64 kFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                          22050, 16000, 12000, 11025, 8000,  7350};
    static const qint64 kChannels[] = {0, 1, 2, 3, 4, 5, 6, 8};
    // This guards both table lookups. Frequency indexes above 12 have no entry, and configuration
    // 0 names no channel count; configuration 7 means eight channels, so the count is looked up
    // rather than used directly.
    if (frequencyIndex > 12 || channelConfiguration == 0 || channelConfiguration > 7)
        return {};
    return {
        {LYRESDSObjectTypeAttribute, objectType},
        {LYRESDSAverageBitrateAttribute, averageBitrate},
        {LYRESDSMaxBitrateAttribute, maxBitrate},
        {LYRESDSSampleFrequencyAttribute, kFrequencies[frequencyIndex]},
        {LYRESDSChannelCountAttribute, kChannels[channelConfiguration]},
    };
}

QVariantMap LYRAACPassthroughParametersOfTrack(const platform::AssetTrack& track)
{
    // With exactly one format description, a single set of parameters describes the whole track.
    if (track.formatDescriptionCount != 1 || track.formatCode != LYRFourCharCode("aac ") || track.channels > 2)
        return {};
    const QVariantMap esds = LYRESDSAttributesFromMagicCookie(track.elementaryStreamDescriptor);
    // Object type 2 is AAC-LC; other AAC variants are turned away even though the track's format
    // code matched.
    if (esds.isEmpty() || esds.value(LYRESDSObjectTypeAttribute).toLongLong() != 2)
        return {};
    const qint64 average = esds.value(LYRESDSAverageBitrateAttribute).toLongLong();
    const qint64 maximum = esds.value(LYRESDSMaxBitrateAttribute).toLongLong();
    // An average of 0 means the stream states none, so the maximum stands in for it; "maxDataRate"
    // carries the maximum in either case.
    return {
        {QStringLiteral("dataRate"), average != 0 ? average : maximum},
        {QStringLiteral("sampleRate"), esds.value(LYRESDSSampleFrequencyAttribute)},
        {QStringLiteral("channels"), esds.value(LYRESDSChannelCountAttribute)},
        {QStringLiteral("maxDataRate"), maximum},
    };
}

bool LYRTrackHasSamples(const LYRAVAsset& asset, const platform::AssetTrack& track)
{
    // Probes the track's entire time range through an iterator that lives only for this call.
    LYRSampleIterator iterator(&asset, track, track.timeRange, {});
    return iterator.hasSamples();
}

QKTimeIntervalFormatter* LYRSharedDurationFormatter()
{
    // A function-local static is created once, under the language's own lock.
    static QKTimeIntervalFormatter formatter(0, 2, 0.0, 4294967295.0, QStringLiteral(":"), 0);
    // The static object keeps ownership, so callers must not delete the pointer. All of them share
    // it, and a setting changed through it would affect every other user.
    return &formatter;
}
