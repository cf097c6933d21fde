#pragma once
// Internal to platform/media: a finished QuickTime or MPEG-4 file opened to patch fields of its movie in
// place. Only the headers of the boxes and the fields asked for are read, never the media data.
#include "platform/media/BoxReader.h"

#include <QFile>
#include <QList>
#include <QString>

#include <optional>

namespace platform::media_detail {

class MoviePatch {
public:
    // Opens the file for reading and writing and walks the boxes of its 'moov'.
    explicit MoviePatch(const QString& path);
    MoviePatch(const MoviePatch&) = delete;
    MoviePatch& operator=(const MoviePatch&) = delete;

    // Why the movie cannot be patched (the file does not open, holds no movie, or the movie's boxes are
    // damaged), or why the last write failed; empty when nothing is wrong.
    const QString& failure() const { return m_failure; }
    bool isOpen() const { return m_moov.has_value(); }
    // Valid while isOpen().
    const BoxReader& reader() const { return *m_reader; }
    const BoxHeader& moov() const { return *m_moov; }
    // The boxes laid end to end in the 'moov', and its 'trak' boxes among them.
    const QList<BoxHeader>& boxes() const { return m_boxes; }
    QList<BoxHeader> tracks() const;

    // Writes the bytes at `offset` of the file; false, with failure() saying why, when that fails.
    bool write(qint64 offset, const QByteArray& bytes);
    bool flush();

private:
    QFile m_file;
    std::optional<BoxReader> m_reader;
    std::optional<BoxHeader> m_moov;
    QList<BoxHeader> m_boxes;
    QString m_failure;
};

} // namespace platform::media_detail
