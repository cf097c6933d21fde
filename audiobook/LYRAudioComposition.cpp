/*
 * Builds compositions that hold audio tracks alone, from a path, another composition or an asset.
 * Each factory with a time range creates an empty object, lets the matching inherited init call
 * fill it, then hands object and outcome to one shared helper that strips the other tracks. The
 * shorter overloads choose a range and forward, so every result passes through that helper.
 */
#include "audiobook/LYRAudioComposition.h"

using platform::Error;
using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

std::shared_ptr<LYRAudioComposition> audible(std::shared_ptr<LYRAudioComposition> composition, bool made)
{
    // A failed init gives null here, before any track is touched; the caller learns the reason
    // only through the error pointer given to init.
    if (!made)
        return nullptr;
    composition->removeNonAudioTracks();
    return composition;
}

} // namespace

std::shared_ptr<LYRAudioComposition> LYRAudioComposition::compositionWithURL(const QString& path,
                                                                             const QVariantMap& options,
                                                                             const MediaTimeRange& timeRange,
                                                                             Error* error)
{
    auto c = std::make_shared<LYRAudioComposition>();
    const bool made = c->initWithURL(path, options, timeRange, error);
    return audible(c, made);
}

std::shared_ptr<LYRAudioComposition> LYRAudioComposition::compositionWithURL(const QString& path,
                                                                             const QVariantMap& options, Error* error)
{
    // Nothing has been opened yet, so there is no duration to build a range from; the invalid
    // range is passed on in its place.
    return compositionWithURL(path, options, MediaTimeRange::invalid(), error);
}

std::shared_ptr<LYRAudioComposition> LYRAudioComposition::compositionWithComposition(const LYRComposition* composition,
                                                                                     const MediaTimeRange& timeRange,
                                                                                     Error* error)
{
    auto c = std::make_shared<LYRAudioComposition>();
    const bool made = c->initWithComposition(composition, timeRange, error);
    return audible(c, made);
}

std::shared_ptr<LYRAudioComposition> LYRAudioComposition::compositionWithComposition(const LYRComposition* composition,
                                                                                     Error* error)
{
    // A null composition counts as zero length here and is still passed on, so initWithComposition
    // must be ready to receive null.
    const MediaTime whole = composition ? composition->duration() : MediaTime::zero();
    // The start is zero in the duration's own timescale, and qMax keeps that scale at least 1: a
    // scale of 600 gives 0/600, a scale of 0 gives 0/1.
    return compositionWithComposition(composition, MediaTimeRange(MediaTime(0, qMax(1, whole.timescale)), whole), error);
}

std::shared_ptr<LYRAudioComposition> LYRAudioComposition::compositionWithAsset(const LYRAVAsset* asset,
                                                                               const MediaTimeRange& timeRange,
                                                                               Error* error)
{
    auto c = std::make_shared<LYRAudioComposition>();
    const bool made = c->initWithAsset(asset, timeRange, error);
    return audible(c, made);
}

std::shared_ptr<LYRAudioComposition> LYRAudioComposition::compositionWithAsset(const LYRAVAsset* asset, Error* error)
{
    // A null asset likewise becomes a zero duration, and initWithAsset receives the null.
    const MediaTime whole = asset ? asset->duration() : MediaTime::zero();
    return compositionWithAsset(asset, MediaTimeRange(MediaTime(0, qMax(1, whole.timescale)), whole), error);
}
