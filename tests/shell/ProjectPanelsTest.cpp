// The panels that choose a project show packages as documents: listed with the kind "Lyrwell Project",
// opened by a double-click, by Return or by their name, while other folders are entered as usual; the
// save panel of a new project says which package it makes.
#include "shell/LYRDocumentServices.h"
#include "shell/LYRProjectPanels.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class OpenPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // mkpath makes the folders in between too, so the second entry yields both "Folder" and
        // the package in it.
        for (const char* folder : {"A Book.lyrproj", "Folder/Inner.lyrproj"})
            ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QLatin1String(folder))));
        QFile notes(m_dir.filePath(QStringLiteral("notes.txt")));
        // Opening for writing is what creates the file; it stays empty and closes as the object
        // goes out of scope.
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    }
    // Shows a panel on the folder and waits until it lists it.
    std::unique_ptr<LYRProjectOpenPanel> show(const QString& folder)
    {
        auto panel = std::make_unique<LYRProjectOpenPanel>(folder);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        // Called for its wait alone; the view it returns is not needed here.
        view(*panel);
        return panel;
    }
    // Returns the tree when the panel shows its detailed list, otherwise the plain list. It waits
    // for at least one row, so the folder on show must not be empty, or the expectation fails; the
    // view is returned even then.
    static QAbstractItemView* view(LYRProjectOpenPanel& panel)
    {
        auto* tree = panel.findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* list = panel.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QAbstractItemView* shown = tree && tree->isVisible() ? static_cast<QAbstractItemView*>(tree) : list;
        EXPECT_TRUE(waitUntil([&] { return shown->model()->rowCount(shown->rootIndex()) > 0; }));
        return shown;
    }
    // Finds a row by its shown name, asking again until it turns up, because the file model fills
    // in the background. Root and row count are read anew on each try, so a folder entered just
    // before is searched once it is listed. If time runs out, the index returned is invalid.
    static QModelIndex row(LYRProjectOpenPanel& panel, const QString& name)
    {
        QAbstractItemView* shown = view(panel);
        QModelIndex found;
        waitUntil([&] {
            for (int r = 0; r < shown->model()->rowCount(shown->rootIndex()); ++r) {
                const QModelIndex index = shown->model()->index(r, 0, shown->rootIndex());
                if (index.data().toString() == name)
                    found = index;
            }
            return found.isValid();
        });
        return found;
    }
    // Sorted, so that a comparison does not depend on the order in which the view shows the rows.
    static QStringList names(LYRProjectOpenPanel& panel)
    {
        QAbstractItemView* shown = view(panel);
        QStringList list;
        for (int r = 0; r < shown->model()->rowCount(shown->rootIndex()); ++r)
            list.append(shown->model()->index(r, 0, shown->rootIndex()).data().toString());
        list.sort();
        return list;
    }
    // An item view takes a double-click only on the row that was pressed before it, so a plain
    // click goes first. Both go to the viewport, whose coordinates visualRect uses.
    static void doubleClick(LYRProjectOpenPanel& panel, const QModelIndex& index)
    {
        QAbstractItemView* shown = view(panel);
        const QPoint at = shown->visualRect(index).center();
        QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(shown->viewport(), Qt::LeftButton, {}, at);
    }
    // Made absolute so that it can be compared as text with the package the panel reports.
    QString path(const char* relative) const { return QFileInfo(m_dir.filePath(QLatin1String(relative))).absoluteFilePath(); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(OpenPanel, ListsPackagesAsProjectsAndLeavesOtherFilesOut)
{
    auto panel = show(m_dir.path());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Open Project"));
    // The whole list is compared, so notes.txt must be missing and Inner.lyrproj must not show at
    // this level. It is polled because rows may arrive one after another.
    EXPECT_TRUE(waitUntil([&] { return names(*panel) == QStringList({QStringLiteral("A Book.lyrproj"), QStringLiteral("Folder")}); }))
        << names(*panel).join(u',').toStdString();
    const QModelIndex package = row(*panel, QStringLiteral("A Book.lyrproj"));
    const QModelIndex folder = row(*panel, QStringLiteral("Folder"));
    // The kind column: a project, and a plain folder as the desktop calls it.
    EXPECT_TRUE(waitUntil([&] { return package.siblingAtColumn(2).data().toString() == QLatin1String("Lyrwell Project"); }))
        << package.siblingAtColumn(2).data().toString().toStdString();
    // What the desktop calls a folder varies with platform and language, so the test only rules
    // out the project's kind.
    EXPECT_NE(folder.siblingAtColumn(2).data().toString(), QStringLiteral("Lyrwell Project"));
    EXPECT_FALSE(package.data(Qt::DecorationRole).value<QIcon>().isNull());
    panel->reject();
}

TEST_F(OpenPanel, ADoubleClickOnAPackageOpensItAndOnAFolderEntersIt)
{
    auto panel = show(m_dir.path());
    doubleClick(*panel, row(*panel, QStringLiteral("Folder")));
    // The next double-click needs the panel to be inside "Folder", so the test stops here if it
    // never gets there.
    ASSERT_TRUE(waitUntil([&] { return QDir(panel->directory()).dirName() == QLatin1String("Folder"); }));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->chosenPackage().isEmpty());
    doubleClick(*panel, row(*panel, QStringLiteral("Inner.lyrproj")));
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    EXPECT_EQ(panel->result(), QDialog::Accepted);
    EXPECT_EQ(panel->chosenPackage(), path("Folder/Inner.lyrproj"));
}

TEST_F(OpenPanel, ReturnOnASelectedPackageOrItsNameOpensIt)
{
    // An accepted panel is closed, so each way of opening gets a panel of its own.
    for (const bool byName : {false, true}) {
        SCOPED_TRACE(byName ? "name typed" : "row selected");
        auto panel = show(m_dir.path());
        if (byName) {
            auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(field);
            field->setFocus();
            // Typed keys would otherwise be added to whatever the field already holds.
            field->clear();
            QTest::keyClicks(field, QStringLiteral("A Book.lyrproj"));
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QAbstractItemView* shown = view(*panel);
            shown->setFocus();
            // Making the row current also selects it, and Return then goes to the view, not to the
            // name field.
            shown->setCurrentIndex(row(*panel, QStringLiteral("A Book.lyrproj")));
            QTest::keyClick(shown, Qt::Key_Return);
        }
        ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
        EXPECT_EQ(panel->result(), QDialog::Accepted);
        EXPECT_EQ(panel->chosenPackage(), path("A Book.lyrproj"));
    }
}

// Neither "Documents" nor "Missing" exists, so the nearest folder above is the temporary one,
// which has rows for show() to wait for.
TEST_F(OpenPanel, AStartFolderThatIsGoneStartsAtTheNearestOneAboveWithAnEmptyName)
{
    auto panel = show(m_dir.filePath(QStringLiteral("Documents/Missing")));
    // Compared as files, not as text, so two spellings of the same folder count as equal.
    EXPECT_EQ(QFileInfo(panel->directory().absolutePath()), QFileInfo(m_dir.path()));
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->text().isEmpty()) << field->text().toStdString();
    panel->reject();
}

// The panel opens wide enough to show every column of the list whole, the date included, and the
// side bar's places, in the desktop's font and in a larger one (a desktop that sets its own font).
class OpenPanelSize : public OpenPanel, public ::testing::WithParamInterface<int> {
protected:
    // The font belongs to the whole application, so a larger one would carry over into later
    // tests. m_font is filled when the fixture is built, before the test body can change it.
    void TearDown() override { QApplication::setFont(m_font); }
    QFont m_font = QApplication::font();
};

TEST_P(OpenPanelSize, TheOpeningSizeShowsTheColumnsAndTheSideBar)
{
    // 0 keeps the desktop's font. Any larger value is a pixel size, set before the panel is made
    // so that its opening size has to allow for it.
    if (GetParam() > 0) {
        QFont larger = m_font;
        larger.setPixelSize(GetParam());
        QApplication::setFont(larger);
    }
    auto panel = show(m_dir.path());
    const QModelIndex package = row(*panel, QStringLiteral("A Book.lyrproj"));
    // Column 3 holds the date. Its text can come late, and widths measured before then would prove
    // nothing about it.
    ASSERT_TRUE(waitUntil([&] { return !package.siblingAtColumn(3).data().toString().isEmpty(); }));
    QCoreApplication::processEvents();
    auto* tree = panel->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(tree && tree->isVisible());
    QHeaderView* header = tree->header();
    int columns = 0;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section))
            continue;
        SCOPED_TRACE(header->model()->headerData(section, Qt::Horizontal).toString().toStdString());
        // The call goes through the base class because QTreeView makes sizeHintForColumn
        // protected. The wider of contents and heading decides.
        const int needed = std::max(static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(section), header->sectionSizeHint(section));
        EXPECT_GE(header->sectionSize(section), needed) << "cut off: " << package.siblingAtColumn(section).data().toString().toStdString();
        columns += header->sectionSize(section);
    }
    // Columns can each be whole and still need scrolling sideways, so their sum is checked against
    // the visible width as well.
    EXPECT_LE(columns, tree->viewport()->width()) << "the columns run past the list";
    auto* sidebar = panel->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
    ASSERT_TRUE(sidebar);
    EXPECT_GE(sidebar->viewport()->width(), sidebar->sizeHintForColumn(0)) << "the side bar's places are cut off";
    panel->reject();
}

// The parameter becomes part of the test's name: 0 gives "DesktopFont", 15 gives "Pixels15".
INSTANTIATE_TEST_SUITE_P(Fonts, OpenPanelSize, ::testing::Values(0, 15),
                         [](const auto& p) { return p.param ? "Pixels" + std::to_string(p.param) : std::string("DesktopFont"); });

TEST(NewProjectPanel, SaysWhichPackageIsMadeAsTheNameIsTyped)
{
    QTemporaryDir dir;
    LYRSavePanelOptions options;
    options.directory = dir.path();
    options.title = QStringLiteral("Create Project");
    options.prompt = QStringLiteral("Create");
    options.nameLabel = QStringLiteral("Project:");
    options.name = QStringLiteral("Untitled");
    options.newProject = true;
    QStringList seen;
    // runSavePanel blocks until the panel closes, so the typing and reading are queued beforehand
    // and run inside the panel's own event loop.
    QTimer::singleShot(0, [&] {
        QWidget* panel = QApplication::activeModalWidget();
        ASSERT_TRUE(panel);
        auto* label = panel->findChild<QLabel*>(QStringLiteral("newProjectPackageLabel"));
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(label && field);
        // Read before any typing, so it shows what the label says for the name given in the
        // options.
        seen.append(label->text());
        field->clear();
        QTest::keyClicks(field, QStringLiteral("My Book"));
        seen.append(label->text());
        // Escape cancels the panel, which lets runSavePanel return, with an empty result.
        QTest::keyClick(field, Qt::Key_Escape);
    });
    EXPECT_TRUE(LYRDocumentServices::shared().runSavePanel(options).isEmpty());
    // Two entries mean that the queued steps ran through; without them the at() calls below would
    // be out of range.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen.at(0).contains(QStringLiteral("\u201cUntitled.lyrproj\u201d"))) << seen.at(0).toStdString();
    // Only "My Book" was typed, so the label itself must supply the ending.
    EXPECT_TRUE(seen.at(1).contains(QStringLiteral("\u201cMy Book.lyrproj\u201d"))) << seen.at(1).toStdString();
    EXPECT_TRUE(seen.at(1).contains(QStringLiteral("package")));
}
