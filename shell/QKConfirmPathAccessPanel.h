#pragma once
// Confirming access to one file or folder. Access is granted at once when the program may read and write
// the item; otherwise an open panel titled "Allow Access" asks the user to choose that very item (and
// nothing else), and choosing it is the confirmation. The caller decides what a refusal means.
#include <QFileDialog>
#include <QString>

// Decides which items the panel lets the user choose: the item itself, under any path that reaches the
// same file, and, for a placeholder of an evicted cloud file (".<name>.icloud"), the file it stands for.
class QKSandboxConfirmFilePathDelegate {
public:
    explicit QKSandboxConfirmFilePathDelegate(const QString& filePath);
    QString filePath() const { return m_filePath; }
    // Empty unless the file path is a placeholder long enough to name a file.
    QString evictedFilePath() const { return m_evictedFilePath; }
    bool panelShouldEnableURL(const QString& path) const;

private:
    QString m_filePath;
    QString m_evictedFilePath;
};

// YES when the item is accessible for reading and writing, or the user chose it in the panel. The
// message nil gives "<name> needs to access this item.  Click Allow to continue.". The user default
// NSNavLastRootDirectory is as it was afterwards.
bool QKConfirmSandboxAccessToPath(const QString& path, const QString& message = QString());

// The same confirmation as a panel class; it enables only items that are the path's file.
class QKConfirmPathAccessPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit QKConfirmPathAccessPanel(QWidget* parent = nullptr);
    // YES when the user chose Allow.
    static bool confirmPathAccess(const QString& path);
    bool runModalForPath(const QString& path);
    QString filePathToConfirm() const { return m_filePathToConfirm; }
    bool panelShouldEnableURL(const QString& path) const;

private:
    QString m_filePathToConfirm;
};
