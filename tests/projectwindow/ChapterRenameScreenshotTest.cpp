// Screenshots of the Rename Chapters window for a person to judge, taken only when LYRWELL_SCREENSHOT
// names an output prefix (run on a real display: QT_QPA_PLATFORM=xcb under Xvfb); LYRWELL_SCREENSHOT_DARK=1
// takes them in a dark palette.
#include "ChapterRenameFixtures.h"
#include "support/Screenshot.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <limits>

namespace {

TEST_F(ChapterRenameTest, Screenshots)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    auto b = makeNamedBook(12, QStringLiteral("The Long Voyage"));
    b->chapters()[5]->setName(QStringLiteral("A Letter from Home, Read Aloud by the Harbour Master on a Stormy Night"));
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%bt, part %c# of %cc: %cn"));
    options.insert(LYRChapterRenameNumberLengthEnabledKey, true);
    options.insert(LYRChapterRenameNumberLengthKey, 2);
    showFor(b, {1, 5, 11}, options);
    runWith([&] {
        // The number chip selected in the focused field.
        QTextCursor cursor(field->document());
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
        tooLong.insert(LYRChapterRenameFormatKey, QStringLiteral("%cn").repeated(40));
        controller->setOptions(tooLong);
        captureScreen(prefix + QStringLiteral("-toolong.png"));

        QVariantMap pastTheTop = options;
        pastTheTop.insert(LYRChapterRenameNumbersStartKey, std::numeric_limits<qint64>::max() - 4);
        controller->setOptions(pastTheTop);
        captureScreen(prefix + QStringLiteral("-pastthetop.png"));
        controller->cancel_Button();
    });
}

} // namespace
