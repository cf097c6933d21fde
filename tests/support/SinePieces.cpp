/*
 * Cuts encoded test files out of one generated sine and measures how well decoded audio still
 * follows that sine. A format entry supplies the encoder arguments that the cutting step appends
 * to its trim filter. The measurements take interleaved float samples and clamp their frame ranges
 * to the data: one compares neighbouring samples, splitting the results between joins and the
 * rest, and two compare channel 0 with an ideal sine counted from frame 0.
 */
#include "support/SinePieces.h"

#include "support/AudioFixtures.h"

#include <cmath>

namespace SinePieces {

namespace {

QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromLatin1(s);
    return out;
}

} // namespace

// Each rate must match what the arguments yield: only Opus resamples, through -ar, and the others
// keep the tone's 44100.
QList<Format> formats()
{
    return {
        {"Wav", "wav", args({"-c:a", "pcm_s16le"}), 44100},
        {"Flac", "flac", args({"-c:a", "flac"}), 44100},
        {"Mp3Lame", "mp3", args({"-c:a", "libmp3lame", "-b:a", "192k"}), 44100},
        {"Mp3NoHeader", "mp3", args({"-c:a", "libmp3lame", "-b:a", "192k", "-write_xing", "0"}), 44100},
        // The encoder's simplest coder: its others smear loud pure tones at the start of a file.
        {"AacM4a", "m4a", args({"-c:a", "aac", "-b:a", "256k", "-aac_coder", "fast", "-aac_ms", "0", "-aac_is", "0", "-aac_pns", "0", "-aac_tns", "0"}), 44100},
        {"Opus", "opus", args({"-c:a", "libopus", "-b:a", "128k", "-ar", "48000"}), 48000},
    };
}

const Format& format(const char* name)
{
    // Built once and kept, so the returned references stay valid; an unknown name gives the first
    // entry, Wav.
    static const QList<Format> all = formats();
    for (const Format& f : all)
        if (qstrcmp(f.name, name) == 0)
            return f;
    return all.first();
}

qint64 framesAtRate(const Format& format)
{
    // Multiplying before dividing keeps this exact: 22491 × 48000 / 44100 = 24480.
    return kPieceFrames * format.sampleRate / kSampleRate;
}

QString make(const Format& format, int index, QString* log)
{
    // One tone long enough for six pieces; each piece is cut from it sample-exactly.
    const AudioFixtures::Tone tone{double(6 * kPieceFrames) / kSampleRate, kSampleRate, kChannels, kFrequency, kAmplitude};
    // Indexes 0 to 5 lie within the tone; index 2 covers frames 44982 up to 67473.
    const qint64 start = index * kPieceFrames;
    const QStringList cut{QStringLiteral("-af"),
                          QStringLiteral("atrim=start_sample=%1:end_sample=%2,asetpts=PTS-STARTPTS").arg(start).arg(start + kPieceFrames)};
    return AudioFixtures::makeTone(QStringLiteral("sine-%1-%2.%3").arg(QString::fromLatin1(format.name)).arg(index)
                                       .arg(QString::fromLatin1(format.extension)),
                                   cut + format.arguments, tone, log);
}

double maxStep(const QVector<float>& interleaved, int channels, qint64 from, qint64 to)
{
    double step = 0;
    const qint64 frames = interleaved.size() / channels;
    // Frame i is compared with i - 1, hence the start at 1; an empty range gives 0.
    for (qint64 i = qMax<qint64>(1, from); i < qMin(to, frames); ++i)
        for (int c = 0; c < channels; ++c)
            step = std::max(step, double(std::fabs(interleaved[i * channels + c] - interleaved[(i - 1) * channels + c])));
    return step;
}

int phaseShift(const QVector<float>& interleaved, int channels, qint64 from)
{
    double best = 1e9;
    int bestShift = 0;
    const qint64 frames = interleaved.size() / channels;
    // Ten lost frames give +10, ten repeated ones -10. The sine's period is about 100 frames, so
    // no two shifts in this range look alike. With no frames to compare, every error is 0 and the
    // first shift, -40, stays.
    for (int shift = -40; shift <= 40; ++shift) {
        double error = 0;
        for (qint64 i = qMax<qint64>(0, from); i < qMin(frames, from + 1024); ++i)
            error += std::fabs(interleaved[i * channels]
                               - kAmplitude * std::sin(2.0 * M_PI * kFrequency * double(i + shift) / kSampleRate));
        if (error < best) {
            best = error;
            bestShift = shift;
        }
    }
    return bestShift;
}

double delayInFrames(const QVector<float>& interleaved, int channels, qint64 from, qint64 count, double frequency,
                     int sampleRate)
{
    // x(n) ≈ a sin(ωn) + b cos(ωn) = A sin(ωn + φ): the normal equations of a and b, then the delay -φ/ω.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    const double omega = 2.0 * M_PI * frequency / sampleRate;
    const qint64 frames = interleaved.size() / channels;
    for (qint64 n = qMax<qint64>(0, from); n < qMin(frames, from + count); ++n) {
        const double s = std::sin(omega * double(n)), c = std::cos(omega * double(n)), x = interleaved[n * channels];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x * s;
        xc += x * c;
    }
    // Zero when the range is empty, which makes the result NaN.
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    // A delay of d frames gives a = A cos(ωd) and b = -A sin(ωd), so the amplitude cancels and the
    // negated angle over ω is d.
    return -std::atan2(b, a) / omega;
}

Steps steps(const QVector<float>& interleaved, int channels, const QList<qint64>& joins, qint64 radius, qint64 margin)
{
    Steps s;
    const qint64 frames = interleaved.size() / channels;
    qint64 from = margin;
    // Joins must ascend, since each stretch elsewhere starts where the previous join's window
    // ended. With the defaults, a join at 22491 has the window 22427 to 22555, and the stretch
    // before it starts at 2048.
    for (qint64 join : joins) {
        s.atJoins = std::max(s.atJoins, maxStep(interleaved, channels, join - radius, join + radius));
        s.elsewhere = std::max(s.elsewhere, maxStep(interleaved, channels, from, join - radius));
        from = join + radius;
    }
    s.elsewhere = std::max(s.elsewhere, maxStep(interleaved, channels, from, frames - margin));
    return s;
}

} // namespace SinePieces
