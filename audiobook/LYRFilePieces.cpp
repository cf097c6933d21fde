#include "audiobook/LYRFilePieces.h"

QList<LYRFilePiece> LYRPlanFilePieces(const platform::AudioSegment&, const platform::PcmFormat&, int, qint64, qint64 frames)
{
    return {LYRFilePiece{0, frames}};
}

std::unique_ptr<platform::AssetReader> LYRFilePieceReader(const platform::AudioSegment& file, const platform::PcmFormat&,
                                                          const LYRFilePiece&, platform::Error* error)
{
    platform::setError(error, platform::Error::make(platform::NSCocoaErrorDomain, platform::NSFileReadUnknownError,
                                                    QStringLiteral("The file “%1” can’t be read in pieces.").arg(file.path)));
    return nullptr;
}
