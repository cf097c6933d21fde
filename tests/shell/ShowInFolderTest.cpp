// Where no file manager shows a folder, the user is told so with the folder's path: "The folder is:"
// stands on a line of its own, whole, and the path follows it on lines of its own, however long it is.
#include "shell/QKAlert.h"
#include "shell/QKShowInFolder.h"
#include "support/FakeDesktop.h"
#include "support/ModalRun.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The message's lines as the view lays them out.
QStringList laidOutLines(const QTextEdit* view)
{
    QStringList lines;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.append(block.text().mid(line.textStart(), line.textLength()).trimmed());
        }
    }
    return lines;
}

struct FolderCase {
    const char* name;
    const char* folder; // inside the test's own folder
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShowInFolderWithoutAFileManager : public testing::TestWithParam<FolderCase> {};

TEST_P(ShowInFolderWithoutAFileManager, TheFolderIsNamedOnLinesOfItsOwn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QString::fromUtf8(GetParam().folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    FakeDesktop desktop;
    desktop.opens = false;
    QStringList lines;
    whileModalRuns([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* alert = qobject_cast<QKAlertWindow*>(widget);
            if (!alert || !alert->isVisible())
                continue;
            if (const auto* view = alert->findChild<QTextEdit*>())
                lines = laidOutLines(view);
            QTest::keyClick(alert, Qt::Key_Return);
            return;
        }
    });
    EXPECT_FALSE(QKShowInFolder(folder));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    const qsizetype label = lines.indexOf(QStringLiteral("The folder is:"));
    ASSERT_GE(label, 0) << "\"The folder is:\" is broken over lines: " << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(lines.mid(label + 1).join(QString()).remove(u' '), QString(folder).remove(u' '))
        << "the path does not follow on lines of its own: " << lines.join(QStringLiteral(" | ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ShowInFolderWithoutAFileManager,
    testing::Values(FolderCase{"Short", "Books"},
                    FolderCase{"LongWithSpaces", "My Audiobooks/Finished Books From The Long Winter Evenings/Part Two"},
                    FolderCase{"LongInOneWord", "AudiobooksFinishedDuringTheLongWinterEveningsPartTwoAndThree"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
