// Writing the finished file: the header into the room kept for it in front of the spooled media data,
// or the header and then the spooled media data copied behind it.
#include "platform/media/Mp4WriterPrivate.h"

#include "platform/core/FaultInjection.h"
#include "platform/media/Mp4Boxes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace mp4writer {

Error writerError(Mp4Writer::ErrorCode code, const QString& description, const QString& reason)
{
    return Error::make(Mp4WriterErrorDomain, code, description, reason);
}

Error ioError(const QString& description, int errorNumber, const QString& file)
{
    const Error io = Error::fromErrno(errorNumber, file);
    return Error::make(Mp4WriterErrorDomain, Mp4Writer::WriteFailedError, description, io.localizedFailureReason(), {io});
}

bool writeAll(int fd, const char* data, size_t size)
{
    // Where tests stand for a volume that fills up.
    if (const int failure = FaultInjection::failure("write: part file", qint64(size))) {
        errno = failure;
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool copyData(int from, quint64 start, int to, quint64 length)
{
    if (::lseek(from, off_t(start), SEEK_SET) < 0)
        return false;
    quint64 left = length;
    while (left > 0) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, size_t(std::min<quint64>(left, 1u << 30)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not supported here, or another problem: the plain copy below decides
        left -= quint64(n);
    }
    std::vector<char> buffer;
    while (left > 0) {
        buffer.resize(kSpoolBufferSize);
        const ssize_t n = ::read(from, buffer.data(), size_t(std::min<quint64>(left, buffer.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !writeAll(to, buffer.data(), size_t(n)))
            return false;
        left -= quint64(n);
    }
    return true;
}

int makeSibling(const QString& path, const char* suffix, QString* created)
{
    const QFileInfo info(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1String(suffix)
            + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate64(), 36);
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *created = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool moveIntoPlace(const QString& from, const QString& to)
{
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    // File systems without the exclusive rename: a hard link fails on an existing name as well.
    if (::link(src.constData(), dst.constData()) == 0) {
        ::unlink(src.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // No hard links either (FAT, exFAT): check, then rename.
    if (QFileInfo::exists(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(src.constData(), dst.constData()) == 0;
}

} // namespace mp4writer

namespace {

constexpr quint64 kMdatHeader = 16; // 'wide' + 32-bit 'mdat', or a 64-bit 'mdat' header
constexpr quint64 kFreeHeader = 8;
constexpr double kLongestExpected = 366.0 * 86400;

} // namespace

quint64 Mp4Writer::Private::estimatedHeaderRoom() const
{
    std::vector<Track*> tracks;
    quint64 tables = 0, otherSamples = 0;
    for (const auto& input : inputs) {
        const Mp4WriterInput::Private* in = Access::d(input);
        const Track& t = in->track;
        const bool audio = t.type == Mp4WriterInput::MediaType::Audio;
        // Nothing said, or more than a sane book (a year of audio, ten million chapters): no room.
        if (audio ? !(in->expectedSeconds >= 0 && in->expectedSeconds <= kLongestExpected) || t.framesPerPacket <= 0
                  : in->expectedSamples < 0 || in->expectedSamples > 10'000'000)
            return 0;
        tracks.push_back(const_cast<Track*>(&t));
        if (!audio)
            otherSamples += quint64(in->expectedSamples);
    }
    for (const auto& input : inputs) {
        const Mp4WriterInput::Private* in = Access::d(input);
        const Track& t = in->track;
        quint64 samples = 0, chunks = 0, timeRuns = 0;
        if (t.type == Mp4WriterInput::MediaType::Audio) {
            samples = quint64(std::ceil(in->expectedSeconds * t.timescale / t.framesPerPacket)) + 2;
            // Every other track's sample can cut a chunk of audio short.
            chunks = quint64(std::ceil(in->expectedSeconds / std::max(chunkSeconds, 0.001))) + 2 + otherSamples;
            timeRuns = 16 + samples / 256; // packets last alike; joins and the end differ
        } else {
            samples = chunks = timeRuns = quint64(in->expectedSamples);
        }
        // Sample sizes, time-to-sample runs, sample-to-chunk runs, 64-bit chunk offsets, an edit list.
        tables += 4 * samples + 8 * timeRuns + 12 * chunks + 8 * chunks + 256;
    }
    // The boxes as they stand with no sample yet (sample descriptions, references, user data), the
    // tables, and a margin for what the estimate leaves out.
    const quint64 empty = quint64(Mp4Boxes::fileType(majorBrand, minorVersion, compatibleBrands).size())
        + mp4writer::movieBox(movie, tracks, 0).size + kMdatHeader;
    return empty + tables + tables / 32 + 1024;
}

bool Mp4Writer::Private::writeFile(Error* e)
{
    auto ioFailure = [&](const QString& file) {
        const int errorNumber = errno;
        fail(ioError(QStringLiteral("The file \"%1\" couldn't be written.").arg(QFileInfo(path).fileName()), errorNumber, file));
        setError(e, error);
        return false;
    };
    if (!flushBuffer())
        return ioFailure(spoolPath);

    std::vector<Track*> tracks;
    for (const auto& input : inputs) {
        prepareEditList(Access::d(input));
        Access::d(input)->track.useCo64 = false;
        tracks.push_back(&Access::d(input)->track);
    }
    const QByteArray ftyp = Mp4Boxes::fileType(majorBrand, minorVersion, compatibleBrands);
    // The media data starts at `dataOffset`; the movie box sits between the file type and it. In the kept
    // room the offset is fixed; otherwise it moves with the movie box's size until both settle.
    auto settle = [&](quint64 dataOffset, bool fixed) {
        mp4writer::MovieBox moov;
        for (;;) {
            moov = mp4writer::movieBox(movie, tracks, dataOffset);
            bool changed = false;
            if (!fixed) {
                const quint64 offset = quint64(ftyp.size()) + moov.size + kMdatHeader;
                changed = offset != dataOffset;
                dataOffset = offset;
            }
            for (Track* t : tracks) {
                const bool large = !t->chunks.empty() && dataOffset + t->chunks.back().offset > largeOffsetThreshold;
                if (large && !t->useCo64) {
                    t->useCo64 = true; // only ever grows the header, so this settles
                    changed = true;
                }
            }
            if (!changed)
                return moov;
        }
    };

    Mp4BoxWriter mdatHeader;
    if (8 + spoolSize <= largeOffsetThreshold) {
        // QuickTime: an empty 'wide' box keeps room to turn the 'mdat' header into a 64-bit one.
        mdatHeader.u32(8);
        mdatHeader.fourcc("wide");
        mdatHeader.u32(quint32(8 + spoolSize));
        mdatHeader.fourcc("mdat");
    } else {
        mdatHeader.u32(1); // ISO/IEC 14496-12 4.2: size 1, the 64-bit largesize follows the type
        mdatHeader.fourcc("mdat");
        mdatHeader.u64(16 + spoolSize);
    }

    auto writeBytes = [](int fd, const QByteArray& bytes) { return writeAll(fd, bytes.constData(), size_t(bytes.size())); };
    // The movie header's sample size tables go in straight from where they are kept.
    auto writeMovie = [](int fd, const mp4writer::MovieBox& moov) {
        qsizetype at = 0;
        for (const auto& [position, track] : moov.sizeTables) {
            if (!writeAll(fd, moov.bytes.constData() + at, size_t(position - at)) || !track->sizes.writeTable(fd))
                return false;
            at = position;
        }
        return writeAll(fd, moov.bytes.constData() + at, size_t(moov.bytes.size() - at));
    };
    // The finished file appears under its name at once, and never over a file that appeared meanwhile.
    auto publish = [&](const QString& written) {
        if (!mp4writer::moveIntoPlace(written, path)) {
            const int err = errno;
            ::unlink(QFile::encodeName(written).constData());
            errno = err;
            return false;
        }
        return true;
    };

    if (headerRoom > 0) {
        const mp4writer::MovieBox moov = settle(headerRoom, true);
        const quint64 header = quint64(ftyp.size()) + moov.size + kMdatHeader;
        // What the header leaves of the room must hold a 'free' box, or be nothing.
        if (header == headerRoom
            || (header + kFreeHeader <= headerRoom && headerRoom - header <= std::numeric_limits<quint32>::max())) {
            Mp4BoxWriter filler;
            if (header < headerRoom) {
                filler.u32(quint32(headerRoom - header));
                filler.fourcc("free");
            }
            // The rest of the 'free' box is the hole left in front of the media data: it reads as zeros.
            const bool written = ::lseek(spoolFd, 0, SEEK_SET) == 0 && writeBytes(spoolFd, ftyp) && writeMovie(spoolFd, moov)
                && writeBytes(spoolFd, filler.data()) && ::lseek(spoolFd, off_t(headerRoom - kMdatHeader), SEEK_SET) >= 0
                && writeBytes(spoolFd, mdatHeader.data());
            const int closed = ::close(spoolFd);
            spoolFd = -1;
            if (!written || closed != 0)
                return ioFailure(spoolPath);
            const QString finished = spoolPath;
            spoolPath.clear();
            if (!publish(finished))
                return ioFailure(path);
            removeFiles();
            status = Status::Completed;
            return true;
        }
        for (Track* t : tracks)
            t->useCo64 = false;
    }

    const mp4writer::MovieBox moov = settle(0, false);
    QString outPath;
    const int out = mp4writer::makeSibling(path, ".writing", &outPath);
    if (out < 0)
        return ioFailure(path);
    if (!writeBytes(out, ftyp) || !writeMovie(out, moov) || !writeBytes(out, mdatHeader.data())
        || !mp4writer::copyData(spoolFd, headerRoom, out, spoolSize)) {
        ::close(out);
        ::unlink(QFile::encodeName(outPath).constData());
        return ioFailure(outPath);
    }
    if (::close(out) != 0) {
        ::unlink(QFile::encodeName(outPath).constData());
        return ioFailure(outPath);
    }
    if (!publish(outPath))
        return ioFailure(path);
    removeFiles();
    status = Status::Completed;
    return true;
}

} // namespace platform
