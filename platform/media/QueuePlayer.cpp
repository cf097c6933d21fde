/*
 * Plays a list of audio files one after another through a single sink, decoding in short turns
 * driven by a timer. play() takes the output format from the first item with a usable track and
 * starts the sink; feed() then moves decoded frames through m_pending to the sink, and advance()
 * opens the next item when a reader runs out. A rate above zero marks playback as running, and
 * feeding and seeking do nothing without it. pause() discards both sink and reader, so the next
 * play() starts again from the top of the list.
 */
#include "platform/media/QueuePlayer.h"

#include "platform/media/Asset.h"

#include <QFileInfo>
#include <algorithm>

namespace platform {

namespace {

AudioSinkFactory& sinkFactory()
{
    // Built on first use, so it can be set at any point of start-up; while it is empty, play()
    // uses the device sink.
    static AudioSinkFactory factory;
    return factory;
}

// At most this much audio is decoded in one turn of the event loop, so a sink that takes everything at
// once (a test's) still leaves the loop its turns.
constexpr double kSecondsPerTurn = 0.5;
constexpr int kFramesPerRead = 4096;

} // namespace

QueuePlayer::QueuePlayer(const QList<Item>& items, QObject* parent) : QObject(parent), m_items(items)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &QueuePlayer::feed);
}

QueuePlayer::~QueuePlayer()
{
    m_timer.stop();
    if (m_sink)
        m_sink->stop();
}

void QueuePlayer::setSinkFactory(AudioSinkFactory factory)
{
    sinkFactory() = std::move(factory);
}

bool QueuePlayer::openItem(int index)
{
    const Item& item = m_items.at(index);
    Error error;
    // Each item is read in the format the sink was started with, so the sink runs on unchanged
    // from one item to the next.
    std::unique_ptr<AssetReader> reader =
        AssetReader::createAudioReader({AudioSegment{item.path, MediaTimeRange(), 0}}, m_format, &error);
    if (!reader || !reader->startReading(&error)) {
        if (!m_unplayable.contains(item.name)) // a missing file was named when the queue started
            m_unplayable.append(item.name);
        return false;
    }
    // State changes only once the new reader runs. Leftover frames of the old position are dropped
    // with it, or they would be heard first.
    m_reader = std::move(reader);
    m_current = index;
    m_pending = PcmBuffer();
    m_pendingOffset = 0;
    return true;
}

bool QueuePlayer::advance()
{
    m_reader.reset();
    // Items that fail to open are passed over, their names kept by openItem(); an index of -1
    // means none is left.
    for (int next = m_current + 1; next < m_items.size(); ++next) {
        m_current = next;
        if (openItem(next))
            return true;
    }
    m_current = -1;
    return false;
}

bool QueuePlayer::play(QString* error)
{
    if (error)
        error->clear();
    if (m_rate > 0)
        return true;
    m_unplayable.clear();
    m_ended = false;
    m_current = -1;
    // Files that are gone are named at once; files that do not read are found when their turn comes.
    for (const Item& item : std::as_const(m_items))
        if (!QFileInfo(item.path).isFile())
            m_unplayable.append(item.name);
    // The first item that opens fixes the output's format; later items are converted to it.
    int first = -1;
    for (int i = 0; i < m_items.size() && first < 0; ++i) {
        const Item& item = m_items.at(i);
        if (!QFileInfo(item.path).isFile())
            continue;
        const std::shared_ptr<Asset> asset = Asset::open(item.path);
        const std::optional<AssetTrack> track = asset ? asset->firstAudibleTrack() : std::nullopt;
        if (!track || track->sampleRate < 8000 || track->channels < 1) {
            m_unplayable.append(item.name);
            continue;
        }
        // A six-channel track at 48000 Hz gives 48000 Hz stereo, and a mono item after it is read
        // as that too.
        m_format = PcmFormat{std::min(track->sampleRate, 384000), std::min(track->channels, 2), SampleFormat::Float32};
        first = i;
    }
    if (first < 0 || !openItem(first)) {
        if (error) {
            if (m_items.size() == 1 && !QFileInfo(m_items.first().path).isFile())
                *error = tr("The file “%1” is missing, so it cannot be played.").arg(m_items.first().name);
            else if (m_items.size() == 1)
                *error = tr("The file “%1” cannot be read, so it cannot be played.").arg(m_items.first().name);
            else
                *error = tr("None of the files can be read, so there is nothing to play.");
        }
        return false;
    }
    m_sink = sinkFactory() ? sinkFactory()() : createDeviceAudioSink();
    QString sinkError;
    if (!m_sink || !m_sink->start(m_format.sampleRate, m_format.channels, &sinkError)) {
        m_sink.reset();
        m_reader.reset();
        m_current = -1;
        if (error)
            *error = sinkError.isEmpty() ? tr("No audio output is available, so the preview cannot play.") : sinkError;
        return false;
    }
    // The rate has to be set before feed(), which returns at once while it is zero.
    setRate(1.0);
    m_timer.start();
    feed();
    return true;
}

void QueuePlayer::pause()
{
    m_timer.stop();
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_reader.reset();
    // Comes last, so that whoever handles rateChanged finds the sink and reader already gone.
    setRate(0);
}

void QueuePlayer::seekToStartOfCurrentItem()
{
    if (m_rate <= 0 || m_current < 0 || !m_sink)
        return;
    // What the output still holds of the old position is dropped.
    m_sink->stop();
    QString error;
    // Reopening the current item replaces its reader and empties m_pending, which puts decoding
    // back at the item's first frame.
    if (!m_sink->start(m_format.sampleRate, m_format.channels, &error) || !openItem(m_current)) {
        pause();
        return;
    }
    m_ended = false;
}

void QueuePlayer::feed()
{
    if (m_rate <= 0 || !m_sink)
        return;
    // Counted in frames: at 44100 Hz a turn hands over at most 22050.
    qint64 budget = qint64(m_format.sampleRate * kSecondsPerTurn);
    while (!m_ended && budget > 0) {
        const qint64 free = m_sink->framesFree();
        if (free <= 0)
            break;
        if (m_pendingOffset >= m_pending.frameCount) {
            if (!m_reader || !m_reader->copyNextBuffer(&m_pending, kFramesPerRead)) {
                // The item ended (or broke off): the next one follows without a gap.
                m_pending = PcmBuffer();
                m_pendingOffset = 0;
                if (!advance())
                    m_ended = true;
                continue;
            }
            m_pendingOffset = 0;
        }
        const auto* frames = reinterpret_cast<const float*>(m_pending.data.constData()) + m_pendingOffset * m_format.channels;
        // With 1000 frames free, 596 pending and 22050 in the budget, 596 are offered; the next
        // round then decodes a new buffer.
        const qint64 wanted = std::min({free, m_pending.frameCount - m_pendingOffset, budget});
        const qint64 taken = m_sink->write(frames, wanted);
        if (taken <= 0)
            break;
        // The sink may take fewer frames than offered; the rest stays in m_pending for the next
        // round or turn.
        m_pendingOffset += taken;
        budget -= taken;
    }
    // Decoding finishes ahead of the sound, so the sink is stopped only once it has played out
    // what it holds.
    if (m_ended && m_sink->isDrained())
        pause();
}

void QueuePlayer::setRate(double rate)
{
    if (rate == m_rate)
        return;
    m_rate = rate;
    emit rateChanged(rate);
}

} // namespace platform
