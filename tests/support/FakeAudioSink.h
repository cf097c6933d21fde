#pragma once
// An audio output for tests: it records the frames the preview player gives it, takes as many as it is
// allowed to, and can refuse to open as a machine without a sound device does. While a ScopedFakeAudioSink
// lives, every new QueuePlayer plays into it.
#include "platform/media/QueuePlayer.h"

#include <QString>
#include <QVector>
#include <memory>

struct FakeAudioSinkRecord {
    int sampleRate = 0;
    int channels = 0;
    QVector<float> samples; // interleaved, every frame written since the last start
    int starts = 0;
    int stops = 0;
    // Frames it still takes; negative: any number.
    qint64 capacity = -1;
    // A refusal to open, with this text.
    bool refuseStart = false;
    QString refusal = QStringLiteral("No audio output device is available, so the preview cannot play.");

    qint64 frames() const { return channels ? samples.size() / channels : 0; }
};

class FakeAudioSink final : public platform::AudioSink {
public:
    explicit FakeAudioSink(std::shared_ptr<FakeAudioSinkRecord> record) : m_record(std::move(record)) {}
    bool start(int sampleRate, int channels, QString* error) override
    {
        if (m_record->refuseStart) {
            *error = m_record->refusal;
            return false;
        }
        m_record->sampleRate = sampleRate;
        m_record->channels = channels;
        m_record->samples.clear();
        ++m_record->starts;
        return true;
    }
    qint64 framesFree() override { return m_record->capacity < 0 ? 1 << 16 : m_record->capacity; }
    qint64 write(const float* frames, qint64 count) override
    {
        if (m_record->capacity >= 0)
            count = std::min(count, m_record->capacity);
        for (qint64 i = 0; i < count * m_record->channels; ++i)
            m_record->samples.append(frames[i]);
        if (m_record->capacity >= 0)
            m_record->capacity -= count;
        return count;
    }
    bool isDrained() override { return true; }
    void stop() override { ++m_record->stops; }

private:
    std::shared_ptr<FakeAudioSinkRecord> m_record;
};

struct ScopedFakeAudioSink {
    ScopedFakeAudioSink()
    {
        platform::QueuePlayer::setSinkFactory([r = record] { return std::make_unique<FakeAudioSink>(r); });
    }
    ~ScopedFakeAudioSink() { platform::QueuePlayer::setSinkFactory({}); }
    ScopedFakeAudioSink(const ScopedFakeAudioSink&) = delete;
    ScopedFakeAudioSink& operator=(const ScopedFakeAudioSink&) = delete;
    std::shared_ptr<FakeAudioSinkRecord> record = std::make_shared<FakeAudioSinkRecord>();
};
