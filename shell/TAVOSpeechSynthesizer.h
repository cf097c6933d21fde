#pragma once
// Reads a list of texts aloud, one after the other, with a pause of silence between them: the first text
// starts at once and each further one an interval after the previous one ended. One shared instance for
// the run. Without a speech engine nothing is spoken, once logged with the reason; nothing waits.
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "foundation/QKClock.h"

namespace platform {
class SpeechSynthesizer;
}

class TAVOSpeechSynthesizer : public QObject {
    Q_OBJECT
public:
    static TAVOSpeechSynthesizer* sharedSpeechSynthesizer();
    TAVOSpeechSynthesizer();
    ~TAVOSpeechSynthesizer() override;

    // Made on first use with the default voice.
    platform::SpeechSynthesizer* speechSynthesizer();
    bool isSpeaking();
    // Starts one text at once, without the list; false when nothing can be spoken.
    bool speakString(const QString& text);
    // speakStrings(list, -1): the default pause of 1.8 seconds.
    void speakStrings(const QStringList& strings);
    // An empty list does nothing; otherwise any current speech stops and the list starts. A negative
    // interval (seconds) means 1.8.
    void speakStrings(const QStringList& strings, double interval);
    // Stops speaking and forgets the list.
    void stopSpeaking();
    // One turn of the list (the timer's work; public for tests that drive it themselves).
    void speakingStringsTimer();

    const QStringList& speakingStrings() const { return m_speakingStrings; }
    qint64 speakingStringsIndex() const { return m_speakingStringsIndex; }
    double speakingStringsInterval() const { return m_speakingStringsInterval; }
    double lastSpeakingStringsTime() const { return m_lastSpeakingStringsTime; }
    bool isTimerRunning() const { return m_speakingStringsTimer.isActive(); }
    // Milliseconds until the next turn while the list runs.
    int nextTurnInterval() const { return m_speakingStringsTimer.interval(); }

    // The clock that times the pauses (the steady clock unless another is handed in; not owned).
    void setClock(const QKClock& clock) { m_clock = &clock; }

private:
    void scheduleTurn(double seconds);
    // Logged once per synthesizer.
    void reportUnavailable();

    const QKClock* m_clock = &QKClock::steady();
    std::unique_ptr<platform::SpeechSynthesizer> m_speechSynthesizer;
    QStringList m_speakingStrings;
    qint64 m_speakingStringsIndex = 0;
    double m_speakingStringsInterval = 1.8;
    double m_lastSpeakingStringsTime = 0;
    QTimer m_speakingStringsTimer;
    bool m_reportedUnavailable = false;
};
