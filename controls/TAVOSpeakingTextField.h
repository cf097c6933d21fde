#pragma once
// A text field that reads typed characters aloud: while `speaks` is on, an edit that inserts a text found
// in the field's speakable characters is spoken, a full stop as the word for "point" and a comma as the
// word for "comma". Spoken items wait in a queue and start one at a time, only while no speech of the
// program is under way, polled every tenth of a second. Forms set `speaks` and `speakableCharacters`.
// With no speech engine on the machine the field says so in its tool tip and speaks nothing.
#include <QLineEdit>
#include <QStringList>

namespace platform {
class SpeechSynthesizer;
}

class TAVOSpeakingTextField : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(bool speaks READ speaks WRITE setSpeaks)
    Q_PROPERTY(QString speakableCharacters READ speakableCharacters WRITE setSpeakableCharacters)
public:
    explicit TAVOSpeakingTextField(QWidget* parent = nullptr);
    ~TAVOSpeakingTextField() override;

    bool speaks() const { return m_speaks; }
    void setSpeaks(bool speaks);
    QString speakableCharacters() const { return m_speakableCharacters; }
    void setSpeakableCharacters(const QString& characters) { m_speakableCharacters = characters; }

    // The edit hook: the replacement text of an edit the field accepted.
    void textDidChangeWithReplacement(const QString& replacement);
    // Starts the next queued item when no speech is under way, and polls again while items wait.
    void speakNextItem();
    // Appends a copy; an empty text is ignored.
    void addItemToSpeak(const QString& text);
    const QStringList& itemsToSpeak() const { return m_itemsToSpeak; }

    // The synthesizer all speaking fields share, made on first use.
    static platform::SpeechSynthesizer* speechSynthesizer();
    // Forgets the shared synthesizer (tests that put fakes in place).
    static void resetSpeechSynthesizer();

private:
    void textWasEdited(const QString& text);

    bool m_speaks = false;
    QString m_speakableCharacters;
    QStringList m_itemsToSpeak;
    // The text before the latest change and after it, to tell what an edit inserted.
    QString m_previousText;
    QString m_currentText;
};
