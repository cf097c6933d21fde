/*
 * Builds a modal dialog that lets the user read each log before deciding whether to keep the
 * archive. The constructor fills the list from the logs in order, and a change of the current row
 * leads to showFile, which looks the text up in m_logs by the same row number. Nothing is written
 * here: the caller learns the answer from the dialog's result, accepted or rejected.
 */
#include "shell/TAVOLogCollectionPanel.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TAVOLogCollectionPanel::TAVOLogCollectionPanel(const QList<TAVOLogCollection::Log>& logs, QWidget* parent)
    : QDialog(parent), m_logs(logs)
{
    setObjectName(QStringLiteral("logCollectionPanel"));
    setWindowTitle(tr("Collect Recent Log Messages"));
    setModal(true);

    auto* statement = new QLabel(tr("These are the log messages the archive will hold."), this);
    QFont bold = statement->font();
    bold.setBold(true);
    statement->setFont(bold);
    auto* message = new QLabel(tr("Only the messages Lyrwell itself wrote while you used it, from the last day. Look them "
                                  "over before you send the archive to anyone: they may name your files and folders."),
                               this);
    message->setWordWrap(true);

    m_files = new QListWidget(this);
    m_files->setObjectName(QStringLiteral("logCollectionFiles"));
    // One item per log, in the order of m_logs: showFile uses the row as an index into it, so
    // sorting the list would show the wrong text.
    for (const TAVOLogCollection::Log& log : logs)
        m_files->addItem(QStringLiteral("%1 (%2)").arg(log.name, QLocale().formattedDataSize(log.text.size())));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("logCollectionText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_files);
    split->addWidget(m_text);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 3);
    split->setChildrenCollapsible(false);

    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_save = buttons->addButton(tr("Save…"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("logCollectionSaveButton"));
    m_save->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(statement);
    layout->addWidget(message);
    layout->addWidget(split, 1);
    layout->addWidget(buttons);

    connect(m_files, &QListWidget::currentRowChanged, this, &TAVOLogCollectionPanel::showFile);
    // Comes after the connection, so that the change from no row to row 0 fills the text view.
    // With no logs there is no row to select and the view stays empty.
    m_files->setCurrentRow(0);
    resize(760, 460);
}

void TAVOLogCollectionPanel::showFile(int row)
{
    // Row -1 means no current item and clears the view. Bytes that are not valid UTF-8 show as
    // replacement characters, while m_logs keeps them as they were.
    m_text->setPlainText(row >= 0 && row < m_logs.size() ? QString::fromUtf8(m_logs.at(row).text) : QString());
}
