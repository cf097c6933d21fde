#pragma once
// Four-character format codes as the program compares them ('aac ', 'aach', '.mp3', 'lpcm', ...), and the
// sample formats a reader can deliver.
#include <QString>
#include <QtGlobal>

namespace platform {

using FourCharCode = quint32;

// 'abcd' as the big-endian number 0x61626364.
constexpr FourCharCode fourCharCode(const char (&code)[5])
{
    return (FourCharCode(quint8(code[0])) << 24) | (FourCharCode(quint8(code[1])) << 16)
        | (FourCharCode(quint8(code[2])) << 8) | FourCharCode(quint8(code[3]));
}

// The code as four characters when they are printable, else as 0x%08X.
QString fourCharCodeString(FourCharCode code);

namespace AudioFormat {
inline constexpr FourCharCode LinearPCM = fourCharCode("lpcm");
inline constexpr FourCharCode MPEG4AAC = fourCharCode("aac ");
inline constexpr FourCharCode MPEG4AAC_HE = fourCharCode("aach");
inline constexpr FourCharCode MPEG4AAC_HE_V2 = fourCharCode("aacp");
inline constexpr FourCharCode MPEG4AAC_LD = fourCharCode("aacl");
inline constexpr FourCharCode MPEG4AAC_ELD = fourCharCode("aace");
inline constexpr FourCharCode MPEGLayer1 = fourCharCode(".mp1");
inline constexpr FourCharCode MPEGLayer2 = fourCharCode(".mp2");
inline constexpr FourCharCode MPEGLayer3 = fourCharCode(".mp3");
inline constexpr FourCharCode AppleLossless = fourCharCode("alac");
inline constexpr FourCharCode FLAC = fourCharCode("flac");
inline constexpr FourCharCode Opus = fourCharCode("opus");
inline constexpr FourCharCode AC3 = fourCharCode("ac-3");
inline constexpr FourCharCode EnhancedAC3 = fourCharCode("ec-3");
inline constexpr FourCharCode ULaw = fourCharCode("ulaw");
inline constexpr FourCharCode ALaw = fourCharCode("alaw");
inline constexpr FourCharCode IMA4 = fourCharCode("ima4");
inline constexpr FourCharCode AMR = fourCharCode("samr");
inline constexpr FourCharCode AMRWideBand = fourCharCode("sawb");
inline constexpr FourCharCode ILBC = fourCharCode("ilbc");
inline constexpr FourCharCode QDesign = fourCharCode("QDMC");
inline constexpr FourCharCode QDesign2 = fourCharCode("QDM2");
inline constexpr FourCharCode QUALCOMM = fourCharCode("Qclp");
inline constexpr FourCharCode MACE3 = fourCharCode("MAC3");
inline constexpr FourCharCode MACE6 = fourCharCode("MAC6");
// WAVE format tags under the 'ms' prefix.
inline constexpr FourCharCode DVIIntelIMA = 0x6D730011;
inline constexpr FourCharCode MicrosoftGSM = 0x6D730031;
inline constexpr FourCharCode WindowsMediaAudio1 = 0x6D730160;
inline constexpr FourCharCode WindowsMediaAudio2 = 0x6D730161;
inline constexpr FourCharCode WindowsMediaAudioPro = 0x6D730162;
inline constexpr FourCharCode Vorbis = fourCharCode("vorb");
} // namespace AudioFormat

namespace VideoFormat {
inline constexpr FourCharCode JPEG = fourCharCode("jpeg");
inline constexpr FourCharCode PNG = fourCharCode("png ");
inline constexpr FourCharCode H264 = fourCharCode("avc1");
inline constexpr FourCharCode HEVC = fourCharCode("hvc1");
inline constexpr FourCharCode MPEG4Video = fourCharCode("mp4v");
} // namespace VideoFormat

namespace TextFormat {
inline constexpr FourCharCode QuickTimeText = fourCharCode("text");
inline constexpr FourCharCode TimedText3GPP = fourCharCode("tx3g");
} // namespace TextFormat

// Sample layouts a PCM reader delivers; interleaved, native byte order.
enum class SampleFormat {
    Int16,   // signed 16-bit
    Int32,   // signed 32-bit
    Float32, // 32-bit float, full scale ±1.0
};

inline int bytesPerSample(SampleFormat f) { return f == SampleFormat::Int16 ? 2 : 4; }

// What a PCM reader delivers: sample rate (Hz), channel count and sample layout.
struct PcmFormat {
    int sampleRate = 44100;
    int channels = 2;
    SampleFormat sampleFormat = SampleFormat::Float32;

    int bytesPerFrame() const { return channels * bytesPerSample(sampleFormat); }
    bool operator==(const PcmFormat&) const = default;
};

} // namespace platform
