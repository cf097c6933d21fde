/*
 * Keeps one audio options window for the CD import and fills it from the user defaults. A value is
 * taken over where its key is stored, so a missing key leaves what the object already holds, and
 * the controls are refreshed once after the three values are in.
 */
#include "projectwindow/TAVOImportAudioOptionsController.h"

#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"

namespace {
TAVOImportAudioOptionsController* g_sharedImport = nullptr;
} // namespace

TAVOImportAudioOptionsController* TAVOImportAudioOptionsController::sharedController()
{
    return loadShared(g_sharedImport);
}

TAVOImportAudioOptionsController::~TAVOImportAudioOptionsController()
{
    // Deleting an instance that is not the shared one must leave the shared pointer alone.
    if (g_sharedImport == this)
        g_sharedImport = nullptr;
}

void TAVOImportAudioOptionsController::syncFromPreferences()
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const auto take = [&defaults](const QString& key, void (LYRAudioOptionsController::*set)(qint64),
                                  LYRAudioOptionsController* self) {
        const QVariant stored = defaults.objectForKey(key);
        if (stored.isValid())
            (self->*set)(stored.toLongLong());
    };
    take(platform::UserDefaultKeys::importingAudioDataRate, &LYRAudioOptionsController::setDataRate, this);
    take(platform::UserDefaultKeys::importingAudioSampleRate, &LYRAudioOptionsController::setSampleRate, this);
    take(platform::UserDefaultKeys::importingAudioChannels, &LYRAudioOptionsController::setChannels, this);
    populate();
    syncInterface();
}
