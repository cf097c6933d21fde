/*
 * Describes each input format as a row that pairs ffmpeg arguments with what the reader must then
 * report. formats() supplies the rows to parameterised tests, fixtureFor() turns a row into a file
 * on disk, and caseName() and PrintTo() label it in test output. Files are shared by name, so the
 * first test that needs one pays for the encoding.
 */
#pragma once
// The input formats every media test runs over: a few seconds of tone, made with the ffmpeg command.
#include "platform/media/AudioFormat.h"

#include <QFileInfo>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

#include "support/AudioFixtures.h"

namespace AssetFormatTable {

// `code`, `sampleRate` and `channels` are expectations and do not reach ffmpeg; a row that departs
// from kTone must also say so in `arguments`, as the 22050 Hz mono WAV does.
struct FormatCase {
    const char* name;
    const char* fileName;
    QStringList arguments;
    platform::FourCharCode code;
    int sampleRate;
    int channels;
    double toleranceSeconds; // of the duration
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase.
inline void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

inline QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromLatin1(s);
    return out;
}

// The 3.0 seconds are also the duration that the format tests expect.
inline const AudioFixtures::Tone kTone{3.0, 44100, 2, 440.0, 0.5};

inline QList<FormatCase> formats()
{
    using namespace platform;
    // The tolerance follows the container: PCM is exact to a millisecond, lossy codecs add
    // padding, and raw ADTS states no duration at all, hence 0.3 s. Opus reports 48000 Hz although
    // the tone is 44100 Hz, because the codec works at that rate.
    return {
        FormatCase{"Mp3", "tone.mp3", args({"-c:a", "libmp3lame", "-b:a", "128k"}), AudioFormat::MPEGLayer3, 44100, 2, 0.06},
        FormatCase{"AacM4a", "tone.m4a", args({"-c:a", "aac", "-b:a", "96k"}), AudioFormat::MPEG4AAC, 44100, 2, 0.03},
        FormatCase{"AacM4b", "tone.m4b", args({"-c:a", "aac", "-b:a", "64k", "-f", "ipod"}), AudioFormat::MPEG4AAC, 44100, 2, 0.03},
        FormatCase{"AacMp4", "tone.mp4", args({"-c:a", "aac"}), AudioFormat::MPEG4AAC, 44100, 2, 0.03},
        FormatCase{"AacMov", "tone.mov", args({"-c:a", "aac"}), AudioFormat::MPEG4AAC, 44100, 2, 0.03},
        FormatCase{"AacAdts", "tone.aac", args({"-c:a", "aac", "-f", "adts"}), AudioFormat::MPEG4AAC, 44100, 2, 0.3},
        FormatCase{"AlacM4a", "tone-alac.m4a", args({"-c:a", "alac"}), AudioFormat::AppleLossless, 44100, 2, 0.01},
        FormatCase{"Flac", "tone.flac", args({"-c:a", "flac"}), AudioFormat::FLAC, 44100, 2, 0.01},
        FormatCase{"OggVorbis", "tone.ogg", args({"-c:a", "libvorbis"}), AudioFormat::Vorbis, 44100, 2, 0.03},
        FormatCase{"OggOpusMono", "tone.opus", args({"-c:a", "libopus", "-ac", "1"}), AudioFormat::Opus, 48000, 1, 0.03},
        FormatCase{"Wav22kMono", "tone-22k.wav", args({"-c:a", "pcm_s16le", "-ar", "22050", "-ac", "1"}), AudioFormat::LinearPCM, 22050, 1, 0.001},
        FormatCase{"Aiff", "tone.aiff", args({"-c:a", "pcm_s16be"}), AudioFormat::LinearPCM, 44100, 2, 0.001},
        FormatCase{"Wma", "tone.wma", args({"-c:a", "wmav2"}), AudioFormat::WindowsMediaAudio2, 44100, 2, 0.1},
    };
}

// Makes the case's file once per process; an empty path on failure (with the reason in `log`).
inline QString fixtureFor(const FormatCase& c, QString* log = nullptr)
{
    // A file is reused on its name alone, so rows must not share a `fileName` unless their
    // arguments are the same.
    const QString existing = AudioFixtures::fixturePath(QString::fromLatin1(c.fileName));
    if (QFileInfo::exists(existing))
        return existing;
    return AudioFixtures::makeTone(QString::fromLatin1(c.fileName), c.arguments, kTone, log);
}

// GoogleTest needs these names to be unique and free of spaces and punctuation such as '-' or '.'.
inline std::string caseName(const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.name); }

} // namespace AssetFormatTable
