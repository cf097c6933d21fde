#pragma once
// A track of an audio CD seen as a file, as the disc's mounted volume shows it to other programs: an AIFF
// file (big-endian 16-bit stereo at 44.1 kHz) whose sound data is read from the disc on demand. Random
// access: media readers open it like a file on disk.
#include "platform/apps/AudioCDTrackReader.h"

#include <QIODevice>
#include <memory>

namespace platform {

class AudioCDTrackFile : public QIODevice {
public:
    // The AIFF header in front of the sound data: FORM, COMM and SSND chunk headers.
    static constexpr qint64 kHeaderSize = 54;
    // The size of the file a track is shown as.
    static quint64 fileSizeOfTrack(const AudioCDTrack& track) { return quint64(kHeaderSize) + track.byteCount(); }

    // The file of track `trackNumber` of the disc in `device`, opened for reading; nullptr with the error
    // when the track cannot be read.
    static std::unique_ptr<AudioCDTrackFile> open(const QString& device, int trackNumber, Error* error = nullptr);
    // The file at `path` when it is a track file of a disc that AudioCDDrives shows as mounted; nullptr
    // with the error otherwise (ENOENT when the path is no track file, or another disc is in the drive now).
    static std::unique_ptr<AudioCDTrackFile> openPath(const QString& path, Error* error = nullptr);
    // True when `path` is a track file of a mounted disc (nothing is read from the drive).
    static bool isTrackFilePath(const QString& path);

    ~AudioCDTrackFile() override;

    bool isSequential() const override { return false; }
    qint64 size() const override;
    bool seek(qint64 pos) override;
    // The reason of the last failed read (an EIO error for an unreadable stretch), else a null error.
    Error readError() const;
    void cancelReading();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    explicit AudioCDTrackFile(std::unique_ptr<AudioCDTrackReader> reader);
    QByteArray m_header;
    std::unique_ptr<AudioCDTrackReader> m_reader;
    QByteArray m_scratch;
};

} // namespace platform
