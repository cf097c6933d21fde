#pragma once
// The open panel of the Add Files command: files and folders can be chosen, several at once, and no file
// types are imposed. The desktop's own dialogs choose either files or folders, never both, so this is
// Qt's own dialog; its Add button takes every selected item, folders included, while a double click still
// opens a folder.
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
    QStringList m_chosen;
    QString m_addTitle;
};
