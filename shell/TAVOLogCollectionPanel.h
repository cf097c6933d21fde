#pragma once
// Shows what the log archive will hold before anything is saved: each file of the archive in a list,
// the selected one's text beside it, read-only. Save answers yes; Cancel, Escape or closing answer no.
#include "shell/TAVOLogCollection.h"

#include <QDialog>

class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TAVOLogCollectionPanel : public QDialog {
    Q_OBJECT
public:
    explicit TAVOLogCollectionPanel(const QList<TAVOLogCollection::Log>& logs, QWidget* parent = nullptr);

    QListWidget* fileList() const { return m_files; }
    QPlainTextEdit* textView() const { return m_text; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void showFile(int row);

    QList<TAVOLogCollection::Log> m_logs;
    QListWidget* m_files = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
};
