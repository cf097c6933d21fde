/*
 * Runs ffprobe and ffmpeg as child processes and turns their standard output into JSON, numbers or
 * float samples that tests can check. One probe() run yields the JSON root, from which the stream,
 * chapter, tag and duration readers pick their parts without starting a tool again. packets() and
 * the two decoding functions start runs of their own. No state is kept between calls, and a failed
 * run comes back as an empty value or -1.
 */
#include "support/Ffprobe.h"

#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace Ffprobe {

QJsonObject probe(const QString& path, const QStringList& extraArguments, QString* log)
{
    bool ok = false;
    // The path goes last, after `extraArguments`, so that added options such as `-select_streams
    // a:0` stand before the input they apply to.
    const QByteArray out = runTool(QStringLiteral("ffprobe"),
                               QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                                           QStringLiteral("json"), QStringLiteral("-show_format"),
                                           QStringLiteral("-show_streams"), QStringLiteral("-show_chapters")}
                                   + extraArguments + QStringList{path},
                               log, &ok);
    if (!ok)
        return {};
    // Output that is not valid JSON gives a null document, whose object() is empty, so callers see
    // the same result as for a failed run.
    return QJsonDocument::fromJson(out).object();
}

QJsonArray streams(const QJsonObject& probeResult)
{
    return probeResult.value(QStringLiteral("streams")).toArray();
}

QJsonObject firstStream(const QJsonObject& probeResult, const QString& codecType)
{
    // Streams are tried in the order ffprobe lists them. When none has the type, the empty object
    // returned makes streamDuration() and intField() give -1.
    for (const QJsonValue& v : streams(probeResult)) {
        const QJsonObject s = v.toObject();
        if (s.value(QStringLiteral("codec_type")).toString() == codecType)
            return s;
    }
    return {};
}

QJsonArray chapters(const QJsonObject& probeResult)
{
    return probeResult.value(QStringLiteral("chapters")).toArray();
}

QJsonObject formatTags(const QJsonObject& probeResult)
{
    // A missing "format" or "tags" turns into an empty object at its step, so a file without tags
    // needs no check of its own here.
    return probeResult.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
}

static double doubleField(const QJsonObject& o, const QString& key)
{
    // ffprobe writes durations as JSON strings such as "12.345000", while other numbers are plain
    // JSON numbers, so both forms are read. An absent key gives an empty string, which does not
    // parse and ends as -1.
    const QJsonValue v = o.value(key);
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? d : -1.0;
}

double formatDuration(const QJsonObject& probeResult)
{
    return doubleField(probeResult.value(QStringLiteral("format")).toObject(), QStringLiteral("duration"));
}

double streamDuration(const QJsonObject& stream)
{
    return doubleField(stream, QStringLiteral("duration"));
}

void expectMovieCoversAudio(const QJsonObject& probeResult, double primingSeconds)
{
    const double movie = formatDuration(probeResult);
    const double audio = streamDuration(firstStream(probeResult));
    // Half a tick of 1/600 s absorbs rounding: for audio of 2.0 s the movie may be as short as
    // about 1.99917 s. With 0.05 s of priming the upper limit below is about 2.05167 s, one whole
    // tick for rounding up plus a microsecond for the printed decimals.
    EXPECT_GE(movie, audio - 0.5 / 600);
    EXPECT_LE(movie, audio + primingSeconds + 1.0 / 600 + 1e-6);
}

qint64 intField(const QJsonObject& object, const QString& key)
{
    // A JSON number passes through double, which is exact up to 2^53; a string is parsed as a
    // 64-bit integer directly. "48000" gives 48000, while "N/A" or an absent key gives -1.
    const QJsonValue v = object.value(key);
    if (v.isDouble())
        return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? n : -1;
}

QJsonArray packets(const QString& path, const QString& streamSpecifier, QString* log, bool stored)
{
    bool ok = false;
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                          QStringLiteral("json"), QStringLiteral("-select_streams"), streamSpecifier,
                          QStringLiteral("-show_packets")};
    // These must join the list before the path is appended below. `-ignore_editlist` is an option
    // of FFmpeg's MP4/QuickTime demuxer, so `stored` is meant for files of that kind.
    if (stored)
        arguments << QStringLiteral("-ignore_editlist") << QStringLiteral("1") << QStringLiteral("-show_data_hash")
                  << QStringLiteral("crc32");
    const QByteArray out = runTool(QStringLiteral("ffprobe"), arguments << path, log, &ok);
    if (!ok)
        return {};
    return QJsonDocument::fromJson(out).object().value(QStringLiteral("packets")).toArray();
}

qint64 decodedSampleCount(const QString& path, const QString& streamSpecifier)
{
    // Raw 32-bit float samples of the stream on standard output; samples = bytes / 4 / channels.
    const QJsonObject info = probe(path, {QStringLiteral("-select_streams"), streamSpecifier});
    // first() must not be called on an empty list, which is what a failed probe or an unmatched
    // specifier leaves.
    const QJsonObject s = streams(info).isEmpty() ? QJsonObject() : streams(info).first().toObject();
    const qint64 channels = intField(s, QStringLiteral("channels"));
    // A stream that was not found or has no channels arrives here as -1, so this also keeps the
    // division at the end from dividing by zero.
    if (channels <= 0)
        return -1;
    bool ok = false;
    // `0:` names the first input, so "a:0" becomes the map `0:a:0`. `-nostdin` keeps ffmpeg from
    // reading the test's own standard input.
    const QByteArray out = runTool(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                                QStringLiteral("0:") + streamSpecifier, QStringLiteral("-f"), QStringLiteral("f32le"),
                                QStringLiteral("-")},
                               nullptr, &ok);
    if (!ok)
        return -1;
    // For stereo, 384000 bytes are 96000 floats and so 48000 samples per channel. Both divisions
    // round down, so an incomplete last frame is not counted.
    return out.size() / 4 / channels;
}

QVector<float> decodedSamples(const QString& path, int sampleRate, int channels)
{
    bool ok = false;
    // `-ar` and `-ac` make ffmpeg resample and remix, so the length follows the requested rate and
    // can differ from decodedSampleCount(), which keeps the stream's own.
    const QByteArray out = runTool(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                                QStringLiteral("0:a:0"), QStringLiteral("-ar"), QString::number(sampleRate),
                                QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-f"),
                                QStringLiteral("f32le"), QStringLiteral("-")},
                               nullptr, &ok);
    if (!ok)
        return {};
    // The division drops a partial float at the end, and the copy takes its length from the
    // vector, so it stays within both buffers. The bytes are copied unswapped, which fits a
    // little-endian host.
    QVector<float> samples(out.size() / qsizetype(sizeof(float)));
    memcpy(samples.data(), out.constData(), size_t(samples.size()) * sizeof(float));
    return samples;
}

} // namespace Ffprobe
