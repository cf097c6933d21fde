#pragma once
// The pieces a file of a part is decoded in, each on a thread of its own: laid end to end over the
// file's frames on its own timeline (frame 0 is its first output frame), each read by a reader that
// gives exactly those frames of the file's serial decode, damage reported as the serial decode reports
// it. One piece where the file cannot be cut exactly.
//
// Until the platform's reader cuts files, every file is one piece, read by its own reader of
// AssetReader::createAudioReaders().
#include "platform/media/AssetReader.h"

#include <QList>

#include <memory>

struct LYRFilePiece {
    qint64 firstFrame = 0; // output frames on the file's timeline
    qint64 frameCount = 0;
};

// At most `pieces` pieces of at least `minimumFrames` frames each, over the file's `frames` frames.
QList<LYRFilePiece> LYRPlanFilePieces(const platform::AudioSegment& file, const platform::PcmFormat& format, int pieces,
                                      qint64 minimumFrames, qint64 frames);
// A reader of one piece of several; nullptr with the error when it cannot be made.
std::unique_ptr<platform::AssetReader> LYRFilePieceReader(const platform::AudioSegment& file,
                                                          const platform::PcmFormat& format, const LYRFilePiece& piece,
                                                          platform::Error* error);
