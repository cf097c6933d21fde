// The preview's output on the desktop's default audio device, through Qt Multimedia.
#include "platform/media/QueuePlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QVector>

namespace platform {

namespace {

// Feeds float frames to a QAudioSink in push mode: start() picks the format and opens the output,
// write() hands frames to the device that start() obtained. While nothing is open, framesFree()
// and write() answer 0 and isDrained() answers true.
class DeviceAudioSink final : public AudioSink {
public:
    ~DeviceAudioSink() override { stop(); }

    bool start(int sampleRate, int channels, QString* error) override
    {
        // Starting again first drops the earlier output, so a start that fails leaves none behind.
        stop();
        // Without a device (a server, a virtual display) there is nothing to open; asking a sound
        // server that is not there must not be tried.
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            *error = QCoreApplication::translate("platform::QueuePlayer",
                                                 "No audio output device is available, so the preview cannot play.");
            return false;
        }
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Float);
        // Float lets write() pass the samples on unconverted. Only where the device refuses it is
        // 16-bit tried, and the next check tests whichever format was chosen.
        m_int16 = !device.isFormatSupported(format);
        if (m_int16)
            format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            *error = QCoreApplication::translate("platform::QueuePlayer",
                                                 "The audio output “%1” cannot play %2 Hz audio with %3 channels.")
                         .arg(device.description())
                         .arg(sampleRate)
                         .arg(channels);
            return false;
        }
        m_channels = channels;
        // A stereo frame takes 8 bytes as float and 4 as 16-bit, so this must come from the format
        // chosen above.
        m_bytesPerFrame = format.bytesPerFrame();
        m_sink = std::make_unique<QAudioSink>(device, format);
        m_io = m_sink->start();
        if (!m_io || m_sink->error() != QAudio::NoError) {
            *error = QCoreApplication::translate("platform::QueuePlayer",
                                                 "The audio output “%1” could not be opened, so the preview cannot play.")
                         .arg(device.description());
            stop();
            return false;
        }
        m_written = 0;
        return true;
    }

    // Rounded down to whole frames: 1023 free bytes at 8 bytes a frame are 127.
    qint64 framesFree() override { return m_sink ? m_sink->bytesFree() / m_bytesPerFrame : 0; }

    // May take fewer frames than offered; the answer says how many, and 0 covers both a full
    // buffer and a failed write.
    qint64 write(const float* frames, qint64 count) override
    {
        if (!m_io)
            return 0;
        qint64 bytes = 0;
        if (m_int16) {
            m_convert.resize(count * m_channels);
            // Clamped before scaling because a float beyond the range of qint16 cannot be
            // converted: 1.5 becomes 32767 and -1.0 becomes -32767.
            for (qint64 i = 0; i < count * m_channels; ++i)
                m_convert[i] = qint16(std::clamp(frames[i], -1.0f, 1.0f) * 32767.0f);
            bytes = m_io->write(reinterpret_cast<const char*>(m_convert.constData()), count * m_bytesPerFrame);
        } else {
            bytes = m_io->write(reinterpret_cast<const char*>(frames), count * m_bytesPerFrame);
        }
        const qint64 taken = bytes > 0 ? bytes / m_bytesPerFrame : 0;
        m_written += taken;
        return taken;
    }

    bool isDrained() override
    {
        if (!m_sink)
            return true;
        // The output runs dry (idle) once it has played all it was given.
        return m_sink->state() == QAudio::IdleState || m_sink->state() == QAudio::StoppedState;
    }

    void stop() override
    {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        // The device belongs to the sink and is gone with it; null makes a later write() answer 0.
        m_io = nullptr;
    }

private:
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_io = nullptr;
    bool m_int16 = false;
    int m_channels = 0;
    int m_bytesPerFrame = 1;
    qint64 m_written = 0;
    QVector<qint16> m_convert;
};

} // namespace

std::unique_ptr<AudioSink> createDeviceAudioSink()
{
    return std::make_unique<DeviceAudioSink>();
}

} // namespace platform
