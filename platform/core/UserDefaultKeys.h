#pragma once
// Names of the user defaults that the layers below the shell read, kept beside the user defaults so that
// the engine does not reach up into the shell that registers them.
#include <QString>

namespace platform::UserDefaultKeys {

inline const QString projectOptions = QStringLiteral("projectOptions");
inline const QString chapterRenamingOptions = QStringLiteral("chapterRenamingOptions");
inline const QString importingAudioDataRate = QStringLiteral("importingAudioDataRate");
inline const QString importingAudioChannels = QStringLiteral("importingAudioChannels");
inline const QString importingAudioSampleRate = QStringLiteral("importingAudioSampleRate");
inline const QString importingAudioPreset = QStringLiteral("importingAudioPreset");
inline const QString importingAudioEncoder = QStringLiteral("importingAudioEncoder");
inline const QString chapterImageBackgroundColor = QStringLiteral("chapterImageBackgroundColor");
// 0: parts made one per chapter are named "Title, Part #"; 1: after their chapter.
inline const QString perChapterPartNameStyle = QStringLiteral("perChapterPartNameStyle");
// The metadata item of the author and of the narrator: 2 "©wrt", 1 "©ART", any other value "aART".
inline const QString authorMetadataTag = QStringLiteral("authorMetadataTag");
inline const QString narratedByMetadataTag = QStringLiteral("narratedByMetadataTag");
inline const QString encodedWith = QStringLiteral("encodedWith");
// Encoder threads a build may use at most; unset or 0: one per processor core.
inline const QString maximumEncoderThreads = QStringLiteral("maximumEncoderThreads");

// The maker's web address, a setting of the bundle ("QKMakerWebAddress").
QString makerWebAddress();
// The registered value of `encodedWith`: "%@ %@ (<maker's web address>), macOS %@", or "%@ %@, macOS %@"
// without an address.
QString encodedWithFormat();

} // namespace platform::UserDefaultKeys
