/*
 * Builds a small audio disc image from generated tones. Each track's samples are appended to one
 * binary file and also kept in the result, so that a test can compare what it reads back. The cue
 * sheet is composed in the same loop, with each track's start counted in sectors from the
 * beginning of that file.
 */
#include "support/AudioCDImage.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cmath>

namespace {

QByteArray tone(int sectors, double frequency)
{
    // At 44100 frames a second and 75 sectors a second, a sector holds 588 frames of four bytes
    // each.
    const int frames = sectors * 588;
    QByteArray out(frames * 4, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(out.data());
    for (int i = 0; i < frames; ++i) {
        const double v = std::sin(2 * M_PI * frequency * i / 44100.0);
        // Left and right differ, so that swapped channels or a shifted frame show.
        qToLittleEndian<qint16>(qint16(std::lround(9000 * v)), s + 2 * i);
        qToLittleEndian<qint16>(qint16(std::lround(-5000 * v) + i % 7), s + 2 * i + 1);
    }
    return out;
}

// Turns a sector count into minutes, seconds and sectors: 4580 gives 01:01:05.
QString msf(int sector)
{
    return QStringLiteral("%1:%2:%3").arg(sector / (75 * 60), 2, 10, QLatin1Char('0'))
        .arg(sector / 75 % 60, 2, 10, QLatin1Char('0')).arg(sector % 75, 2, 10, QLatin1Char('0'));
}

} // namespace

AudioCDImage AudioCDImage::write(const QString& folder, const QString& name, const QList<AudioCDImageTrack>& tracks,
                                 const QString& discTitle)
{
    AudioCDImage image;
    const QDir dir(folder);
    image.cuePath = dir.filePath(name + QStringLiteral(".cue"));
    image.binPath = dir.filePath(name + QStringLiteral(".bin"));
    QByteArray bin;
    QString cue;
    if (!discTitle.isEmpty())
        cue += QStringLiteral("TITLE \"%1\"\n").arg(discTitle);
    cue += QStringLiteral("FILE \"%1.bin\" BINARY\n").arg(name);
    int start = 0;
    for (int i = 0; i < tracks.size(); ++i) {
        // Pitches rise by 220 Hz a track, from 440 Hz for the first, so mixed-up tracks can be
        // told apart.
        image.trackAudio.append(tone(tracks[i].sectors, 220.0 * (i + 2)));
        bin += image.trackAudio.last();
        cue += QStringLiteral("  TRACK %1 AUDIO\n").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!tracks[i].title.isEmpty())
            cue += QStringLiteral("    TITLE \"%1\"\n").arg(tracks[i].title);
        // The start is written before this track's length is added: two tracks of 75 sectors begin
        // at 00:00:00 and 00:01:00.
        cue += QStringLiteral("    INDEX 01 %1\n").arg(msf(start));
        start += tracks[i].sectors;
    }
    QFile b(image.binPath);
    if (b.open(QIODevice::WriteOnly | QIODevice::Truncate))
        b.write(bin);
    QFile c(image.cuePath);
    if (c.open(QIODevice::WriteOnly | QIODevice::Truncate))
        c.write(cue.toUtf8());
    return image;
}
