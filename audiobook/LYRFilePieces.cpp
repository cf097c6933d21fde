/*
 * Plans one piece over the reader's whole timeline, starting at frame 0 and as long as end minus
 * start, whatever count or minimum is asked for. Requests for a piece's reader set the error.
 */
#include "audiobook/LYRFilePieces.h"

QList<LYRFilePiece> LYRPlanFilePieces(const platform::AssetReader& fileReader, int, qint64)
{
    return {LYRFilePiece{0, fileReader.timelineEndFrame() - fileReader.timelineStartFrame()}};
}

std::unique_ptr<platform::AssetReader> LYRFilePieceReader(const platform::AssetReader&, const LYRFilePiece&,
                                                          platform::Error* error)
{
    platform::setError(error, platform::Error::make(platform::NSCocoaErrorDomain, platform::NSFileReadUnknownError,
                                                    QStringLiteral("The file can’t be read in pieces.")));
    return nullptr;
}
