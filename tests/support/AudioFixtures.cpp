#include "support/AudioFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace AudioFixtures {

namespace {

void appendLE16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void appendLE32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QByteArray toneWavData(const Tone& tone)
{
    const qint64 frames = qint64(std::llround(tone.seconds * tone.sampleRate));
    const int channels = qMax(1, tone.channels);
    const quint32 dataSize = quint32(frames * channels * 2);
    QByteArray out;
    out.reserve(int(44 + dataSize));
    out.append("RIFF", 4);
    appendLE32(out, 36 + dataSize);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    appendLE32(out, 16);
    appendLE16(out, 1); // WAVE_FORMAT_PCM
    appendLE16(out, quint16(channels));
    appendLE32(out, quint32(tone.sampleRate));
    appendLE32(out, quint32(tone.sampleRate * channels * 2));
    appendLE16(out, quint16(channels * 2));
    appendLE16(out, 16);
    out.append("data", 4);
    appendLE32(out, dataSize);
    const double twoPi = 6.283185307179586;
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double v = tone.amplitude * std::sin(twoPi * tone.frequency * (c + 1) * double(i) / tone.sampleRate);
            appendLE16(out, quint16(qint16(std::lround(v * 32767.0))));
        }
    }
    return out;
}

bool writeToneWav(const QString& path, const Tone& tone)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray data = toneWavData(tone);
    return f.write(data) == data.size() && f.flush();
}

QString fixtureDirectory()
{
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/lyrwell-fixtures-XXXXXX"));
    }
    return dir->path();
}

QString fixturePath(const QString& fileName)
{
    return fixtureDirectory() + QLatin1Char('/') + fileName;
}

bool runFfmpeg(const QStringList& arguments, QString* log)
{
    QProcess p;
    p.setProgram(QStringLiteral("ffmpeg"));
    p.setArguments(QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-nostdin"), QStringLiteral("-y")}
                   + arguments);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start();
    if (!p.waitForStarted(30000)) {
        if (log)
            *log = QStringLiteral("ffmpeg did not start: ") + p.errorString();
        return false;
    }
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        if (log)
            *log = QStringLiteral("ffmpeg did not finish in time");
        return false;
    }
    if (log)
        *log = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool ffmpegHasEncoder(const QString& encoder)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-h"),
                                       QStringLiteral("encoder=") + encoder});
    if (!p.waitForFinished(30000))
        return false;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitCode() == 0 && out.contains(QStringLiteral("Encoder ") + encoder);
}

QString makeTone(const QString& fileName, const QStringList& outputArguments, const Tone& tone, QString* log)
{
    const QString wav = fixturePath(QStringLiteral("source-%1-%2-%3-%4.wav")
                                        .arg(tone.sampleRate)
                                        .arg(tone.channels)
                                        .arg(tone.seconds)
                                        .arg(tone.frequency));
    if (!QFile::exists(wav) && !writeToneWav(wav, tone)) {
        if (log)
            *log = QStringLiteral("cannot write ") + wav;
        return {};
    }
    const QString out = fixturePath(fileName);
    if (!runFfmpeg(QStringList{QStringLiteral("-i"), wav} + outputArguments + QStringList{out}, log))
        return {};
    return out;
}

bool truncateFile(const QString& path, qint64 newSize)
{
    QFile f(path);
    return f.resize(newSize);
}

bool corruptBytes(const QString& path, qint64 offset, qint64 count)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || offset < 0 || offset + count > f.size() || !f.seek(offset))
        return false;
    QByteArray junk(int(count), '\0');
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 37 + 0x5A) ^ 0xA5);
    return f.write(junk) == count;
}

bool copyFile(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace AudioFixtures
