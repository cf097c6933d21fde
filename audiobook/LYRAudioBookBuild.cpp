// The build driver: every part of a new plan written into a folder, the encoder settings, the chapter
// picture canvas and the disk-space estimates.
#include "audiobook/LYRAudioBook.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioFormats.h"
#include "audiobook/LYRComposition.h"
#include "foundation/QKGeometry.h"
#include "foundation/TAVONSColorAdditions.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKKitText.h"
#include "foundation/QKLog.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AudioFormat.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/ConcurrentWork.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <cmath>

// Any non-zero audioEncoder() picks the HE profile of AAC, and zero picks plain AAC. writeToFolder
// calls this only when the audio is encoded anew; a passthrough build gets an empty map instead.
QVariantMap LYRAudioBook::exportSettings() const
{
    return {{platform::AVFormatIDKey,
             audioEncoder() != 0 ? platform::AudioFormat::MPEG4AAC_HE : platform::AudioFormat::MPEG4AAC},
            {platform::AVSampleRateKey, qint64(audioSampleRate())},
            {platform::AVNumberOfChannelsKey, qint64(audioChannels())},
            {platform::AVEncoderBitRateKey, qint64(audioDataRate())}};
}

// The passthrough wording needs both the user's choice and canPassthroughAAC(), so a choice that
// the files can't honour is described by the encoder figures.
QString LYRAudioBook::audioOptionsDescription() const
{
    return LYRAudioSettingsDescription(audioChannels(), audioSampleRate(), audioDataRate(),
                                       audioPassthrough() && canPassthroughAAC());
}

// Progress reaches the delegate through m_processDictionary, so the percentage has to be stored
// before updateDelegate() is called. The delegate's answer goes straight back to the composition.
bool LYRAudioBook::compositionShouldContinueOperationWithStatus(LYRComposition* composition, qint64 status, float percent)
{
    Q_UNUSED(composition);
    Q_UNUSED(status);
    m_processDictionary.insert(QStringLiteral("percentageComplete"), double(percent));
    return updateDelegate();
}

// Width and height are maximised separately, so the result may match no single picture: 800 x 600
// and 500 x 900 give 800 x 900. Without any chapter picture the size is 0 x 0.
QSizeF LYRAudioBook::largestChapterImageSize() const
{
    QSizeF size(0, 0);
    for (const LYRAudioBookChapterPtr& chapter : allChapters()) {
        if (chapter->imagePath().isEmpty())
            continue;
        size.setWidth(std::max(size.width(), chapter->imageSize().width()));
        size.setHeight(std::max(size.height(), chapter->imageSize().height()));
    }
    return size;
}

// Puts a picture on a canvas of a common size and fills what it doesn't cover with the background.
// A null picture gives a plain canvas.
QImage LYRAudioBook::chapterImageCanvas(const QImage& image, const QSizeF& size, const QColor& background)
{
    const QRectF canvasRect = QKRectFromSize(std::ceil(size.width()), std::ceil(size.height()));
    QImage canvas(canvasRect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    // An empty size, or one too large to allocate, gives a null canvas, which a painter can't draw
    // on.
    if (canvas.isNull())
        return canvas;
    canvas.fill(background);
    if (!image.isNull()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QKCenterRectInRect(QKRectScaledToFitRect(QRectF(QPointF(0, 0), image.size()), canvasRect), canvasRect),
                          image);
    }
    return canvas;
}

// Works in three steps: the paths are gathered, the lengths measured on several threads, and the
// durations changed afterwards on the calling thread alone.
void LYRAudioBook::takePlayedLengthsOfFiles()
{
    const QList<LYRAudioBookFilePtr> files = allFiles();
    QStringList paths; // empty for a file that is missing
    for (const LYRAudioBookFilePtr& file : files)
        paths.append(file->missingReason() == LYRAudioBookFile::MissingReason::None ? file->absoluteFilePath() : QString());
    // Learnt side by side, as a book's files are many; an MP3's packets are counted, not decoded.
    std::vector<std::optional<platform::AssetReader::HeldLength>> lengths(size_t(files.size()));
    // Each worker touches only slot i of a vector that already has its full size, so the slots
    // need no lock. Empty paths keep the indexes of paths, lengths and files in step.
    platform::forEachConcurrently(paths.size(), platform::fileOpeningThreads(paths), [&](qsizetype i) {
        if (!paths.at(i).isEmpty())
            lengths[size_t(i)] = platform::AssetReader::heldLength(paths.at(i));
    });
    for (qsizetype i = 0; i < files.size(); ++i) {
        const std::optional<platform::AssetReader::HeldLength>& length = lengths[size_t(i)];
        // Only a file that states what it was opened with: a movie's longer picture track keeps its length.
        // It may play less (its data breaks off a little early) or more (an MP3 whose header counts too
        // few frames).
        if (!length || length->held == length->stated || files.at(i)->duration() != length->stated)
            continue;
        QKLog(QStringLiteral("%@ plays %@ where it states %@."), paths.at(i), length->held.description(),
              length->stated.description());
        // Once changed, the duration differs from the stated length, so the test above passes over
        // this file on a later run.
        files.at(i)->setDuration(length->held);
    }
}

// Runs before takePlayedLengthsOfFiles, which compares each file's duration with what the file
// states now; a duration learnt from older contents would fail that comparison.
void LYRAudioBook::learnLengthsOfChangedFiles()
{
    for (const LYRAudioBookFilePtr& file : allFiles())
        file->learnAgainIfChanged();
}

// Writes the parts as ".part0", ".part1" and so on. The result is the number of parts, or 0 if the
// folder is empty, the file check fails, a part fails or the build is cancelled; a partly written
// book is never reported as a smaller count.
qint64 LYRAudioBook::writeToFolder(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    QKLog(QStringLiteral("Writing to folder:  %@"), folder);
    // A cancel left over from an earlier build would otherwise stop this one after its first part.
    m_processCanceled = false;
    // The lengths are settled before processDictionary() is called, because the plan carries the
    // durations of the book and its parts.
    learnLengthsOfChangedFiles();
    takePlayedLengthsOfFiles();
    m_processDictionary = processDictionary();
    if (audioPassthrough() && !m_processDictionary.value(QStringLiteral("passingThrough")).toBool())
        QKLog(QStringLiteral("Not passing the audio through:  %@"), passthroughObstacle());
    m_writtenDuration = platform::MediaTime::zero();
    // A vanished source would make the book shorter than it is: nothing is built then. Nothing is
    // being written yet, so the error stands in the build's own scope.
    if (!checkFilesBeforeBuild())
        return 0;
    QKErrorScope scope(QStringLiteral("writingAudiobook"));
    qint64 result = 0;
    {
        // Passed-through audio isn't encoded again, so the parts get no encoder settings.
        const bool passingThrough = m_processDictionary.value(QStringLiteral("passingThrough")).toBool();
        const QVariantMap settings = passingThrough ? QVariantMap() : exportSettings();

        // The first chapter picture shows from the start of the book.
        m_firstChapterImagePath.clear();
        // Clears what an earlier build may have left, so that a book without pictures starts with
        // none.
        setCurrentChapterImage(QImage());
        for (const LYRAudioBookChapterPtr& chapter : allChapters()) {
            if (chapter->imagePath().isEmpty())
                continue;
            const QImage picture = chapter->image();
            if (!picture.isNull()) {
                m_firstChapterImagePath = chapter->absoluteImagePath();
                const QSizeF largest = largestChapterImageSize();
                // Rounded up just as chapterImageCanvas does, so the "imageSize" in the plan
                // agrees with the canvas drawn below.
                const QSizeF canvas(std::ceil(largest.width()), std::ceil(largest.height()));
                m_processDictionary.insert(QStringLiteral("imageSize"), canvas);
                const QColor background = TAVONSColorAdditions::colorFromCalibratedRGBString(
                    platform::UserDefaults::standard().stringForKey(platform::UserDefaultKeys::chapterImageBackgroundColor));
                setCurrentChapterImage(chapterImageCanvas(picture, canvas, background));
                setCurrentChapterImageHash(chapter->imageHash());
                setCurrentChapterImagePath(m_firstChapterImagePath);
            }
            // Only the first chapter that names a picture is tried, whether or not the picture
            // could be read.
            break;
        }

        const QVariantList parts = m_processDictionary.value(QStringLiteral("parts")).toList();
        qint64 written = 0;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString path = QDir(folder).filePath(QStringLiteral(".part%1").arg(i));
            // The cancel flag is looked at after the part returns, so a part during which the user
            // cancelled isn't counted and the result stays 0.
            if (!writePart(parts.at(i).toMap(), path, settings) || m_processCanceled)
                break;
            ++written;
        }
        if (written == parts.size())
            result = written;
    }
    scope.close();
    // The canvas serves only the build, so it is let go on success and failure alike.
    setCurrentChapterImage(QImage());
    return result;
}

namespace {

// The figures that both disk-space estimates are worked out from.
struct SpaceFigures {
    double total = 0;   // seconds
    double longest = 0; // seconds
    double bitsPerSecond = 0;
};

// Makes a fresh plan from the book instead of reading m_processDictionary, so an estimate doesn't
// depend on a build having started.
SpaceFigures spaceFigures(const LYRAudioBook& book)
{
    const QVariantMap plan = book.processDictionary();
    SpaceFigures f;
    f.total = plan.value(QStringLiteral("duration")).toDouble();
    for (const QVariant& part : plan.value(QStringLiteral("parts")).toList())
        f.longest = std::max(f.longest, part.toMap().value(QStringLiteral("duration")).toDouble());
    // The encoder's rate holds unless audio is passed through. Then the source's own rate counts,
    // and the first audible track of the first file stands for the whole book.
    f.bitsPerSecond = book.audioDataRate();
    if (plan.value(QStringLiteral("passingThrough")).toBool()) {
        const QList<LYRAudioBookFilePtr> files = book.allFiles();
        if (!files.isEmpty() && files.first()->AACSampleMovie()) {
            const QList<platform::AssetTrack> audible = files.first()->AACSampleMovie()->audibleTracks();
            if (!audible.isEmpty())
                f.bitsPerSecond = LYRAACPassthroughParametersOfTrack(audible.first()).value(QStringLiteral("dataRate")).toDouble();
        }
    }
    return f;
}

} // namespace

// Room for the whole book plus twice its longest part. For 36000 s in total, a longest part of
// 18000 s and 64000 bit/s, that is 288,000,000 + 2 x 144,000,000 = 576,000,000 bytes.
quint64 LYRAudioBook::recommendedBuildSpace() const
{
    const SpaceFigures f = spaceFigures(*this);
    quint64 bytes = quint64(f.total * f.bitsPerSecond / 8);
    bytes += quint64(f.longest * f.bitsPerSecond / 8);
    bytes += quint64(f.longest * f.bitsPerSecond / 8);
    return bytes;
}

// Counts the audio of the whole book once, without the extra room for the longest part:
// 288,000,000 bytes in the example above.
quint64 LYRAudioBook::recommendedOutputSpace() const
{
    const SpaceFigures f = spaceFigures(*this);
    return quint64(f.total * f.bitsPerSecond / 8);
}

QString LYRAudioBook::fullDiskDetails(const QString& partPath) const
{
    // The volume as the free-space check before the build names it, and that check's figure.
    const QString disk = TAVOFileManager_Category::volumeOfItemAtPath(QFileInfo(partPath).absolutePath());
    const QString room = QKStringFromByteCount(recommendedBuildSpace());
    const auto localized = [](const QString& text) { return platform::Bundle::main().localizedString(text); };
    // The texts go in through one arg() call, which replaces all markers in a single pass; a disk
    // name containing "%2" is therefore not taken for a marker.
    return QStringLiteral("%1:  %2\n%3:  %4\n\n%5")
        .arg(localized(QStringLiteral("Disk")), disk, localized(QStringLiteral("Recommended Space")), room,
             platform::stringWithFormat(localized(QStringLiteral("The disk “%@” is full.  Building this audiobook needs "
                                                                 "about %@ of free space on it.  Make room on the disk, or "
                                                                 "choose another output location, and build again.")),
                                        disk, room));
}
