// The add's progress sheet names the file being added: "Adding" and the file's path in the curly
// quotation marks the program's other messages use, whatever quotes the name holds itself.
#include "AddingFixtures.h"
#include "projectwindow/LYRAddFilesProgressSheet.h"
#include "projectwindow/LYRAudioBookController.h"

#include <QTimer>

namespace {

TEST_F(AddingTest, TheProgressNamesTheFileBeingAddedBetweenQuotationMarks)
{
    const QStringList files{tone(QStringLiteral("A \"Quoted\" Chapter.mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 0.5),
                            tone(QStringLiteral("Second.mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame")}, 0.5)};
    // What the sheet says whenever the run lets the window draw.
    QStringList shown;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* sheet = controller->window()->findChild<LYRAddFilesProgressSheet*>())
            if (!sheet->step().isEmpty() && !shown.contains(sheet->step()))
                shown.append(sheet->step());
    });
    watch.start();
    controller->adding().addFiles(files);
    watch.stop();
    EXPECT_EQ(chapterNames().size(), 2);
    ASSERT_FALSE(shown.isEmpty()) << "the sheet named no file";
    for (const QString& step : std::as_const(shown)) {
        SCOPED_TRACE(step.toStdString());
        EXPECT_TRUE(step == QStringLiteral("Adding \u201c%1\u201d").arg(files.at(0)) || step == QStringLiteral("Adding \u201c%1\u201d").arg(files.at(1)));
    }
}

} // namespace
