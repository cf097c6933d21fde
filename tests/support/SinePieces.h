#pragma once
// Consecutive pieces of one continuous sine, each encoded in a format of its own, for tests of joins:
// joined in order they must give the sine back without a gap, a repeat or a click at any join.
#include <QString>
#include <QStringList>
#include <QVector>

namespace SinePieces {

struct Format {
    const char* name;
    const char* extension;
    QStringList arguments; // ffmpeg output options
    int sampleRate;        // of the encoded file
};

// WAV, FLAC, MP3 with and without its gapless header, AAC in .m4a, Opus.
QList<Format> formats();
const Format& format(const char* name);

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
// About half a second; a whole number of frames at 48 kHz too, and not a whole number of periods, so that
// a join falls where the sine is far from zero and a gap or a lost stretch shows as a step.
constexpr qint64 kPieceFrames = 22491;
constexpr double kAmplitude = 0.5;
constexpr double kFrequency = 440.0;

// Piece `index` of the sine (frames index × kPieceFrames up to the next piece) as a file of `format`;
// empty with the reason in `log` on failure.
QString make(const Format& format, int index, QString* log = nullptr);
// The piece's frames at the format's own sample rate.
qint64 framesAtRate(const Format& format);

// The largest difference between neighbouring samples of one channel over frames [from, to).
double maxStep(const QVector<float>& interleaved, int channels, qint64 from, qint64 to);
// The largest step within `radius` frames of each join, and the largest anywhere else (away from the
// first and last `margin` frames); joins are frame positions.
struct Steps {
    double atJoins = 0;
    double elsewhere = 0;
};
Steps steps(const QVector<float>& interleaved, int channels, const QList<qint64>& joins, qint64 radius = 64,
            qint64 margin = 2048);

// The shift in frames (within ±40) that best aligns frames [from, from + 1024) of channel 0 with the sine,
// when output frame n is sine frame n: 0 when no sample was lost or repeated before `from`.
int phaseShift(const QVector<float>& interleaved, int channels, qint64 from);
// How many frames later than sin(2π × frequency × n / sampleRate) frames [from, from + count) of channel 0
// play, to a small fraction of a frame: the phase of a least-squares fit of the sine. Within half a
// period either way.
double delayInFrames(const QVector<float>& interleaved, int channels, qint64 from, qint64 count, double frequency,
                     int sampleRate);
// Lossy codecs blur a piece's first and last milliseconds a little: a join may step this much more than
// the sine does, far less than a gap, a repeat or a click (several times the sine's step).
constexpr double kJoinStepMargin = 2.0;

} // namespace SinePieces
