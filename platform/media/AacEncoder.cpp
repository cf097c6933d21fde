/*
 * Wraps the FDK AAC library as a push encoder: PCM goes in, and finished access units go straight
 * to the caller's handler. create() checks and applies the settings, and refuses them rather than
 * adjust them. encodeFloat() converts its input in chunks and passes them to encode(); encode()
 * and flush() both drive the library through Private::step(), which fills one shared output buffer
 * and counts the packets. The order of calls is create(), any number of encode calls, then
 * flush(), after which new audio is refused.
 */
#include "platform/media/AacEncoder.h"

#include <fdk-aac/aacenc_lib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

QString fdkErrorName(AACENC_ERROR e)
{
    switch (e) {
    case AACENC_OK: return QStringLiteral("no error");
    case AACENC_INVALID_HANDLE: return QStringLiteral("invalid handle");
    case AACENC_MEMORY_ERROR: return QStringLiteral("out of memory");
    case AACENC_UNSUPPORTED_PARAMETER: return QStringLiteral("unsupported parameter");
    case AACENC_INVALID_CONFIG: return QStringLiteral("invalid configuration");
    case AACENC_INIT_ERROR: return QStringLiteral("initialisation error");
    case AACENC_INIT_AAC_ERROR: return QStringLiteral("AAC initialisation error");
    case AACENC_INIT_SBR_ERROR: return QStringLiteral("SBR initialisation error");
    case AACENC_INIT_TP_ERROR: return QStringLiteral("transport initialisation error");
    case AACENC_INIT_META_ERROR: return QStringLiteral("metadata initialisation error");
    case AACENC_INIT_MPS_ERROR: return QStringLiteral("MPS initialisation error");
    case AACENC_ENCODE_ERROR: return QStringLiteral("encoding error");
    case AACENC_ENCODE_EOF: return QStringLiteral("end of stream");
    }
    // Codes without a case of their own end up here in hexadecimal: a value of 255 reads "error
    // 0xff".
    return QStringLiteral("error 0x%1").arg(int(e), 0, 16);
}

QString describe(const AacEncoder::Settings& s)
{
    // The default settings read "AAC-LC at 64000 bit/s, stereo, 44100 Hz". The "%1 channels" form
    // serves the message about a channel count that create() refuses.
    return QStringLiteral("%1 at %2 bit/s, %3, %4 Hz")
        .arg(s.profile == AacEncoder::Profile::HeAac ? QStringLiteral("HE-AAC") : QStringLiteral("AAC-LC"))
        .arg(s.bitRate)
        .arg(s.channels == 1 ? QStringLiteral("mono") : s.channels == 2 ? QStringLiteral("stereo")
                                                                          : QStringLiteral("%1 channels").arg(s.channels))
        .arg(s.sampleRate);
}

Error settingsError(const AacEncoder::Settings& s, const QString& reason)
{
    return Error::make(AacEncoderErrorDomain, AacEncoder::UnsupportedSettingsError,
                       QStringLiteral("The AAC encoder can't encode %1.").arg(describe(s)), reason);
}

} // namespace

// State of one encoder. It owns the library handle, so dropping a half-configured Private on one
// of create()'s error paths also closes the library's encoder.
struct AacEncoder::Private {
    HANDLE_AACENCODER handle = nullptr;
    Settings settings;
    // Filled by create() once the configuration is applied; frame length, delay, decoder config
    // and maximum packet size are all answered from it.
    AACENC_InfoStruct info {};
    // Reused for every access unit, so the pointer a packet handler receives holds that unit only
    // until the next step().
    std::vector<uchar> out;
    std::vector<qint16> conversion;
    // Counted per channel, not in samples: 2048 stereo samples add 1024.
    qint64 framesConsumed = 0;
    qint64 packetsProduced = 0;
    bool flushed = false;

    ~Private()
    {
        if (handle)
            aacEncClose(&handle);
    }

    // One call of the library; hands out the access unit it completes, if any.
    AACENC_ERROR step(const qint16* samples, int sampleCount, int* consumed, const PacketHandler& onPacket, bool* stop)
    {
        // The descriptor wants a pointer to a non-const buffer pointer, although the samples are
        // only input.
        void* inPtr = const_cast<qint16*>(samples);
        // Buffer sizes are in bytes while the counts in the arguments are in samples: 1024 stereo
        // frames are 2048 samples and 4096 bytes.
        INT inId = IN_AUDIO_DATA, inSize = sampleCount * int(sizeof(qint16)), inElSize = sizeof(qint16);
        AACENC_BufDesc inDesc { 1, &inPtr, &inId, &inSize, &inElSize };
        void* outPtr = out.data();
        INT outId = OUT_BITSTREAM_DATA, outSize = INT(out.size()), outElSize = 1;
        AACENC_BufDesc outDesc { 1, &outPtr, &outId, &outSize, &outElSize };
        // A sample count of -1 tells the library that the input has ended, which is how flush()
        // drains it by passing null samples.
        AACENC_InArgs inArgs { samples ? sampleCount : -1, 0 };
        AACENC_OutArgs outArgs {};
        const AACENC_ERROR e = aacEncEncode(handle, samples ? &inDesc : nullptr, &outDesc, &inArgs, &outArgs);
        // The library may take fewer samples than offered; the caller must advance by this number
        // and offer the rest again.
        if (consumed)
            *consumed = outArgs.numInSamples;
        // A successful call may complete no access unit, as the library first gathers a whole
        // frame. The unit is counted before the handler sees it, so one that the handler answers
        // with false still counts.
        if (e == AACENC_OK && outArgs.numOutBytes > 0) {
            ++packetsProduced;
            if (!onPacket(out.data(), outArgs.numOutBytes))
                *stop = true;
        }
        return e;
    }
};

AacEncoder::AacEncoder(std::unique_ptr<Private> p) : d(std::move(p)) {}
AacEncoder::~AacEncoder() = default;

std::unique_ptr<AacEncoder> AacEncoder::create(const Settings& s, Error* error)
{
    resetError(error);
    if (s.channels != 1 && s.channels != 2) {
        setError(error, settingsError(s, QStringLiteral("Only mono and stereo are supported.")));
        return nullptr;
    }
    // The library takes the rate as an unsigned 32-bit number; a larger value would be cut short
    // by the cast below.
    if (s.bitRate <= 0 || s.bitRate > 0xFFFFFFFFLL) {
        setError(error, settingsError(s, QStringLiteral("The bit rate is out of range.")));
        return nullptr;
    }
    // The library takes only the rates of the MPEG-4 sampling frequency table (ISO/IEC 14496-3
    // 1.6.3.4) and stops the process with a division by zero on some others, so they never reach it.
    static constexpr int kRates[] = { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 64000, 88200, 96000 };
    if (std::find(std::begin(kRates), std::end(kRates), s.sampleRate) == std::end(kRates)) {
        setError(error, settingsError(s, QStringLiteral("The sample rate %1 Hz is not an MPEG-4 audio sample rate.").arg(s.sampleRate)));
        return nullptr;
    }
    auto p = std::make_unique<Private>();
    p->settings = s;
    const bool he = s.profile == Profile::HeAac;
    // HE-AAC needs the SBR module besides the AAC core, so the modules are chosen here, before the
    // object type is set.
    AACENC_ERROR e = aacEncOpen(&p->handle, he ? 0x03 : 0x01, UINT(s.channels));
    if (e != AACENC_OK) {
        // Keeps the destructor from closing a handle that was never opened.
        p->handle = nullptr;
        setError(error, settingsError(s, fdkErrorName(e)));
        return nullptr;
    }
    const std::pair<AACENC_PARAM, UINT> params[] = {
        { AACENC_AOT, he ? 5u : 2u },            // ISO/IEC 14496-3 1.5.1.1: 2 = AAC LC, 5 = SBR
        { AACENC_SAMPLERATE, UINT(s.sampleRate) },
        { AACENC_CHANNELMODE, s.channels == 1 ? UINT(MODE_1) : UINT(MODE_2) },
        { AACENC_CHANNELORDER, 1u },             // interleaved in WAV order
        { AACENC_BITRATEMODE, 0u },              // constant bit rate
        { AACENC_BITRATE, UINT(s.bitRate) },
        { AACENC_TRANSMUX, UINT(TT_MP4_RAW) },   // raw access units for an MPEG-4 file
        { AACENC_SIGNALING_MODE, he ? 2u : 0u }, // HE-AAC: explicit hierarchical, object type 5 in the config
        { AACENC_AFTERBURNER, 1u },
    };
    for (const auto& [param, value] : params) {
        e = aacEncoder_SetParam(p->handle, param, value);
        if (e != AACENC_OK) {
            setError(error, settingsError(s, QStringLiteral("Parameter 0x%1 = %2 refused: %3")
                                                 .arg(int(param), 0, 16).arg(value).arg(fdkErrorName(e))));
            return nullptr;
        }
    }
    e = aacEncEncode(p->handle, nullptr, nullptr, nullptr, nullptr); // applies the configuration
    if (e != AACENC_OK) {
        setError(error, settingsError(s, fdkErrorName(e)));
        return nullptr;
    }
    // Must follow the call that applies the configuration, since frame length, delay and decoder
    // config depend on it. An empty config or frame length counts as a failed initialisation even
    // when the library reports success.
    e = aacEncInfo(p->handle, &p->info);
    if (e != AACENC_OK || p->info.confSize == 0 || p->info.frameLength == 0) {
        setError(error, settingsError(s, fdkErrorName(e == AACENC_OK ? AACENC_INIT_ERROR : e)));
        return nullptr;
    }
    // The library moves an unsuitable bit rate silently; a silent change would break the promise of the
    // settings, so it counts as a refusal.
    const UINT effective = aacEncoder_GetParam(p->handle, AACENC_BITRATE);
    if (qint64(effective) != s.bitRate) {
        setError(error, settingsError(s, QStringLiteral("The encoder would use %1 bit/s instead.").arg(effective)));
        return nullptr;
    }
    // Sized once, to the library's own upper bound but at least 8192 bytes; step() never grows it.
    p->out.resize(std::max<UINT>(p->info.maxOutBufBytes, 8192));
    return std::unique_ptr<AacEncoder>(new AacEncoder(std::move(p)));
}

const AacEncoder::Settings& AacEncoder::settings() const { return d->settings; }
int AacEncoder::frameLength() const { return int(d->info.frameLength); }
int AacEncoder::encoderDelay() const { return int(d->info.nDelay); }
QByteArray AacEncoder::audioSpecificConfig() const
{
    return QByteArray(reinterpret_cast<const char*>(d->info.confBuf), int(d->info.confSize));
}
int AacEncoder::maxPacketSize() const { return int(d->info.maxOutBufBytes); }
qint64 AacEncoder::framesConsumed() const { return d->framesConsumed; }
qint64 AacEncoder::packetsProduced() const { return d->packetsProduced; }

bool AacEncoder::encode(const qint16* interleaved, qint64 frames, const PacketHandler& onPacket, Error* error)
{
    resetError(error);
    // Zero frames are accepted even with a null pointer and do nothing; audio after flush() is
    // refused because the library has already been told that the input ended.
    if (d->flushed || frames < 0 || (frames > 0 && !interleaved)) {
        setError(error, Error::make(AacEncoderErrorDomain, BadInputError,
                                    QStringLiteral("The AAC encoder was given no valid audio.")));
        return false;
    }
    const int channels = d->settings.channels;
    qint64 remaining = frames * channels;
    const qint16* p = interleaved;
    while (remaining > 0) {
        // Limits one call to 1048576 samples, so that the byte size fits the library's integers,
        // and rounds down to whole frames.
        const int chunk = int(std::min<qint64>(remaining, 1 << 20)) / channels * channels;
        int consumed = 0;
        bool stop = false;
        const AACENC_ERROR e = d->step(p, chunk, &consumed, onPacket, &stop);
        if (e != AACENC_OK) {
            setError(error, Error::make(AacEncoderErrorDomain, EncodingFailedError,
                                        QStringLiteral("The AAC encoder failed."), fdkErrorName(e)));
            return false;
        }
        // Pointer and remainder move in samples, the public counter in frames. The input just
        // taken is counted before a stop from the handler is honoured.
        p += consumed;
        remaining -= consumed;
        d->framesConsumed += consumed / channels;
        if (stop)
            return false;
    }
    return true;
}

bool AacEncoder::encodeFloat(const float* interleaved, qint64 frames, const PacketHandler& onPacket, Error* error)
{
    resetError(error);
    // Leaves the refusal to encode(), so that both entry points report the same error, and keeps
    // the conversion from reading a null pointer.
    if (frames > 0 && !interleaved)
        return encode(nullptr, frames, onPacket, error);
    const int channels = d->settings.channels;
    constexpr qint64 kChunkFrames = 4096;
    d->conversion.resize(size_t(kChunkFrames * channels));
    // 10000 frames go through as 4096, 4096 and 1808. The first chunk that fails or is stopped
    // ends the loop, with the error that encode() set, if any.
    for (qint64 done = 0; done < frames;) {
        const qint64 n = std::min(kChunkFrames, frames - done);
        convertFloat(interleaved + done * channels, d->conversion.data(), n * channels);
        if (!encode(d->conversion.data(), n, onPacket, error))
            return false;
        done += n;
    }
    return true;
}

void AacEncoder::convertFloat(const float* from, qint16* to, qint64 samples)
{
    // The scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, so -32768 never comes out.
    // Clamping first keeps louder input from wrapping around in the 16-bit cast.
    for (qint64 i = 0; i < samples; ++i)
        to[i] = qint16(std::lrint(std::clamp(from[i], -1.0f, 1.0f) * 32767.0f));
}

bool AacEncoder::flush(const PacketHandler& onPacket, Error* error)
{
    resetError(error);
    if (d->flushed)
        return true;
    // Set before draining, so encode() refuses input even if the handler stops the flush or the
    // library fails; a further flush() then answers true without doing anything.
    d->flushed = true;
    for (;;) {
        bool stop = false;
        const AACENC_ERROR e = d->step(nullptr, 0, nullptr, onPacket, &stop);
        // The end-of-stream code is the normal way out of the loop: until then, calls without
        // input may still deliver access units.
        if (e == AACENC_ENCODE_EOF)
            return true;
        if (e != AACENC_OK) {
            setError(error, Error::make(AacEncoderErrorDomain, EncodingFailedError,
                                        QStringLiteral("The AAC encoder failed at the end of the audio."),
                                        fdkErrorName(e)));
            return false;
        }
        if (stop)
            return false;
    }
}

} // namespace platform
