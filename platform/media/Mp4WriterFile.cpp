// Writing the finished file: the header, then the spooled media data moved behind it.
#include "platform/media/Mp4WriterPrivate.h"

#include "platform/media/Mp4Boxes.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace mp4writer {

Error writerError(Mp4Writer::ErrorCode code, const QString& description, const QString& reason)
{
    return Error::make(Mp4WriterErrorDomain, code, description, reason);
}

bool writeAll(int fd, const char* data, size_t size)
{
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

bool copyData(int from, int to, quint64 length)
{
    if (::lseek(from, 0, SEEK_SET) < 0)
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

bool Mp4Writer::Private::writeFile(Error* e)
{
    auto ioFailure = [&](const QString& file) {
        const Error io = Error::fromErrno(errno, file);
        fail(writerError(Mp4Writer::WriteFailedError,
                         QStringLiteral("The file \"%1\" couldn't be written.").arg(QFileInfo(path).fileName()),
                         io.localizedDescription()));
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
    constexpr quint64 kMdatHeader = 16; // 'wide' + 32-bit 'mdat', or a 64-bit 'mdat' header
    mp4writer::MovieBox moov;
    quint64 dataOffset = 0;
    for (;;) {
        moov = mp4writer::movieBox(movie, tracks, dataOffset);
        const quint64 offset = quint64(ftyp.size()) + moov.size + kMdatHeader;
        bool changed = offset != dataOffset;
        dataOffset = offset;
        for (Track* t : tracks) {
            const bool large = !t->chunks.empty() && dataOffset + t->chunks.back().offset > largeOffsetThreshold;
            if (large && !t->useCo64) {
                t->useCo64 = true; // only ever grows the header, so this settles
                changed = true;
            }
        }
        if (!changed)
            break;
    }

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

    QString outPath;
    const int out = mp4writer::makeSibling(path, ".writing", &outPath);
    if (out < 0)
        return ioFailure(path);
    auto discard = [&] {
        ::close(out);
        ::unlink(QFile::encodeName(outPath).constData());
    };
    auto writeBytes = [&](const QByteArray& bytes) { return writeAll(out, bytes.constData(), size_t(bytes.size())); };
    // The movie header's sample size tables go in straight from where they are kept.
    auto writeMovie = [&] {
        qsizetype at = 0;
        for (const auto& [position, track] : moov.sizeTables) {
            if (!writeAll(out, moov.bytes.constData() + at, size_t(position - at)) || !track->sizes.writeTable(out))
                return false;
            at = position;
        }
        return writeAll(out, moov.bytes.constData() + at, size_t(moov.bytes.size() - at));
    };
    if (!writeBytes(ftyp) || !writeMovie() || !writeBytes(mdatHeader.data()) || !mp4writer::copyData(spoolFd, out, spoolSize)) {
        discard();
        return ioFailure(outPath);
    }
    if (::close(out) != 0) {
        ::unlink(QFile::encodeName(outPath).constData());
        return ioFailure(outPath);
    }
    // The finished file appears under its name at once, and never over a file that appeared meanwhile.
    if (!mp4writer::moveIntoPlace(outPath, path)) {
        const int err = errno;
        ::unlink(QFile::encodeName(outPath).constData());
        errno = err;
        return ioFailure(path);
    }
    removeFiles();
    status = Status::Completed;
    return true;
}

} // namespace platform
