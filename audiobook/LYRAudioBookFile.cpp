/*
 * Opens an audio file inside a package and keeps what it learns from it. Setting either path leads
 * to setFilePath(), which resolves the path, gets findings from probe() or from the current load
 * scope, and passes them to applyProbe(). Because probe() is const and returns its findings
 * instead of storing them, one result can fill several file objects. applyProbe() takes the
 * findings over or turns to becomeMissing(). learnAgainIfChanged() repeats probe and apply later,
 * when the stamp on disk differs from the kept one.
 */
#include "audiobook/LYRAudioBookFile.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioComposition.h"
#include "audiobook/LYRAudioBookLoadScope.h"
#include "audiobook/LYRSampleIterator.h"
#include "foundation/QKLog.h"
#include "platform/core/FileManager.h"

#include <QDir>
#include <QFileInfo>

using platform::MediaTime;
using platform::MediaTimeRange;

LYRAudioBookFile::LYRAudioBookFile() : m_duration(0, 0)
{
    // The flags are cleared separately here, in setFilePath() and in becomeMissing(), so a file
    // without a measured duration holds the same value in all three cases.
    m_duration.flags = 0;
}

LYRAudioBookFile::~LYRAudioBookFile() = default;

std::shared_ptr<LYRAudioBookFile> LYRAudioBookFile::fileWithFilePath(const QString& filePath, const QString& resourcePath)
{
    if (filePath.isEmpty() || resourcePath.isEmpty())
        return nullptr;
    auto file = std::make_shared<LYRAudioBookFile>();
    // The resource path must come first: without one, setFilePath() drops the path it is given and
    // answers false.
    file->setResourcePath(resourcePath);
    if (!file->setFilePath(filePath))
        return nullptr;
    return file;
}

std::shared_ptr<LYRAudioBookFile> LYRAudioBookFile::fileWithStoredPath(const QString& filePath, const QString& resourcePath)
{
    if (filePath.isEmpty() || resourcePath.isEmpty())
        return nullptr;
    auto file = std::make_shared<LYRAudioBookFile>();
    file->setResourcePath(resourcePath);
    // The answer is dropped here: when opening fails, setFilePath() has already kept the path and
    // recorded the reason.
    file->setFilePath(filePath);
    return file;
}

void LYRAudioBookFile::setResourcePath(const QString& resourcePath)
{
    // QString compares a null and an empty string as equal, so nullness is compared as well to
    // notice a change between the two.
    if (resourcePath == m_resourcePath && resourcePath.isNull() == m_resourcePath.isNull())
        return;
    m_resourcePath = resourcePath;
    if (!m_filePath.isNull()) {
        // A copy is needed because the next call clears m_filePath. The detour through null is
        // needed because setFilePath() returns early for the path it already holds; it also resets
        // the name.
        const QString path = m_filePath;
        setFilePath(QString());
        setFilePath(path);
    }
}

QString LYRAudioBookFile::absoluteFilePath() const
{
    if (m_resourcePath.isEmpty() || !LYRAudioBookChapter::isContainedRelativePath(m_filePath))
        return {};
    return QDir(m_resourcePath).filePath(QStringLiteral("Files/") + m_filePath);
}

QString LYRAudioBookFile::name() const
{
    if (!m_name.isNull())
        return m_name;
    if (m_filePath.isEmpty())
        return {};
    // Only the last extension goes: "Part.01.mp3" gives "Part.01".
    return QFileInfo(m_filePath).completeBaseName();
}

bool LYRAudioBookFile::setFilePath(const QString& filePath)
{
    if (!filePath.isNull() && filePath == m_filePath)
        return false;
    m_filePath = filePath;
    if (filePath.isEmpty() || m_resourcePath.isEmpty()) {
        m_filePath.clear();
        m_filePath = QString();
        m_name = QString();
        m_duration = MediaTime(0, 0);
        m_duration.flags = 0;
        m_approximateNumberOfAudioSamples = 0;
        m_missingReason = MissingReason::None;
        m_missingDetail.clear();
        return false;
    }

    const QString path = absoluteFilePath();
    // An empty path means absoluteFilePath() refused the stored text. probe() turns that into
    // OutsidePackage without opening anything, and nothing is stored in the load scope under an
    // empty key.
    if (path.isEmpty())
        return applyProbe(probe(path));
    // Within a load, entries that name the same file share what opening it found.
    LYRAudioBookLoadScope* load = LYRAudioBookLoadScope::current();
    // Cleaning makes different spellings of one path, such as a doubled slash, share a single
    // entry.
    const QString key = QDir::cleanPath(path);
    if (const LYRAudioBookLoadScope::Probe* known = load ? load->probeForPath(key) : nullptr)
        return applyProbe(*known);
    // Failures are stored too, so a missing file named by ten entries is tried once per load.
    const LYRAudioBookLoadScope::Probe found = probe(path);
    if (load)
        load->setProbeForPath(key, found);
    return applyProbe(found);
}

namespace {
// One observer serves all files; as a function-local static it is constructed on first use,
// whatever the order of static initialization.
std::function<void(const QString&)>& probeObserver()
{
    static std::function<void(const QString&)> observer;
    return observer;
}
} // namespace

void LYRAudioBookFile::setProbeObserver(std::function<void(const QString& path)> observer)
{
    probeObserver() = std::move(observer);
}

LYRAudioBookLoadScope::Probe LYRAudioBookFile::probe(const QString& path) const
{
    LYRAudioBookLoadScope::Probe found;
    if (path.isEmpty() || !LYRAudioBookChapter::isInsideFolder(path, m_resourcePath)) {
        QKLog(QStringLiteral("Refused to open %@ in %@: it leads outside the project's Files folder."), m_filePath,
              m_resourcePath);
        // Carried as an int because the scope's header does not know this class's enum;
        // applyProbe() casts it back.
        found.missingReason = int(MissingReason::OutsidePackage);
        return found;
    }
    // Only regular files are opened: a FIFO or a device would block the open or never end.
    if (platform::FileManager::itemExistsAtPath(path) && !platform::FileManager::isRegularFileAtPath(path)) {
        QKLog(QStringLiteral("Refused to open %@: it is not a regular file."), path);
        found.missingReason = int(MissingReason::CannotOpen);
        return found;
    }
    // Placed after both refusals, so the observer hears only of paths that go on to be opened.
    if (probeObserver())
        probeObserver()(path);
    // Taken before the file is read: a change made while it is read shows as a change later.
    found.stamp = platform::FileStamp::of(path);
    platform::Error error;
    const std::shared_ptr<LYRAudioComposition> composition = LYRAudioComposition::compositionWithURL(path, {}, &error);
    if (!composition) {
        if (!error.isNull())
            QKLog(QStringLiteral("%s failed:  %@"), QStringLiteral("-[LYRAudioBookFile setFilePath:]"), error.description());
        // Looked up after the failure, to tell a file that is gone from one that is there but
        // unreadable.
        found.missingReason = int(QFileInfo::exists(path) ? MissingReason::CannotOpen : MissingReason::DoesNotExist);
        found.failureReason = error.localizedFailureReason();
        return found;
    }
    found.opened = true;
    found.name = composition->name();
    found.duration = composition->duration();
    found.approximateNumberOfAudioSamples = qint64(LYRAVAssetAdditions::approximateNumberOfAudioSamples(*composition));
    if (LYRAVAssetAdditions::canPassthroughAAC(*composition)) {
        // The first half second: min(duration, timescale / 2) in the duration's timescale.
        const qint32 scale = found.duration.timescale;
        // At timescale 44100 the limit is 22050 units: a longer file is cut there, while one of
        // 10000 units is taken whole.
        const MediaTime length(std::min<qint64>(found.duration.value, scale / 2), scale);
        auto sample = std::make_shared<LYRComposition>();
        sample->insertTimeRange(MediaTimeRange(MediaTime(0, scale), length), *composition, MediaTime(0, scale));
        found.AACSampleMovie = sample;
    }
    found.audioFormatDescription = QStringLiteral("%1, %2").arg(LYRAVAssetAdditions::audioCodecDescription(*composition),
                                                                LYRAVAssetAdditions::audioFormatDescription(*composition));
    return found;
}

// On failure the name, format text and stamp stay as they were. On success the sample is shared,
// not copied, with other files given the same findings.
bool LYRAudioBookFile::applyProbe(const LYRAudioBookLoadScope::Probe& found)
{
    if (!found.opened) {
        becomeMissing(MissingReason(found.missingReason), found.failureReason);
        return false;
    }
    m_missingReason = MissingReason::None;
    m_missingDetail.clear();
    m_name = found.name;
    m_duration = found.duration;
    m_approximateNumberOfAudioSamples = found.approximateNumberOfAudioSamples;
    m_AACSampleMovie = found.AACSampleMovie;
    m_audioFormatDescription = found.audioFormatDescription;
    m_stamp = found.stamp;
    return true;
}

bool LYRAudioBookFile::learnAgainIfChanged()
{
    const QString path = absoluteFilePath();
    if (isMissing() || path.isEmpty())
        return false;
    const platform::FileStamp now = platform::FileStamp::of(path);
    if (!now.valid || now == m_stamp)
        return false;
    // Calls probe() directly, not through the load scope, whose stored findings could predate the
    // change.
    const LYRAudioBookLoadScope::Probe found = probe(path);
    if (!found.opened) {
        // Read where it lies, it stops the build there with the reader's own words for what is wrong.
        QKLog(QStringLiteral("%@ changed since it was opened and no longer opens."), path);
        // The old stamp stays as well, so the next call sees the difference and tries again.
        return false;
    }
    const MediaTime before = m_duration;
    // applyProbe() overwrites m_name with the name found in the file, so the present one is saved
    // and put back.
    const QString name = m_name;
    applyProbe(found);
    m_name = name;
    // Only the log depends on the length; a rewritten file of equal length still answers true.
    if (m_duration != before)
        QKLog(QStringLiteral("%@ changed since it was opened: it lasts %@ where it lasted %@."), path, m_duration.description(),
              before.description());
    return true;
}

void LYRAudioBookFile::becomeMissing(MissingReason reason, const QString& detail)
{
    // Nothing measured elsewhere may stand for a file that is not there: it counts zero.
    m_missingReason = reason;
    m_missingDetail = detail;
    m_duration = MediaTime(0, 0);
    m_duration.flags = 0;
    m_approximateNumberOfAudioSamples = 0;
    m_AACSampleMovie.reset();
}

MediaTime LYRAudioBookFile::durationOfAsset(const LYRAVAsset& asset, const QVariantMap& outputSettings)
{
    const MediaTime stated = asset.duration();
    QKLog(QStringLiteral("-[theAsset duration]:  %@"), stated.description());
    const QList<platform::AssetTrack> audio = asset.tracksWithMediaType(platform::MediaType::Audio);
    // Without an audio track the stated duration is the answer. Otherwise the end of the last
    // sample stepped to counts: one starting at 9.5 s and lasting 0.5 s gives 10 s.
    const auto measure = [&](const MediaTime& from) {
        if (audio.isEmpty())
            return stated;
        LYRSampleIterator iterator(&asset, audio.first(), MediaTimeRange(from, MediaTime::positiveInfinity()),
                                   outputSettings);
        // Starting from the stated duration gives a usable answer when the iterator yields no
        // sample.
        MediaTime end = stated;
        while (iterator.step())
            end = iterator.currentSamplePresentationTime() + iterator.currentSampleDuration();
        return end;
    };
    // Measured for the log only. The maximum keeps the start from going negative: an asset of 0.4
    // s would start at -0.6 s and is measured from zero.
    QKLog(QStringLiteral("durationOfAsset from end - 1:  %@"),
          measure(platform::maximum(MediaTime::zero(), stated - MediaTime(1, 1))).description());
    // Steps through the whole track, so the time taken grows with its length.
    const MediaTime fromZero = measure(MediaTime::zero());
    QKLog(QStringLiteral("durationOfAsset from zero:  %@"), fromZero.description());
    return fromZero;
}
