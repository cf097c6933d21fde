#pragma once
// Internal to the MPEG-4 writer: what it knows of one track while writing, and the building of the
// 'moov' from it.
#include "platform/media/Mp4Writer.h"
#include "platform/media/Mp4WriterSizes.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace platform::mp4writer {

struct Chunk {
    quint64 offset = 0;   // in the media data, from its first byte
    quint32 samples = 0;
};

struct Track {
    Mp4WriterInput::MediaType type = Mp4WriterInput::MediaType::Audio;
    quint32 trackID = 0;
    qint32 timescale = 0;
    bool enabled = true;
    QString language;
    QString extendedLanguage;
    QByteArray sampleEntry;        // text and video: complete; audio: built when the movie is written
    int width = 0, height = 0;     // video
    QByteArray audioSpecificConfig;
    int channels = 0, sampleRate = 0, framesPerPacket = 0;

    SampleSizes sizes;
    // The last second of packet sizes, and the most bytes any second held: the peak bitrate of audio.
    std::vector<quint32> recentSizes;
    quint64 recentBytes = 0;
    quint64 busiestBytes = 0;
    std::vector<QPair<quint32, quint32>> timeToSample; // runs of (sample count, sample delta)
    std::vector<Chunk> chunks;
    qint64 mediaDuration = 0;      // media ticks
    qint64 chunkDuration = 0;      // media ticks of the open chunk
    quint64 totalBytes = 0;
    quint32 maxSize = 0;

    bool hasEditList = false;
    QList<Mp4Edit> edits;
    QList<QPair<QByteArray, quint32>> references; // (type, track ID), in the order added
    bool useCo64 = false;

    // False with errno set when the size table couldn't be stored.
    bool addSample(quint32 size, quint32 delta);
};

struct Movie {
    qint32 timescale = 600;
    quint64 creationTime = 0; // seconds since 1904
    QByteArray userData;
};

// Track duration in the movie timescale: the edits' total, else the media duration rounded half up.
qint64 trackDurationInMovie(const Track& track, qint32 movieTimescale);
// The 'moov' for media data whose first byte lies at `dataOffset` in the file, but for the sample size
// tables: each track's table belongs at its position in `bytes` (written with SampleSizes::writeTable).
struct MovieBox {
    QByteArray bytes;
    std::vector<std::pair<qsizetype, const Track*>> sizeTables;
    quint64 size = 0; // with the tables
};
MovieBox movieBox(const Movie& movie, const std::vector<Track*>& tracks, quint64 dataOffset);

} // namespace platform::mp4writer
