/*
 * Maps a build's format to the user-default keys that govern its output. The format first becomes
 * a kind, which depends on the system's version, and the kind then selects one fixed set of names;
 * nothing is stored between calls.
 */
#include "foundation/LYROutputFamily.h"

#include "foundation/QKVersion.h"

bool LYRSystemHasSeparateMusicAndBooks()
{
    return QKVersionIsAtLeast(QKOperatingSystemVersion(), QKMakeVersion(10, 15, 0));
}

LYROutputFamily LYROutputFamilyOfKind(qint64 kind)
{
    switch (kind) {
    case LYROutputFamily::Audiobooks:
        // The strings fill the struct's fields by position, so their order must follow the
        // declaration.
        return {LYROutputFamily::Audiobooks, QStringLiteral("saveAudiobooksToLocation"), QStringLiteral("saveAudiobooksToLocationPath"),
                QStringLiteral("saveAudiobooksToLocationBookmark"), QStringLiteral("addAudiobooksToBooks"),
                QStringLiteral("addFilesToBooks:")};
    case LYROutputFamily::Music:
        return {LYROutputFamily::Music, QStringLiteral("saveMusicToLocation"), QStringLiteral("saveMusicToLocationPath"),
                QStringLiteral("saveMusicToLocationBookmark"), QStringLiteral("addMusicToMusic"), QStringLiteral("addFilesToMusic:")};
    // An unknown number lands here too, and the result then carries Combined as its kind, not the
    // number passed in.
    default:
        return {LYROutputFamily::Combined, QStringLiteral("saveToLocation"), QStringLiteral("saveToLocationPath"),
                QStringLiteral("saveToLocationBookmark"), QStringLiteral("addToiTunes"), QStringLiteral("addFilesToMusic:")};
    }
}

LYROutputFamily::Kind LYROutputFamilyKindForFormat(LYRAudioFormat format)
{
    if (!LYRSystemHasSeparateMusicAndBooks())
        return LYROutputFamily::Combined;
    // Podcasts and movies go where audiobooks go.
    return format == LYRAudioFormat::MusicFile ? LYROutputFamily::Music : LYROutputFamily::Audiobooks;
}
