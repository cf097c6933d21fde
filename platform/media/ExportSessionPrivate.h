#pragma once
// Internal to ExportSession: the state of one export, shared by ExportSession.cpp (setting up and
// finishing the movie) and ExportSessionCopy.cpp (copying the packets).
#include "platform/media/ExportSession.h"

#include "platform/media/AudioTiming.h"
#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QList>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::export_session {

using namespace media_detail;

inline constexpr int kMaxConsecutiveReadFailures = 64;
inline constexpr qint64 kPrerollMicros = 200000;
// A copy that ends this many samples before the source's stated end is reported (less is encoder delay
// and padding that the stated length counts).
inline constexpr qint64 kShortfallSamples = 4096;

// One copied stream: where its packets go and where its range ends.
struct StreamMap {
    int outputIndex = -1;
    AVRational inputTimeBase{1, 1};
    qint64 offset = 0;        // range start in input ticks: subtracted from every timestamp
    qint64 end = 0;           // range end in input ticks; INT64_MAX for the whole stream
    qint64 lastDts = AV_NOPTS_VALUE;
    qint64 lastPts = AV_NOPTS_VALUE;     // of the last packet read
    qint64 copiedEnd = AV_NOPTS_VALUE;   // end of the last packet copied, in input ticks
    qint64 expectedEnd = AV_NOPTS_VALUE; // where the source says the copied stretch ends
    bool finished = false;
    bool isAudio = false;
    // Every packet before the range is copied, not one packet of pre-roll: an SBR decoder settles over
    // the first packets of its stream, and one that starts later plays other samples for seconds.
    bool keepsLeadIn = false;
    int sampleRate = 0;
    // The samples a decoder gives of the packets copied so far, as it trims them by the demuxer's marks.
    media_detail::PlayedSamples decoded;
    // Padding marked inside the track, in input ticks: audio follows it (an MP3 whose header counts
    // fewer frames than follow it puts its end there). Its packets are copied whole, and a copy that
    // goes on to the end of the stream ends that much before the end of its last packet, as long as a
    // decoder plays the source.
    qint64 paddingInside = 0;
    qint64 queuedEnd = AV_NOPTS_VALUE;   // end of the last packet held back or copied, in input ticks
};

// A packet held back until what follows it shows whether the padding at its end is the end.
struct QueuedPacket {
    media_detail::PacketPtr packet;
    qint64 pts = 0;
    qint64 padding = 0; // at its end, in input ticks, as a decoder drops it
};
using PacketQueue = std::deque<QueuedPacket>;

// The sample rate of the first sound track copied.
inline int movieTimescaleOf(const AVFormatContext* in, const QList<StreamMap>& maps)
{
    for (qsizetype i = 0; i < maps.size(); ++i)
        if (maps.at(i).outputIndex >= 0 && maps.at(i).isAudio)
            return in->streams[i]->codecpar->sample_rate;
    return 0;
}

} // namespace platform::export_session

namespace platform {

struct ExportSession::Private {
    QString sourcePath;
    QString outputPath;
    MediaTimeRange range;
    FileType fileType = FileType::QuickTimeMovie;
    bool audioOnly = false;
    bool optimize = false;
    ProgressHandler handler;

    std::atomic<int> status{int(Status::Unknown)};
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancelRequested{false};
    mutable std::mutex mutex;
    Error error;
    QList<ReadWarning> warnings;
    std::thread worker;
    bool createdOutput = false; // only a file this session created is removed on failure

    void removeUnfinishedOutput()
    {
        if (createdOutput)
            QFile::remove(outputPath);
        createdOutput = false;
    }

    bool fail(const Error& e)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            error = e;
        }
        status = int(Status::Failed);
        return false;
    }

    bool cancelled()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            error = Error::userCancelled();
        }
        status = int(Status::Cancelled);
        return false;
    }

    bool report(float fraction)
    {
        progress = fraction;
        if (handler && !handler(Status(status.load()), fraction))
            cancelRequested = true;
        return !cancelRequested;
    }

    void warn(const export_session::StreamMap& m, qint64 ticks, const QString& reason)
    {
        const qint64 micros = av_rescale_q(ticks - m.offset, m.inputTimeBase, AV_TIME_BASE_Q) + rangeStartMicros;
        std::lock_guard<std::mutex> lock(mutex);
        warnings.append({sourcePath, MediaTime(qMax<qint64>(0, micros), AV_TIME_BASE), reason});
    }
    // Audio that ended well before the length the source states: the file is cut short.
    void checkShortfall(const QList<export_session::StreamMap>& maps)
    {
        for (const export_session::StreamMap& m : maps) {
            if (!m.isAudio || m.expectedEnd == AV_NOPTS_VALUE)
                continue;
            const qint64 reached = m.copiedEnd != AV_NOPTS_VALUE ? m.copiedEnd : m.offset;
            if (m.sampleRate > 0 && av_rescale_q(m.expectedEnd - reached, m.inputTimeBase, AVRational{1, m.sampleRate}) > export_session::kShortfallSamples)
                warn(m, reached, QStringLiteral("Its audio ends at %1 seconds instead of %2 seconds; the file may be truncated.")
                                     .arg(double(av_rescale_q(reached - m.offset, m.inputTimeBase, AV_TIME_BASE_Q)) / AV_TIME_BASE, 0, 'f', 2)
                                     .arg(double(av_rescale_q(m.expectedEnd - m.offset, m.inputTimeBase, AV_TIME_BASE_Q)) / AV_TIME_BASE, 0, 'f', 2));
        }
    }
    qint64 rangeStartMicros = 0;

    bool run();
    bool addStreams(AVFormatContext* in, AVFormatContext* out, QList<export_session::StreamMap>& maps, const MediaTimeRange* part);
    bool copyPackets(AVFormatContext* in, AVFormatContext* out, QList<export_session::StreamMap>& maps, qint64 lengthMicros);
    struct Progress {
        qint64 lengthMicros = 0;
        float reported = 0.0f;
    };
    bool queueCopied(AVFormatContext* out, const AVStream* st, export_session::StreamMap& m, AVPacket* packet,
                     export_session::PacketQueue& queue, Progress& done);
    bool finishCopied(AVFormatContext* out, export_session::StreamMap& m, export_session::PacketQueue& queue, Progress& done);
    bool writeCopied(AVFormatContext* out, export_session::StreamMap& m, export_session::QueuedPacket& queued, Progress& done);
};

} // namespace platform
