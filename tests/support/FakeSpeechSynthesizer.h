#pragma once
// A speech synthesizer that speaks nothing aloud: it records what it was asked to say and speaks until
// the test says it has finished. Install() hands a factory of these to the program's desktop services.
#include "platform/apps/DesktopServices.h"

#include <QStringList>
#include <memory>

class FakeSpeechSynthesizer : public platform::SpeechSynthesizer {
public:
    // Every fake made since install(), oldest first; they stay alive as long as their users keep them.
    static QList<FakeSpeechSynthesizer*>& made()
    {
        static QList<FakeSpeechSynthesizer*> list;
        return list;
    }
    // available = false stands for a machine without a speech engine.
    static void install(bool available = true)
    {
        made().clear();
        factory().available = available;
        platform::DesktopServices::shared().speech = &factory();
    }
    static void uninstall()
    {
        platform::DesktopServices::shared().speech = &platform::SpeechSynthesizerFactory::desktop();
        made().clear();
    }

    explicit FakeSpeechSynthesizer(bool available) : m_available(available) {}
    ~FakeSpeechSynthesizer() override { made().removeAll(this); }

    bool isAvailable() const override { return m_available; }
    QString unavailableReason() const override { return m_available ? QString() : QStringLiteral("No speech engine is installed."); }
    bool isSpeaking() const override { return m_speaking; }
    bool startSpeakingString(const QString& text) override
    {
        if (!m_available)
            return false;
        spoken.append(text);
        m_speaking = true;
        return true;
    }
    void stopSpeaking() override
    {
        m_speaking = false;
        ++stops;
    }
    // The current text has been spoken to its end.
    void finish() { m_speaking = false; }

    QStringList spoken;
    int stops = 0;

private:
    struct Factory final : platform::SpeechSynthesizerFactory {
        std::unique_ptr<platform::SpeechSynthesizer> makeSynthesizer() override
        {
            auto fake = std::make_unique<FakeSpeechSynthesizer>(available);
            made().append(fake.get());
            return fake;
        }
        bool available = true;
    };
    static Factory& factory()
    {
        static Factory instance;
        return instance;
    }

    bool m_available;
    bool m_speaking = false;
};
