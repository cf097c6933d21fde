/*
 * Generates sine tones as PCM WAV, has ffmpeg encode them into other formats, and edits finished
 * files in place to give tests broken or misleading input. makeTone is the main path: it copies a
 * ready file from the build's cache if there is one, and otherwise writes a source WAV, encodes it
 * and offers the result to the cache. Tests get a file in the process's own folder, so later
 * damage to it does not reach the cache. Apart from cutting a file short, the edits overwrite
 * bytes without changing its length. MPEG-4 fields are found by box type or by parsing the box
 * tree, MP3 fields from the Xing/Info tag.
 */
#include "support/AudioFixtures.h"

#include "support/Mp4BoxReader.h"
#include "support/ToolRun.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <functional>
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

// Builds a 44-byte header followed by interleaved samples, one per channel in each frame. A
// channel count below 1 is taken as 1. The default tone has 2 * 44100 = 88200 frames, so 88200 * 2
// channels * 2 bytes = 352800 bytes of samples.
QByteArray toneWavData(const Tone& tone)
{
    const qint64 frames = qint64(std::llround(tone.seconds * tone.sampleRate));
    const int channels = qMax(1, tone.channels);
    const quint32 dataSize = quint32(frames * channels * 2);
    QByteArray out;
    out.reserve(int(44 + dataSize));
    out.append("RIFF", 4);
    // The RIFF size does not count its own tag and size field, 8 of the 44 header bytes: 36 +
    // 352800 = 352836 for the default tone.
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
            // The phase comes from the absolute time of each frame, not from a running sum, so
            // rounding errors do not build up, and a tone whose startSeconds is the length of
            // another continues it without a jump. By default the left channel plays 440 Hz and
            // the right 880 Hz.
            const double v = tone.amplitude * std::sin(twoPi * tone.frequency * (c + 1) * (tone.startSeconds + double(i) / tone.sampleRate));
            // Scaling by 32767 keeps an amplitude of up to 1.0 inside the 16-bit range at both
            // peaks; a larger one would wrap around.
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
    // QFile buffers writes, so a full disk may show only at the flush; both results count.
    return f.write(data) == data.size() && f.flush();
}

// The folder is made on first use and removed by the static's destructor at normal exit. A forked
// copy that leaves through _exit runs no such destructors and so leaves its parent's folder alone.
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
    p.setProcessEnvironment(readerEnvironment());
    p.setProgram(QStringLiteral("ffmpeg"));
    // With stdin closed to it, ffmpeg cannot ask about an existing output file, so -y has to
    // settle that beforehand.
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
    // The log is replaced on success too, and is then usually empty because only errors are
    // printed.
    if (log)
        *log = QString::fromLocal8Bit(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool ffmpegHasEncoder(const QString& encoder)
{
    QProcess p;
    p.setProcessEnvironment(readerEnvironment());
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-h"),
                                       QStringLiteral("encoder=") + encoder});
    // This also fails when the program could not start. After a timeout the destructor of QProcess
    // kills the process.
    if (!p.waitForFinished(30000))
        return false;
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // The exit status alone is not taken as proof; the help text must name the encoder as well.
    return p.exitCode() == 0 && out.contains(QStringLiteral("Encoder ") + encoder);
}

namespace {
// Encoded fixtures are kept across test processes (every test runs in a process of its own) in a
// cache folder of the build, keyed by everything that shapes the file.
QString cachedFixturePath(const QString& fileName, const QStringList& outputArguments, const Tone& tone)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(fileName.toUtf8());
    // Joining with a NUL keeps the argument boundaries in the key: "-b:a 96k" as one argument
    // hashes differently from "-b:a" and "96k" as two.
    hash.addData(outputArguments.join(QChar(0)).toUtf8());
    hash.addData(QStringLiteral("|%1|%2|%3|%4|%5").arg(tone.seconds).arg(tone.sampleRate).arg(tone.channels)
                     .arg(tone.frequency).arg(tone.amplitude).toUtf8());
    const QString dir = QStringLiteral(LYRWELL_BINARY_DIR "/fixture-cache");
    QDir().mkpath(dir);
    return dir + u'/' + QString::fromLatin1(hash.result().toHex()) + u'-' + fileName;
}
} // namespace

QString makeTone(const QString& fileName, const QStringList& outputArguments, const Tone& tone, QString* log)
{
    const QString out = fixturePath(fileName);
    const QString cached = cachedFixturePath(fileName, outputArguments, tone);
    if (!cached.isEmpty() && QFile::exists(cached)) {
        // QFile::copy does not overwrite, so a file left by an earlier call has to go first. If
        // the copy still fails, the tone is encoded afresh below.
        QFile::remove(out);
        if (QFile::copy(cached, out))
            return out;
    }
    const QString wav = fixturePath(QStringLiteral("source-%1-%2-%3-%4-%5.wav")
                                        .arg(tone.sampleRate)
                                        .arg(tone.channels)
                                        .arg(tone.seconds)
                                        .arg(tone.frequency)
                                        .arg(tone.amplitude));
    if (!QFile::exists(wav) && !writeToneWav(wav, tone)) {
        if (log)
            *log = QStringLiteral("cannot write ") + wav;
        return {};
    }
    if (!runFfmpeg(QStringList{QStringLiteral("-i"), wav} + outputArguments + QStringList{out}, log))
        return {};
    if (!cached.isEmpty()) {
        // Copy beside the cache entry, then rename: parallel tests never see half a file.
        const QString partial = cached + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid());
        // QFile::rename refuses an existing target, which happens when another process stored the
        // same entry first; the spare copy is then dropped. Failing to fill the cache does not
        // fail the call.
        if (QFile::copy(out, partial) && !QFile::rename(partial, cached))
            QFile::remove(partial);
    }
    return out;
}

bool truncateFile(const QString& path, qint64 newSize)
{
    QFile f(path);
    return f.resize(newSize);
}

// The range must lie wholly inside the file, so the write never makes it longer.
bool corruptBytes(const QString& path, qint64 offset, qint64 count)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || offset < 0 || offset + count > f.size() || !f.seek(offset))
        return false;
    QByteArray junk(int(count), '\0');
    // The pattern depends only on the position, so the same call does the same damage on every
    // run.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 37 + 0x5A) ^ 0xA5);
    return f.write(junk) == count;
}

bool shiftEditListMediaTime(const QString& path, qint64 ticks)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray data = f.readAll();
    const qsizetype at = data.indexOf("elst");
    // Full box header (version, flags), entry count, then per entry: segment duration and media time,
    // 32 bits each in version 0, 64 bits each in version 1.
    if (at < 0 || at + 12 > data.size() || qFromBigEndian<quint32>(data.constData() + at + 4 + 0) >> 24 > 1)
        return false;
    const bool wide = data.at(at + 4) == 1;
    // The first entry starts 12 bytes after the start of the type: 4 for the type, 4 for version
    // and flags, 4 for the count. Its media time follows the segment duration, at 16 in version 0
    // and 20 in version 1.
    const qsizetype mediaTime = at + 12 + (wide ? 8 : 4);
    if (mediaTime + (wide ? 8 : 4) > data.size() || !f.seek(mediaTime))
        return false;
    QByteArray patched(wide ? 8 : 4, '\0');
    if (wide)
        qToBigEndian<qint64>(qFromBigEndian<qint64>(data.constData() + mediaTime) + ticks, patched.data());
    else
        qToBigEndian<qint32>(qint32(qFromBigEndian<qint32>(data.constData() + mediaTime) + ticks), patched.data());
    return f.write(patched) == patched.size();
}

bool damageFile(const QString& path, Damage damage)
{
    const qint64 size = QFileInfo(path).size();
    switch (damage) {
    case Damage::CutShort:
        // A file of 1000 bytes keeps its first 600; in the other case bytes 500 to 599 are
        // overwritten.
        return truncateFile(path, size * 6 / 10);
    case Damage::DamagedInTheMiddle:
        return corruptBytes(path, size / 2, size / 10);
    }
    return false;
}

namespace {

// Writes `value` as a big-endian field of `width` bytes (4 or 8) at `offset` of the open file.
bool writeBigEndianField(QFile& f, qint64 offset, quint64 value, int width)
{
    if (!f.seek(offset))
        return false;
    QByteArray patched(width, '\0');
    if (width == 8)
        qToBigEndian<quint64>(value, patched.data());
    else
        qToBigEndian<quint32>(quint32(value), patched.data());
    return f.write(patched) == patched.size();
}

} // namespace

// Offset 0 is the byte right after the type characters, which in a full box is the version.
bool patchBoxField(const QString& path, const char* type, qint64 offsetInBody, quint64 value, int width)
{
    QFile f(path);
    if ((width != 4 && width != 8) || !f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray data = f.readAll();
    const qsizetype at = data.indexOf(type);
    const qint64 field = at + 4 + offsetInBody;
    // A box's type follows its 4-byte size, so a match before offset 4 cannot be a box; this also
    // covers the -1 of no match.
    if (at < 4 || field + width > data.size())
        return false;
    return writeBigEndianField(f, field, value, width);
}

namespace {

// The fields of the first track that no file may hold.
bool breakTrackTimingField(const QString& path, ImpossibleTiming timing)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // Parsing the tree ties the fields to one track, which matters because the edit case combines
    // values from two boxes.
    const std::optional<Mp4Box> root = Mp4BoxReader::parse(f.readAll());
    const Mp4Box* mdhd = root ? root->find(QStringLiteral("moov/trak/mdia/mdhd")) : nullptr;
    if (!mdhd)
        return false;
    // After version and flags, the creation and modification times: 32 bits each, 64 in version 1.
    const bool wideHeader = mdhd->version() == 1;
    // Version and flags take 4 bytes and the two times 8 or 16, which puts the timescale at 12 or
    // 20 and the duration right after it.
    const int scaleAt = wideHeader ? 20 : 12;
    const Mp4Box* box = mdhd;
    int at = scaleAt;
    quint64 value = 0;
    int width = 4;
    switch (timing) {
    case ImpossibleTiming::ZeroSampleDelta:
        // Version and flags, the entry count, then the first entry's sample count and delta.
        box = root->find(QStringLiteral("moov/trak/mdia/minf/stbl/stts"));
        at = 12;
        break;
    case ImpossibleTiming::EditPastTheMediaEnd: {
        box = root->find(QStringLiteral("moov/trak/edts/elst"));
        // Checked here because the version is read next; a missing stts is caught after the
        // switch.
        if (!box)
            return false;
        // Version and flags, the entry count, then the segment duration and the media time.
        width = box->version() == 1 ? 8 : 4;
        at = 8 + width;
        const quint64 duration = wideHeader ? mdhd->u64(24) : mdhd->u32(16);
        // Media times count in media timescale ticks, so adding the timescale adds one second:
        // 88200 + 44100 = 132300 for two seconds at 44100.
        value = duration + mdhd->u32(scaleAt);
        break;
    }
    // The defaults set above already describe this case: a 4-byte zero at the timescale in mdhd.
    default: // the media timescale
        break;
    }
    if (!box || at + width > box->payload.size())
        return false;
    return writeBigEndianField(f, qint64(box->offset) + box->headerSize + at, value, width);
}

} // namespace

// The first three kinds are patched at the first match of the box type; the others go through the
// parsed tree.
bool makeTimingImpossible(const QString& path, ImpossibleTiming timing)
{
    if (timing != ImpossibleTiming::MovieTimescale && timing != ImpossibleTiming::MediaTimescale
        && timing != ImpossibleTiming::SampleDelta)
        return breakTrackTimingField(path, timing);
    if (timing == ImpossibleTiming::SampleDelta)
        return patchBoxField(path, "stts", 12, 0xFFFFFFFF); // version and flags, entry count, sample count
    // Both boxes begin with the same fields, so one offset rule serves for either timescale.
    const char* type = timing == ImpossibleTiming::MovieTimescale ? "mvhd" : "mdhd";
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = f.readAll();
    const qsizetype at = data.indexOf(type);
    if (at < 4 || at + 5 > data.size())
        return false;
    // After version and flags, the creation and modification times: 32 bits each, 64 in version 1.
    return patchBoxField(path, type, data.at(at + 4) == 1 ? 20 : 12, 0x10000000);
}

bool copyFile(const QString& from, const QString& to)
{
    // QFile::copy refuses an existing target. The two paths must name different files, since the
    // target is removed before the source is read.
    QFile::remove(to);
    return QFile::copy(from, to);
}

namespace {

// The offset of the Xing/Info header's flags (after "Xing" or "Info") and what they say; -1 for none.
qsizetype xingFlagsAt(const QByteArray& data, quint32* flags)
{
    // A missing tag gives -1, so the larger result is the one present, or -1 if neither is.
    const qsizetype tag = std::max(data.indexOf("Info"), data.indexOf("Xing"));
    if (tag < 0 || tag + 8 > data.size())
        return -1;
    *flags = qFromBigEndian<quint32>(data.constData() + tag + 4);
    return tag + 4;
}

bool patchMp3(const QString& path, const std::function<bool(QByteArray&, qsizetype, quint32)>& patch)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // The header has to lie within these first 16384 bytes. The same block is written back whole,
    // and only if the patch accepted it.
    QByteArray data = file.read(16384);
    quint32 flags = 0;
    const qsizetype at = xingFlagsAt(data, &flags);
    return at >= 0 && patch(data, at + 4, flags) && file.seek(0) && file.write(data) == data.size();
}

} // namespace

bool setMp3FrameCount(const QString& path, quint32 frames)
{
    return patchMp3(path, [&](QByteArray& data, qsizetype fields, quint32 flags) {
        // Bit 0 of the flags says that the frame count is present; it is then the first field.
        if (!(flags & 1) || fields + 4 > data.size())
            return false;
        qToBigEndian(frames, data.data() + fields);
        return true;
    });
}

bool setMp3Padding(const QString& path, int padding)
{
    return patchMp3(path, [&](QByteArray& data, qsizetype fields, quint32 flags) {
        // The frame count, byte count, table of contents and quality, then 9 bytes of encoder version and
        // 12 of other fields before delay and padding, 12 bits each.
        const qsizetype at = fields + (flags & 1 ? 4 : 0) + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0) + 21;
        if (at + 3 > data.size())
            return false;
        // Delay and padding share three bytes, so the high half of the middle byte belongs to the
        // delay and is kept. A padding of 1105 (0x451) puts 4 in the low half and 0x51 in the last
        // byte; bits above the twelfth are dropped.
        data[at + 1] = char((uchar(data[at + 1]) & 0xF0) | ((padding >> 8) & 0x0F));
        data[at + 2] = char(padding & 0xFF);
        return true;
    });
}

} // namespace AudioFixtures
