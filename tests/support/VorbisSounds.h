#pragma once
// Ogg Vorbis sources whose packets libavformat stamps with gaps that are none: after a long block it
// gives some packets a short block's length and starts them that much later, so that each ends where it
// truly does. Debian's freedesktop sound theme (which scripts/setup installs) is full of them, and a
// tone switched on and off makes them too.
#include <QString>
#include <QtGlobal>

namespace VorbisSounds {

// A sound of the freedesktop theme, by file name ("bell.oga"); for none, a tone of three seconds at
// 44.1 kHz in stereo, silenced every other quarter second, in a fixture file (empty when ffmpeg fails,
// with its errors in `log`).
QString soundOrGatedTone(const char* name, QString* log = nullptr);
// The granule position of the file's last Ogg page: the played frames of a stream that starts at 0;
// -1 without a page.
qint64 endGranule(const QString& path);
// How many packets ffprobe starts later than the packet before it ends.
int lateStarts(const QString& path);

} // namespace VorbisSounds
