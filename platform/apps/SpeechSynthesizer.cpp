/*
 * Wraps Qt TextToSpeech behind SpeechSynthesizer and keeps a list of the live synthesizers. The
 * base class constructor and destructor maintain that list, which isAnyApplicationSpeaking()
 * walks. An engine is looked for once, at construction; without one, or after an engine error with
 * a text, m_reason holds the cause and startSpeakingString() refuses.
 */
#include "platform/apps/SpeechSynthesizer.h"

#include <QList>
#include <QPointer>
#include <QTextToSpeech>

namespace platform {

namespace {

// Every live synthesizer, main thread only.
QList<SpeechSynthesizer*>& liveSynthesizers()
{
    static QList<SpeechSynthesizer*> list;
    return list;
}

class QtSpeechSynthesizer : public SpeechSynthesizer {
public:
    QtSpeechSynthesizer()
    {
        if (QTextToSpeech::availableEngines().isEmpty()) {
            m_reason = QObject::tr("No speech engine is installed (Qt TextToSpeech found no engine plug-in).");
            return;
        }
        m_speech = new QTextToSpeech(this);
        if (m_speech->state() == QTextToSpeech::Error) {
            m_reason = m_speech->errorString().isEmpty() ? QObject::tr("The speech engine could not be started.")
                                                         : m_speech->errorString();
            return;
        }
        QObject::connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            // Once the engine reports a state of its own, that state tells whether it speaks.
            m_requested = false;
            // Nothing clears m_reason again, so an error text stored here leaves isAvailable()
            // false for the rest of the object's life.
            if (state == QTextToSpeech::Error)
                m_reason = m_speech->errorString();
        });
    }

    // Both tests are needed: an engine that failed to start leaves a QTextToSpeech object behind
    // as well as a reason.
    bool isAvailable() const override { return m_speech && m_reason.isEmpty(); }
    QString unavailableReason() const override { return m_reason; }
    bool isSpeaking() const override
    {
        return m_speech && (m_requested || m_speech->state() == QTextToSpeech::Speaking);
    }
    bool startSpeakingString(const QString& text) override
    {
        if (!isAvailable())
            return false;
        // Engines report speaking a little after they were asked: until then the request counts.
        m_requested = true;
        // The flag is raised before say(), because a state change reported from inside that call
        // clears it; raised afterwards it could stay set with no speech going on.
        m_speech->say(text);
        return true;
    }
    void stopSpeaking() override
    {
        // Drops a request the engine has not reported yet, so isSpeaking() does not go on
        // answering true for it.
        m_requested = false;
        if (m_speech)
            m_speech->stop();
    }

private:
    QTextToSpeech* m_speech = nullptr;
    QString m_reason;
    bool m_requested = false;
};

class QtSpeechSynthesizerFactory final : public SpeechSynthesizerFactory {
public:
    std::unique_ptr<SpeechSynthesizer> makeSynthesizer() override { return std::make_unique<QtSpeechSynthesizer>(); }
};

} // namespace

SpeechSynthesizerFactory& SpeechSynthesizerFactory::desktop()
{
    static QtSpeechSynthesizerFactory factory;
    return factory;
}

SpeechSynthesizer::SpeechSynthesizer()
{
    liveSynthesizers().append(this);
}

SpeechSynthesizer::~SpeechSynthesizer()
{
    liveSynthesizers().removeAll(this);
}

bool SpeechSynthesizer::isAnyApplicationSpeaking()
{
    for (const SpeechSynthesizer* synthesizer : liveSynthesizers())
        if (synthesizer->isSpeaking())
            return true;
    return false;
}

} // namespace platform
