#pragma once
// Speaking texts aloud with the desktop's speech engine (Qt TextToSpeech). A machine may have no engine at
// all: then nothing is spoken, isAvailable() answers false and unavailableReason() says why, and no call
// ever waits for speech. Tests put a factory of fakes in place.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace platform {

class SpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    ~SpeechSynthesizer() override;

    // A synthesizer with the default voice of the default engine, or what the test factory makes.
    static std::unique_ptr<SpeechSynthesizer> makeDefault();
    using Factory = std::function<std::unique_ptr<SpeechSynthesizer>()>;
    // An empty function gives the desktop's engine back.
    static void setFactoryForTesting(Factory factory);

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

} // namespace platform
