#include "platform/media/AacNoiseCheck.h"

#include <optional>

namespace platform::media_detail {

namespace {

class Bits {
public:
    Bits(const uint8_t* data, int size) : m_data(data), m_bits(qint64(size) * 8) {}
    // The next `count` bits (up to 24), or -1 past the end.
    int take(int count)
    {
        if (m_at + count > m_bits)
            return -1;
        int value = 0;
        for (int i = 0; i < count; ++i, ++m_at)
            value = (value << 1) | ((m_data[m_at >> 3] >> (7 - (m_at & 7))) & 1);
        return value;
    }
    bool skipBytes(qint64 count)
    {
        m_at += count * 8;
        return m_at <= m_bits;
    }
    void alignToByte() { m_at = (m_at + 7) & ~qint64(7); }

private:
    const uint8_t* m_data;
    qint64 m_bits;
    qint64 m_at = 0;
};

// Syntactic element IDs (ISO/IEC 14496-3 Table 4.85) and codebooks (Table 4.87).
constexpr int kSingleChannelElement = 0;
constexpr int kDataStreamElement = 4;
constexpr int kFillElement = 6;
constexpr int kEndElement = 7;
constexpr int kReservedCodebook = 12;
constexpr int kNoiseCodebook = 13;
constexpr int kEightShortSequence = 2;

// Data and fill elements before the channel may be passed over: their length is stated. Nothing when
// the single channel element follows; else the answer, for a block that ends or holds another element.
std::optional<AacNoise> passOverElementsBeforeTheChannel(Bits& bits)
{
    for (;;) {
        const int id = bits.take(3);
        if (id == kSingleChannelElement)
            return std::nullopt;
        if (id == kEndElement)
            return AacNoise::None;
        if (id == kDataStreamElement) {
            bits.take(4); // element_instance_tag
            const int align = bits.take(1);
            int count = bits.take(8);
            if (count == 255)
                count += bits.take(8);
            if (align == 1)
                bits.alignToByte();
            if (count < 0 || !bits.skipBytes(count))
                return AacNoise::Unknown;
        } else if (id == kFillElement) {
            int count = bits.take(4);
            if (count == 15)
                count += bits.take(8) - 1;
            if (count < 0 || !bits.skipBytes(count))
                return AacNoise::Unknown;
        } else {
            return AacNoise::Unknown;
        }
    }
}

struct IcsInfo {
    int windowSequence = 0;
    int maxBands = 0;
    int groups = 1; // window groups
};

// 4.4.2.7 individual_channel_stream: element_instance_tag, global_gain, then ics_info (4.4.2.1).
std::optional<IcsInfo> readIcsInfo(Bits& bits)
{
    if (bits.take(4) < 0 || bits.take(8) < 0 || bits.take(1) != 0)
        return std::nullopt;
    IcsInfo info;
    info.windowSequence = bits.take(2);
    bits.take(1); // window_shape
    if (info.windowSequence == kEightShortSequence) {
        info.maxBands = bits.take(4);
        const int grouping = bits.take(7);
        if (grouping < 0)
            return std::nullopt;
        for (int i = 6; i >= 0; --i)
            if (!(grouping & (1 << i)))
                ++info.groups;
    } else {
        info.maxBands = bits.take(6);
        // Prediction belongs to other profiles than AAC-LC.
        if (bits.take(1) != 0)
            return std::nullopt;
    }
    if (info.windowSequence < 0 || info.maxBands < 0)
        return std::nullopt;
    return info;
}

// 4.4.2.7 section_data: per window group, sections of a codebook over a run of bands.
AacNoise sectionsUseNoise(Bits& bits, const IcsInfo& info)
{
    const int lengthBits = info.windowSequence == kEightShortSequence ? 3 : 5;
    const int escape = (1 << lengthBits) - 1;
    for (int g = 0; g < info.groups; ++g) {
        for (int band = 0; band < info.maxBands;) {
            const int codebook = bits.take(4);
            if (codebook < 0 || codebook == kReservedCodebook)
                return AacNoise::Unknown;
            if (codebook == kNoiseCodebook)
                return AacNoise::Noise;
            int length = 0;
            int increment = 0;
            do {
                increment = bits.take(lengthBits);
                if (increment < 0)
                    return AacNoise::Unknown;
                length += increment;
            } while (increment == escape);
            if (length == 0 || band + length > info.maxBands)
                return AacNoise::Unknown;
            band += length;
        }
    }
    return AacNoise::None;
}

} // namespace

AacNoise aacBlockUsesNoise(const uint8_t* data, int size)
{
    Bits bits(data, size);
    if (const std::optional<AacNoise> before = passOverElementsBeforeTheChannel(bits))
        return *before;
    const std::optional<IcsInfo> info = readIcsInfo(bits);
    return info ? sectionsUseNoise(bits, *info) : AacNoise::Unknown;
}

int adtsMonoFormatOf(const uint8_t* data, int size)
{
    // 1.A.2.2.1 adts_fixed_header and adts_variable_header: syncword, ID, layer, protection_absent,
    // profile (object type - 1), sampling_frequency_index, private bit, channel_configuration, ...,
    // number_of_raw_data_blocks_in_frame last.
    if (size < 7 || data[0] != 0xFF || (data[1] & 0xF6) != 0xF0)
        return -1;
    const int profile = data[2] >> 6;
    const int frequencyIndex = (data[2] >> 2) & 0xF;
    const int channels = ((data[2] & 1) << 2) | (data[3] >> 6);
    const int blocks = data[6] & 3;
    if (profile != 1 || channels != 1 || blocks != 0)
        return -1;
    return frequencyIndex;
}

AacNoise adtsBlockUsesNoise(const uint8_t* data, int size)
{
    if (adtsMonoFormatOf(data, size) < 0)
        return AacNoise::Unknown;
    // A frame of one block carries its CRC (protection_absent 0) right after the header.
    const int header = (data[1] & 1) ? 7 : 9;
    if (size <= header)
        return AacNoise::Unknown;
    return aacBlockUsesNoise(data + header, size - header);
}

} // namespace platform::media_detail
