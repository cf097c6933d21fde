#include "projectwindow/LYRBuildPage.h"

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
        // The folder stands on a line of its own, which breaks it only where it is longer than the line.
        if (files.size() == 1) {
            sentences.append(LYRAudioBookController::tr("The part file “%1” is in the folder:").arg(files.first()) + u'\n' + folder);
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
        sentences.append(LYRAudioBookController::tr("The %1 part files %2 are in the folder:").arg(files.size()).arg(list) + u'\n' + folder);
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

LYRBuildPage::LYRBuildPage(LYRAudioBookController& controller) : m_controller(controller) {}

LYRBuildPage::~LYRBuildPage() = default;

Ui::AudioBookController* LYRBuildPage::ui() const
{
    return m_controller.ui();
}

TAVOWindow* LYRBuildPage::window() const
{
    return m_controller.isWindowLoaded() ? m_controller.window() : nullptr;
}

LYRAudioBook* LYRBuildPage::audioBook() const
{
    return m_controller.audioBook().get();
}

std::shared_ptr<LYRAudioBook> LYRBuildPage::buildBook() const
{
    return m_controller.audioBook();
}

LYRAudioBookProject* LYRBuildPage::buildDocument() const
{
    return m_controller.document();
}

LYRBookFolders& LYRBuildPage::buildFolders() const
{
    return m_controller.folders();
}

LYRBookDelivery& LYRBuildPage::buildDelivery() const
{
    return m_controller.delivery();
}

void LYRBuildPage::forgetBuild()
{
    m_build.reset();
}

// --- The run ---------------------------------------------------------------------------------------------

bool LYRBuildPage::window_Process()
{
    if (!buildCanStart())
        return false;
    const LYRRunGuard::Scope scope(m_controller.runs(), LYRRunGuard::Kind::Build);
    // The summary's cover takes nothing while the build runs.
    const bool coverWasEditable = ui()->window_Build_AudioBook_Image_View->isEditable();
    ui()->window_Build_AudioBook_Image_View->setEditable(false);
    m_build = std::make_unique<LYRBuildRun>(*this);
    const bool built = m_build->run();
    if (ui())
        ui()->window_Build_AudioBook_Image_View->setEditable(coverWasEditable);
    return built;
}

QWidget* LYRBuildPage::buildParentWindow() const
{
    return window();
}

bool LYRBuildPage::buildProjectHasClosed() const
{
    return m_controller.runs().deletionWaitsForRun();
}

bool LYRBuildPage::buildCanStart()
{
    if (!ui() || !window() || !audioBook() || m_controller.isRunning())
        return false;
    // A field that refuses its edit keeps the build from starting.
    if (m_controller.currentView() == LYRAudioBookController::ChaptersPage && !window()->makeFirstResponder(ui()->window_AudioBook_Outline))
        return false;
    if (!window()->makeFirstResponder(window()))
        return false;
    // The Build page shows what happens; a page that cannot be left (a Cover page without a title)
    // keeps the build from starting, as its progress and Cancel button would not show.
    LYRPageSegmentedControl* pages = ui()->window_Navigation_Segmented;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabData(i).toLongLong() == LYRAudioBookController::BuildPage)
            pages->setCurrentIndex(i);
    m_controller.window_Navigation_Segmented();
    return m_controller.currentView() == LYRAudioBookController::BuildPage;
}

// --- The two views of the Work view ------------------------------------------------------------------

void LYRBuildPage::buildWritingBegins(const QString& title)
{
    window_Build_UpdateProgressPercentage();
    if (ui()) {
        ui()->window_Build_Title_Field->setText(QStringLiteral("%1 \"%2\"").arg(LYRAudioBookController::tr("Building"), title));
        ui()->window_Build_Step_Field->setText(QString());
    }
    window_Build_Confirm_Exit();
    window_Build_Process_Enter();
}

void LYRBuildPage::buildEnded(bool afterWriting)
{
    if (!afterWriting)
        return;
    // The Process view and its modal session are left once: the user's Cancel has left them already.
    if (!userCanceled())
        window_Build_Process_Exit();
    window_Build_Confirm_Enter();
}

void LYRBuildPage::window_Build_Confirm_Enter()
{
    if (!ui())
        return;
    // Both views share the Work view's room, which the page's fixed size already holds: the window
    // keeps its frame.
    ui()->window_Build_Process_View->hide();
    ui()->window_Build_Confirm_View->show();
    m_controller.window_Navigation_Enable();
    m_controller.validateMenus();
}

// Leaving the Confirm view takes nothing: the Process view hides it as it comes in. The build still
// sends this before it enters the Process view, so a change to the Confirm view has its place.
void LYRBuildPage::window_Build_Confirm_Exit() {}

void LYRBuildPage::window_Build_Process_Enter()
{
    if (!ui())
        return;
    window()->setWorksWhenModal(false);
    ui()->window_Build_Confirm_View->hide();
    m_controller.commands().updateCommands();
    m_controller.window_Navigation_Disable();
    ui()->window_Build_Process_View->show();
    // The window cannot be resized while the build runs.
    window()->setMinimumSize(window()->size());
    window()->setMaximumSize(window()->size());
    if (TAVOApplication* application = TAVOApplication::shared(); application && m_build)
        m_build->setModalSession(application->beginModalSessionForWindow(window()));
    // Only the progress with its Cancel button takes input while the book writes.
    m_controller.runs().beginInputBlock(ui()->window_Build_Process_View);
    m_controller.validateMenus();
}

void LYRBuildPage::window_Build_Process_Exit()
{
    m_controller.runs().endInputBlock();
    if (window())
        window()->setWorksWhenModal(false);
    if (!m_build)
        return;
    TAVOApplication* application = TAVOApplication::shared();
    if (application && m_build->modalSession()) {
        application->stopModalWithCode(NSModalResponseAbort);
        application->endModalSession(m_build->modalSession());
    }
    m_build->setModalSession(nullptr);
}

void LYRBuildPage::window_Build_Process_Cancel_Button()
{
    window_Build_Process_Cancel();
}

void LYRBuildPage::window_Build_Process_Cancel()
{
    if (m_build)
        m_build->cancel();
    // The confirm-close question may arrive for a window that was never shown.
    if (!ui())
        return;
    window_Build_Process_Exit();
    window_Build_Confirm_Enter();
}

// --- The build's state -------------------------------------------------------------------------------

bool LYRBuildPage::isProcessing() const
{
    return m_build && m_build->processing();
}

bool LYRBuildPage::userCanceled() const
{
    return m_build && m_build->userCanceled();
}

double LYRBuildPage::progressPercentage() const
{
    return m_build ? m_build->progressPercentage() : 0;
}

QStringList LYRBuildPage::processedFilePaths() const
{
    return m_build ? m_build->processedFilePaths() : QStringList();
}

bool LYRBuildPage::handOffFailed() const
{
    return m_build && m_build->handOffFailed();
}

void LYRBuildPage::setBuildStateForTesting(bool processing, bool userCanceled, double progressPercentage)
{
    if (!m_build)
        m_build = std::make_unique<LYRBuildRun>(*this);
    m_build->setStateForTesting(processing, userCanceled, progressPercentage);
}

// --- Progress ------------------------------------------------------------------------------------------

void LYRBuildPage::window_Build_UpdateProgressPercentage()
{
    const double progressPercentage = this->progressPercentage();
    if (ui()) {
        QProgressBar* bar = ui()->window_Build_ProgressIndicator;
        bar->setValue(bar->minimum() + qRound(progressPercentage * (bar->maximum() - bar->minimum())));
    }
    if (progressPercentage < g_lastDockFraction || progressPercentage >= g_lastDockFraction + 0.02) {
        LYRShowApplicationIconProgress(float(progressPercentage));
        g_lastDockFraction = progressPercentage;
    }
}

bool LYRBuildPage::audiobookShouldContinueWithPhase(const QString& phaseDescription, double percent)
{
    const auto goesOn = [this] { return m_build && m_build->processing() && !m_build->userCanceled(); };
    if (!goesOn())
        return false;
    m_build->setProgressPercentage(percent);
    // Only the main thread may touch the window; the book asks from there while its writers work.
    if (QThread::currentThread() == m_controller.thread() && referenceDateNow() >= g_nextProgressUpdate) {
        if (ui())
            ui()->window_Build_Step_Field->setText(phaseDescription);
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

void LYRBuildPage::window_Build_Complete()
{
    if (!audioBook() || !window())
        return;
    Completion c = completionFor(*audioBook(), processedFilePaths(), handOffFailed());
    c.message += QStringLiteral("\n\n") + partsLocationText(processedFilePaths());
    platform::DesktopServices::shared().notifications->deliverNotification({LYRAudioBookController::tr("Build Complete"), c.message});

    QImage icon = platform::DockTile::currentIconImage();
    if (icon.isNull())
        icon = platform::DockTile::applicationIconImage();
    const std::unique_ptr<QKAlert> alert =
        QKAlert::alertWithTitle(QString(), LYRAudioBookController::tr("Build Complete"), c.message, icon, {LYRAudioBookController::tr("OK"), c.secondButton});
    alert->buttonAtIndex(0)->setKeyEquivalent(QStringLiteral("\r"));
    alert->buttonAtIndex(1)->setKeyEquivalent(QStringLiteral("g"));
    alert->buttonAtIndex(1)->setToolTip(c.secondButtonToolTip);
    if (alert->runAsSheetForWindow(window(), m_controller.folders().processCompleteSoundPath()) == 1)
        window_Build_Complete_Show();
}

void LYRBuildPage::window_Build_Complete_Show()
{
    if (!audioBook())
        return;
    const QStringList processedFilePaths = this->processedFilePaths();
    switch (completionFor(*audioBook(), processedFilePaths, handOffFailed()).destination) {
    case Completion::Books:
        if (!processedFilePaths.isEmpty())
            m_controller.delivery().showInBooks(processedFilePaths.first());
        break;
    case Completion::Music:
        m_controller.delivery().showLyrwellPlaylist();
        break;
    case Completion::OutputFolder:
        // The desktop shows the folder that holds the first part; a part that has gone shows nothing.
        if (!processedFilePaths.isEmpty() && QFileInfo::exists(processedFilePaths.first()))
            QKShowInFolder(QFileInfo(processedFilePaths.first()).absolutePath(), window());
        break;
    }
}

// --- The summary ---------------------------------------------------------------------------------------

void LYRBuildPage::window_Build_PopulateForAudioBook()
{
    if (!ui() || !audioBook())
        return;
    const LYRAudioBook& book = *audioBook();
    const QVariantMap plan = book.processDictionary();
    Ui::AudioBookController& ui = *this->ui();

    ui.window_Build_AudioBook_Title_Field->setText(book.title());
    ui.window_Build_AudioBook_Length_Field->setText(QKFormatTimeInWords(plan.value(QStringLiteral("duration")).toDouble()));
    ui.window_Build_AudioBook_Author_Field->setText(book.author().isEmpty() ? LYRAudioBookController::tr("No Author") : book.author());
    ui.window_Build_AudioBook_Genre_Field->setText(book.genre());
    ui.window_Build_AudioBook_Chapters_Field->setText(QString::number(plan.value(QStringLiteral("chapters")).toList().size()));
    ui.window_Build_AudioBook_Parts_Field->setText(QString::number(plan.value(QStringLiteral("parts")).toList().size()));

    QString audio;
    // A preset's name alone reads as AAC: the other encoder is named.
    const QString encoder = book.audioEncoder() != LYREncoderAAC ? QStringLiteral(", HE-AAC") : QString();
    const QString passThrough = plan.value(QStringLiteral("passingThrough")).toBool()
                                    ? QStringLiteral(", %1").arg(LYRAudioBookController::tr("Pass through")) : QString();
    switch (book.audioPreset()) {
    case 0: audio = LYRAudioBookController::tr("High") + encoder + passThrough; break;
    case 10: audio = LYRAudioBookController::tr("Normal") + encoder + passThrough; break;
    case 20: audio = LYRAudioBookController::tr("Low") + encoder + passThrough; break;
    default: {
        const bool passes = book.audioPassthrough() && book.canPassthroughAAC();
        audio = LYRAudioSettingsDescription(book.audioChannels(), book.audioSampleRate(), book.audioDataRate(), false)
                + encoder + (passes ? QStringLiteral(", %1").arg(LYRAudioBookController::tr("Pass through")) : QString());
        break;
    }
    }
    ui.window_Build_AudioBook_Audio_Field->setText(audio);
    // Why a book that may pass its audio through is encoded; as rich text, the tip wraps its long lines.
    const QString obstacle = book.audioPassthrough() && !plan.value(QStringLiteral("passingThrough")).toBool()
                                 ? book.passthroughObstacle() : QString();
    ui.window_Build_AudioBook_Audio_Field->setToolTip(
        obstacle.isEmpty() ? QString() : QStringLiteral("<p>%1</p>").arg(LYRAudioBookController::tr("Not passed through: %1").arg(obstacle).toHtmlEscaped()));

    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const LYROutputFamily family = LYROutputFamilyForFormat(book.audioFormat());
    QString destination;
    switch (LYROutputLocationModeFromStored(defaults.integerForKey(family.saveToLocation))) {
    case LYROutputLocationMode::FixedFolder: destination = defaults.stringForKey(family.saveToLocationPath); break;
    case LYROutputLocationMode::MediaFolder:
        destination = LYRSystemHasSeparateMusicAndBooks() ? LYRAudioBookController::tr("Music Media Folder") : LYRAudioBookController::tr("iTunes Media Folder");
        break;
    case LYROutputLocationMode::AskEachTime: destination = LYRAudioBookController::tr("Will ask before building"); break;
    }
    ui.window_Build_AudioBook_Destination_Field->setText(destination);

    ui.window_Build_AudioBook_Image_View->setImage(book.image());
    ui.window_Build_AudioBook_Image_View->setDisplayImage(book.processedImage());

    const bool hasChapters = !book.chapters().isEmpty();
    m_controller.commands().updateCommands();
    ui.window_Process_Field->setEnabled(hasChapters);
}
