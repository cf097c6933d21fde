// The pass-through test of the build plan, and why a book's audio cannot pass through.
#include "audiobook/LYRAudioBook.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioFormats.h"
#include "audiobook/LYRComposition.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"

#include <QLocale>

using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

QString localized(const QString& key) { return platform::Bundle::main().localizedString(key); }

// The sound of a half-second sample, as the user knows it: "44.1 kHz Stereo".
QString soundOf(const LYRComposition& sample)
{
    const QList<platform::AssetTrack> audible = sample.audibleTracks();
    if (audible.isEmpty())
        return localized(QStringLiteral("Not available"));
    const platform::AssetTrack& track = audible.first();
    return QStringLiteral("%1 kHz %2").arg(QLocale().toString(track.sampleRate / 1000.0, 'g', 4),
                                          localized(track.channels == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo")));
}

// Why the sample of a later file cannot follow the first file's in one track copied unchanged; empty
// when it can.
QString joinObstacle(const LYRComposition& first, const LYRComposition& sample)
{
    LYRComposition joined;
    if (!joined.insertTimeRange(MediaTimeRange(MediaTime::zero(), first.duration()), first, MediaTime::zero())
        || !joined.insertTimeRange(MediaTimeRange(MediaTime::zero(), sample.duration()), sample, joined.duration()))
        return localized(QStringLiteral("cannot be joined to the first file’s audio"));
    const QList<platform::AssetTrack> audio = joined.tracksWithMediaType(platform::MediaType::Audio);
    if (audio.size() > 1 || joined.audibleTracks().size() > 1)
        return localized(QStringLiteral("cannot be joined to the first file’s audio in one track"));
    // One track joins every piece here; streams whose formats differ could not share it unchanged.
    if (!audio.isEmpty() && audio.first().formatDescriptionCount > 1) {
        const QString theirs = soundOf(sample), ours = soundOf(first);
        return theirs != ours ? platform::stringWithFormat(localized(QStringLiteral("is %@, the first file %@")), theirs, ours)
                              : localized(QStringLiteral("is AAC of another kind than the first file’s"));
    }
    return {};
}

} // namespace

bool LYRAudioBook::canPassthroughAAC() const
{
    return passthroughObstacle().isEmpty();
}

QString LYRAudioBook::passthroughObstacle() const
{
    const QList<LYRAudioBookFilePtr> files = allFiles();
    if (files.isEmpty())
        return localized(QStringLiteral("The book has no audio files."));
    const quint32 wanted = audioEncoder() != 0 ? LYRFourCharCode("aach") : LYRFourCharCode("aac ");
    const std::shared_ptr<LYRComposition>& first = files.first()->AACSampleMovie();
    // The files in book order, the first one first (allFiles() walks the chapters so).
    for (const LYRAudioBookChapterPtr& chapter : allChapters()) {
        for (const LYRAudioBookFilePtr& file : chapter->files()) {
            const std::shared_ptr<LYRComposition>& sample = file->AACSampleMovie();
            const bool wantedCodec = sample && LYRAVAssetAdditions::audioCodec(*sample) == wanted;
            // Samples are made of AAC-LC only: with the HE-AAC encoder chosen no file passes.
            if (!wantedCodec && audioEncoder() != 0)
                return localized(QStringLiteral("Only AAC-LC audio passes through, with the AAC encoder; the HE-AAC encoder is chosen."));
            const QString why = wantedCodec ? joinObstacle(*first, *sample)
                                            : localized(QStringLiteral("is not AAC-LC audio of one or two channels"));
            if (!why.isEmpty())
                return platform::stringWithFormat(localized(QStringLiteral("The file “%@” in the chapter “%@” %@.")), file->name(),
                                                  chapter->name(), why);
        }
    }
    return {};
}
