// The Build page: the summary of the next build, the swap between its Confirm and Process views, the
// window's modal session while a build writes, the progress callback that keeps the window alive, the
// application tile's progress and the completion notice.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioFormats.h"
#include "controls/TAVOTitleWithName.h"
#include "foundation/LYROutputFamily.h"
#include "foundation/LYROutputLocationMode.h"
#include "foundation/QKKitText.h"
#include "platform/apps/BooksApplication.h"
#include "platform/apps/DockTile.h"
#include "platform/apps/DesktopServices.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookImageView.h"
#include "projectwindow/LYRBookCommands.h"
#include "projectwindow/LYRBookDelivery.h"
#include "projectwindow/LYRBookFolders.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRBuildRun.h"
#include "projectwindow/LYRPageSegmentedControl.h"
#include "projectwindow/LYRRunGuard.h"
#include "shell/LYRApplicationIconWithProgress.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/QKShowInFolder.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QThread>

namespace {

// Process-wide: one application tile and one display rhythm, whichever window builds.
double g_lastDockFraction = -1.0;
double g_nextProgressUpdate = 0;
qint32 g_progressTurnCount = 0;

// How much of an application's name the completion sheet's button shows, in average characters.
constexpr int kNameCharactersOnAButton = 24;

// Seconds since 2001-01-01 00:00 GMT, the clock the display rhythm is kept in.
double referenceDateNow()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

// Which application the finished book went to, and the completion texts that follow from it.
struct Completion {
    enum Destination { OutputFolder, Books, Music } destination = OutputFolder;
    QString message;
    QString secondButton;
    // The whole title when the button's shows the application's name shortened.
    QString secondButtonToolTip;
};

// "Go to <application>": a long name shortened in the middle, so that the button stays on the sheet.
void goTo(Completion& c, const QString& application)
{
    const TAVOTitleWithName made = TAVOMakeTitleWithName(LYRAudioBookController::tr("Go to %1"), application,
                                                         QApplication::font("QPushButton"), kNameCharactersOnAButton);
    c.secondButton = made.title;
    c.secondButtonToolTip = made.toolTip;
}

// Where the parts are, folder by folder: the folder's path and the files' names. A long list names the
// first few and counts the rest.
QString partsLocationText(const QStringList& paths)
{
    constexpr qsizetype kNamedFiles = 6;
    QStringList folders;
    QHash<QString, QStringList> names;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!names.contains(info.absolutePath()))
            folders.append(info.absolutePath());
        names[info.absolutePath()].append(info.fileName());
    }
    QStringList sentences;
    for (const QString& folder : std::as_const(folders)) {
        const QStringList files = names.value(folder);
        if (files.size() == 1) {
            sentences.append(LYRAudioBookController::tr("The part file “%1” is in the folder %2.").arg(files.first(), folder));
            continue;
        }
        QStringList quoted;
        for (const QString& file : files.mid(0, files.size() > kNamedFiles + 1 ? kNamedFiles : files.size()))
            quoted.append(QStringLiteral("“%1”").arg(file));
        QString list;
        if (quoted.size() < files.size())
            list = LYRAudioBookController::tr("%1 and %n more", nullptr, int(files.size() - quoted.size())).arg(quoted.join(QStringLiteral(", ")));
        else
            list = LYRAudioBookController::tr("%1 and %2").arg(quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")), quoted.last());
        sentences.append(LYRAudioBookController::tr("The %1 part files are in the folder %2: %3.").arg(files.size()).arg(folder, list));
    }
    return sentences.join(u'\n');
}

// `parts`: the finished part files; where the desktop names no player for them, or the hand-off
// failed, they were not handed to one.
Completion completionFor(const LYRAudioBook& book, const QStringList& parts, bool handOffFailed)
{
    const LYROutputFamily family = LYROutputFamilyForFormat(book.audioFormat());
    Completion c;
    if (!handOffFailed && platform::UserDefaults::standard().boolForKey(family.addFilesTo)) {
        if (family.kind != LYROutputFamily::Audiobooks)
            c.destination = Completion::Music;
        else if (platform::BooksApplication::isInstalledForFiles(parts))
            c.destination = Completion::Books;
    }
    // The audiobook and music applications stand for the desktop's player of part files and for the
    // playlist file in the music folder: the texts say so.
    switch (c.destination) {
    case Completion::Books:
        c.message = LYRAudioBookController::tr("Your completed Audiobook has been opened in your audiobook player.");
        goTo(c, TAVOController::booksApplicationName());
        break;
    case Completion::Music:
        c.message = LYRAudioBookController::tr("Your completed Audiobook is now in the Lyrwell playlist in your music folder.");
        goTo(c, TAVOController::musicApplicationName());
        break;
    case Completion::OutputFolder:
        c.message = LYRAudioBookController::tr("Your completed Audiobook is now in your preferred output location.");
        c.secondButton = LYRAudioBookController::tr("Show in Folder");
        break;
    }
    return c;
}

} // namespace

// --- The run ---------------------------------------------------------------------------------------------

bool LYRAudioBookController::window_Process()
{
    if (!buildCanStart())
        return false;
    const LYRRunGuard::Scope scope(*m_runs, LYRRunGuard::Kind::Build);
    // The summary's cover takes nothing while the build runs.
    const bool coverWasEditable = m_ui->window_Build_AudioBook_Image_View->isEditable();
    m_ui->window_Build_AudioBook_Image_View->setEditable(false);
    m_build = std::make_unique<LYRBuildRun>(*this);
    const bool built = m_build->run();
    if (m_ui)
        m_ui->window_Build_AudioBook_Image_View->setEditable(coverWasEditable);
    return built;
}

QWidget* LYRAudioBookController::buildParentWindow() const
{
    return m_window;
}

bool LYRAudioBookController::buildProjectHasClosed() const
{
    return m_runs->deletionWaitsForRun();
}

bool LYRAudioBookController::buildCanStart()
{
    if (!m_ui || !m_window || !m_audioBook || isRunning())
        return false;
    // A field that refuses its edit keeps the build from starting.
    if (m_window_Navigation_CurrentView == ChaptersPage && !m_window->makeFirstResponder(m_ui->window_AudioBook_Outline))
        return false;
    if (!m_window->makeFirstResponder(m_window))
        return false;
    // The Build page shows what happens; a page that cannot be left (a Cover page without a title)
    // keeps the build from starting, as its progress and Cancel button would not show.
    LYRPageSegmentedControl* pages = m_ui->window_Navigation_Segmented;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabData(i).toLongLong() == BuildPage)
            pages->setCurrentIndex(i);
    window_Navigation_Segmented();
    return m_window_Navigation_CurrentView == BuildPage;
}

// --- The two views of the Work view ------------------------------------------------------------------

void LYRAudioBookController::buildWritingBegins(const QString& title)
{
    window_Build_UpdateProgressPercentage();
    if (m_ui) {
        m_ui->window_Build_Title_Field->setText(QStringLiteral("%1 \"%2\"").arg(tr("Building"), title));
        m_ui->window_Build_Step_Field->setText(QString());
    }
    window_Build_Confirm_Exit();
    window_Build_Process_Enter();
}

void LYRAudioBookController::buildEnded(bool afterWriting)
{
    if (!afterWriting)
        return;
    // The Process view and its modal session are left once: the user's Cancel has left them already.
    if (!userCanceled())
        window_Build_Process_Exit();
    window_Build_Confirm_Enter();
}

void LYRAudioBookController::window_Build_Confirm_Enter()
{
    if (!m_ui)
        return;
    // Both views share the Work view's room, which the page's fixed size already holds: the window
    // keeps its frame.
    m_ui->window_Build_Process_View->hide();
    m_ui->window_Build_Confirm_View->show();
    window_Navigation_Enable();
    validateMenus();
}

// Leaving the Confirm view takes nothing: the Process view hides it as it comes in. The build still
// sends this before it enters the Process view, so a change to the Confirm view has its place.
void LYRAudioBookController::window_Build_Confirm_Exit() {}

void LYRAudioBookController::window_Build_Process_Enter()
{
    if (!m_ui)
        return;
    m_window->setWorksWhenModal(false);
    m_ui->window_Build_Confirm_View->hide();
    m_commands->updateCommands();
    window_Navigation_Disable();
    m_ui->window_Build_Process_View->show();
    // The window cannot be resized while the build runs.
    m_window->setMinimumSize(m_window->size());
    m_window->setMaximumSize(m_window->size());
    if (TAVOApplication* application = TAVOApplication::shared(); application && m_build)
        m_build->setModalSession(application->beginModalSessionForWindow(m_window));
    // Only the progress with its Cancel button takes input while the book writes.
    m_runs->beginInputBlock(m_ui->window_Build_Process_View);
    validateMenus();
}

void LYRAudioBookController::window_Build_Process_Exit()
{
    m_runs->endInputBlock();
    if (m_window)
        m_window->setWorksWhenModal(false);
    if (!m_build)
        return;
    TAVOApplication* application = TAVOApplication::shared();
    if (application && m_build->modalSession()) {
        application->stopModalWithCode(NSModalResponseAbort);
        application->endModalSession(m_build->modalSession());
    }
    m_build->setModalSession(nullptr);
}

void LYRAudioBookController::window_Build_Process_Cancel_Button()
{
    window_Build_Process_Cancel();
}

void LYRAudioBookController::window_Build_Process_Cancel()
{
    if (m_build)
        m_build->cancel();
    // The confirm-close question may arrive for a window that was never shown.
    if (!m_ui)
        return;
    window_Build_Process_Exit();
    window_Build_Confirm_Enter();
}

// --- The build's state -------------------------------------------------------------------------------

bool LYRAudioBookController::isProcessing() const
{
    return m_build && m_build->processing();
}

bool LYRAudioBookController::userCanceled() const
{
    return m_build && m_build->userCanceled();
}

double LYRAudioBookController::progressPercentage() const
{
    return m_build ? m_build->progressPercentage() : 0;
}

QStringList LYRAudioBookController::processedFilePaths() const
{
    return m_build ? m_build->processedFilePaths() : QStringList();
}

bool LYRAudioBookController::handOffFailed() const
{
    return m_build && m_build->handOffFailed();
}

void LYRAudioBookController::setBuildStateForTesting(bool processing, bool userCanceled, double progressPercentage)
{
    if (!m_build)
        m_build = std::make_unique<LYRBuildRun>(*this);
    m_build->setStateForTesting(processing, userCanceled, progressPercentage);
}

// --- Progress ------------------------------------------------------------------------------------------

void LYRAudioBookController::window_Build_UpdateProgressPercentage()
{
    const double progressPercentage = this->progressPercentage();
    if (m_ui) {
        QProgressBar* bar = m_ui->window_Build_ProgressIndicator;
        bar->setValue(bar->minimum() + qRound(progressPercentage * (bar->maximum() - bar->minimum())));
    }
    if (progressPercentage < g_lastDockFraction || progressPercentage >= g_lastDockFraction + 0.02) {
        LYRShowApplicationIconProgress(float(progressPercentage));
        g_lastDockFraction = progressPercentage;
    }
}

bool LYRAudioBookController::audiobookShouldContinueWithPhase(LYRAudioBook*, qint64, const QString& phaseDescription,
                                                              double percent)
{
    const auto goesOn = [this] { return m_build && m_build->processing() && !m_build->userCanceled(); };
    if (!goesOn())
        return false;
    m_build->setProgressPercentage(percent);
    // Only the main thread may touch the window; the book asks from there while its writers work.
    if (QThread::currentThread() == thread() && referenceDateNow() >= g_nextProgressUpdate) {
        if (m_ui)
            m_ui->window_Build_Step_Field->setText(phaseDescription);
        window_Build_UpdateProgressPercentage();
        // Here the Cancel button and window moves are handled.
        if (TAVOApplication* application = TAVOApplication::shared(); application && m_build->modalSession())
            application->runModalSession(m_build->modalSession());
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents, g_progressTurnCount % 3 == 0 ? 20 : 1);
        g_nextProgressUpdate = referenceDateNow() + 0.33;
        ++g_progressTurnCount;
    }
    // What ran in the turn may have stopped the build.
    return goesOn();
}

// --- Completion ----------------------------------------------------------------------------------------

void LYRAudioBookController::window_Build_Complete()
{
    if (!m_audioBook || !m_window)
        return;
    Completion c = completionFor(*m_audioBook, processedFilePaths(), handOffFailed());
    c.message += QStringLiteral("\n\n") + partsLocationText(processedFilePaths());
    platform::DesktopServices::shared().notifications->deliverNotification({tr("Build Complete"), c.message});

    QImage icon = platform::DockTile::currentIconImage();
    if (icon.isNull())
        icon = platform::DockTile::applicationIconImage();
    const std::unique_ptr<QKAlert> alert =
        QKAlert::alertWithTitle(QString(), tr("Build Complete"), c.message, icon, {tr("OK"), c.secondButton});
    alert->buttonAtIndex(0)->setKeyEquivalent(QStringLiteral("\r"));
    alert->buttonAtIndex(1)->setKeyEquivalent(QStringLiteral("g"));
    alert->buttonAtIndex(1)->setToolTip(c.secondButtonToolTip);
    if (alert->runAsSheetForWindow(m_window, m_folders->processCompleteSoundPath()) == 1)
        window_Build_Complete_Show();
}

void LYRAudioBookController::window_Build_Complete_Show()
{
    if (!m_audioBook)
        return;
    const QStringList processedFilePaths = this->processedFilePaths();
    switch (completionFor(*m_audioBook, processedFilePaths, handOffFailed()).destination) {
    case Completion::Books:
        if (!processedFilePaths.isEmpty())
            m_delivery->showInBooks(processedFilePaths.first());
        break;
    case Completion::Music:
        m_delivery->showLyrwellPlaylist();
        break;
    case Completion::OutputFolder:
        // The desktop shows the folder that holds the first part; a part that has gone shows nothing.
        if (!processedFilePaths.isEmpty() && QFileInfo::exists(processedFilePaths.first()))
            QKShowInFolder(QFileInfo(processedFilePaths.first()).absolutePath(), m_window);
        break;
    }
}

// --- The summary ---------------------------------------------------------------------------------------

void LYRAudioBookController::window_Build_PopulateForAudioBook()
{
    if (!m_ui || !m_audioBook)
        return;
    const LYRAudioBook& book = *m_audioBook;
    const QVariantMap plan = book.processDictionary();
    Ui::AudioBookController& ui = *m_ui;

    ui.window_Build_AudioBook_Title_Field->setText(book.title());
    ui.window_Build_AudioBook_Length_Field->setText(QKFormatTimeInWords(plan.value(QStringLiteral("duration")).toDouble()));
    ui.window_Build_AudioBook_Author_Field->setText(book.author().isEmpty() ? tr("No Author") : book.author());
    ui.window_Build_AudioBook_Genre_Field->setText(book.genre());
    ui.window_Build_AudioBook_Chapters_Field->setText(QString::number(plan.value(QStringLiteral("chapters")).toList().size()));
    ui.window_Build_AudioBook_Parts_Field->setText(QString::number(plan.value(QStringLiteral("parts")).toList().size()));

    QString audio;
    // A preset's name alone reads as AAC: the other encoder is named.
    const QString encoder = book.audioEncoder() != LYREncoderAAC ? QStringLiteral(", HE-AAC") : QString();
    const QString passThrough = plan.value(QStringLiteral("passingThrough")).toBool()
                                    ? QStringLiteral(", %1").arg(tr("Pass through")) : QString();
    switch (book.audioPreset()) {
    case 0: audio = tr("High") + encoder + passThrough; break;
    case 10: audio = tr("Normal") + encoder + passThrough; break;
    case 20: audio = tr("Low") + encoder + passThrough; break;
    default: {
        const bool passes = book.audioPassthrough() && book.canPassthroughAAC();
        audio = LYRAudioSettingsDescription(book.audioChannels(), book.audioSampleRate(), book.audioDataRate(), false)
                + encoder + (passes ? QStringLiteral(", %1").arg(tr("Pass through")) : QString());
        break;
    }
    }
    ui.window_Build_AudioBook_Audio_Field->setText(audio);
    // Why a book that may pass its audio through is encoded; as rich text, the tip wraps its long lines.
    const QString obstacle = book.audioPassthrough() && !plan.value(QStringLiteral("passingThrough")).toBool()
                                 ? book.passthroughObstacle() : QString();
    ui.window_Build_AudioBook_Audio_Field->setToolTip(
        obstacle.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(tr("Not passed through: %1").arg(obstacle).toHtmlEscaped()));

    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const LYROutputFamily family = LYROutputFamilyForFormat(book.audioFormat());
    QString destination;
    switch (LYROutputLocationModeFromStored(defaults.integerForKey(family.saveToLocation))) {
    case LYROutputLocationMode::FixedFolder: destination = defaults.stringForKey(family.saveToLocationPath); break;
    case LYROutputLocationMode::MediaFolder:
        destination = LYRSystemHasSeparateMusicAndBooks() ? tr("Music Media Folder") : tr("iTunes Media Folder");
        break;
    case LYROutputLocationMode::AskEachTime: destination = tr("Will ask before building"); break;
    }
    ui.window_Build_AudioBook_Destination_Field->setText(destination);

    ui.window_Build_AudioBook_Image_View->setImage(book.image());
    ui.window_Build_AudioBook_Image_View->setDisplayImage(book.processedImage());

    const bool hasChapters = !book.chapters().isEmpty();
    m_commands->updateCommands();
    ui.window_Process_Field->setEnabled(hasChapters);
}
