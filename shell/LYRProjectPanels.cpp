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
#include <QDateTime>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <algorithm>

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
    fitColumnsAndSideBar();
    // A double-click or Return on a package enters it like any folder: entering one chooses it.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& folder) {
        if (LYRProjectIconProvider::isProjectPackage(QFileInfo(folder)))
            choose(folder);
    });
}

namespace {

// How wide the view's cells must be to show the text whole: the text and the style's margins on
// either side of it, as the views' cells lay it out.
int cellWidth(const QAbstractItemView* view, const QString& text)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->fontMetrics().horizontalAdvance(text) + 2 * margin + 2;
}

// The widest modification date the list can show: the locale's short form, as the file model writes
// it, of a late day of every month.
int widestDateWidth(const QAbstractItemView* view)
{
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, cellWidth(view, QLocale::system().toString(QDateTime(QDate(2000, month, 28), QTime(20, 58, 58)),
                                                                               QLocale::ShortFormat)));
    return widest;
}

} // namespace

// The panel opens wide enough for the side bar's places and the list's columns, the kind ("Lyrwell
// Project") and the date whole, in whatever font the desktop sets; never wider than the screen. Wider
// columns that the user left last time stay.
void LYRProjectOpenPanel::fitColumnsAndSideBar()
{
    auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* sidebar = findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter"));
    const QScreen* shownOn = screen();
    const QSize available = shownOn ? shownOn->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize size = sizeHint().expandedTo(QSize(760, 460));
    if (details && sidebar && splitter) {
        QHeaderView* header = details->header();
        const auto fit = [header](int section, int content) {
            const int width = std::max({header->sectionSize(section), header->sectionSizeHint(section), content});
            header->resizeSection(section, width);
            return header->isSectionHidden(section) ? 0 : width;
        };
        int others = fit(1, cellWidth(details, QLocale::system().formattedDataSize(1023 * 1024 * 1024 + 1)));
        others += fit(2, std::max(cellWidth(details, LYRProjectIconProvider::projectKind()), cellWidth(details, tr("Folder"))));
        others += fit(3, widestDateWidth(details));
        // The places, within reason: a long folder name may be shortened rather than crowd the list.
        const int places = std::min(sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 4,
                                    16 * fontMetrics().averageCharWidth() + 60);
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        const int around = places + splitter->handleWidth() + 2 * details->frameWidth() +
                           details->verticalScrollBar()->sizeHint().width() + 4 + margins.left() + margins.right();
        // The names take what the screen leaves, down to a width that still reads; they are shortened
        // in the middle where they do not fit.
        const int name = std::clamp(available.width() - around - others, 160, std::max(header->sectionSize(0), 280));
        header->resizeSection(0, name);
        const int columns = others + (header->isSectionHidden(0) ? 0 : name);
        size.setWidth(std::max(size.width(), around + columns));
        splitter->setSizes({places, size.width() - margins.left() - margins.right() - places - splitter->handleWidth()});
    }
    resize(size.boundedTo(available));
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
