#pragma once
// Registers the main user defaults with their default values and migrates older output-location keys.
#include <QVariantMap>

class TAVOPreferences {
public:
    // Run once at start-up, before anything reads the defaults.
    static void load();
    // The registration dictionary (tilde paths expanded and texts localised now).
    static QVariantMap registrationDictionary();
    // The default encoded-with format text: "%@ %@ (<maker's web address>), macOS %@".
    static QString encodedWithFormat();
};
