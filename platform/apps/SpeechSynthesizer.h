#pragma once
// Speaking texts aloud with the desktop's speech engine (Qt TextToSpeech). A machine may have no engine at
// all: then nothing is spoken, isAvailable() answers false and unavailableReason() says why, and no call
// ever waits for speech. Callers get theirs from the factory in DesktopServices, so that tests can hand in
// a factory of fakes.
#include <QObject>
#include <QString>
#include <memory>

namespace platform {

class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    ~SpeechSynthesizer() override;

    virtual bool isAvailable() const = 0;
    // Empty while available.
    virtual QString unavailableReason() const = 0;
    virtual bool isSpeaking() const = 0;
    // Starts speaking, replacing what is being spoken; false when nothing can be spoken.
    virtual bool startSpeakingString(const QString& text) = 0;
    virtual void stopSpeaking() = 0;

    // Whether any synthesizer of this program speaks now. The desktop offers no way to ask about other
    // programs, so their speech is not seen.
    static bool isAnyApplicationSpeaking();

protected:
    SpeechSynthesizer();
};

class SpeechSynthesizerFactory {
public:
    virtual ~SpeechSynthesizerFactory() = default;
    virtual std::unique_ptr<SpeechSynthesizer> makeSynthesizer() = 0;

    // Synthesizers with the default voice of the desktop's default engine.
    static SpeechSynthesizerFactory& desktop();
};

} // namespace platform
