#pragma once
// Small helpers of the encoder and writer tests: generated PCM, and ffprobe / ffmpeg as independent
// readers of what was written.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <vector>

namespace writertest {

// Interleaved 16-bit PCM: a tone per channel (440 Hz, 660 Hz, …) at half scale.
inline std::vector<qint16> tone(qint64 frames, int channels, int sampleRate, double amplitude = 0.5)
{
    std::vector<qint16> pcm(size_t(frames * channels));
    for (qint64 i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[size_t(i * channels + c)] =
                qint16(std::lrint(32767.0 * amplitude * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * double(i) / sampleRate)));
    return pcm;
}

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline ProcessResult run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    ProcessResult r;
    if (!p.waitForStarted(10000))
        return r;
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// ffprobe's view of a file: "streams", "format" and "chapters".
inline QJsonObject probe(const QString& path)
{
    const ProcessResult r = run(QStringLiteral("ffprobe"),
                                { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json"),
                                  QStringLiteral("-show_streams"), QStringLiteral("-show_format"),
                                  QStringLiteral("-show_chapters"), path });
    return QJsonDocument::fromJson(r.out).object();
}

inline QJsonObject firstStreamOfType(const QJsonObject& probed, const QString& type)
{
    for (const QJsonValue& s : probed.value(QStringLiteral("streams")).toArray())
        if (s.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return s.toObject();
    return {};
}

// Frames that ffmpeg decodes from the file's first audio stream, edit list applied; -1 on failure.
inline qint64 decodedFrames(const QString& path, int channels)
{
    const ProcessResult r = run(QStringLiteral("ffmpeg"),
                                { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                  QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
                                  QStringLiteral("s16le"), QStringLiteral("-") });
    if (r.exitCode != 0)
        return -1;
    return r.out.size() / (2 * channels);
}

// What ffmpeg decodes, as interleaved 16-bit PCM at the stream's own rate and channel count.
inline std::vector<qint16> decodedPcm(const QString& path)
{
    const ProcessResult r = run(QStringLiteral("ffmpeg"),
                                { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                  QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-f"),
                                  QStringLiteral("s16le"), QStringLiteral("-") });
    std::vector<qint16> pcm(size_t(r.out.size() / 2));
    memcpy(pcm.data(), r.out.constData(), pcm.size() * 2);
    return pcm;
}

// The QuickTime text sample description the build uses: size 64, 'text', 56 zero bytes.
inline QByteArray textSampleEntry()
{
    QByteArray e(64, '\0');
    e[3] = 64;
    e.replace(4, 4, "text");
    return e;
}

// A chapter text sample: 16-bit length, UTF-8 text, then an 'encd' box naming UTF-8.
inline QByteArray textSample(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray s;
    s.append(char(utf8.size() >> 8)).append(char(utf8.size() & 0xFF)).append(utf8);
    s.append(QByteArray::fromHex("0000000C656E636400000100"));
    return s;
}

} // namespace writertest
