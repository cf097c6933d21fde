#pragma once
// AAC-LC and HE-AAC encoding of interleaved PCM into raw MPEG-4 access units (no ADTS headers), as
// stored in an MPEG-4 file's 'mdat'. One encoder per stream; not thread-safe, use it from one thread
// at a time.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace platform {

inline const QString AacEncoderErrorDomain = QStringLiteral("LyrwellAacEncoderErrorDomain");

class AacEncoder {
public:
    enum class Profile {
        AacLc,  // MPEG-4 audio object type 2, 1024 PCM frames per access unit
        HeAac,  // object type 5 (SBR, explicit signalling), 2048 PCM frames per access unit
    };

    struct Settings {
        Profile profile = Profile::AacLc;
        qint64 bitRate = 64000;     // bits per second, constant bit rate
        int channels = 2;           // 1 or 2
        int sampleRate = 44100;     // Hz, the rate of the PCM fed in and of the decoded output
    };

    // Error codes of AacEncoderErrorDomain.
    enum ErrorCode {
        UnsupportedSettingsError = 1, // the library refuses the combination
        EncodingFailedError = 2,
        BadInputError = 3,
    };

    // One access unit: `frames` PCM frames of output (frameLength(), the last one too).
    using PacketHandler = std::function<bool(const uchar* data, int size)>;

    // Null with `error` filled when the library refuses the settings.
    static std::unique_ptr<AacEncoder> create(const Settings& settings, Error* error = nullptr);
    ~AacEncoder();
    AacEncoder(const AacEncoder&) = delete;
    AacEncoder& operator=(const AacEncoder&) = delete;

    const Settings& settings() const;
    // PCM frames (per channel, at the input rate) that one access unit stands for.
    int frameLength() const;
    // Frames of priming that the decoded stream starts with, as the library states it; a player skips
    // them (the MPEG-4 writer records them in the edit list).
    int encoderDelay() const;
    // ISO/IEC 14496-3 1.6.2.1 AudioSpecificConfig, the decoder-specific info of the 'esds'.
    QByteArray audioSpecificConfig() const;
    // Upper bound of one access unit's size in bytes.
    int maxPacketSize() const;

    // Feeds interleaved signed 16-bit PCM (`frames` frames of settings().channels samples each) and hands
    // every completed access unit to `onPacket`, in order. A handler answering false stops encoding and
    // the call answers false without an error of its own.
    bool encode(const qint16* interleaved, qint64 frames, const PacketHandler& onPacket, Error* error = nullptr);
    // The same for interleaved float PCM in [-1, 1] (clipped outside).
    bool encodeFloat(const float* interleaved, qint64 frames, const PacketHandler& onPacket, Error* error = nullptr);
    // The conversion encodeFloat() applies: clipped to [-1, 1], scaled and rounded to the nearest.
    static void convertFloat(const float* from, qint16* to, qint64 samples);
    // Encodes what is still buffered, including the delay lines; after it the encoder takes no more input.
    bool flush(const PacketHandler& onPacket, Error* error = nullptr);

    // PCM frames fed so far and access units handed out so far.
    qint64 framesConsumed() const;
    qint64 packetsProduced() const;

private:
    struct Private;
    explicit AacEncoder(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace platform
