#pragma once
// The open panel of the Add Files command: files and folders can be chosen, several at once. The first
// filter shows the formats the add reads, the second every file. The desktop's own dialogs choose either
// files or folders, never both, so this is Qt's own dialog; its Add button takes every selected item,
// folders included, while a double click, or Return on a typed folder name, opens a folder.
#include <QFileDialog>
#include <QStringList>

class QAbstractItemView;

class LYRAddFilesPanel : public QFileDialog {
    Q_OBJECT
public:
    explicit LYRAddFilesPanel(QWidget* parent = nullptr);

    // What the user chose, once the panel ended with Add.
    QStringList chosenPaths() const;
    // The view that lists the current folder (list or details, whichever is shown).
    QAbstractItemView* itemView() const;

    void accept() override;

private:
    void keepAddTitle();
    // The folder that the typed text names, relative to the folder shown; empty when it names none.
    QString typedFolder(const QString& typed) const;
    QStringList m_chosen;
    QString m_addTitle;
    bool m_nameTyped = false;
};
