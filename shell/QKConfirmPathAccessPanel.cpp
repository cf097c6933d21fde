/*
 * Asks the user to confirm access to a path by choosing it in an open panel. Both ways in, the
 * free function and the panel class, share prepare(), which gives a QFileDialog its texts, its
 * message and a proxy model that greys out items a callback refuses. They then point the dialog at
 * the item, run it modally and turn Accept or Cancel into the answer. The free function first
 * returns early for an accessible item and keeps a user default unchanged around the panel; the
 * class does neither.
 */
#include "shell/QKConfirmPathAccessPanel.h"

#include "foundation/QKLog.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaults.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <functional>

namespace {

const QString kLastRootDirectory = QStringLiteral("NSNavLastRootDirectory");

QString macKitText(const char* english)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(english), QString(), QStringLiteral("QuorilMacKit"));
}

// Items the chooser answers no to are shown greyed and cannot be chosen.
class EnableFilter : public QSortFilterProxyModel {
public:
    EnableFilter(std::function<bool(const QString&)> enable, QObject* parent)
        : QSortFilterProxyModel(parent), m_enable(std::move(enable)) {}
    // Called by the views for each item they draw or select, so the callback runs often and should
    // stay cheap.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        // With another source model the path stays empty and the item keeps its normal flags.
        const QString path = files ? files->filePath(mapToSource(index)) : QString();
        if (!path.isEmpty() && !m_enable(path))
            f &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return f;
    }

private:
    std::function<bool(const QString&)> m_enable;
};

// A project package is a folder that the program treats as one document: it is chosen from its parent
// folder like a file. (Folders here can only be chosen in folder mode, packages included.)
bool isFilePackage(const QFileInfo& info)
{
    return info.isDir() && info.suffix().compare(QLatin1String("lyrproj"), Qt::CaseInsensitive) == 0;
}

void prepare(QFileDialog& panel, const QString& message, std::function<bool(const QString&)> enable)
{
    // Comes first: the proxy model and the grid layout used below belong to Qt's own dialog, and a
    // native one would offer neither.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setWindowTitle(macKitText("Allow Access"));
    panel.setLabelText(QFileDialog::Accept, macKitText("Allow"));
    // The panel owns the filter, and the filter holds the callback, so whatever the callback
    // captures must last as long as the panel.
    panel.setProxyModel(new EnableFilter(std::move(enable), &panel));
    auto* label = new QLabel(message, &panel);
    label->setObjectName(QStringLiteral("messageField"));
    label->setWordWrap(true);
    // A new last row across all columns puts the message below the dialog's own controls.
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

// --- The chooser -------------------------------------------------------------------------------------------

QKSandboxConfirmFilePathDelegate::QKSandboxConfirmFilePathDelegate(const QString& filePath)
    : m_filePath(filePath)
{
    const QFileInfo info(filePath);
    const QString component = info.fileName();
    // Cuts the leading dot and the seven characters of ".icloud": ".Song.txt.icloud" has 16
    // characters, so 8 are kept from index 1, giving "Song.txt". A length above 8 leaves at least
    // one character for the name.
    if (component.startsWith(u'.') && component.endsWith(QLatin1String(".icloud")) && component.size() > 8)
        m_evictedFilePath = info.dir().filePath(component.mid(1, component.size() - 1 - 7));
}

bool QKSandboxConfirmFilePathDelegate::panelShouldEnableURL(const QString& path) const
{
    // Without a path there is nothing to compare with, so every item is enabled.
    if (m_filePath.isEmpty())
        return true;
    if (TAVOFileManager_Category::fileReferencedAtPath(path, m_filePath))
        return true;
    return !m_evictedFilePath.isEmpty() && TAVOFileManager_Category::fileReferencedAtPath(path, m_evictedFilePath);
}

bool QKConfirmSandboxAccessToPath(const QString& path, const QString& message)
{
    if (TAVOFileManager_Category::isAccessibleFileAtPath(path))
        return true;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Read before the panel exists, since running it may change the default; written back below
    // after either answer.
    const QVariant lastRoot = defaults.objectForKey(kLastRootDirectory);

    QFileDialog panel;
    // A null message selects the standard text; an empty one that is not null is shown as given.
    const QString text = !message.isNull()
                             ? message
                             : platform::stringWithFormat(macKitText("%@ needs to access this item.  Click Allow to continue."),
                                                          platform::Bundle::main().name());
    // Shared ownership lets the callback be copied into the filter and keeps the delegate alive as
    // long as the filter needs it.
    auto delegate = std::make_shared<QKSandboxConfirmFilePathDelegate>(path);
    prepare(panel, text, [delegate](const QString& p) { return delegate->panelShouldEnableURL(p); });
    const QFileInfo info(path);
    // A path that does not exist keeps QFileDialog's default mode and takes the branch below that
    // opens the parent folder with the name filled in.
    if (info.exists())
        panel.setFileMode(info.isDir() ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (info.isDir()) {
        panel.setDirectory(path);
    } else {
        panel.setDirectory(info.absolutePath());
        panel.selectFile(info.fileName());
    }
    const bool allowed = panel.exec() == QDialog::Accepted;
    if (!allowed)
        QKLog(QStringLiteral("Someone denied access to %@."), path);
    defaults.setObject(kLastRootDirectory, lastRoot);
    return allowed;
}

// --- The panel class ---------------------------------------------------------------------------------------

QKConfirmPathAccessPanel::QKConfirmPathAccessPanel(QWidget* parent)
    : QFileDialog(parent)
{
}

bool QKConfirmPathAccessPanel::confirmPathAccess(const QString& path)
{
    QKConfirmPathAccessPanel panel;
    return panel.runModalForPath(path);
}

bool QKConfirmPathAccessPanel::panelShouldEnableURL(const QString& path) const
{
    return m_filePathToConfirm.isEmpty() || TAVOFileManager_Category::fileReferencedAtPath(path, m_filePathToConfirm);
}

bool QKConfirmPathAccessPanel::runModalForPath(const QString& path)
{
    // Set before the panel runs, because the filter compares items with it; while it is empty
    // every item is enabled.
    m_filePathToConfirm = path;
    prepare(*this,
            platform::stringWithFormat(macKitText("%@ needs to access this path to continue.  Click Allow to continue."),
                                       platform::Bundle::main().name()),
            [this](const QString& p) { return panelShouldEnableURL(p); });
    const QFileInfo info(path);
    // A folder "Song.lyrproj" still gets Directory mode, but is preselected in its parent, while a
    // plain folder is opened itself.
    const bool plainFolder = info.isDir() && !isFilePackage(info);
    if (info.exists())
        setFileMode(info.isDir() ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (plainFolder) {
        setDirectory(path);
    } else {
        setDirectory(info.absolutePath());
        selectFile(info.fileName());
    }
    const bool allowed = exec() == QDialog::Accepted;
    if (!allowed)
        QKLog(QStringLiteral("The user denied access to %@."), path);
    return allowed;
}
