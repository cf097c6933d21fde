#pragma once
// Names shared by the code that asks for audio output: the keys of an output-settings dictionary
// (values are numbers), the output file types and the export presets.
#include <QString>

namespace platform {

// Output settings (QVariantMap): format code ('aac ', 'aach', 'lpcm'), sample rate in Hz, channel count,
// encoder bit rate in bits per second.
inline const QString AVFormatIDKey = QStringLiteral("AVFormatIDKey");
inline const QString AVSampleRateKey = QStringLiteral("AVSampleRateKey");
inline const QString AVNumberOfChannelsKey = QStringLiteral("AVNumberOfChannelsKey");
inline const QString AVEncoderBitRateKey = QStringLiteral("AVEncoderBitRateKey");

// File types.
inline const QString AVFileTypeMPEG4 = QStringLiteral("public.mpeg-4");
inline const QString AVFileTypeAppleM4A = QStringLiteral("com.apple.m4a-audio");
inline const QString AVFileTypeQuickTimeMovie = QStringLiteral("com.apple.quicktime-movie");

// Export presets.
inline const QString AVAssetExportPresetPassthrough = QStringLiteral("AVAssetExportPresetPassthrough");

} // namespace platform
