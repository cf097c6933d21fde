/*
 * Speaks a list of texts by means of a single-shot timer whose every turn either schedules the
 * next one or ends the list. speakStrings stores the list and asks for a first turn;
 * speakingStringsTimer then polls while a text is being spoken, waits out the pause and starts the
 * next text. m_lastSpeakingStringsTime links the turns: it is -1 from the start of a text until
 * its end is noticed, and from then on the clock time of that end.
 */
#include "shell/TAVOSpeechSynthesizer.h"

#include "foundation/QKLog.h"
#include "platform/apps/DesktopServices.h"

#include <cmath>

namespace {
constexpr double kDefaultInterval = 1.8;
constexpr double kPollSeconds = 0.1;
} // namespace

TAVOSpeechSynthesizer* TAVOSpeechSynthesizer::sharedSpeechSynthesizer()
{
    // Never deleted, so its timer is not torn down among the static objects at exit.
    static TAVOSpeechSynthesizer* shared = new TAVOSpeechSynthesizer;
    return shared;
}

TAVOSpeechSynthesizer::TAVOSpeechSynthesizer()
{
    m_speakingStringsTimer.setSingleShot(true);
    connect(&m_speakingStringsTimer, &QTimer::timeout, this, &TAVOSpeechSynthesizer::speakingStringsTimer);
}

TAVOSpeechSynthesizer::~TAVOSpeechSynthesizer() = default;

platform::SpeechSynthesizer* TAVOSpeechSynthesizer::speechSynthesizer()
{
    if (!m_speechSynthesizer)
        m_speechSynthesizer = platform::DesktopServices::shared().speech->makeSynthesizer();
    return m_speechSynthesizer.get();
}

bool TAVOSpeechSynthesizer::isSpeaking()
{
    return speechSynthesizer()->isSpeaking();
}

bool TAVOSpeechSynthesizer::speakString(const QString& text)
{
    // Leaves the list and its timer alone: while this text is being spoken, a running list just
    // keeps polling.
    platform::SpeechSynthesizer* synthesizer = speechSynthesizer();
    if (synthesizer->startSpeakingString(text))
        return true;
    reportUnavailable();
    return false;
}

void TAVOSpeechSynthesizer::reportUnavailable()
{
    if (m_reportedUnavailable)
        return;
    m_reportedUnavailable = true;
    QKLog(QStringLiteral("Speech is not available: %@"), speechSynthesizer()->unavailableReason());
}

void TAVOSpeechSynthesizer::speakStrings(const QStringList& strings)
{
    speakStrings(strings, -1);
}

void TAVOSpeechSynthesizer::speakStrings(const QStringList& strings, double interval)
{
    if (strings.isEmpty())
        return;
    // Comes before the check for an engine, so an earlier list is dropped even when the new one
    // cannot start.
    stopSpeaking();
    // Without an engine the list would only count out its pauses in silence.
    if (!speechSynthesizer()->isAvailable()) {
        reportUnavailable();
        return;
    }
    m_speakingStrings = strings;
    m_speakingStringsIndex = 0;
    m_speakingStringsInterval = interval < 0 ? kDefaultInterval : interval;
    // Puts the previous end at the clock's zero, so the first text has no pause once the clock
    // reads at least the interval.
    m_lastSpeakingStringsTime = 0;
    scheduleTurn(0);
}

void TAVOSpeechSynthesizer::stopSpeaking()
{
    // Uses the member rather than speechSynthesizer(), so that stopping does not create a
    // synthesizer just to silence it.
    if (m_speechSynthesizer)
        m_speechSynthesizer->stopSpeaking();
    m_speakingStrings.clear();
    m_speakingStringsTimer.stop();
}

void TAVOSpeechSynthesizer::scheduleTurn(double seconds)
{
    // Rounds up, so that a turn does not come just before the pause is over: 0.0004 seconds
    // becomes 1 ms, not 0. Starting the timer again replaces a pending turn, so at most one is
    // waiting.
    m_speakingStringsTimer.start(std::max(0, int(std::ceil(seconds * 1000.0))));
}

void TAVOSpeechSynthesizer::speakingStringsTimer()
{
    if (speechSynthesizer()->isSpeaking()) {
        scheduleTurn(kPollSeconds);
        return;
    }
    const double t = m_clock->now();
    // -1 while a text was being spoken: it has just ended.
    if (m_lastSpeakingStringsTime == -1)
        m_lastSpeakingStringsTime = t;
    // Checked before the pause, so the list ends as soon as its last text does, without a closing
    // silence.
    if (m_speakingStringsIndex >= m_speakingStrings.size()) {
        stopSpeaking();
        return;
    }
    // With a pause of 1.8 and an end noticed at 10.0, silence is 0 and the next turn comes 1.8
    // seconds later. Polling may notice the end about 0.1 seconds late, which lengthens the pause
    // by as much.
    const double silence = t - m_lastSpeakingStringsTime;
    if (silence < m_speakingStringsInterval) {
        scheduleTurn(m_speakingStringsInterval - silence);
        return;
    }
    // A text that cannot be spoken still takes its turn, so that the list ends rather than waits.
    speakString(m_speakingStrings.at(m_speakingStringsIndex));
    m_lastSpeakingStringsTime = -1;
    ++m_speakingStringsIndex;
    scheduleTurn(kPollSeconds);
}
