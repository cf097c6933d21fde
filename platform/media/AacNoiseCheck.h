#pragma once
// Internal to platform/media: whether blocks of a mono AAC-LC stream use perceptual noise substitution
// (ISO/IEC 14496-3 4.6.13), read from their section data alone, without decoding. The decoder fills
// noise bands from a random state that lives as long as it does, so a stream that uses them decodes
// differently from the middle than from the start.
#include <QtGlobal>

#include <cstdint>

namespace platform::media_detail {

enum class AacNoise { None, Noise, Unknown };

// The bytes of a block that hold its first channel element's section data at the most.
inline constexpr int kAacSectionBytes = 256;

// A raw data block (ISO/IEC 14496-3 4.4.2.1) whose first channel element is a single channel element:
// None when no section of it uses the noise codebook; Unknown when the block holds something else first
// or cannot be read.
AacNoise aacBlockUsesNoise(const uint8_t* data, int size);

// An ADTS frame (ISO/IEC 14496-3 1.A.2.2) of one block of mono AAC-LC: its sampling frequency index;
// -1 for any other frame.
int adtsMonoFormatOf(const uint8_t* data, int size);
// The same check as aacBlockUsesNoise for the block of such a frame.
AacNoise adtsBlockUsesNoise(const uint8_t* data, int size);

} // namespace platform::media_detail
