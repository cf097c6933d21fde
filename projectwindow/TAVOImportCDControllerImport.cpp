// The progress pane, the start of each disc's import (TAVOImportCDRun) and what the import asks of the
// project window.
#include "projectwindow/TAVOImportCDController.h"

#include "audiobook/LYRAudioBook.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/TAVOImportCDRun.h"
#include "shell/LYRApplicationIconWithProgress.h"
#include "ui_ImportCD.h"

#include <QButtonGroup>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("TAVOImportCDController", text);
}

// Process-wide, surviving from one import to the next.
double g_lastIconFraction = 0;

} // namespace

// --- progress pane -------------------------------------------------------------------------------------------

void TAVOImportCDController::importProgress_Enter()
{
    // The same pane shows for either kind of import, so its size limits are fixed members rather
    // than worked out here.
    enterFixedPane(importProgress_View(), m_importProgress_View_MinSize, m_importProgress_View_MaxSize);
}

// Puts the pane back to nothing done and clears a cancel left over from an earlier import, so that
// the next run does not stop at its first look.
void TAVOImportCDController::importProgress_Begin()
{
    m_progressPercentage = 0;
    importProgress_UpdateProgress(0);
    // Asked for directly because importProgress_UpdateProgress(0) skips the icon when
    // g_lastIconFraction is already 0.
    LYRShowApplicationIconProgress(0);
    m_userCanceledImport = false;
    importProgress_UpdateProgress(0);
    importProgress_Enter();
}

void TAVOImportCDController::importProgress_UpdateProgress(double fraction)
{
    m_progressPercentage = fraction;
    // The indicator counts in thousandths: 0.4567 becomes 457. A fraction outside 0 to 1 is
    // clamped for the indicator alone; m_progressPercentage keeps it as given.
    m_ui->importProgress_Progress_Indicator->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    const QString name = m_importCD ? m_importCD->name : QString();
    m_ui->importProgress_Title_Field->setText(QStringLiteral("%1 \"%2\"").arg(localized("Importing from"), name));
    // Stays empty when the whole disc becomes one file, which clears a track name shown earlier.
    QString step;
    if (m_importCD && importsEachTrack())
        step = QStringLiteral("%1 \"%2\"").arg(localized("Processing"), trackDisplayName(*m_importCD, m_importCD->currentFileIndex));
    m_ui->importProgress_Step_Field->setText(step);
    // The icon is redrawn after a gain of at least 0.02, or at once when the fraction falls, as it
    // does when another import starts. With 0.10 last drawn, 0.11 is skipped and 0.13 is drawn.
    if (fraction < g_lastIconFraction || fraction >= g_lastIconFraction + 0.02) {
        LYRShowApplicationIconProgress(float(fraction));
        g_lastIconFraction = fraction;
    }
}

bool TAVOImportCDController::importsEachTrack() const
{
    // Button id 0 stands for one file a track. Any other id, including the -1 Qt gives when
    // nothing is checked, means the whole disc as one file.
    return m_ui->selectCD_ImportAs_Matrix->checkedId() == 0;
}

// --- the import --------------------------------------------------------------------------------------------------

bool TAVOImportCDController::import()
{
    if (!m_importCD)
        return false;
    TAVOImportCDRun run(*this, m_importCD);
    // m_import points at a local object, so it is set just for the length of run() and cleared
    // before that object is destroyed.
    m_import = &run;
    const bool imported = run.run();
    m_import = nullptr;
    return imported;
}

// --- the project it imports into ---------------------------------------------------------------------------

std::shared_ptr<LYRAudioBook> TAVOImportCDController::importBook() const
{
    return m_controller ? m_controller->audioBook() : nullptr;
}

LYRAudioBookProject* TAVOImportCDController::importDocument() const
{
    return m_controller ? m_controller->document() : nullptr;
}

int TAVOImportCDController::importFileStructure()
{
    // Without a project this answers with a code that ends the run at its first check, before
    // anything is written.
    return m_controller ? m_controller->constructNecessaryFileStructure() : int(LYRAudioBookController::UnableToCreateFilesFolder);
}

QWidget* TAVOImportCDController::importParentWindow()
{
    return m_controller ? m_controller->window() : nullptr;
}

void TAVOImportCDController::importInsertChapter(const std::shared_ptr<LYRAudioBookChapter>& chapter)
{
    // A book implies m_controller, since importBook() gives null without one. The chapter count as
    // index puts the new chapter after the last.
    if (const std::shared_ptr<LYRAudioBook> book = importBook())
        m_controller->insertChapters({chapter}, book->chapters().size());
}

void TAVOImportCDController::importShowChapter(const std::shared_ptr<LYRAudioBookChapter>& chapter)
{
    if (m_controller)
        m_controller->reloadOutlineSelecting(chapter);
}

void TAVOImportCDController::importAutosave()
{
    if (m_controller)
        m_controller->autosave();
}

QString TAVOImportCDController::importCompleteSoundPath() const
{
    return m_controller ? m_controller->actionCompleteSoundPath() : QString();
}
