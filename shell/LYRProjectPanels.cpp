#include "shell/LYRProjectPanels.h"

#include "platform/apps/DockTile.h"
#include "shell/LYRAudioBookProject.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeView>

namespace {
QString packageSuffix()
{
    return LYRAudioBookProject::kPackageExtension;
}
} // namespace

LYRProjectIconProvider::LYRProjectIconProvider()
    : m_projectIcon(QPixmap::fromImage(platform::DockTile::applicationIconImage()))
{
}

bool LYRProjectIconProvider::isProjectPackage(const QFileInfo& info)
{
    return info.isDir() && info.suffix().compare(packageSuffix(), Qt::CaseInsensitive) == 0;
}

QIcon LYRProjectIconProvider::icon(const QFileInfo& info) const
{
    if (isProjectPackage(info) && !m_projectIcon.isNull())
        return m_projectIcon;
    return QFileIconProvider::icon(info);
}

QString LYRProjectIconProvider::type(const QFileInfo& info) const
{
    return isProjectPackage(info) ? projectKind() : QFileIconProvider::type(info);
}

QString LYRProjectIconProvider::projectKind()
{
    return QObject::tr("Lyrwell Project");
}

// --- Open panel ------------------------------------------------------------------------------------------

namespace {
// The folder itself when it exists, else the nearest folder above it that does (a start folder that
// is missing would end up in the name field).
QString existingFolder(const QString& folder)
{
    QDir dir(folder.isEmpty() ? QDir::homePath() : folder);
    while (!dir.exists() && !dir.isRoot())
        dir.setPath(QFileInfo(dir.absolutePath()).absolutePath());
    return dir.absolutePath();
}
} // namespace

LYRProjectOpenPanel::LYRProjectOpenPanel(const QString& startFolder, QWidget* parent)
    : QFileDialog(parent, tr("Open Project"), existingFolder(startFolder))
{
    setObjectName(QStringLiteral("openProjectPanel"));
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setIconProvider(&m_icons);
    // Packages are folders, which the panel always lists; plain files are not projects.
    setNameFilter(tr("Lyrwell Projects (*.%1)").arg(packageSuffix()));
    setLabelText(QFileDialog::Accept, tr("Open"));
    setLabelText(QFileDialog::FileName, tr("Project:"));
    // Wide enough for the kind column to read "Lyrwell Project".
    resize(sizeHint().expandedTo(QSize(760, 460)));
    if (auto* details = findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const int kind = details->fontMetrics().horizontalAdvance(LYRProjectIconProvider::projectKind());
        details->header()->resizeSection(0, 280);
        details->header()->resizeSection(2, std::max(details->header()->sectionSize(2), kind + 24));
    }
    // A double-click or Return on a package enters it like any folder: entering one chooses it.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        if (LYRProjectIconProvider::isProjectPackage(QFileInfo(folder)))
            choose(folder);
    });
}

void LYRProjectOpenPanel::accept()
{
    // The name field or the selection names a package: that is the choice (the panel would enter it).
    const QStringList files = selectedFiles();
    if (files.size() == 1 && LYRProjectIconProvider::isProjectPackage(QFileInfo(files.constFirst()))) {
        choose(files.constFirst());
        return;
    }
    QFileDialog::accept();
}

void LYRProjectOpenPanel::choose(const QString& package)
{
    if (!m_chosen.isEmpty())
        return;
    m_chosen = QFileInfo(package).absoluteFilePath();
    QDialog::done(QDialog::Accepted);
}

QString LYRProjectOpenPanel::run(const QString& startFolder)
{
    LYRProjectOpenPanel panel(startFolder);
    if (panel.exec() != QDialog::Accepted)
        return QString();
    return panel.chosenPackage();
}

// --- Save panel of a new project -------------------------------------------------------------------------

void LYRExplainNewProjectPackage(QFileDialog* panel)
{
    auto* grid = qobject_cast<QGridLayout*>(panel->layout());
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!grid || !field)
        return;
    auto* label = new QLabel(panel);
    label->setObjectName(QStringLiteral("newProjectPackageLabel"));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    const auto explain = [label](const QString& typed) {
        QString name = QFileInfo(typed.trimmed()).fileName();
        const QString suffix = QLatin1Char('.') + packageSuffix();
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
        if (name.isEmpty())
            name = QObject::tr("NAME");
        label->setText(QObject::tr("Lyrwell makes the project package \u201c%1%2\u201d in this folder. It holds the book and a copy of "
                                   "all its audio.")
                           .arg(name, suffix));
    };
    explain(field->text());
    QObject::connect(field, &QLineEdit::textChanged, label, explain);
    grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    // Kept for the run: the panel does not own its icon provider.
    static LYRProjectIconProvider* const icons = new LYRProjectIconProvider;
    panel->setIconProvider(icons);
    panel->setNameFilter(QObject::tr("Lyrwell Projects (*.%1)").arg(packageSuffix()));
}
