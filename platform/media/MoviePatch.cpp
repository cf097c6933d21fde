/*
 * Opens a movie file and keeps its 'moov' and child boxes for callers that overwrite fields in
 * place. Callers check isOpen() before using the reader or boxes, then write() and finally
 * flush(); failure() holds the reason when a step fails.
 */
#include "platform/media/MoviePatch.h"

namespace platform::media_detail {

MoviePatch::MoviePatch(const QString& path) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadWrite)) {
        m_failure = m_file.errorString();
        return;
    }
    m_reader.emplace(&m_file);
    QString damage;
    const std::optional<BoxHeader> moov = m_reader->find(u"moov", &damage);
    if (!moov) {
        // A file of another kind reads as damage from its first bytes on: what matters is that no movie is there.
        m_failure = (QStringLiteral("The file holds no movie header. ") + damage).trimmed();
        return;
    }
    const std::optional<QList<BoxHeader>> boxes = m_reader->children(*moov, 0, &damage);
    if (!boxes) {
        m_failure = damage;
        return;
    }
    // Set only once the child boxes have been read, because isOpen() tests it: a damaged 'moov'
    // stays closed.
    m_moov = moov;
    m_boxes = *boxes;
}

QList<BoxHeader> MoviePatch::tracks() const
{
    QList<BoxHeader> traks = m_boxes;
    traks.removeIf([](const BoxHeader& box) { return box.type != fourCC("trak"); });
    return traks;
}

bool MoviePatch::write(qint64 offset, const QByteArray& bytes)
{
    // A short write counts as a failure too.
    if (m_file.seek(offset) && m_file.write(bytes) == bytes.size())
        return true;
    m_failure = m_file.errorString();
    return false;
}

bool MoviePatch::flush()
{
    if (m_file.flush())
        return true;
    m_failure = m_file.errorString();
    return false;
}

} // namespace platform::media_detail
