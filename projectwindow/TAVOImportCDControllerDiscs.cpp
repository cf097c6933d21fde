// The disc loop of a run: import, eject, wait for the next disc in the same drive, and the question
// whether to import a disc of this run again; disc identity and ejection.
#include "projectwindow/TAVOImportCDController.h"

#include "foundation/QKErrorController.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "platform/apps/AudioCDDrives.h"
#include "platform/apps/DesktopServices.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/TAVOImportCDRun.h"
#include "shell/TAVOApplication.h"
#include "ui_ImportCD.h"
#include "views/TAVOWindow.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {

// The context string has to match the one the translations are filed under. Without a translation,
// Qt hands back the English text itself, so the result is still readable.
QString localized(const char* text)
{
    return QCoreApplication::translate("TAVOImportCDController", text);
}

} // namespace

// --- the disc loop -----------------------------------------------------------------------------------------------

void TAVOImportCDController::selectCD_ImportMultiple()
{
    const int row = selectedDiscRow();
    if (row < 0)
        return;
    // The disc and its device are kept apart: m_importCD changes with each pass of the loop, while
    // m_importDevice stays fixed, so every later disc is expected in the drive chosen here.
    m_importCD = m_availableCDs[row];
    m_importDevice = m_importCD->BSDDevice;
    selectCD_Exit();
    bool failed = false;
    // Each pass imports and ejects one disc, then waits for the next. Only a false result from
    // import() counts as a failure; a cancel, a refused ejection or the end of the wait leave the
    // loop with `failed` still false.
    for (;;) {
        if (!import()) {
            failed = true;
            break;
        }
        if (m_userCanceledImport)
            break;
        if (!ejectCDNamed(m_importCD->name, m_importCD->path))
            break;
        // The list may have been rebuilt while events were handled, with a new object for the same
        // disc, so the path is compared as well as the pointer. A disc left here would be found
        // again by the wait's first look.
        for (qsizetype i = 0; i < m_availableCDs.size(); ++i) {
            if (m_availableCDs[i] == m_importCD || m_availableCDs[i]->path == m_importCD->path) {
                m_availableCDs.removeAt(i);
                break;
            }
        }
        // Recorded only after a successful import and ejection; CDHasBeenImported() compares later
        // discs with this list. Clearing m_importCD afterwards matters too, because
        // waitForNextCD() takes a non-null value to mean that a new disc was found.
        m_importedCDs.append(m_importCD);
        m_importCD.reset();
        if (!waitForNextCD())
            break;
    }
    m_importCD.reset();
    m_importDevice.clear();
    // Stored before the early return below, so the choice is kept however the loop ended. Any
    // button id other than 1, including Qt's -1 for no checked button, is stored as 0.
    platform::UserDefaults::standard().setInteger(QStringLiteral("importCDImportAs"),
                                                  m_ui->selectCD_ImportAs_Matrix->checkedId() == 1 ? 1 : 0);
    if (m_quit)
        return; // a folder or space failure has closed the window already
    // A failed import brings back the selection pane for another try, unless the user had canceled
    // it. Every other ending closes the window.
    if (failed && !m_userCanceledImport)
        selectCD_Enter();
    else
        close();
}

// --- ejection ----------------------------------------------------------------------------------------------------

bool TAVOImportCDController::ejectCDNamed(const QString& discName, const QString& discPath)
{
    // Copies: the pause below handles events, and a drive poll may replace the disc the caller named.
    const QString name = discName;
    const QString path = discPath;
    QKErrorController::removeAllErrors();
    // A missing name or path counts as a failed ejection, but no message is shown for it.
    if (name.isEmpty() || path.isEmpty())
        return false;
    platform::AudioCDDrives* drives = audioCDDrives();
    platform::Error error;
    if (drives->eject(path, &error))
        return true;
    // The drive gets a moment to let go. Meanwhile the window repaints and the drives are watched, but
    // clicks wait for the pause's end, so that no command starts in the middle of this one.
    QEventLoop pause;
    // A negative pause is raised to 0, so the second attempt then follows as soon as the event
    // loop has turned.
    QTimer::singleShot(std::max(0, m_pauses.ejectRetryMilliseconds), Qt::PreciseTimer, &pause, &QEventLoop::quit);
    pause.exec(QEventLoop::ExcludeUserInputEvents);
    if (drives->eject(path, &error))
        return true;
    if (!error.isNull())
        QKLog(QStringLiteral("%@"), error.description());
    // All three values go into one arg() call, which fills the places in a single pass; a disc
    // name that itself contains "%3" is therefore left as it is.
    QKErrorController::addErrorNamed(QStringLiteral("unableToEjectDisk"),
                                     QStringLiteral("%1:  %2\n\n%3")
                                         .arg(localized("Disk"), name,
                                              error.isNull() ? QString()
                                                             : QKNSErrorAdditions::localizedDescriptionAndFailureReason(error)));
    QKErrorController::displayErrorsForParentWindow(nullptr);
    return false;
}

void TAVOImportCDController::selectCD_Eject()
{
    const int row = selectedDiscRow();
    if (row >= 0)
        ejectCDNamed(m_availableCDs[row]->name, m_availableCDs[row]->path);
    selectCD_RefreshInterface();
}

// --- identity ------------------------------------------------------------------------------------------------------

TAVOImportCDDiscPtr TAVOImportCDController::CDWithDevice(const QString& device) const
{
    for (const TAVOImportCDDiscPtr& disc : m_availableCDs)
        if (disc->BSDDevice == device)
            return disc;
    return nullptr;
}

bool TAVOImportCDController::CDHasBeenImported(const TAVOImportCDDisc& disc) const
{
    // The same disc has the same track sizes; names and mount paths change from one mount to the next.
    for (const TAVOImportCDDiscPtr& imported : m_importedCDs)
        if (imported->fileSizes == disc.fileSizes)
            return true;
    return false;
}

// --- mounts ----------------------------------------------------------------------------------------------------------

void TAVOImportCDController::mountedDevice(const QString& path)
{
    // The path isn't needed, since the whole list is read again. If that fails, the run is
    // aborted.
    Q_UNUSED(path);
    if (!refreshAvailableCDs())
        abort();
    selectCD_RefreshInterface();
}

void TAVOImportCDController::unmountedDevice(const QString& path)
{
    // The list is refreshed first because the last test below looks the import drive up in it.
    // With the old list, a removed disc would still be found and the question would stay open.
    refreshAvailableCDs();
    selectCD_RefreshInterface();
    if (m_import)
        m_import->volumeLeft(path);
    if (m_askingUserWhetherToImportAgain && !CDWithDevice(m_importDevice))
        askUserWhetherToImportAgain_DiscEjected();
}

// --- the wait --------------------------------------------------------------------------------------------------------

void TAVOImportCDController::waitForNextCD_Enter()
{
    platform::DesktopServices::shared().notifications->deliverNotification({localized("Please insert the next CD..."), QString()});
    enterFixedPane(waitForNextCD_View(), m_waitForNextCD_View_MinSize, m_waitForNextCD_View_MaxSize);
}

bool TAVOImportCDController::waitForNextCD()
{
    m_userCanceledMultipleImport = false;
    waitForNextCD_Enter();
    int genericWaits = 0;
    // The pause at the end of each pass handles events, so drive changes can update m_availableCDs
    // between two looks.
    while (!m_userCanceledMultipleImport) {
        if (const TAVOImportCDDiscPtr disc = CDWithDevice(m_importDevice)) {
            // At most five looks are spent waiting for titles. With the default pause of 3000 ms
            // that is about 15 seconds, after which the disc is accepted with its generic names.
            if (genericWaits < 5 && disc->genericTrackNames) {
                // A disc's track titles can arrive a little after the disc itself.
                refreshAvailableCDs();
                ++genericWaits;
            } else if (!CDHasBeenImported(*disc)) {
                m_importCD = disc;
                break;
            } else {
                switch (askUserWhetherToImportAgain()) {
                case 0:
                    if (!ejectCDNamed(disc->name, disc->path)) {
                        selectCD_Enter();
                        waitForNextCD_Exit();
                        return false;
                    }
                    // Removed at once, so that the next look doesn't find the same disc and ask
                    // about it again.
                    m_availableCDs.removeAll(disc);
                    waitForNextCD_Enter();
                    genericWaits = 0;
                    break;
                // The disc left the drive while the question was open, so there is nothing to
                // eject and the wait simply resumes.
                case 42:
                    if (!m_userCanceledMultipleImport)
                        waitForNextCD_Enter();
                    genericWaits = 0;
                    break;
                case 1:
                    // Looked up again because the list may have changed during the question;
                    // `disc` could be an outdated object or already gone, in which case the wait
                    // goes on.
                    if (const TAVOImportCDDiscPtr again = CDWithDevice(m_importDevice)) {
                        m_importCD = again;
                        waitForNextCD_Exit();
                        return !m_userCanceledMultipleImport;
                    }
                    waitForNextCD_Enter();
                    genericWaits = 0;
                    break;
                default:
                    break;
                }
                continue; // the drive is examined again at once after an answer
            }
        }
        // The next look at the drive, unless Done ends the wait first.
        platform::RunLoop::runUntil([this] { return m_userCanceledMultipleImport; }, m_pauses.lookAtDriveMilliseconds / 1000.0);
    }
    waitForNextCD_Exit();
    // Done takes precedence, even if a disc was found in the same pass.
    return !m_userCanceledMultipleImport && m_importCD != nullptr;
}

// --- the question ----------------------------------------------------------------------------------------------------

void TAVOImportCDController::askUserWhetherToImportAgain_Yes_Button()
{
    if (TAVOApplication* app = TAVOApplication::shared())
        app->stopModalWithCode(1);
}

void TAVOImportCDController::askUserWhetherToImportAgain_No_Button()
{
    if (TAVOApplication* app = TAVOApplication::shared())
        app->stopModalWithCode(0);
}

void TAVOImportCDController::askUserWhetherToImportAgain_DiscEjected()
{
    // A code different from Yes (1) and No (0) lets the wait tell a vanished disc from a No, which
    // would try to eject it.
    if (TAVOApplication* app = TAVOApplication::shared())
        app->stopModalWithCode(42);
}

qint8 TAVOImportCDController::askUserWhetherToImportAgain()
{
    enterFixedPane(askUserWhetherToImportAgain_View(), m_askUserWhetherToImportAgain_View_MinSize,
                   m_askUserWhetherToImportAgain_View_MaxSize);
    // Set only around the session below, so that unmountedDevice() stops a modal session with 42
    // only while this question is open.
    m_askingUserWhetherToImportAgain = true;
    TAVOApplication* app = TAVOApplication::shared();
    // Without an application object no session runs and the answer stays 0, the same as No.
    qint64 code = 0;
    if (app) {
        TAVOModalSession* session = app->beginModalSessionForWindow(m_window);
        code = app->runModalSessionUntilStopped(session);
        app->endModalSession(session);
    }
    m_askingUserWhetherToImportAgain = false;
    // The codes used here, 0, 1 and 42, fit into eight bits. A larger one would wrap, for example
    // 300 to 44.
    return qint8(code);
}
