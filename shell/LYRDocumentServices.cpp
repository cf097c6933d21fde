/*
 * Fills a table of replaceable functions with defaults built on Qt dialogs, so that a project can
 * be saved, opened, moved and asked about before the shell installs its own windows. Callers reach
 * the table through one shared object and call its entries. The two questions about a changed
 * project go back through that table too, so replacing the general question entry changes what
 * both show. Their answers are reduced to 0, 1 or 2, with anything unexpected counted as Cancel.
 */
#include "shell/LYRDocumentServices.h"

#include "shell/LYRAudioBookProject.h"
#include "shell/LYRProjectPanels.h"
#include "shell/QKAlert.h"
#include "shell/TAVOApplication.h"
#include "views/TAVOWindow.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
QString defaultSavePanel(const LYRSavePanelOptions& options)
{
    QFileDialog panel(nullptr, options.title, options.directory);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    if (!options.prompt.isEmpty())
        panel.setLabelText(QFileDialog::Accept, options.prompt);
    if (!options.nameLabel.isEmpty())
        panel.setLabelText(QFileDialog::FileName, options.nameLabel);
    panel.selectFile(options.name);
    if (options.newProject)
        LYRExplainNewProjectPackage(&panel);
    // The path goes back as chosen, with no extension added here; the project's Save As appends it
    // and runs the panel again when the volume is refused. Empty stands for cancelled.
    return panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty() ? panel.selectedFiles().constFirst() : QString();
}

QString defaultOpenPanel(const QString& startFolder)
{
    return LYRProjectOpenPanel::run(startFolder);
}

QString defaultMovePanel(const QString& startFolder, const std::function<bool(const QString&)>& enabled)
{
    // A refused folder brings up a fresh panel, again at the start folder, until an allowed one is
    // chosen or the user cancels. Without a test function, the first folder chosen is taken.
    for (;;) {
        QFileDialog panel(nullptr, QObject::tr("Move Document"), startFolder);
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setOption(QFileDialog::DontUseNativeDialog);
        panel.setLabelText(QFileDialog::Accept, QObject::tr("Move"));
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
            return QString();
        const QString folder = panel.selectedFiles().constFirst();
        if (!enabled || enabled(folder))
            return folder;
    }
}

// The first button is the default one, which Return presses wherever the focus is; Escape presses
// Cancel, or the only button. Qt would give Escape to no button at all where two reject (Don't Save
// and Cancel), and Return to the focused button.
int defaultAlert(const QString& message, const QString& informative, const QStringList& buttons)
{
    QMessageBox box;
    box.setText(message);
    box.setInformativeText(informative);
    QList<QPushButton*> made;
    QPushButton* cancel = nullptr;
    for (const QString& title : buttons) {
        const bool isCancel = title == QObject::tr("Cancel");
        // The first button accepts even if it is titled Cancel. For Save, Don't Save, Cancel the
        // roles come out as accept, destructive, reject. The title is compared in its translated
        // form, so callers must pass the same translation.
        const QMessageBox::ButtonRole role = made.isEmpty() ? QMessageBox::AcceptRole
                                             : isCancel     ? QMessageBox::RejectRole
                                                            : QMessageBox::DestructiveRole;
        made.append(box.addButton(title, role));
        made.last()->setAutoDefault(false);
        if (isCancel && !cancel)
            cancel = made.last();
    }
    if (!made.isEmpty()) {
        box.setDefaultButton(made.first());
        box.setEscapeButton(cancel ? cancel : made.size() == 1 ? made.first() : nullptr);
    }
    box.exec();
    // The index follows the caller's list, not the order on screen, which Qt arranges by role. It
    // is -1 when the button clicked is none of these, as with the OK button Qt adds to a box given
    // no buttons.
    return int(made.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
}

int defaultAskAboutProject(LYRAudioBookProject* project, const QString& statement, const QString& message,
                           const QStringList& buttons)
{
    if (!TAVOApplication::shared())
        return defaultAlert(statement, message, buttons);
    QKAlert alert(QString(), statement, message, QImage(), buttons);
    return int(LYRRunAlertForProject(alert, project));
}

// The question the desktop asks before a changed document goes: Return saves, Escape cancels.
int defaultAskToSaveChanges(LYRAudioBookProject* project)
{
    const int answer = LYRDocumentServices::shared().askAboutProject(
        project, QObject::tr("Do you want to save the changes made to the document “%1”?").arg(project->displayName()),
        QObject::tr("Your changes will be lost if you don't save them."),
        {QObject::tr("Save"), QObject::tr("Don't Save"), QObject::tr("Cancel")});
    // Also turns -1 into Cancel, so an unclear answer never discards changes.
    return answer == 0 || answer == 1 ? answer : 2;
}

// Return saves anyway (the save the user asked for), Escape cancels.
int defaultAskAboutChangedProject(LYRAudioBookProject* project)
{
    // Without the application object nobody is asked and the answer is Cancel, so another
    // program's version is not replaced unasked.
    if (!TAVOApplication::shared())
        return 2;
    const int answer = LYRDocumentServices::shared().askAboutProject(
        project, QObject::tr("“%1” was changed by another program.").arg(project->displayName()),
        QObject::tr("Since you opened or last saved this project, another program (or another copy of Lyrwell, "
                    "or a synced or shared folder) changed it on disk.\n\n"
                    "Save Anyway replaces that version with yours; audio that it added stays in the package. "
                    "Revert drops your changes and opens the other version. Cancel leaves both as they are."),
        {QObject::tr("Save Anyway"), QObject::tr("Revert"), QObject::tr("Cancel")});
    return answer == 0 || answer == 1 ? answer : 2;
}

// Entries not set here, such as the volume warnings and progress windows, stay empty. Calling an
// empty std::function throws, so callers must test those first, as the save code does.
LYRDocumentServices makeDefaults()
{
    LYRDocumentServices services;
    services.runSavePanel = defaultSavePanel;
    services.askAboutProject = defaultAskAboutProject;
    services.askToSaveChanges = defaultAskToSaveChanges;
    services.askAboutChangedProject = defaultAskAboutChangedProject;
    services.runOpenPanel = defaultOpenPanel;
    services.runMovePanel = defaultMovePanel;
    services.runAlert = defaultAlert;
    services.launchWindowOpen = [] {};
    services.launchWindowClose = [] {};
    services.launchWindow = [] { return static_cast<QWidget*>(nullptr); };
    services.preferencesSheet = [] { return static_cast<QWidget*>(nullptr); };
    services.importCDIsRunning = [] { return false; };
    // 1 means Close Project: with no window to ask in, the close is not held up.
    services.confirmCloseImporting = [] { return 1; };
    services.confirmCloseAdding = [](LYRAudioBookProject*) { return 1; };
    return services;
}
} // namespace

LYRDocumentServices& LYRDocumentServices::shared()
{
    static LYRDocumentServices services = makeDefaults();
    return services;
}

void LYRDocumentServices::reset()
{
    // Assigns into the same object, so references to the table stay valid, but the functions
    // installed before are destroyed. It must not be called from inside one of them.
    shared() = makeDefaults();
}

qint64 LYRRunAlertForProject(QKAlert& alert, LYRAudioBookProject* project)
{
    LYRProjectWindowController* controller = project ? project->windowController() : nullptr;
    TAVOWindow* window = controller && controller->isWindowLoaded() ? controller->window() : nullptr;
    // With no project, no controller, or a window not loaded or hidden, the alert runs on its own.
    return window && window->isVisible() ? alert.runAsSheetForWindow(window) : alert.runModal();
}
