#pragma once
// Small media files for the asset and composition tests, made once per test process.
#include "support/AudioFixtures.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace AssetFixtures {

inline QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromLatin1(s);
    return out;
}

// Runs ffmpeg once per file name; an empty path when it fails.
inline QString make(const QString& fileName, const QStringList& arguments)
{
    static QMap<QString, QString> made;
    if (made.contains(fileName))
        return made.value(fileName);
    const QString path = AudioFixtures::fixturePath(fileName);
    QString log;
    const bool ok = AudioFixtures::runFfmpeg(arguments + QStringList{path}, &log);
    EXPECT_TRUE(ok) << log.toStdString();
    made.insert(fileName, ok ? path : QString());
    return made.value(fileName);
}

inline QString tone(const QString& fileName, const QStringList& outputArguments, const AudioFixtures::Tone& t = {})
{
    static QMap<QString, QString> made;
    if (!made.contains(fileName)) {
        QString log;
        const QString path = AudioFixtures::makeTone(fileName, outputArguments, t, &log);
        EXPECT_FALSE(path.isEmpty()) << log.toStdString();
        made.insert(fileName, path);
    }
    return made.value(fileName);
}

// AAC-LC stereo 44.1 kHz, 3 seconds.
inline QString aacLC() { return tone(QStringLiteral("lc.m4a"), args({"-c:a", "aac", "-b:a", "64k"}), {3.0, 44100, 2}); }
// WAV, 2 seconds.
inline QString wav()
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("plain.wav"));
    if (!QFile::exists(path))
        AudioFixtures::writeToneWav(path, {2.0, 44100, 2});
    return path;
}
inline QString mp3() { return tone(QStringLiteral("tone.mp3"), args({"-c:a", "libmp3lame", "-b:a", "96k"}), {2.0, 44100, 2}); }
inline QString aacThreeChannels()
{
    return tone(QStringLiteral("three.m4a"), args({"-c:a", "aac", "-b:a", "96k"}), {1.0, 44100, 3});
}
// Two AAC tracks in one file.
inline QString twoAudioTracks()
{
    return make(QStringLiteral("two-tracks.mp4"),
                args({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-f", "lavfi", "-i",
                      "sine=frequency=660:duration=1", "-map", "0:a", "-map", "1:a", "-c:a", "aac"}));
}
// A QuickTime movie with a 64x48 picture track and an AAC track, 2 seconds.
inline QString movie()
{
    return make(QStringLiteral("movie.mov"),
                args({"-f", "lavfi", "-i", "color=c=red:s=64x48:d=2:r=5", "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=2", "-c:v", "mjpeg", "-c:a", "aac", "-shortest"}));
}
// AAC-LC with a title in the MPEG-4 item list.
inline QString titled()
{
    return tone(QStringLiteral("titled.m4a"), args({"-c:a", "aac", "-metadata", "title=The Tale"}), {1.0, 44100, 2});
}

// AAC with two chapters, which ffmpeg writes as a text track that the audio track refers to with 'chap'.
inline QString chaptered()
{
    const QString chapters = AudioFixtures::fixturePath(QStringLiteral("chapters.txt"));
    QFile f(chapters);
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
    f.close();
    return make(QStringLiteral("chaptered.m4a"),
                QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=duration=2"), QStringLiteral("-i"), chapters}
                    + args({"-map_metadata", "1", "-map_chapters", "1", "-c:a", "aac"}));
}

// A copy of the source with an ID3v1 tag of the title appended, its field padded with `padding`.
inline QString withId3v1(const QString& fileName, const QString& source, const QByteArray& title, char padding = '\0')
{
    const QString path = AudioFixtures::fixturePath(fileName);
    AudioFixtures::copyFile(source, path);
    QByteArray tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 30, QByteArray(30, padding));
    tag.replace(3, qMin<qsizetype>(30, title.size()), title.left(30));
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(tag);
    return path;
}

// A copy of the WAV with an ID3v1 tag of the title appended.
inline QString wavWithId3v1(const QString& fileName, const QByteArray& title) { return withId3v1(fileName, wav(), title); }

} // namespace AssetFixtures
