#pragma once
// The ffprobe command as an independent reader of media files, with its JSON output as QJsonObject.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Ffprobe {

// `ffprobe -v error -of json -show_format -show_streams -show_chapters [extra] PATH`, parsed. An empty
// object when ffprobe fails (its error output goes to `log`).
QJsonObject probe(const QString& path, const QStringList& extraArguments = {}, QString* log = nullptr);

// The streams of a probe result; the first stream of a codec type ("audio", "video", "data", "subtitle").
QJsonArray streams(const QJsonObject& probeResult);
QJsonObject firstStream(const QJsonObject& probeResult, const QString& codecType = QStringLiteral("audio"));
QJsonArray chapters(const QJsonObject& probeResult);
// The "tags" of the format section (keys in lower case, as ffprobe gives them for MPEG-4).
QJsonObject formatTags(const QJsonObject& probeResult);

// format.duration in seconds; -1 when absent.
double formatDuration(const QJsonObject& probeResult);
// The stream's "duration" in seconds; -1 when absent.
double streamDuration(const QJsonObject& stream);
// Checks the movie's declared duration against its first audio stream's (edit list applied): never shorter,
// and longer by at most the edit's media start (the encoder's priming, `primingSeconds` at most) rounded up
// to the next tick of the movie timescale 600, which the movie covers so that GStreamer plays every frame.
void expectMovieCoversAudio(const QJsonObject& probeResult, double primingSeconds);
// A numeric field of a stream given as a string or a number ("sample_rate", "channels", "bit_rate"); -1 when absent.
qint64 intField(const QJsonObject& object, const QString& key);

// The packets of one stream (`-select_streams STREAM -show_packets`), e.g. STREAM "a:0".
// With `stored` the packets as the file stores them, its edit list not applied, each with "data_hash"
// (CRC32 of its bytes).
QJsonArray packets(const QString& path, const QString& streamSpecifier = QStringLiteral("a:0"), QString* log = nullptr,
                   bool stored = false);
// Decodes the whole stream with ffmpeg and counts its samples per channel; -1 on failure.
qint64 decodedSampleCount(const QString& path, const QString& streamSpecifier = QStringLiteral("a:0"));

// Decodes the first audio stream with ffmpeg into interleaved 32-bit float samples at `sampleRate` and
// `channels`; empty on failure.
QVector<float> decodedSamples(const QString& path, int sampleRate, int channels);

} // namespace Ffprobe
