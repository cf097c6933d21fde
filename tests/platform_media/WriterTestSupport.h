#pragma once
// Small helpers of the encoder and writer tests: generated PCM, written files, and ffmpeg / mediainfo as
// independent readers of what was written (ffprobe through support/Ffprobe.h).
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "support/Ffprobe.h"
#include "support/ToolRun.h"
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
    p.setProcessEnvironment(readerEnvironment());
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

#include "platform/media/Mp4Writer.h"
#include "support/Mp4BoxReader.h"

#include <QColor>
#include <QImage>

namespace writertest {

struct Chapter {
    QString title;
    qint64 frames; // at the audio's sample rate
};

struct BookFile {
    platform::AacEncoder::Settings settings;
    qint64 frames = 0;
    QList<Chapter> chapters;        // none: no text track
    bool withImages = false;        // a JPEG track with one picture per chapter
    QByteArray userData;
    quint64 largeOffsetThreshold = 0; // 0: default
    // Unless below 0: every input says how much it expects, the audio these seconds, the chapter tracks
    // one sample per chapter.
    double expectedAudioSeconds = -1;
};

// 4 s of stereo 44.1 kHz audio in three chapters of 1, 2 and 1 s, each with a picture.
inline BookFile threeChapterBook()
{
    BookFile book;
    book.settings = { platform::AacEncoder::Profile::AacLc, 64000, 2, 44100 };
    book.frames = 44100 * 4;
    book.chapters = { Chapter { QStringLiteral("One"), 44100 }, Chapter { QStringLiteral("Two"), 44100 * 2 },
                      Chapter { QStringLiteral("Three"), 44100 } };
    book.withImages = true;
    return book;
}

// Writes a file as the build does, from one thread: audio, then pictures, then titles, with the chapter
// tracks timed at the audio's sample rate and referenced from the audio track as "chap".
inline bool writeBook(const QString& path, const BookFile& book, platform::Error* error = nullptr)
{
    using namespace platform;
    Mp4Writer writer(path);
    writer.setCreationTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    if (book.largeOffsetThreshold)
        writer.setLargeOffsetThreshold(book.largeOffsetThreshold);
    if (!book.userData.isEmpty())
        writer.setUserDataBox(book.userData);
    const int rate = book.settings.sampleRate;
    Mp4WriterInput* audio = writer.addAudioInput(book.settings, error);
    if (!audio)
        return false;
    Mp4WriterInput* images = nullptr;
    if (book.withImages && !(images = writer.addJpegInput(320, 240, rate, error)))
        return false;
    Mp4WriterInput* titles = nullptr;
    if (!book.chapters.isEmpty()) {
        if (!(titles = writer.addTextInput(textSampleEntry(), rate, error)))
            return false;
        titles->setEnabled(false);
        audio->addTrackAssociation(titles, "chap");
    }
    if (images) {
        images->setEnabled(false);
        audio->addTrackAssociation(images, "chap");
    }
    if (!(book.expectedAudioSeconds < 0)) { // not a number is said too
        audio->setExpectedSeconds(book.expectedAudioSeconds);
        for (Mp4WriterInput* input : {images, titles})
            if (input)
                input->setExpectedSamples(book.chapters.size());
    }
    if (!writer.startWriting(error))
        return false;
    const auto pcm = tone(book.frames, book.settings.channels, rate);
    for (qint64 done = 0; done < book.frames;) {
        const qint64 n = std::min<qint64>(4096, book.frames - done);
        if (!audio->appendPcm(pcm.data() + done * book.settings.channels, n, error))
            return false;
        done += n;
    }
    audio->markAsFinished();
    if (images) {
        int i = 0;
        for (const Chapter& c : book.chapters) {
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((i++ * 60) % 360, 200, 200));
            if (!images->appendImage(picture, c.frames, 1.0, error))
                return false;
        }
        images->markAsFinished();
    }
    if (titles) {
        for (const Chapter& c : book.chapters)
            if (!titles->appendSample(textSample(c.title), c.frames, error))
                return false;
        titles->markAsFinished();
    }
    return writer.finishWriting(error);
}

inline QString describe(const platform::Error& e)
{
    return e.localizedDescription() + QStringLiteral(" ") + e.localizedFailureReason();
}

// The bytes of sample `index` of the track at `trakPath`, found through its sample tables.
inline QByteArray sampleBytes(const QByteArray& file, const Mp4Box& root, const QString& trakPath, int index)
{
    const Mp4Box* stbl = root.find(trakPath + QStringLiteral("/mdia/minf/stbl"));
    if (!stbl)
        return {};
    const Mp4Box* stsz = stbl->find(QStringLiteral("stsz"));
    const Mp4Box* stsc = stbl->find(QStringLiteral("stsc"));
    const Mp4Box* stco = stbl->find(QStringLiteral("stco"));
    const Mp4Box* co64 = stbl->find(QStringLiteral("co64"));
    if (!stsz || !stsc || (!stco && !co64))
        return {};
    const quint32 uniform = stsz->u32(4);
    auto sizeOf = [&](int i) { return uniform ? uniform : stsz->u32(12 + 4 * i); };
    const quint32 chunkCount = (stco ? stco : co64)->u32(4);
    auto chunkOffset = [&](quint32 c) { return stco ? quint64(stco->u32(8 + 4 * int(c))) : co64->u64(8 + 8 * int(c)); };
    const quint32 runs = stsc->u32(4);
    int sample = 0;
    for (quint32 chunk = 0; chunk < chunkCount; ++chunk) {
        quint32 perChunk = 0;
        for (quint32 r = 0; r < runs; ++r)
            if (stsc->u32(8 + 12 * int(r)) <= chunk + 1)
                perChunk = stsc->u32(8 + 12 * int(r) + 4);
        quint64 offset = chunkOffset(chunk);
        for (quint32 k = 0; k < perChunk; ++k, ++sample) {
            if (sample == index)
                return file.mid(qsizetype(offset), sizeOf(sample));
            offset += sizeOf(sample);
        }
    }
    return {};
}

} // namespace writertest
