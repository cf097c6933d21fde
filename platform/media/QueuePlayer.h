#pragma once
// Plays audio files one after the other, for previews: the program's own reader decodes each file (so
// every format that can be added can be played, with the build's sample-exact timing) and an audio sink
// plays the frames. The sink is an interface: the device one plays through Qt Multimedia, tests hand in
// one that records. Main thread only; the feeding runs on the event loop, never blocking it.
#include "platform/media/AssetReader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace platform {

// An output of interleaved 32-bit float frames.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Opens the output for the format; false with a sentence for the user in *error when it cannot.
    // Never waits for a device that does not answer.
    virtual bool start(int sampleRate, int channels, QString* error) = 0;
    // How many frames it takes now without waiting.
    virtual qint64 framesFree() = 0;
    // Takes at most `count` frames; answers how many it took.
    virtual qint64 write(const float* frames, qint64 count) = 0;
    // True once every frame written has been played.
    virtual bool isDrained() = 0;
    // Stops at once, dropping what was not played yet.
    virtual void stop() = 0;
};

using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>()>;

// The sink of the desktop's default audio output (Qt Multimedia's QAudioSink).
std::unique_ptr<AudioSink> createDeviceAudioSink();

class QueuePlayer : public QObject {
    Q_OBJECT
public:
    struct Item {
        QString path;
        QString name; // for messages
    };

    // The queue of items; nothing is opened before play().
    explicit QueuePlayer(const QList<Item>& items, QObject* parent = nullptr);
    ~QueuePlayer() override;

    // The sinks new players make; an empty factory restores the device sink.
    static void setSinkFactory(AudioSinkFactory factory);

    // Starts playing from the first item that can be read. False, with a sentence for the user in
    // *error, when no item can be read or no output opens; the player then stays stopped. Items that
    // cannot be read are left out and named in unplayableItems().
    bool play(QString* error = nullptr);
    // Stops; rate() becomes 0 and rateChanged(0) is sent when it was playing.
    void pause();
    // 1 while playing, 0 when stopped or when the queue has been played to its end.
    double rate() const { return m_rate; }
    // Plays the current item again from its start.
    void seekToStartOfCurrentItem();
    // The index in the queue of the item playing now; -1 before play() and after the end.
    int currentItemIndex() const { return m_current; }
    QStringList unplayableItems() const { return m_unplayable; }
    // The output's format, fixed by the first item that can be read (at most two channels).
    PcmFormat outputFormat() const { return m_format; }

signals:
    void rateChanged(double rate);

private:
    bool openItem(int index);
    // Moves to the next item that opens; false at the end of the queue.
    bool advance();
    void feed();
    void setRate(double rate);

    QList<Item> m_items;
    QStringList m_unplayable;
    PcmFormat m_format;
    std::unique_ptr<AudioSink> m_sink;
    std::unique_ptr<AssetReader> m_reader;
    int m_current = -1;
    PcmBuffer m_pending;
    qint64 m_pendingOffset = 0; // frames of m_pending already written
    bool m_ended = false;
    double m_rate = 0;
    QTimer m_timer;
};

} // namespace platform
