/*
 * Collects one 32-bit size per sample in a memory block, moves full blocks to an unlinked
 * temporary file, and later writes the whole list in big-endian form. The file holds whole blocks
 * in host byte order, so the table is those blocks followed by the one still in memory. The path
 * to spill beside has to be set before the first block overflows.
 */
#include "platform/media/Mp4WriterSizes.h"

#include "platform/media/Mp4WriterPrivate.h"

#include <QFile>
#include <QtEndian>

#include <unistd.h>

namespace platform::mp4writer {

namespace {

constexpr size_t kBlockSamples = 1 << 14;

} // namespace

SampleSizes::~SampleSizes()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SampleSizes::append(quint32 size)
{
    if (count() == 0)
        m_first = size;
    m_uniform = m_uniform && size == m_first;
    // A full block is spilled only when one more size arrives: 16384 samples need no file, the
    // 16385th creates it.
    if (m_block.size() == kBlockSamples) {
        if (m_fd < 0) {
            // Unlinked at once: the file goes away with the writer, however it ends.
            QString name;
            m_fd = makeSibling(m_beside, ".sizes", &name);
            if (m_fd < 0)
                return false;
            ::unlink(QFile::encodeName(name).constData());
        }
        if (!writeAll(m_fd, reinterpret_cast<const char*>(m_block.data()), m_block.size() * sizeof(quint32)))
            return false;
        m_spilled += m_block.size();
        m_block.clear();
    }
    if (m_block.capacity() == 0)
        m_block.reserve(kBlockSamples);
    m_block.push_back(size);
    return true;
}

bool SampleSizes::writeTable(int fd) const
{
    std::vector<quint32> buffer(kBlockSamples);
    auto writeBigEndian = [&](const quint32* sizes, size_t n) {
        qToBigEndian<quint32>(sizes, qsizetype(n), buffer.data());
        return writeAll(fd, reinterpret_cast<const char*>(buffer.data()), n * sizeof(quint32));
    };
    std::vector<quint32> spilled(kBlockSamples);
    for (quint64 done = 0; done < m_spilled; done += kBlockSamples) {
        const ssize_t bytes = ssize_t(kBlockSamples * sizeof(quint32));
        ssize_t n;
        do
            n = ::pread(m_fd, spilled.data(), size_t(bytes), off_t(done * sizeof(quint32)));
        while (n < 0 && errno == EINTR);
        // Only whole blocks are spilled, so a short read is a failure; pread sets no errno for it,
        // hence EIO.
        if (n != bytes) {
            if (n >= 0)
                errno = EIO;
            return false;
        }
        if (!writeBigEndian(spilled.data(), kBlockSamples))
            return false;
    }
    return writeBigEndian(m_block.data(), m_block.size());
}

} // namespace platform::mp4writer
