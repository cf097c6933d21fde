// Screenshots of the Rename Chapters window for a person to judge, taken only when LYRWELL_SCREENSHOT
// names an output prefix (run on a real display: QT_QPA_PLATFORM=xcb under Xvfb); LYRWELL_SCREENSHOT_DARK=1
// takes them in a dark palette.
#include "ChapterRenameFixtures.h"
#include "support/Screenshot.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <limits>

namespace {

// All five pictures come from one modal run: the action changes the open window between captures
// through setOptions, then presses Cancel so that runWith returns. Without that call the run would
// last until the fail-safe timer fires.
TEST_F(ChapterRenameTest, Screenshots)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    auto b = makeNamedBook(12, QStringLiteral("The Long Voyage"));
    // Position 5 is the middle one of the three chosen below, so this 70-character name feeds the
    // second example line.
    b->chapters()[5]->setName(QStringLiteral("A Letter from Home, Read Aloud by the Harbour Master on a Stormy Night"));
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%bt, part %c# of %cc: %cn"));
    options.insert(LYRChapterRenameNumberLengthEnabledKey, true);
    options.insert(LYRChapterRenameNumberLengthKey, 2);
    showFor(b, {1, 5, 11}, options);
    runWith([&] {
        // The number chip selected in the focused field.
        QTextCursor cursor(field->document());
        // A chip counts as one character: the Title chip is character 0, ", part " fills 1 to 7,
        // and the number chip is character 8.
        cursor.setPosition(8);
        cursor.setPosition(9, QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);
        captureScreen(prefix + QStringLiteral("-rename.png"));

        ui->presetButton->showPopup();
        captureScreen(prefix + QStringLiteral("-presets.png"));
        ui->presetButton->hidePopup();

        QVariantMap empty = options;
        empty.insert(LYRChapterRenameFormatKey, QStringLiteral("  "));
        controller->setOptions(empty);
        captureScreen(prefix + QStringLiteral("-empty.png"));

        QVariantMap tooLong = options;
        // The pattern itself has just 120 characters, but 40 copies of the 70-character name make
        // 2800, above the 1000 a name may have.
        tooLong.insert(LYRChapterRenameFormatKey, QStringLiteral("%cn").repeated(40));
        controller->setOptions(tooLong);
        captureScreen(prefix + QStringLiteral("-toolong.png"));

        QVariantMap pastTheTop = options;
        // A chapter's number is the start plus its position: position 1 still fits at the maximum
        // minus 3, while position 5 would need the maximum plus 1.
        pastTheTop.insert(LYRChapterRenameNumbersStartKey, std::numeric_limits<qint64>::max() - 4);
        controller->setOptions(pastTheTop);
        captureScreen(prefix + QStringLiteral("-pastthetop.png"));
        controller->cancel_Button();
    });
}

// The window after a chip was dragged from its source into the pattern by a real pointer (xdotool on
// the X server): the source chip, still selected, drawn whole.
TEST_F(ChapterRenameTest, ScreenshotAfterADrag)
{
    const QString prefix = screenshotPrefix();
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (prefix.isEmpty() || xdotool.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set, or no X server with xdotool";
    applyScreenshotPalette();
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("Part "));
    showFor(makeNamedBook(3, QStringLiteral("The Long Voyage")), {0, 1, 2}, options);
    QTextEdit* source = ui->titleSourceView;
    const QPoint chip = source->viewport()->mapToGlobal(source->viewport()->rect().center());
    const QPoint target = field->viewport()->mapToGlobal(QPoint(field->viewport()->width() - 8, field->viewport()->height() / 2));
    // The X server counts device pixels.
    const double scale = source->devicePixelRatioF();
    const auto at = [scale](const QPoint& p) { return QStringList{QString::number(qRound(p.x() * scale)), QString::number(qRound(p.y() * scale))}; };
    QProcess drag;
    // One xdotool process plays the whole gesture. The 12-pixel step with the button down lets the
    // drag begin at the chip before the long move, and the last one-pixel step gives the target a
    // further move before the release.
    drag.start(xdotool, QStringList{QStringLiteral("mousemove")} + at(chip) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
                            QStringList{QStringLiteral("mousemove")} + at(chip + QPoint(12, 0)) + QStringList{QStringLiteral("mousemove")} +
                            at(target) + QStringList{QStringLiteral("mousemove")} + at(target + QPoint(1, 0)) +
                            QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
    // Polling leaves this thread free to handle the pointer events; a blocking wait for the
    // process would hold up the very window that must answer the drag.
    ASSERT_TRUE(waitUntil([&] { return drag.state() == QProcess::NotRunning; }, 10000));
    // The end of xdotool means just that the input was sent; the drop may be handled later, hence
    // the second wait.
    ASSERT_TRUE(waitUntil([&] { return pattern().contains(QStringLiteral("%bt")); }, 5000)) << pattern().toStdString();
    captureScreen(prefix + QStringLiteral("-after-drag.png"));
    controller->close();
}

} // namespace
