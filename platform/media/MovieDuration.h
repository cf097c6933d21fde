#pragma once
// The declared length of a finished QuickTime or MPEG-4 file, patched in place so that the movie covers
// its sound as GStreamer's demuxer plays it: that demuxer stops at the movie's length counted in media
// time, so an edit that starts after the encoder's priming loses up to that much of the sound's end
// unless the movie lasts that much longer.
#include "platform/core/Error.h"

#include <QString>

namespace platform {

// Makes the movie header's duration at least each sound track's edits plus the media time its first
// edit starts at. False with the error filled when the file cannot be read or written or is no movie.
bool extendMovieOverEditedSound(const QString& path, Error* error = nullptr);

} // namespace platform
