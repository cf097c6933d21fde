#pragma once
// Sets the volume of every sound track of a finished QuickTime or MPEG-4 file in place: the track
// header's volume field, which players apply when they play the track.
#include "platform/core/Error.h"

#include <QString>

namespace platform {

// `volume` is 0.0 (silent) to 1.0 (full), stored as 8.8 fixed point. False with the error filled when
// the file cannot be read, is not a movie or holds no sound track.
bool setSoundTrackVolumes(const QString& path, double volume, Error* error = nullptr);

} // namespace platform
