#pragma once
// Internal to the MPEG-4 writer: the size of every sample of one track. A long book has about a
// million samples; full blocks go to an unnamed file beside the media data, so the memory used stays
// the same however long the track is.
#include <QString>
#include <QtGlobal>

#include <vector>

namespace platform::mp4writer {

class SampleSizes {
public:
    SampleSizes() = default;
    SampleSizes(const SampleSizes&) = delete;
    SampleSizes& operator=(const SampleSizes&) = delete;
    ~SampleSizes();

    // Where the spill file is created: beside this path.
    void setSpillBeside(const QString& path) { m_beside = path; }
    // False with errno set when a full block couldn't be spilled.
    bool append(quint32 size);

    quint64 count() const { return m_spilled + m_block.size(); }
    // Every sample has the size of the first (false for none).
    bool uniform() const { return count() > 0 && m_uniform; }
    quint32 first() const { return m_first; }

    // Writes the sizes as 32-bit big-endian values; false with errno set on failure.
    bool writeTable(int fd) const;

private:
    QString m_beside;
    std::vector<quint32> m_block;
    int m_fd = -1;
    quint64 m_spilled = 0;
    quint32 m_first = 0;
    bool m_uniform = true;
};

} // namespace platform::mp4writer
