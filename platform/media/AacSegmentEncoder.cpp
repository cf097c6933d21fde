/*
 * Encodes one grid segment on an encoder of its own, dropping the access units of the pre-roll and
 * appending the wanted ones to the caller's buffers, with a cancel flag checked between feeds and
 * after packets.
 */
#include "platform/media/AacSegmentEncoder.h"

#include <limits>

namespace platform {

namespace {

// Frames fed to the encoder at a time, between looks at the cancel flag.
constexpr qint64 kFeedFrames = 16384;

} // namespace

bool encodeAacSegment(const AacEncoder::Settings& settings, const AacSegmentGrid& grid, qint64 s, const qint16* pcm,
                      qint64 frames, bool last, AacSegmentPackets* out, const std::atomic<bool>* cancelled, Error* error)
{
    resetError(error);
    const auto stopped = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    const std::unique_ptr<AacEncoder> encoder = AacEncoder::create(settings, error);
    if (!encoder)
        return false;
    // With 1024-frame units and three units of pre-roll this is 3; segment 0 has nothing before it
    // and skips none.
    const qint64 skip = (grid.start(s) - grid.begin(s)) / grid.frameLength;
    const qint64 keep = last ? std::numeric_limits<qint64>::max() : qint64(grid.segmentPackets);
    qint64 index = 0, kept = 0;
    const AacEncoder::PacketHandler collect = [&](const uchar* data, int size) {
        // Subtracting instead of adding avoids overflow, as the last segment's limit is the
        // largest qint64.
        if (index >= skip && index - skip < keep) {
            out->bytes.insert(out->bytes.end(), data, data + size);
            out->sizes.push_back(size);
            ++kept;
        }
        ++index;
        return !stopped();
    };
    const int channels = settings.channels;
    for (qint64 fed = 0; fed < frames; fed += kFeedFrames) {
        if (stopped())
            return false;
        if (!encoder->encode(pcm + fed * channels, std::min(kFeedFrames, frames - fed), collect, error))
            return false;
    }
    if (stopped() || (last && !encoder->flush(collect, error)))
        return false;
    // The segments are laid end to end, so a missing unit would shift all later audio. The last
    // segment has no fixed count.
    if (!last && kept != keep) {
        setError(error, Error::make(AacEncoderErrorDomain, AacEncoder::EncodingFailedError,
                                    QStringLiteral("The AAC encoder failed."),
                                    QStringLiteral("A segment gave %1 access units instead of %2.").arg(kept).arg(keep)));
        return false;
    }
    return true;
}

} // namespace platform
