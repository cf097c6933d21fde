/*
 * The fixture works on one package folder: sources are made as tones under its Files directory,
 * wrapped as book files and gathered into chapters, and the book's encoding is set apart from
 * that. A test then hands the book a folder, and reads back the hidden parts by index. The
 * delegate sits beside this, counting reports and deciding from the counts whether the build goes
 * on.
 */
#pragma once
// Books built end to end: a package of chapters from WAV, MP3 and AAC sources, a delegate that records
// the build's progress and can say stop, and the readers that check the written parts.
#include "BookFixtures.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "support/Ffprobe.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>

// The counts and lists run on from one build to the next, so a test that builds more than once
// assigns a fresh delegate before setting the limits again.
class RecordingDelegate : public LYRAudioBookDelegate {
public:
    bool audiobookShouldContinueWithPhase(LYRAudioBook*, qint64 phase, const QString&, double percent) override
    {
        phases.append(phase);
        percents.append(percent);
        ++calls;
        joins += phase == 21;
        // The counters are raised before this test, so stopAfter = 2 lets calls 1 and 2 pass and
        // refuses the third, and 0 refuses the first. stopAtJoin = 2 passes the first joining
        // report and refuses the second. Once a limit is reached every later call is refused too,
        // whatever its phase; a negative limit never refuses.
        return (stopAfter < 0 || calls <= stopAfter) && (stopAtJoin < 0 || joins < stopAtJoin);
    }
    QList<qint64> phases;
    QList<double> percents;
    qint64 calls = 0;
    qint64 joins = 0;
    qint64 stopAfter = -1;  // answer NO once this many calls have been answered
    qint64 stopAtJoin = -1; // answer NO at this joining report (from 1; three per part)
};

class BuildTest : public PackageTest {
protected:
    // Tests fill this by position, as in {"wav", 0.8, 22050}, so the order of the fields matters
    // and new ones belong at the end with a default.
    struct Source {
        QString kind; // "wav", "mp3", "aac", "flac", "opus" (Opus only at its rates: 48000, 24000, ...)
        double seconds;
        int rate;
        double startSeconds = 0; // where in an endless tone the source begins
        double frequency = 440.0;
    };
    static QString extension(const QString& kind) { return kind == QLatin1String("aac") ? QStringLiteral("m4a") : kind; }

    // A source file of the package: a tone in the given form.
    QString addSource(const QString& name, const Source& source)
    {
        AudioFixtures::Tone tone;
        tone.seconds = source.seconds;
        tone.sampleRate = source.rate;
        tone.channels = 1;
        tone.startSeconds = source.startSeconds;
        tone.frequency = source.frequency;
        const QString target = m_package + QStringLiteral("/Files/") + name;
        if (source.kind == QLatin1String("wav")) {
            EXPECT_TRUE(AudioFixtures::writeToneWav(target, tone));
            return name;
        }
        // Any kind not named here is encoded as AAC.
        const QStringList args = source.kind == QLatin1String("mp3")
            ? QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k")}
            : source.kind == QLatin1String("flac") ? QStringList{QStringLiteral("-c:a"), QStringLiteral("flac")}
            : source.kind == QLatin1String("opus")
            ? QStringList{QStringLiteral("-c:a"), QStringLiteral("libopus"), QStringLiteral("-b:a"), QStringLiteral("48k")}
            : QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("48k")};
        QString log;
        // The name carries every setting that varies between tones, so 20 seconds of MP3 from
        // second 20 is build-mp3-20-44100-20-440.mp3. The package gets a copy under its own name,
        // which a test may damage or delete.
        const QString made = AudioFixtures::makeTone(QStringLiteral("build-%1-%2-%3-%4-%5.%6")
                                                         .arg(source.kind)
                                                         .arg(source.seconds)
                                                         .arg(source.rate)
                                                         .arg(source.startSeconds)
                                                         .arg(source.frequency)
                                                         .arg(extension(source.kind)),
                                                     args, tone, &log);
        // EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value;
        // after a failure the name is still returned.
        EXPECT_FALSE(made.isEmpty()) << log.toStdString();
        EXPECT_TRUE(AudioFixtures::copyFile(made, target));
        return name;
    }

    // One chapter per list of sources.
    LYRAudioBookChapterPtr addChapter(LYRAudioBook& book, const QString& name, const QList<Source>& sources)
    {
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(name);
        chapter->setResourcePath(m_package);
        for (const Source& source : sources) {
            // Numbered by the files already in the chapter: the first WAV of "Three" is
            // Three-0.wav, a name tests rely on to find it. Chapters of one package need different
            // names, or their sources would share a path.
            const QString file = addSource(QStringLiteral("%1-%2.%3")
                                               .arg(name)
                                               .arg(chapter->files().size())
                                               .arg(extension(source.kind)),
                                           source);
            const LYRAudioBookFilePtr f = LYRAudioBookFile::fileWithFilePath(file, m_package);
            EXPECT_TRUE(f);
            if (f)
                chapter->addFile(f);
        }
        book.addChapter(chapter);
        return chapter;
    }

    static QImage picture(int width, int height, QColor colour)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    // Turns passthrough off, so a test that wants AAC copied must enable it after this call.
    void encodeWith(LYRAudioBook& book, qint32 encoder, int rate, int channels, int bitRate)
    {
        book.setAudioEncoder(encoder);
        book.setAudioSampleRate(rate);
        book.setAudioChannels(channels);
        book.setAudioDataRate(bitRate);
        book.setAudioPassthrough(false);
    }

    // Gives the same folder at each call and doesn't empty it; a test with several builds adds a
    // subfolder for each.
    QString buildFolder()
    {
        const QString folder = m_dir.path() + QStringLiteral("/build");
        QDir().mkpath(folder);
        return folder;
    }
    // Counted from 0. The leading dot hides the part, so a listing needs QDir::Hidden to show it.
    static QString partPath(const QString& folder, int i) { return folder + QStringLiteral("/.part%1").arg(i); }
};
