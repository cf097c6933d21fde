#pragma once
// Movies made from a range of a movie file, without copying its sample data.
#include "audiobook/LYRComposition.h"

namespace LYRAVMovieAdditions {

// A new movie holding `timeRange` of the movie at `path` from time zero (an invalid range: all of it);
// nullptr when the file does not open or the range cannot be inserted (with the error).
std::shared_ptr<LYRComposition> movieWithURL(const QString& path, const QVariantMap& options,
                                             const platform::MediaTimeRange& timeRange,
                                             platform::Error* error = nullptr);

// Diagnostics: reads the movie's audio and logs "theSampleCount:  %ld".
void sampleCountTest(LYRComposition& movie);

} // namespace LYRAVMovieAdditions
