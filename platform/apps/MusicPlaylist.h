#pragma once
// The product's playlist in the media folder: an extended M3U file in UTF-8 ("Lyrwell.m3u8"), one
// absolute path per entry. It is only ever appended to, so entries the user or an earlier build put
// there stay.
#include "platform/core/Error.h"

#include <QString>
#include <QStringList>

namespace platform {

class MusicPlaylist {
public:
    static QString fileName() { return QStringLiteral("Lyrwell.m3u8"); }

    // The playlist's path in the media folder, made (with its header only) when missing. Empty with
    // `error` filled when the folder does not exist or the file cannot be made.
    static QString lyrwellPlaylist(const QString& mediaFolder, Error* error);

    // Appends one entry per file, in order. Every path must name an existing file; otherwise, or when
    // the write fails, nothing is appended, the file keeps its former bytes and `error` is filled.
    static bool appendFiles(const QString& playlist, const QStringList& paths, Error* error);

    // The entry line for a path: the absolute path, or its file URL when the path holds a line break
    // (a bare one would split the entry and could add lines of its own).
    static QString entryForPath(const QString& path);
};

} // namespace platform
