/*
 * Builds a composition from a range of one media file by opening the file as an asset, taking over
 * its metadata and inserting the range at time zero, and hands the sample count diagnostic on to
 * the composition.
 */
#include "audiobook/LYRAVMovieAdditions.h"

#include "audiobook/LYRAsset.h"

namespace LYRAVMovieAdditions {

std::shared_ptr<LYRComposition> movieWithURL(const QString& path, const QVariantMap& options,
                                             const platform::MediaTimeRange& timeRange, platform::Error* error)
{
    const std::shared_ptr<LYRAsset> source = LYRAsset::assetWithURL(path, options, error);
    if (!source)
        return nullptr;
    auto movie = std::make_shared<LYRComposition>();
    movie->setMetadata(source->metadata());
    platform::MediaTimeRange range = timeRange;
    if (!range.isValid())
        range = platform::MediaTimeRange(platform::MediaTime::zero(), source->duration());
    // On failure the half-built movie is released here, so the caller gets a filled movie or none.
    if (!movie->insertTimeRange(range, *source, platform::MediaTime::zero(), error))
        return nullptr;
    return movie;
}

void sampleCountTest(LYRComposition& movie)
{
    movie.sampleCountTest();
}

} // namespace LYRAVMovieAdditions
