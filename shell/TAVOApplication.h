#pragma once
// The application object: notifications for user input and appearance changes, the time of the last
// event, user-attention codes for modal sessions and sheets, the dark-appearance question, the emulated
// sheets and the modal sessions whose turns the caller pumps.
#include "views/TAVOAppearance.h"

#include <QApplication>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class TAVOWindow;

inline const QString TAVOApplicationMouseDownNotification = QStringLiteral("TAVOApplicationMouseDownNotification");
inline const QString TAVOApplicationUserInputNotification = QStringLiteral("TAVOApplicationUserInputNotification");
inline const QString QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate =
    QStringLiteral("QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate");

// User-attention request types: the platform's two and the program's own codes.
enum : quint64 {
    NSCriticalRequest = 0,
    NSInformationalRequest = 10,
    TAVOUserAttentionAsRequested = 9999,
    TAVOUserAttentionNone = 10000,
    TAVOUserAttentionInformational = 10001,
    TAVOUserAttentionCritical = 10002,
};

// Answers of a modal session's turn besides a stop code.
enum : qint64 { NSModalResponseStop = -1000, NSModalResponseAbort = -1001, NSModalResponseContinue = -1002 };

// A window shown modally whose turns the caller pumps (runModalSession); input to every other window is
// blocked while it lasts.
struct TAVOModalSession {
    QPointer<QWidget> window;
    quint64 block = 0;
    std::optional<qint64> stopCode;
};

class TAVOApplication : public QApplication {
    Q_OBJECT
public:
    TAVOApplication(int& argc, char** argv);
    ~TAVOApplication() override;

    // The application object of the process, or null when the QApplication is not a TAVOApplication.
    static TAVOApplication* shared();

    // "Version:  <short version> (<bundle version>)".
    static QString diagnosticsStringForSupport();
    // Work done when the class loads, before the application object exists: the version line and
    // the seed of the C library's random numbers.
    static void load();

    // Seconds since 2001-01-01 00:00 GMT.
    double lastEventTimestamp() const { return m_lastEventTimestamp; }
    double launchTime() const { return m_launchTime; }
    QString uniqueProcessIdentifier() const { return m_uniqueProcessIdentifier; }
    // The code in force; the operations that take a code put theirs in force while they begin.
    quint64 requestUserAttentionType() const { return m_requestUserAttentionType; }
    void setRequestUserAttentionType(quint64 type) { m_requestUserAttentionType = type; }

    // Ends editing in the current document's window, posts the will-terminate notice and quits.
    void terminate(QObject* sender = nullptr);

    // --- Modal sessions -----------------------------------------------------------------------------
    TAVOModalSession* beginModalSessionForWindow(QWidget* window, quint64 requestUserAttentionType);
    TAVOModalSession* beginModalSessionForWindow(QWidget* window);
    // One turn: handles the pending events once; answers the stop code once the session was stopped,
    // else NSModalResponseContinue.
    qint64 runModalSession(TAVOModalSession* session);
    // Runs the session in an event loop that sleeps until events come, until the session is stopped
    // (its code), ended (NSModalResponseAbort) or `keepRunning`, asked whenever the pending events are
    // handled, answers false (NSModalResponseContinue).
    qint64 runModalSessionUntilStopped(TAVOModalSession* session, const std::function<bool()>& keepRunning = {});
    // Stops the innermost modal session: its next turn answers the code.
    void stopModalWithCode(qint64 code);
    void endModalSession(TAVOModalSession* session);
    TAVOModalSession* currentModalSession() const;

    // --- Sheets -------------------------------------------------------------------------------------
    using SheetDidEnd = std::function<void(TAVOWindow* sheet, qint64 returnCode)>;
    void beginSheet(TAVOWindow* sheet, TAVOWindow* parent, SheetDidEnd didEnd, quint64 requestUserAttentionType);
    // With the "useCustomSheets" user default on, the sheet slides down from under the title bar while it
    // fades in, and is listed in sheets(); otherwise it appears at once.
    void beginSheet(TAVOWindow* sheet, TAVOWindow* parent, SheetDidEnd didEnd = {});
    // The did-end handler runs only for sheets that are not slid in by hand.
    void endSheet(TAVOWindow* sheet, qint64 returnCode = 0);
    QList<TAVOWindow*> sheets() const;
    void setSheets(const QList<TAVOWindow*>& sheets);
    static bool usesCustomSheets();

    // --- User attention and appearance --------------------------------------------------------------
    // Maps the request through the code in force; 0 when dropped, else a request identifier.
    qint64 requestUserAttention(quint64 requestType);
    // Dark when the application palette's window colour is dark (remembered per palette).
    static bool isDarkMode() { return TAVOAppearance::isDarkMode(); }

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool event(QEvent* event) override;

private:
    bool dispatchInput(QObject* receiver, QEvent* event);
    void slideSheet(TAVOWindow* sheet, int fromY, int toY, double fromOpacity, double toOpacity);
    static void fitParentToSheet(TAVOWindow* sheet, TAVOWindow* parent);

    double m_lastEventTimestamp = 0;
    double m_launchTime = 0;
    QString m_uniqueProcessIdentifier;
    quint64 m_requestUserAttentionType = NSInformationalRequest;
    QList<QPointer<TAVOWindow>> m_sheets;
    QList<TAVOModalSession*> m_modalSessions;
    QHash<const TAVOWindow*, SheetDidEnd> m_sheetDidEnd;
    int m_inputDepth = 0;
    qint64 m_nextAttentionRequest = 1;
};
