#pragma once
// Audio fixtures made by the tests themselves: sine tones written as WAV in code, and any other format
// made from a generated tone with the `ffmpeg` command. Files go to a folder that lives as long as the
// test process.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

namespace AudioFixtures {

struct Tone {
    double seconds = 2.0;
    int sampleRate = 44100;
    int channels = 2;
    double frequency = 440.0; // Hz; channel c plays frequency * (c + 1)
    double amplitude = 0.5;   // of full scale
    double startSeconds = 0;  // where in an endless tone of this frequency the file begins
};

// A RIFF/WAVE file of 16-bit little-endian PCM holding the tone.
QByteArray toneWavData(const Tone& tone = {});
// Writes toneWavData to the path; false when the file cannot be written.
bool writeToneWav(const QString& path, const Tone& tone = {});

// One folder per test process for generated files (removed when the process ends).
QString fixtureDirectory();
// A path in fixtureDirectory() for the file name.
QString fixturePath(const QString& fileName);

// Runs `ffmpeg -hide_banner -loglevel error -nostdin -y ARGS`; true on exit status 0. The command's error
// output goes to `log` when given. A run longer than two minutes is killed and fails.
bool runFfmpeg(const QStringList& arguments, QString* log = nullptr);
// True when the installed ffmpeg offers the named encoder (e.g. "libmp3lame").
bool ffmpegHasEncoder(const QString& encoder);

// Makes `fileName` in fixtureDirectory() from a generated tone, encoded with `outputArguments`
// (codec, bit rate, container options: everything between the input and the output path). Answers the
// path, or an empty string on failure (with the reason in `log`).
QString makeTone(const QString& fileName, const QStringList& outputArguments, const Tone& tone = {},
                 QString* log = nullptr);

// Damaging files on purpose.
bool truncateFile(const QString& path, qint64 newSize);
// Overwrites `count` bytes from `offset` with a pattern that no decoder takes for valid data.
bool corruptBytes(const QString& path, qint64 offset, qint64 count);
// Moves the first entry of the first edit list ('elst', ISO/IEC 14496-12 8.6.6) of an MPEG-4 file
// `ticks` media ticks later, so that the edit points past the media when `ticks` exceeds its length.
bool shiftEditListMediaTime(const QString& path, qint64 ticks);
// Overwrites a big-endian field of `width` bytes (4 or 8) `offsetInBody` bytes into the body of the
// first box of type `type` (the first place its four characters appear) with `value`.
bool patchBoxField(const QString& path, const char* type, qint64 offsetInBody, quint64 value, int width = 4);
// The damage that sources of tests come to: the last 40% cut off, or a tenth in the middle overwritten
// (corruptBytes).
enum class Damage { CutShort, DamagedInTheMiddle };
bool damageFile(const QString& path, Damage damage);
// Timing of an MPEG-4 file that each box could hold but not with the others: the movie's or the first
// track's media timescale set to 0x10000000 ticks a second (ISO/IEC 14496-12 8.2.2, 8.4.2), or the first
// sample-time entry's delta to 0xFFFFFFFF ticks (8.6.1.2). The demuxer plays such a file as a few
// milliseconds of sound or none.
// Or fields of the first track set to values that no file may hold: the first sample-time entry's delta
// to 0 (its samples last no time), the first edit's media time to one second past the end of the media
// (8.6.6), or the media timescale to 0; these are found with the box reader of the tests.
enum class ImpossibleTiming { MovieTimescale, MediaTimescale, SampleDelta, ZeroSampleDelta, EditPastTheMediaEnd, ZeroMediaTimescale };
bool makeTimingImpossible(const QString& path, ImpossibleTiming timing);
// Copies a file; true on success (an existing target is replaced).
bool copyFile(const QString& from, const QString& to);
// The fields of an MP3's Xing/Info header (the first frame, which holds no sound): the number of frames
// that follow it, and the padding figure of the LAME tag after it (the samples of the last frames that
// are not the encoder's input, the decoder's delay of 529 included). False when the file has no such
// header with the field.
bool setMp3FrameCount(const QString& path, quint32 frames);
bool setMp3Padding(const QString& path, int padding);

// How far such a header miscounts, for tables of cases: the frames it counts, in thousandths of those
// that follow it; 0 for a single frame, -1 for 2^32 - 1 (more than any file of a few seconds can hold).
struct Mp3Undercount {
    const char* name;
    int perMille;
    quint32 countOf(qint64 frames) const
    {
        return perMille > 0 ? quint32(frames * perMille / 1000) : perMille < 0 ? 0xFFFFFFFFu : 1u;
    }
};
inline void PrintTo(const Mp3Undercount& c, std::ostream* os) { *os << c.name; }
// Far off (shows in the file's bytes) and somewhat off (shows only when its packets are read); and a
// count that cannot be right, which the file's packets stand in for.
inline constexpr Mp3Undercount kMp3Undercounts[] = {{"OneFrame", 0},     {"ATenth", 100},        {"Half", 500},
                                                    {"SixtyPercent", 600}, {"TwoToThe32Minus1", -1}};

} // namespace AudioFixtures
