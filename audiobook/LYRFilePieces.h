#pragma once
// The pieces a file of a part is decoded in, each on a thread of its own: laid end to end over the
// frames of the file's reader (one of AssetReader::createAudioReaders(), so on the part's timeline; frame
// 0 is its first frame), each read by a reader that gives exactly those frames of it, damage reported as
// it reports it. One piece where the file cannot be cut exactly.
//
// Until the platform's reader cuts files, every file is one piece, read by the file's own reader.
#include "platform/media/AssetReader.h"

#include <QList>

#include <memory>

struct LYRFilePiece {
    qint64 firstFrame = 0; // output frames on the file's own timeline
    qint64 frameCount = 0;
};

// About `pieces` pieces of at least `minimumFrames` frames each over what `fileReader` (not started)
// gives. Reads the file's index, not its audio; may read a file through without decoding.
QList<LYRFilePiece> LYRPlanFilePieces(const platform::AssetReader& fileReader, int pieces, qint64 minimumFrames);
// A reader of one piece of several; nullptr with the error when it cannot be made.
std::unique_ptr<platform::AssetReader> LYRFilePieceReader(const platform::AssetReader& fileReader,
                                                          const LYRFilePiece& piece, platform::Error* error);
