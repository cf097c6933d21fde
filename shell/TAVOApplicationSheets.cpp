// Modal sessions and sheets of the application object.
#include "shell/TAVOApplication.h"

#include "controls/QKNSWindowAdditions.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow.h"

#include <QEasingCurve>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace {

// The code in force while a session or sheet begins; the previous one comes back afterwards.
class AttentionCodeInForce {
public:
    // The reference is bound and the old code copied before the field is overwritten, so the
    // destructor can put it back on every way out of the scope.
    AttentionCodeInForce(quint64& field, quint64 code) : m_field(field), m_previous(field) { m_field = code; }
    ~AttentionCodeInForce() { m_field = m_previous; }
    // A copy would write the previous code back a second time, possibly over a newer one.
    AttentionCodeInForce(const AttentionCodeInForce&) = delete;
    AttentionCodeInForce& operator=(const AttentionCodeInForce&) = delete;
private:
    quint64& m_field;
    quint64 m_previous;
};

// The height by which a sliding sheet starts above its place: a title bar's height.
int slideDistance()
{
    // Falls back to 28 when the reported height rounds to zero or less, so a slide always has some
    // distance to cover.
    const int titlebar = qRound(QKNSWindowAdditions::defaultTitlebarHeight());
    return titlebar > 0 ? titlebar : 28;
}
constexpr int kSlideMilliseconds = 200;

} // namespace

bool TAVOApplication::usesCustomSheets()
{
    return platform::UserDefaults::standard().boolForKey(QStringLiteral("useCustomSheets"))
           && platform::SystemVersion::isAtLeast(10, 15, 0);
}

// --- Modal sessions -----------------------------------------------------------------------------------

TAVOModalSession* TAVOApplication::beginModalSessionForWindow(QWidget* window, quint64 requestUserAttentionType)
{
    // The overload called below may request attention, and that request is mapped through this
    // code. The old code is back before the caller pumps the first turn.
    AttentionCodeInForce inForce(m_requestUserAttentionType, requestUserAttentionType);
    return beginModalSessionForWindow(window);
}

// The session returned stays valid until endModalSession deletes it. Sessions nest: the one
// appended last is the innermost.
TAVOModalSession* TAVOApplication::beginModalSessionForWindow(QWidget* window)
{
    auto* session = new TAVOModalSession;
    session->window = window;
    // The block is taken before the window is shown, and its number is kept because
    // endModalSession needs it to lift the block.
    session->block = TAVOInputBlocker::block(nullptr, window);
    m_modalSessions.append(session);
    if (window) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    // A modal window that comes up while the application is in the background asks for the user.
    if (applicationState() != Qt::ApplicationActive)
        requestUserAttention(NSCriticalRequest);
    return session;
}

qint64 TAVOApplication::runModalSession(TAVOModalSession* session)
{
    if (!session)
        return NSModalResponseAbort;
    // A session that already has a stop code handles no events and answers the code at once, on
    // this and every later turn until it is ended.
    if (!session->stopCode) {
        processEvents(QEventLoop::AllEvents);
        // The session may have been ended by what ran during its turn.
        if (!m_modalSessions.contains(session))
            return NSModalResponseAbort;
    }
    // A stop made while the events above were handled is answered by this same turn: after
    // stopModalWithCode(1) it returns 1, not NSModalResponseContinue.
    return session->stopCode.value_or(NSModalResponseContinue);
}

qint64 TAVOApplication::runModalSessionUntilStopped(TAVOModalSession* session, const std::function<bool()>& keepRunning)
{
    if (!session)
        return NSModalResponseAbort;
    std::optional<qint64> result;
    // The first pass over the pending events is the session's first turn.
    platform::RunLoop::runUntil([&] {
        // Membership is tested first because an ended session is deleted: only its address may be
        // compared, and stopCode may be read only once it is known to be listed. A stop code wins
        // over keepRunning, which is then not asked.
        if (!m_modalSessions.contains(session))
            result = NSModalResponseAbort;
        else if (session->stopCode)
            result = *session->stopCode;
        else if (keepRunning && !keepRunning())
            result = NSModalResponseContinue;
        // Tests for presence, not value, because 0 is a valid stop code and must end the loop too.
        return result.has_value();
    });
    return result.value_or(NSModalResponseAbort);
}

void TAVOApplication::stopModalWithCode(qint64 code)
{
    // Only records the code; input stays blocked and the session stays listed until
    // endModalSession. Without a session the call does nothing.
    if (TAVOModalSession* session = currentModalSession())
        session->stopCode = code;
}

void TAVOApplication::endModalSession(TAVOModalSession* session)
{
    if (!session)
        return;
    // The block number lives in the session, so it is used before the delete. The window itself is
    // not hidden here.
    TAVOInputBlocker::unblock(session->block);
    m_modalSessions.removeAll(session);
    delete session;
}

TAVOModalSession* TAVOApplication::currentModalSession() const
{
    return m_modalSessions.isEmpty() ? nullptr : m_modalSessions.last();
}

// --- Sheets ---------------------------------------------------------------------------------------------

QList<TAVOWindow*> TAVOApplication::sheets() const
{
    QList<TAVOWindow*> list;
    // Entries whose window was destroyed have become null and are left out of the answer, though
    // they stay in m_sheets.
    for (const QPointer<TAVOWindow>& sheet : m_sheets)
        if (sheet)
            list.append(sheet);
    return list;
}

void TAVOApplication::setSheets(const QList<TAVOWindow*>& sheets)
{
    // Changes the list only, showing or hiding nothing. endSheet reads membership in it to decide
    // whether a sheet slides out.
    m_sheets.clear();
    for (TAVOWindow* sheet : sheets)
        m_sheets.append(sheet);
}

void TAVOApplication::beginSheet(TAVOWindow* sheet, TAVOWindow* parent, SheetDidEnd didEnd,
                                 quint64 requestUserAttentionType)
{
    // Stays in force for the whole inner call, including the event loop of a slide, so attention
    // requests made meanwhile are mapped through it too.
    AttentionCodeInForce inForce(m_requestUserAttentionType, requestUserAttentionType);
    beginSheet(sheet, parent, std::move(didEnd));
}

void TAVOApplication::fitParentToSheet(TAVOWindow* sheet, TAVOWindow* parent)
{
    // A sheet lives inside its parent: a parent too small for it grows, and shrinks back at the end
    // unless the user changed it meanwhile.
    parent->setPreAttachedSheetOrigin(parent->frame().topLeft());
    // An invalid frame means the parent was not grown, and endSheet then leaves its geometry
    // alone.
    parent->setPostAttachedSheetFrame(QRect());
    // The sheet hangs below the parent's menu bar: the parent holds both.
    const QSize needed = parent->size().expandedTo(sheet->size() + QSize(0, TAVOWindow::sheetTopIn(parent)));
    // Width and height grow separately: a 600x400 parent with a 500x420 sheet whose top is at 24
    // needs 600x444.
    if (needed != parent->size()) {
        sheet->setProperty("TAVOPreAttachedSheetSize", parent->size());
        parent->setFrame(QRect(parent->frame().topLeft(), needed), false);
        // Read back from the window, not taken from the requested rectangle, since endSheet
        // compares it with the frame the parent really has.
        parent->setPostAttachedSheetFrame(parent->frame());
    }
}

void TAVOApplication::beginSheet(TAVOWindow* sheet, TAVOWindow* parent, SheetDidEnd didEnd)
{
    if (!sheet || !parent)
        return;
    fitParentToSheet(sheet, parent);
    sheet->prepareForSheetness();
    parent->QKsetAttachedSheet(sheet);
    if (!parent->isVisible())
        parent->show();
    if (applicationState() != Qt::ApplicationActive)
        requestUserAttention(NSCriticalRequest);
    if (!usesCustomSheets()) {
        if (didEnd)
            m_sheetDidEnd.insert(sheet, std::move(didEnd));
        sheet->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Listed before the slide because slideSheet handles events: an endSheet arriving meanwhile
    // must already find the sheet here.
    m_sheets.append(sheet);
    const int y = sheet->y();
    // With the sheet's place at y 50 and a distance of 28, it moves from 22 to 50.
    slideSheet(sheet, y - slideDistance(), y, 0.0, 1.0);
    sheet->setFocus(Qt::OtherFocusReason);
}

void TAVOApplication::endSheet(TAVOWindow* sheet, qint64 returnCode)
{
    if (!sheet)
        return;
    TAVOWindow* parent = sheet->sheetParent();
    // Remembered now, as the sheet leaves m_sheets before the did-end step needs the answer.
    const bool slid = m_sheets.contains(sheet);
    if (slid)
        slideSheet(sheet, sheet->y(), sheet->y() - slideDistance(), 1.0, 0.0);
    // A parent that meanwhile carries another sheet keeps it.
    if (parent && parent->attachedSheet() == sheet)
        parent->QKsetAttachedSheet(nullptr);
    sheet->hide();
    m_sheets.removeAll(sheet);
    // Origin and size are restored only if the parent grew and still has exactly that frame; a
    // move or resize since then is kept.
    if (parent && parent->postAttachedSheetFrame().isValid() && parent->frame() == parent->postAttachedSheetFrame()) {
        const QSize before = sheet->property("TAVOPreAttachedSheetSize").toSize();
        parent->setFrame(QRect(parent->preAttachedSheetOrigin(), before.isValid() ? before : parent->size()), false);
    }
    // Cleared so that a later use of the sheet cannot pick up this parent's old size.
    sheet->setProperty("TAVOPreAttachedSheetSize", QVariant());
    if (!slid) {
        // Taken out of the table before it is called, so a handler that begins the same sheet
        // again can register a new one. It runs last, with the sheet hidden and the parent's frame
        // settled.
        const SheetDidEnd didEnd = m_sheetDidEnd.take(sheet);
        if (didEnd)
            didEnd(sheet, returnCode);
    }
}

void TAVOApplication::slideSheet(TAVOWindow* sheet, int fromY, int toY, double fromOpacity, double toOpacity)
{
    auto* effect = new QGraphicsOpacityEffect(sheet);
    effect->setOpacity(fromOpacity);
    sheet->setGraphicsEffect(effect);
    sheet->move(sheet->x(), fromY);
    QVariantAnimation animation;
    animation.setDuration(kSlideMilliseconds);
    animation.setEasingCurve(QEasingCurve::OutCubic);
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);
    QPointer<TAVOWindow> guarded = sheet;
    // With the sheet as context object, the connection ends when the sheet is destroyed, so
    // neither it nor its effect is touched afterwards.
    connect(&animation, &QVariantAnimation::valueChanged, sheet, [=](const QVariant& value) {
        const double f = value.toDouble();
        // The easing is fast at first: at 100 of 200 ms f is 0.875, so a slide from 22 to 50
        // stands at 46 (46.5 truncated) and a fade-in at opacity 0.875.
        guarded->move(guarded->x(), int(fromY + (toY - fromY) * f));
        effect->setOpacity(fromOpacity + (toOpacity - fromOpacity) * f);
    });
    // The caller waits, handling events and asleep between them, until the slide ends or the sheet goes.
    QEventLoop wait;
    connect(&animation, &QAbstractAnimation::finished, &wait, &QEventLoop::quit);
    connect(sheet, &QObject::destroyed, &wait, &QEventLoop::quit);
    animation.start();
    // If the animation is not running after start(), no later finished signal would end the loop,
    // so it is not entered.
    if (animation.state() == QAbstractAnimation::Running)
        wait.exec();
    if (guarded) {
        // Sets the exact end position whatever the last step gave. Removing the effect also
        // deletes it, and the sheet draws normally again.
        guarded->move(guarded->x(), toY);
        guarded->setGraphicsEffect(nullptr);
    }
}
