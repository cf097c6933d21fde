/*
 * Works out what a user's edit inserted into the field and has it spoken. Two signals feed
 * textWasEdited(), which compares the text before and after the edit;
 * textDidChangeWithReplacement() filters the result and queues it, and speakNextItem() drains the
 * queue, re-arming a timer while items wait. Each field has its own queue, but the synthesizer is
 * shared by them all.
 */
#include "controls/TAVOSpeakingTextField.h"

#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"

#include <QTimer>
#include <memory>

namespace {
constexpr int kPollMilliseconds = 100;

std::unique_ptr<platform::SpeechSynthesizer>& sharedSynthesizer()
{
    static std::unique_ptr<platform::SpeechSynthesizer> shared;
    return shared;
}
} // namespace

TAVOSpeakingTextField::TAVOSpeakingTextField(QWidget* parent)
    : QLineEdit(parent)
{
    // textChanged comes with every change, textEdited with the user's edits, in an order Qt does not promise.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // textChanged also fires for setText(), so both copies stay right across changes made by
        // the program, which are not spoken because textEdited does not fire for them.
        m_previousText = m_currentText;
        m_currentText = text;
    });
    connect(this, &QLineEdit::textEdited, this, &TAVOSpeakingTextField::textWasEdited);
}

TAVOSpeakingTextField::~TAVOSpeakingTextField() = default;

platform::SpeechSynthesizer* TAVOSpeakingTextField::speechSynthesizer()
{
    std::unique_ptr<platform::SpeechSynthesizer>& shared = sharedSynthesizer();
    if (!shared)
        shared = platform::DesktopServices::shared().speech->makeSynthesizer();
    return shared.get();
}

void TAVOSpeakingTextField::resetSpeechSynthesizer()
{
    // Pointers handed out by speechSynthesizer() dangle after this, so fetch the synthesizer again
    // for each use.
    sharedSynthesizer().reset();
}

void TAVOSpeakingTextField::setSpeaks(bool speaks)
{
    m_speaks = speaks;
    platform::SpeechSynthesizer* synthesizer = speaks ? speechSynthesizer() : nullptr;
    setToolTip(synthesizer && !synthesizer->isAvailable()
                   ? tr("Typed characters cannot be read aloud: %1").arg(synthesizer->unavailableReason())
                   : QString());
}

void TAVOSpeakingTextField::textWasEdited(const QString& text)
{
    // What the edit inserted: what lies between the unchanged beginning and the unchanged end.
    const QString before = m_currentText == text ? m_previousText : m_currentText;
    // Example: "12" becoming "1.2" gives prefix 1 and suffix 1, which leaves ".". A pure deletion
    // leaves an empty text.
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < text.size() && before.at(prefix) == text.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not run into the prefix: typing a third "1" after "11" gives prefix 2 and
    // suffix 0, so "1" is found once.
    while (suffix < before.size() - prefix && suffix < text.size() - prefix
           && before.at(before.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
        ++suffix;
    textDidChangeWithReplacement(text.mid(prefix, text.size() - prefix - suffix));
}

void TAVOSpeakingTextField::textDidChangeWithReplacement(const QString& replacement)
{
    // The whole replacement must occur as one run: with "0123" speakable, a pasted "12" is spoken
    // as one item and "21" is ignored.
    if (!m_speaks || replacement.isEmpty() || !m_speakableCharacters.contains(replacement))
        return;
    const platform::Bundle& bundle = platform::Bundle::main();
    if (replacement == QLatin1String("."))
        addItemToSpeak(bundle.localizedString(QStringLiteral("point")));
    else if (replacement == QLatin1String(","))
        addItemToSpeak(bundle.localizedString(QStringLiteral("comma")));
    else
        addItemToSpeak(replacement);
    speakNextItem();
}

void TAVOSpeakingTextField::addItemToSpeak(const QString& text)
{
    if (!text.isEmpty())
        m_itemsToSpeak.append(text);
}

void TAVOSpeakingTextField::speakNextItem()
{
    if (m_itemsToSpeak.isEmpty())
        return;
    platform::SpeechSynthesizer* synthesizer = speechSynthesizer();
    // Without an engine the queue would only wait: nothing is kept.
    if (!synthesizer->isAvailable()) {
        m_itemsToSpeak.clear();
        return;
    }
    if (!platform::SpeechSynthesizer::isAnyApplicationSpeaking()) {
        synthesizer->startSpeakingString(m_itemsToSpeak.takeFirst());
        if (m_itemsToSpeak.isEmpty())
            return;
    }
    // With the field as context, the pending call is dropped when the field is destroyed. A call
    // that finds the queue already empty just returns.
    QTimer::singleShot(kPollMilliseconds, this, &TAVOSpeakingTextField::speakNextItem);
}
