#include "projectwindow/LYRAddFilesPanel.h"

#include "projectwindow/LYRAudioBookOutlineHost.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QTreeView>
#include <algorithm>

LYRAddFilesPanel::LYRAddFilesPanel(QWidget* parent)
    : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(tr("Add Files"));
    m_addTitle = tr("Add");
    setLabelText(QFileDialog::Accept, m_addTitle);
    setWindowModality(Qt::ApplicationModal);
    // What the add reads first; the formats are many, so the filter shows its name only.
    setNameFilters({tr("Audio, Video and Archives (%1)").arg(LYRAudioBookOutlineHost::openableFileNamePatterns().join(u' ')),
                    tr("All Files (*)")});
    setOption(QFileDialog::HideNameFilterDetails);
    // The dialog calls its button "Open" while a folder is selected, meaning "go into it"; here the
    // button adds the folder, so its name is put back after every change the dialog reacts to.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(findChild<QListView*>(QStringLiteral("listView"))),
                                    static_cast<QAbstractItemView*>(findChild<QTreeView*>(QStringLiteral("treeView")))})
        if (view && view->selectionModel())
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &LYRAddFilesPanel::keepAddTitle);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        connect(name, &QLineEdit::textChanged, this, &LYRAddFilesPanel::keepAddTitle);
        // The dialog fills the field from the list's selection only while the field has no focus;
        // what changes it with the focus in it was typed (or completed from typing).
        connect(name, &QLineEdit::textEdited, this, [this] { m_nameTyped = true; });
        connect(name, &QLineEdit::textChanged, this, [this, name] {
            if (!name->hasFocus())
                m_nameTyped = false;
        });
    }
    connect(this, &QFileDialog::directoryEntered, this, &LYRAddFilesPanel::keepAddTitle);
    // Size, kind and date are read whole; the name takes what is left, and the panel starts wide enough.
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView")); details && details->header()) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    resize(std::max(width(), 760), std::max(height(), 440));
}

void LYRAddFilesPanel::keepAddTitle()
{
    if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        if (QPushButton* button = box->button(QDialogButtonBox::Open))
            button->setText(m_addTitle);
}

QAbstractItemView* LYRAddFilesPanel::itemView() const
{
    auto* list = findChild<QListView*>(QStringLiteral("listView"));
    auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details && (!list || viewMode() == QFileDialog::Detail))
        return details;
    return list;
}

QString LYRAddFilesPanel::typedFolder(const QString& typed) const
{
    // Several names are quoted; they are the dialog's to resolve.
    if (typed.contains(u'"'))
        return {};
    QString path = typed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path.replace(0, 1, QDir::homePath());
    const QFileInfo info(directory().absoluteFilePath(path));
    return info.isDir() ? QDir::cleanPath(info.absoluteFilePath()) : QString();
}

QStringList LYRAddFilesPanel::chosenPaths() const
{
    return m_chosen.isEmpty() ? selectedFiles() : m_chosen;
}

void LYRAddFilesPanel::accept()
{
    // The name field's completion list is a pop-up that takes every key and click while it shows: left
    // up over the panel's message or after the panel, nothing else could be answered.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && name->completer())
        name->completer()->popup()->hide();
    m_chosen.clear();
    QAbstractItemView* view = itemView();
    // A typed name is resolved as in every file dialog: a folder opens, a file is taken. The list's
    // selection follows the typing, folders passed on the way to a full path included, so the typed
    // text alone says what was meant.
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); name && m_nameTyped && !name->text().isEmpty()) {
        if (const QString folder = typedFolder(name->text()); !folder.isEmpty()) {
            setDirectory(folder);
            name->clear();
            return;
        }
        if (view && view->selectionModel())
            view->selectionModel()->clearSelection();
        QFileDialog::accept();
        return;
    }
    // Only what the list shows counts: a row selected in another folder is not the user's choice.
    if (view && view->selectionModel()) {
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            if (index.parent() == view->rootIndex())
                m_chosen.append(index.data(QFileSystemModel::FilePathRole).toString());
    }
    m_chosen.removeAll(QString());
    // Nothing selected in the list: a typed name, which the dialog itself resolves (a folder opens).
    if (m_chosen.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    QDialog::accept();
}
