// Screenshots of the details pane for each kind of selection and while a preview plays, for a person to
// judge; taken only when LYRWELL_SCREENSHOT names an output prefix (run on a real display:
// QT_QPA_PLATFORM=xcb under Xvfb); LYRWELL_SCREENSHOT_DARK=1 takes them in a dark palette.
#include "InspectorFixtures.h"
#include "support/Screenshot.h"

#include <QPainter>

namespace {

TEST_F(InspectorTest, Screenshots)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    ScopedFakeAudioSink sink;
    sink.record->capacity = 0; // a preview stays playing
    openChapters();
    QImage art(300, 300, QImage::Format_RGB32);
    art.fill(QColor(40, 90, 160));
    {
        QPainter painter(&art);
        painter.fillRect(QRect(40, 40, 220, 220), QColor(240, 200, 60));
    }
    chapterNamed(QStringLiteral("Chapter 2"))->setImage(art);

    const QList<std::pair<const char*, QStringList>> shots = {
        {"nothing", {}},
        {"chapter", {QStringLiteral("Chapter 1")}},
        {"chapter-image", {QStringLiteral("Chapter 2")}},
        {"chapters", {QStringLiteral("Chapter 1"), QStringLiteral("Chapter 3")}},
        {"file", {QStringLiteral("c1f2")}},
        {"files", {QStringLiteral("c1f2"), QStringLiteral("c3f1")}},
        {"mixed", {QStringLiteral("Chapter 1"), QStringLiteral("c3f1")}},
    };
    for (const auto& [name, selected] : shots) {
        selectNames(selected);
        captureScreen(prefix + QStringLiteral("-inspector-%1.png").arg(QString::fromLatin1(name)));
    }
    selectNames({QStringLiteral("Chapter 2")});
    QTest::mouseClick(pane->chapter_Preview_Button, Qt::LeftButton);
    captureScreen(prefix + QStringLiteral("-inspector-playing.png"));
    inspector->preview_Reset();
    sink.record->refuseStart = true;
    QTest::mouseClick(pane->chapter_Preview_Button, Qt::LeftButton);
    captureScreen(prefix + QStringLiteral("-inspector-nooutput.png"));
}

} // namespace
