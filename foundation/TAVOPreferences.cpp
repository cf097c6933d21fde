/*
 * Builds the table of default settings and brings settings stored under older versions up to
 * version 4. load() drives it: it registers the table with the shared defaults store, reads the
 * stored version, copies the single output location into the music group when the version is old,
 * then writes the new version. Registration comes first because the version check and the copying
 * read keys that the table supplies. Nothing is kept here; all state lives in the defaults store.
 */
#include "foundation/TAVOPreferences.h"

#include "platform/core/Bundle.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "foundation/LYRAudioFormat.h"
#include "foundation/LYROutputLocationMode.h"
#include "foundation/TAVOHighlightStyle.h"

#include <QDir>

namespace {
// Handles just a leading "~/"; a bare "~" or "~name/" comes back unchanged. With the home folder
// /home/ann, "~/Music/" becomes "/home/ann/Music/".
QString expandTilde(const QString& path)
{
    // mid(1) drops the tilde but keeps the slash, which is needed because QDir::homePath() has no
    // trailing slash of its own.
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}
} // namespace

// registrationDictionary() takes its "encodedWith" value from here too, so the registered default
// and the text given to other callers stay the same.
QString TAVOPreferences::encodedWithFormat()
{
    return platform::UserDefaultKeys::encodedWithFormat();
}

QVariantMap TAVOPreferences::registrationDictionary()
{
    const platform::Bundle& bundle = platform::Bundle::main();
    // This map is stored as one nested value under "projectOptions". Several of its numbers occur
    // again in the outer map, such as partLength 12.0 and the importing data rate 64000. They are
    // separate literals, so changing a default in one place leaves the other as it was.
    const QVariantMap projectOptions{
        {QStringLiteral("audioPassthrough"), true},
        {QStringLiteral("audioDataRate"), 64000},
        {QStringLiteral("audioChannels"), 1},
        {QStringLiteral("audioSampleRate"), 32000},
        {QStringLiteral("audioFormat"), qToUnderlying(LYRAudioFormat::Audiobook)},
        {QStringLiteral("preset"), 10},
        {QStringLiteral("audioEncoder"), 0},
        {QStringLiteral("partsStyle"), 0},
        {QStringLiteral("partLength"), 12.0},
    };
    const QVariantMap chapterRenamingOptions{
        {QStringLiteral("chapterRenameFormat"), bundle.localizedString(QStringLiteral("Chapter %c#"), QString())},
        {QStringLiteral("chapterRenameNumbersStart"), 1},
        {QStringLiteral("chapterRenameNumberLengthEnabled"), false},
        {QStringLiteral("chapterRenameNumberLength"), 1},
    };
    // Keys must match the strings used elsewhere letter for letter, since nothing checks them. The
    // registered version 2 falls in the range that load() migrates. There is no entry for
    // "saveToLocationBookmark", so load() has to cope with its absence.
    return QVariantMap{
        {QStringLiteral("preferencesVersion"), 2},
        {QStringLiteral("highestBundleVersion"), 0},
        {QStringLiteral("processCompleteSound"), -20},
        {QStringLiteral("processCompleteSoundPath"), QString()},
        {QStringLiteral("actionCompleteSound"), -21},
        {QStringLiteral("actionCompleteSoundPath"), QString()},
        {QStringLiteral("checkForUpdates"), true},
        {QStringLiteral("saveToLocation"), LYROutputLocationModeStored(LYROutputLocationMode::MediaFolder)},
        {QStringLiteral("saveToLocationPath"), expandTilde(QStringLiteral("~/Music/"))},
        {QStringLiteral("addToiTunes"), true},
        {QStringLiteral("saveMusicToLocation"), LYROutputLocationModeStored(LYROutputLocationMode::MediaFolder)},
        {QStringLiteral("saveMusicToLocationPath"), expandTilde(QStringLiteral("~/Music/"))},
        {QStringLiteral("addMusicToMusic"), true},
        {QStringLiteral("saveAudiobooksToLocation"), LYROutputLocationModeStored(LYROutputLocationMode::AskEachTime)},
        {QStringLiteral("saveAudiobooksToLocationPath"), expandTilde(QStringLiteral("~/Desktop/"))},
        {QStringLiteral("addAudiobooksToBooks"), true},
        {QStringLiteral("addAudiobooksToBooksDelayWhenLaunchingBooks"), 4},
        {QStringLiteral("chapterImageBackgroundColor"), QStringLiteral("1.0,1.0,1.0,1.0")},
        {QStringLiteral("partLength"), 12.0},
        {QStringLiteral("perChapterPartNameStyle"), 1},
        {QStringLiteral("importingOnCDInsert"), 0},
        {QStringLiteral("projectOptions"), projectOptions},
        {QStringLiteral("importingAudioPassthrough"), true},
        {QStringLiteral("importingAudioDataRate"), 64000},
        {QStringLiteral("importingAudioChannels"), 1},
        {QStringLiteral("importingAudioSampleRate"), 32000},
        {QStringLiteral("importCDImportAs"), 0},
        {QStringLiteral("importingAudioPreset"), 10},
        {QStringLiteral("importingAudioEncoder"), 0},
        {QStringLiteral("autosave"), false},
        {QStringLiteral("autosaveInterval"), 5},
        {QStringLiteral("autosaveAfterImporting"), true},
        {QStringLiteral("authors"), QVariantList()},
        {QStringLiteral("genres"), QVariantList{QStringLiteral("Audiobooks")}},
        {QStringLiteral("genre"), QStringLiteral("Audiobooks")},
        {QStringLiteral("addingFilesNamingStyle"), 1},
        {QStringLiteral("padPartNumbers"), false},
        {QStringLiteral("chapterRenamingOptions"), chapterRenamingOptions},
        {QStringLiteral("authorMetadataTag"), 1},
        {QStringLiteral("narratedByMetadataTag"), 0},
        {QStringLiteral("encodedWith"), encodedWithFormat()},
        {QStringLiteral("listHighlightStyle"), int(TAVOHighlightStyleStandard.toInt())},
        {QStringLiteral("showedHelpOffer"), false},
        {QStringLiteral("showedRatingPlea"), false},
        {QStringLiteral("buildCount"), 0},
        {QStringLiteral("useCount"), 0},
    };
}

// The order matters: register, read the version, copy the old keys, and write version 4 last, so
// that a run cut short before the end is migrated again next time.
void TAVOPreferences::load()
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.registerDefaults(registrationDictionary());

    const qint64 version = defaults.integerForKey(QStringLiteral("preferencesVersion"));
    // Versions 1, 2 and 3 share one migration, which overwrites whatever the music keys held. With
    // "saveToLocationPath" at "/data/books/", "saveMusicToLocationPath" becomes "/data/books/" as
    // well. The old keys are left in place.
    if (version >= 1 && version <= 3) {
        // Older versions kept one output group; it becomes the music group's.
        defaults.setObject(QStringLiteral("saveMusicToLocation"), defaults.objectForKey(QStringLiteral("saveToLocation")));
        defaults.setObject(QStringLiteral("saveMusicToLocationPath"), defaults.objectForKey(QStringLiteral("saveToLocationPath")));
        const QVariant bookmark = defaults.objectForKey(QStringLiteral("saveToLocationBookmark"));
        // The bookmark has to follow the path just copied. When the old group has none, a leftover
        // music bookmark is removed, or it would belong to a different folder than the new path.
        if (bookmark.isValid())
            defaults.setObject(QStringLiteral("saveMusicToLocationBookmark"), bookmark);
        else
            defaults.removeObject(QStringLiteral("saveMusicToLocationBookmark"));
    }
    // Written even when nothing was copied. 4 lies outside the range tested above, so the next
    // start skips the copying and keeps any music location chosen since.
    defaults.setInteger(QStringLiteral("preferencesVersion"), 4);
}
