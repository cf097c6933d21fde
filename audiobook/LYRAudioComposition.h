#pragma once
// A composition stripped of every track that cannot be heard: what the model opens for each project
// file, what the build assembles its parts from and what adding files copies into the project.
#include "audiobook/LYRComposition.h"

class LYRAudioComposition : public LYRComposition {
public:
    LYRAudioComposition() = default;

    // As LYRComposition's factories, then removeNonAudioTracks().
    static std::shared_ptr<LYRAudioComposition> compositionWithURL(const QString& path, const QVariantMap& options,
                                                                   const platform::MediaTimeRange& timeRange,
                                                                   platform::Error* error = nullptr);
    static std::shared_ptr<LYRAudioComposition> compositionWithURL(const QString& path,
                                                                   const QVariantMap& options = {},
                                                                   platform::Error* error = nullptr);
    static std::shared_ptr<LYRAudioComposition> compositionWithComposition(const LYRComposition* composition,
                                                                           const platform::MediaTimeRange& timeRange,
                                                                           platform::Error* error = nullptr);
    static std::shared_ptr<LYRAudioComposition> compositionWithComposition(const LYRComposition* composition,
                                                                           platform::Error* error = nullptr);
    static std::shared_ptr<LYRAudioComposition> compositionWithAsset(const LYRAVAsset* asset,
                                                                     const platform::MediaTimeRange& timeRange,
                                                                     platform::Error* error = nullptr);
    static std::shared_ptr<LYRAudioComposition> compositionWithAsset(const LYRAVAsset* asset,
                                                                     platform::Error* error = nullptr);
};
