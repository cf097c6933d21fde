#pragma once
// Writes one MPEG-4 / QuickTime file with an AAC audio track, QuickTime text tracks and JPEG video
// tracks, the movie header ('moov') before the media data ('mdat') so that the file plays while it
// downloads. Media data goes to a spool file beside the target while the inputs are fed, so memory
// holds only the sample tables (a few bytes per sample); finishing writes the header and moves the
// spooled data behind it, or, when the inputs said how much they expect and the header fits the room
// kept for it, writes the header into that room (with a 'free' box for what is left over) and renames
// the spool file. Until finishing succeeds nothing exists at the target path; a cancelled or failed
// writer leaves no file behind.
//
// Typical use: add the inputs, set associations, give each input its feeder on a serial queue
// (requestMediaDataWhenReady()), startWriting(); or start and feed every input directly. Mark each
// finished, then finishWriting().
// Appending and cancelling may come from different threads. Blocks handed to
// requestMediaDataWhenReady() are not called once the writer has stopped, but one that is running when
// the writer stops runs to its end: destroy the writer, and what its blocks use, only after their queue
// has run dry (SerialQueue::waitUntilIdle()).
//
// Timing: durations are media ticks of each track (mediaTimescale()). An encoding audio input records
// the encoder delay and the exact number of PCM frames fed in an edit list (ISO/IEC 14496-12 8.6.6),
// so players start at the first source frame and stop after the last; HE-AAC tracks are timed at the
// core rate, half the sample rate.
#include "platform/core/Error.h"
#include "platform/media/AacEncoder.h"
#include "platform/media/ParallelAacEncoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class SerialQueue;
class Mp4Writer;

inline const QString Mp4WriterErrorDomain = QStringLiteral("LyrwellMp4WriterErrorDomain");

// An edit of the edit list (ISO/IEC 14496-12 8.6.6): `segmentDuration` in the movie timescale,
// `mediaTime` in the track's media timescale (-1 for an empty edit).
struct Mp4Edit {
    qint64 segmentDuration = 0;
    qint64 mediaTime = 0;
    bool operator==(const Mp4Edit&) const = default;
};

// The stream format of AAC packets that are copied unchanged.
struct Mp4AudioFormat {
    QByteArray audioSpecificConfig; // ISO/IEC 14496-3 AudioSpecificConfig
    int sampleRate = 0;             // Hz: the media timescale of the track
    int channels = 0;
    int framesPerPacket = 1024;
};

class Mp4WriterInput {
public:
    enum class MediaType { Audio, Text, Video };

    MediaType mediaType() const;
    // 1, 2, … in the order the inputs were added.
    quint32 trackID() const;
    // Ticks per second of sample durations given to append…().
    qint32 mediaTimescale() const;

    // Before startWriting().
    void setEnabled(bool enabled);
    bool isEnabled() const;
    // ISO 639-2/T code such as "eng"; empty means undetermined ("und").
    void setLanguageCode(const QString& code);
    // BCP 47 tag such as "en-US", written as 'elng' when not empty.
    void setExtendedLanguageTag(const QString& tag);
    // A track reference of this track to `other`, e.g. "chap" for a chapter list.
    void addTrackAssociation(Mp4WriterInput* other, const QByteArray& type);
    // Replaces the edit list computed from the encoder delay (encoding inputs) or absent (others).
    void setEditList(const QList<Mp4Edit>& edits);
    // For pass-through audio: priming frames to skip and the frames the source really has (-1: up to the
    // end of the media), recorded as one edit. Ignored when setEditList() was called.
    void setPrimingAndSourceFrames(qint64 primingFrames, qint64 sourceFrames);
    // About how much this input will be given: seconds of audio, or a number of text or image samples.
    // When every input has a figure, the writer keeps room for the movie header in front of the media
    // data and finishing writes the header there, instead of copying all the media data behind it.
    void setExpectedSeconds(double seconds);
    void setExpectedSamples(qint64 samples);

    // Calls `block` on `queue` whenever this input is ready for more data, until it is marked finished
    // or the writer stops. The block appends while isReadyForMoreMediaData() answers true. Blocks given
    // before startWriting() first run when it is called, all together, so the tracks interleave the
    // same way however the threads are scheduled.
    void requestMediaDataWhenReady(const std::shared_ptr<SerialQueue>& queue, std::function<void()> block);
    // True while writing, not finished and not too far ahead of the other unfinished inputs (the
    // writer interleaves the tracks in steps of about one second).
    bool isReadyForMoreMediaData() const;

    // Encoding audio input: interleaved PCM at the settings' channel count and sample rate.
    bool appendPcm(const qint16* interleaved, qint64 frames, Error* error = nullptr);
    bool appendPcmFloat(const float* interleaved, qint64 frames, Error* error = nullptr);
    // Pass-through audio, text and JPEG inputs: one sample of `duration` media ticks. A text sample is
    // the complete sample bytes (text length, text, optional boxes); a video sample is a JPEG image.
    bool appendSample(const QByteArray& data, qint64 duration, Error* error = nullptr);
    // JPEG input: the picture scaled to the track's size when it differs, compressed with `quality`
    // from 0 to 1.
    bool appendImage(const QImage& image, qint64 duration, double quality = 1.0, Error* error = nullptr);

    // Audio input for packets encoded elsewhere (Mp4Writer::addEncodedAudioInput()): the next access unit,
    // of the encoder's frame length. Before finishing, the PCM frames that the access units stand for,
    // for the edit list as an encoding input makes it.
    bool appendEncodedPacket(const char* data, qsizetype size, Error* error = nullptr);
    void setEncodedSourceFrames(qint64 frames);

    // No more data follows; an encoding input encodes what it still holds. Idempotent.
    void markAsFinished();
    bool isFinished() const;

    // Encoding input: the encoder's delay in frames and the PCM frames appended (given, for packets
    // encoded elsewhere); 0 for others.
    int encoderDelay() const;
    qint64 sourceFrames() const;
    // Media ticks appended so far.
    qint64 appendedDuration() const;

    struct Private;
    ~Mp4WriterInput();

private:
    friend struct Mp4WriterInputAccess;
    explicit Mp4WriterInput(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

class Mp4Writer {
public:
    enum class Status { Unknown, Writing, Completed, Failed, Cancelled };
    // Error codes of Mp4WriterErrorDomain.
    enum ErrorCode {
        InvalidStateError = 1,
        InvalidInputError = 2,
        FileExistsError = 3,
        WriteFailedError = 4,
        EncoderError = 5,
    };

    explicit Mp4Writer(const QString& path);
    // A writer that has not finished is cancelled: its files are removed.
    ~Mp4Writer();
    Mp4Writer(const Mp4Writer&) = delete;
    Mp4Writer& operator=(const Mp4Writer&) = delete;

    const QString& path() const;

    // Settings, before startWriting().
    void setMovieTimescale(qint32 timescale); // default 600
    qint32 movieTimescale() const;
    // Default: major brand "M4A ", minor version 0, compatible "M4A ", "mp42", "isom".
    void setFileType(const QByteArray& majorBrand, quint32 minorVersion, const QList<QByteArray>& compatibleBrands);
    // A complete box (normally 'udta') placed at the end of the 'moov'.
    void setUserDataBox(const QByteArray& box);
    // Creation and modification time of the headers; default: when writing starts.
    void setCreationTime(const QDateTime& time);
    // Chunk offsets and the 'mdat' size above this value use 64-bit fields ('co64', 64-bit 'mdat' size).
    // Defaults to 0xFFFFFFFF; tests lower it to reach the 64-bit layout with small files.
    void setLargeOffsetThreshold(quint64 threshold);
    // Longest stretch of one track stored contiguously, in seconds (default 1.0).
    void setChunkDuration(double seconds);

    // Inputs, before startWriting(). The writer owns them; null with `error` filled on failure.
    Mp4WriterInput* addAudioInput(const AacEncoder::Settings& settings, Error* error = nullptr);
    // The same, encoded on `options.workers` encoders at once and joined without a seam.
    Mp4WriterInput* addAudioInput(const AacEncoder::Settings& settings, const ParallelAacEncoder::Options& options,
                                  Error* error = nullptr);
    // An audio track laid out as addAudioInput()'s, whose access units an encoder with these settings
    // made outside the writer (segments of ParallelAacEncoder's grid encoded on threads of their own):
    // fed with appendEncodedPacket() in order.
    Mp4WriterInput* addEncodedAudioInput(const AacEncoder::Settings& settings, Error* error = nullptr);
    Mp4WriterInput* addAudioPassthroughInput(const Mp4AudioFormat& format, Error* error = nullptr);
    // `sampleEntry`: the complete QuickTime text sample description (size, 'text', fields).
    Mp4WriterInput* addTextInput(const QByteArray& sampleEntry, qint32 mediaTimescale, Error* error = nullptr);
    Mp4WriterInput* addJpegInput(int width, int height, qint32 mediaTimescale, Error* error = nullptr);
    QList<Mp4WriterInput*> inputs() const;

    // Opens the spool file; fails when the target exists or its folder can't be written.
    bool startWriting(Error* error = nullptr);
    // Marks every input finished, writes the file and reports the outcome. Runs on the calling thread.
    bool finishWriting(Error* error = nullptr);
    // The same, then calls `completion` on the calling thread.
    void finishWriting(const std::function<void()>& completion);
    // Stops writing and removes every file of this writer; nothing happens after finishing.
    void cancelWriting();

    Status status() const;
    // The failure of a writer whose status is Failed.
    Error error() const;

    struct Private;

private:
    std::shared_ptr<Private> d;
};

} // namespace platform
