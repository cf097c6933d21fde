#pragma once
// The Audio Options window of the audio-CD import: the same window as the book's, a separate instance,
// starting from the CD-import audio settings of the user defaults (the encoder is the caller's to set).
//
//   TAVOImportAudioOptionsController* options = TAVOImportAudioOptionsController::sharedController();
//   if (options) {  // null: Custom Quality does nothing and the caller restores its pop-up
//       options->setAudioEncoder(encoder); options->setChannels(c); options->setDataRate(d);
//       options->setSampleRate(s); options->setTitle(tr("Custom Quality"));
//       if (options->run(importWindow)) { c = options->channels(); d = options->dataRate(); ... }
//   }
#include "projectwindow/LYRAudioOptionsController.h"

class TAVOImportAudioOptionsController : public LYRAudioOptionsController {
    Q_OBJECT
public:
    // The one instance of this class; null when the form cannot be loaded.
    static TAVOImportAudioOptionsController* sharedController();
    ~TAVOImportAudioOptionsController() override;

    // Takes "importingAudioDataRate", "importingAudioSampleRate" and "importingAudioChannels".
    void syncFromPreferences() override;

protected:
    friend class LYRAudioOptionsController;
    TAVOImportAudioOptionsController() = default;
};
