// The folders the project window writes into, the output-location settings and the folder question.
#include "projectwindow/LYRAudioBookController.h"
#include "views/TAVOWindow.h"

int LYRAudioBookController::constructNecessaryFileStructure() { return FileStructureReady; }
QVariantMap LYRAudioBookController::constructSaveToSettings() { return m_saveToSettings; }
QString LYRAudioBookController::askUserForOutputLocation(const QString&) { return QString(); }
QString LYRAudioBookController::processCompleteSoundPath() const { return QString(); }
QString LYRAudioBookController::actionCompleteSoundPath() const { return QString(); }
QString LYRAudioBookController::importedFilesFolder() const { return QString(); }
