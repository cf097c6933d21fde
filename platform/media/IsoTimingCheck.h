#pragma once
// Internal to platform/media: the timing boxes of a QuickTime/MPEG-4 file that libavformat accepts
// although they cannot be right, and then reads as a little audio or none, without a word: an edit that
// starts before its media or past its end, a sample table that promises more samples than it lists, a
// movie far longer than any of its tracks, a media timescale of 0, and timescales or sample times that
// make the sound's samples last no time, longer than any sound sample, shorter than one frame, or play
// next to nothing of them.
#include <QString>

namespace platform::media_detail {

// Why the timing of the movie in the file cannot be trusted, as a sentence for the user; empty when
// nothing is wrong with it, or when the file has no 'moov' box to check.
QString isoTimingDamage(const QString& path);

} // namespace platform::media_detail
