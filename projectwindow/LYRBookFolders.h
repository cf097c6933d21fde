#pragma once
// The folders a project window writes into, its output-location settings and the folder question. The
// window owns one and tells it how to reach the document, the book and the window, each of which may
// change or not be there yet. Main thread only.
#include "foundation/LYROutputFamily.h"
#include "projectwindow/LYRFileStructureResult.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class LYRAudioBook;
class LYRAudioBookProject;
class QWidget;

class LYRBookFolders {
public:
    LYRBookFolders(std::function<LYRAudioBookProject*()> document, std::function<const LYRAudioBook*()> book,
                   std::function<QWidget*()> window);
    LYRBookFolders(const LYRBookFolders&) = delete;
    LYRBookFolders& operator=(const LYRBookFolders&) = delete;

    // The five keys of the save-to settings; each value is the name of a user default (the last: of the
    // hand-off operation, "addFilesToMusic:" or "addFilesToBooks:").
    static inline const QString kSaveToLocation = QStringLiteral("saveToLocation");
    static inline const QString kSaveToLocationPath = QStringLiteral("saveToLocationPath");
    static inline const QString kSaveToLocationBookmark = QStringLiteral("saveToLocationBookmark");
    static inline const QString kAddFilesTo = QStringLiteral("addFilesTo");
    static inline const QString kAddFilesToSelectorName = QStringLiteral("addFilesToSelectorName");
    // The product's folder in the media folder and the file that keeps it from being empty.
    static inline const QString kMediaFolderProductFolderName = QStringLiteral("Lyrwell");
    static inline const QString kMarkerFileName = QStringLiteral(".iampreventingmyparentfolderfrombeingremoved");

    // Makes the project's Files folder, the application support and Temp folders and, in media-folder
    // mode, the product folder with its marker file; answers an LYRFileStructureResult.
    int constructNecessaryFileStructure();
    // Rebuilds the save-to settings for the book's format and the running system and answers them: the
    // family of user defaults itself, or the names of its keys under the five keys above.
    LYROutputFamily constructSaveToFamily();
    QVariantMap constructSaveToSettings();
    // Empty before the first construction.
    QVariantMap saveToSettings() const;
    // The folder question with its "don't ask again" check box; the chosen folder, empty when cancelled.
    // With the box ticked the current family's mode becomes LYROutputLocationMode::FixedFolder with that folder.
    QString askUserForOutputLocation(const QString& initialFolderPath = QString());
    // The parent of the folder question; the project window when not set.
    void setOutputLocationParentWindow(QWidget* parent) { m_outputLocationParentWindow = parent; }
    // The completion sounds (empty: no sound).
    QString processCompleteSoundPath() const;
    QString actionCompleteSoundPath() const;
    // The running build's temporary folder; empty before and after a build.
    void setTempFolderPath(const QString& path) { m_tempFolderPath = path; }
    QString tempFolderPath() const { return m_tempFolderPath; }
    // The project's own "Files" folder (not the application's); empty for a document without a file.
    QString importedFilesFolder() const;

private:
    std::function<LYRAudioBookProject*()> m_document;
    std::function<const LYRAudioBook*()> m_book;
    std::function<QWidget*()> m_window;
    std::optional<LYROutputFamily> m_saveToFamily;
    QString m_tempFolderPath;
    QWidget* m_outputLocationParentWindow = nullptr;
};
