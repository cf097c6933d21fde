// The progress pane and the start of each disc's import (TAVOImportCDRun).
#include "projectwindow/TAVOImportCDController.h"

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
    enterFixedPane(importProgress_View(), m_importProgress_View_MinSize, m_importProgress_View_MaxSize);
}

void TAVOImportCDController::importProgress_Begin()
{
    m_progressPercentage = 0;
    importProgress_UpdateProgress(0);
    LYRShowApplicationIconProgress(0);
    m_userCanceledImport = false;
    importProgress_UpdateProgress(0);
    importProgress_Enter();
}

void TAVOImportCDController::importProgress_UpdateProgress(double fraction)
{
    m_progressPercentage = fraction;
    m_ui->importProgress_Progress_Indicator->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    const QString name = m_importCD ? m_importCD->name : QString();
    m_ui->importProgress_Title_Field->setText(QStringLiteral("%1 \"%2\"").arg(localized("Importing from"), name));
    QString step;
    if (m_importCD && importsEachTrack())
        step = QStringLiteral("%1 \"%2\"").arg(localized("Processing"), trackDisplayName(*m_importCD, m_importCD->currentFileIndex));
    m_ui->importProgress_Step_Field->setText(step);
    if (fraction < g_lastIconFraction || fraction >= g_lastIconFraction + 0.02) {
        LYRShowApplicationIconProgress(float(fraction));
        g_lastIconFraction = fraction;
    }
}

bool TAVOImportCDController::importsEachTrack() const
{
    return m_ui->selectCD_ImportAs_Matrix->checkedId() == 0;
}

// --- the import --------------------------------------------------------------------------------------------------

bool TAVOImportCDController::import()
{
    if (!m_importCD)
        return false;
    TAVOImportCDRun run(*this, m_importCD);
    m_import = &run;
    const bool imported = run.run();
    m_import = nullptr;
    return imported;
}
