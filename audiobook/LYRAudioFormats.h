#pragma once
// The encoder settings the program offers for AAC and HE-AAC, the one-line audio settings summary,
// display names of audio format codes, and the reader of ID3v1 tags.
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtGlobal>

// A four-character code from its four characters, first character in the top byte.
constexpr quint32 LYRFourCharCode(const char (&c)[5])
{
    return (quint32(quint8(c[0])) << 24) | (quint32(quint8(c[1])) << 16) | (quint32(quint8(c[2])) << 8) | quint8(c[3]);
}

// Encoder codes: 0 AAC, any other value HE-AAC.
inline constexpr qint64 LYREncoderAAC = 0;
inline constexpr qint64 LYREncoderHEAAC = 10;

QList<qint64> LYRAACDataRates();
QList<qint64> LYRHEAACDataRates();
QList<qint64> LYRAACChannelsForDataRate(qint64 dataRate);
QList<qint64> LYRHEAACChannelsForDataRate(qint64 dataRate);
QList<qint64> LYRAACSampleRatesForDataRateAndChannels(qint64 dataRate, qint64 channels);
QList<qint64> LYRHEAACSampleRatesForDataRateAndChannels(qint64 dataRate, qint64 channels);

bool LYRIsValidEncoderSetting(qint64 encoder, qint64 dataRate, qint64 channels, qint64 sampleRate);
// Moves the three values to the nearest offered combination; false, values unchanged, when one is negative.
bool LYRSnapToValidEncoderSetting(qint64 encoder, qint64* dataRate, qint64* channels, qint64* sampleRate);

// "128 Kbps, Stereo, 44.1 kHz", with ", Pass through" appended for pass-through.
QString LYRAudioSettingsDescription(qint64 channels, qint64 sampleRate, qint64 dataRate, bool passthrough);

// Display name of an audio format code; "Not available" for a code outside the table.
QString LYRAudioCodecName(quint32 formatCode);

// The ID3v1 fields ("title", "artist", "album", "year", "comments", "track", "genre") of the file's
// last 128 bytes, or an empty map when the file has no such tag or cannot be read.
QVariantMap QKID3v1TagAtPath(const QString& path);

// --- Elementary stream descriptors, AAC pass-through and sample probes ---------------------------------

class LYRAVAsset;
class QKTimeIntervalFormatter;
namespace platform {
struct AssetTrack;
}

// Keys of the attributes of an MPEG-4 elementary stream descriptor; the values are qint64.
inline const QString LYRESDSObjectTypeAttribute = QStringLiteral("LYRESDSObjectTypeAttribute");
inline const QString LYRESDSAverageBitrateAttribute = QStringLiteral("LYRESDSAverageBitrateAttribute");
inline const QString LYRESDSMaxBitrateAttribute = QStringLiteral("LYRESDSMaxBitrateAttribute");
inline const QString LYRESDSSampleFrequencyAttribute = QStringLiteral("LYRESDSSampleFrequencyAttribute");
inline const QString LYRESDSChannelCountAttribute = QStringLiteral("LYRESDSChannelCountAttribute");

// The audio object type, bit rates, sample rate and channel count of the ES descriptor in an AAC track's
// magic cookie (the body of 'esds' from tag 3, or from the stream identifier on); an empty map when it
// does not parse.
QVariantMap LYRESDSAttributesFromMagicCookie(const QByteArray& cookie);

// "dataRate", "sampleRate", "channels" and "maxDataRate" of an AAC-LC track of at most two channels;
// an empty map when the track cannot be passed through.
QVariantMap LYRAACPassthroughParametersOfTrack(const platform::AssetTrack& track);

// True when the track of the asset yields at least one sample.
bool LYRTrackHasSamples(const LYRAVAsset& asset, const platform::AssetTrack& track);

// The one formatter of durations as 1:02:03 (seconds to hours); made on first use.
QKTimeIntervalFormatter* LYRSharedDurationFormatter();
