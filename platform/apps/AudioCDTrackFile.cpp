/*
 * Presents a CD track as a read-only AIFF file that is put together while it is read. The header
 * is built once from the track's size; sample data comes from an AudioCDTrackReader and is
 * converted to big-endian on the way out. openPath() finds the drive and track through the
 * registry of mounted volumes, then goes through open(). Positions count from the start of the
 * header, so readData() translates them into frame numbers.
 */
#include "platform/apps/AudioCDTrackFile.h"

#include "platform/apps/AudioCDDrives.h"
#include "platform/apps/AudioCDPrivate.h"

#include <QtEndian>

#include <cerrno>
#include <cmath>

namespace platform {

namespace {

void appendBE32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void appendBE16(QByteArray& out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

// AIFF stores the sample rate as an IEEE 754 80-bit extended number.
void appendExtended(QByteArray& out, double value)
{
    // For 44100, frexp gives about 0.6729 × 2^16, so the exponent field is 16382 + 16 = 16398
    // (0x400E). The mantissa is scaled to 64 bits with its top bit set, as this format stores that
    // bit explicitly; its upper half is 0xAC440000.
    int exponent = 0;
    const double mantissa = std::frexp(value, &exponent); // value = mantissa × 2^exponent, 0.5 ≤ mantissa < 1
    appendBE16(out, quint16(16382 + exponent));
    const quint64 bits = quint64(std::ldexp(mantissa, 64));
    appendBE32(out, quint32(bits >> 32));
    appendBE32(out, quint32(bits));
}

QByteArray aiffHeader(const AudioCDTrack& track)
{
    // AIFF 1.3: FORM container, then the Common chunk (18 bytes), then the Sound Data chunk whose
    // offset and block size are 0 and whose samples follow at once.
    QByteArray h;
    h.append("FORM");
    // A chunk size leaves out its own 8-byte id and size field. The header is 12 + 26 + 16 = 54
    // bytes, so a track of 15000 sectors (35280000 bytes) gives 35280046 here and 35280008 for
    // SSND. Sector data has an even length, so no padding byte is needed.
    appendBE32(h, quint32(AudioCDTrackFile::kHeaderSize - 8 + track.byteCount()));
    h.append("AIFF");
    h.append("COMM");
    appendBE32(h, 18);
    appendBE16(h, AudioCD::kChannels);
    appendBE32(h, quint32(track.frameCount()));
    appendBE16(h, 16);
    appendExtended(h, AudioCD::kSampleRate);
    h.append("SSND");
    appendBE32(h, quint32(8 + track.byteCount()));
    appendBE32(h, 0);
    appendBE32(h, 0);
    return h;
}

} // namespace

// The header is made from the reader before the reader is moved away. Members are initialised in
// declaration order, so m_header must stay declared ahead of m_reader.
AudioCDTrackFile::AudioCDTrackFile(std::unique_ptr<AudioCDTrackReader> reader)
    : m_header(aiffHeader(reader->track())), m_reader(std::move(reader))
{
    Q_ASSERT(m_header.size() == kHeaderSize);
}

AudioCDTrackFile::~AudioCDTrackFile() = default;

std::unique_ptr<AudioCDTrackFile> AudioCDTrackFile::open(const QString& device, int trackNumber, Error* error)
{
    std::unique_ptr<AudioCDTrackReader> reader = AudioCDTrackReader::open(device, trackNumber, error);
    if (!reader)
        return nullptr;
    std::unique_ptr<AudioCDTrackFile> file(new AudioCDTrackFile(std::move(reader)));
    // Puts the base class in read mode; QIODevice refuses to read from a device that is not open.
    file->QIODevice::open(QIODevice::ReadOnly);
    return file;
}

std::unique_ptr<AudioCDTrackFile> AudioCDTrackFile::openPath(const QString& path, Error* error)
{
    resetError(error);
    const std::optional<AudioCDDrives::TrackLocation> location = AudioCDDrives::trackAtPath(path);
    if (!location) {
        setError(error, audiocd_detail::discError(ENOENT, path, QStringLiteral("“%1” is not a track of an audio CD.").arg(path)));
        return nullptr;
    }
    std::unique_ptr<AudioCDTrackFile> file = open(location->device, location->trackNumber, error);
    // The comparison needs the disc's current contents, so it can only follow a successful open.
    // On a mismatch the file just opened is destroyed on return.
    if (file && file->m_reader->disc().identity != location->discIdentity) {
        // Another disc went into the drive since the volume was mounted: this is not that track.
        setError(error, audiocd_detail::discError(ENOENT, path, QStringLiteral("The disc of “%1” is no longer in the drive.").arg(path)));
        return nullptr;
    }
    return file;
}

bool AudioCDTrackFile::isTrackFilePath(const QString& path) { return AudioCDDrives::trackAtPath(path).has_value(); }

qint64 AudioCDTrackFile::size() const { return qint64(fileSizeOfTrack(m_reader->track())); }

// A position equal to size() is allowed and means the end. Only the QIODevice position moves; the
// track reader is moved by the next readData().
bool AudioCDTrackFile::seek(qint64 pos)
{
    if (pos < 0 || pos > size())
        return false;
    return QIODevice::seek(pos);
}

Error AudioCDTrackFile::readError() const { return m_reader->error(); }

void AudioCDTrackFile::cancelReading() { m_reader->cancelReading(); }

// One call may cover the end of the header and the first samples: `done` counts the bytes already
// delivered and `pos` moves on with them.
qint64 AudioCDTrackFile::readData(char* data, qint64 maxSize)
{
    qint64 pos = QIODevice::pos();
    qint64 done = 0;
    if (pos < kHeaderSize) {
        const qint64 n = qMin(maxSize, kHeaderSize - pos);
        std::memcpy(data, m_header.constData() + pos, size_t(n));
        done = n;
        pos += n;
    }
    const qint64 end = qMin(size(), pos + (maxSize - done));
    if (pos >= end)
        return done;
    // Whole frames around the wanted bytes; AIFF wants them big-endian.
    const qint64 firstFrame = (pos - kHeaderSize) / AudioCD::kBytesPerFrame;
    // Rounds up to whole frames. For 10 bytes from position 60, firstFrame is 6 / 4 = 1 and
    // endFrame is 19 / 4 = 4, so 12 bytes are read; skip is 2 and the remaining 10 are copied.
    const qint64 endFrame = (end - kHeaderSize + AudioCD::kBytesPerFrame - 1) / AudioCD::kBytesPerFrame;
    m_scratch.resize((endFrame - firstFrame) * AudioCD::kBytesPerFrame);
    // Reading straight on leaves the reader at the right frame already, so it is moved only after
    // a jump.
    if (m_reader->position() != firstFrame)
        m_reader->seek(firstFrame);
    const qint64 frames = m_reader->read(m_scratch.data(), endFrame - firstFrame);
    if (frames < 0) {
        setErrorString(m_reader->error().localizedDescription());
        // Header bytes already copied are still handed over; -1 is returned only when this call
        // has delivered nothing.
        return done > 0 ? done : -1;
    }
    auto* samples = reinterpret_cast<qint16*>(m_scratch.data());
    // Converted in place, one 16-bit sample at a time, with two samples to a frame. This must
    // happen before the copy, which may begin in the middle of a sample.
    qToBigEndian<qint16>(samples, frames * AudioCD::kChannels, samples);
    const qint64 skip = (pos - kHeaderSize) - firstFrame * AudioCD::kBytesPerFrame;
    const qint64 n = qMin(end - pos, frames * AudioCD::kBytesPerFrame - skip);
    std::memcpy(data + done, m_scratch.constData() + skip, size_t(n));
    return done + n;
}

} // namespace platform
