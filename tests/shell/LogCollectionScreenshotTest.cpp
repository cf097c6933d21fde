// A screenshot of what the log archive will hold, shown before it is saved, for a person to judge (see
// support/Screenshot.h). Taken only when LYRWELL_SCREENSHOT names an output prefix, on a real display.
#include "shell/TAVOLogCollectionPanel.h"
#include "support/Screenshot.h"

#include <QListWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(LogCollectionScreenshot, WhatTheArchiveHolds)
{
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    QByteArray journal;
    for (int i = 0; i < 40; ++i)
        journal += "2026-12-18T03:" + QByteArray::number(10 + i) + ":07.120+00:00 lyrwell[4242]: Opened “/home/me/Books/Long Book "
                   + QByteArray::number(i) + ".lyrproj” with 12 chapters in 0.4 s\n";
    const QList<TAVOLogCollection::Log> logs{
        {QStringLiteral("Lyrwell.log"), "2026-12-18T04:01:00.000+00:00  Build finished: 3 parts written\n"},
        {QStringLiteral("journal.log"), journal}};
    TAVOLogCollectionPanel panel(logs);
    QTimer::singleShot(0, &panel, [&panel] {
        panel.fileList()->setCurrentRow(1);
        captureScreen(screenshotPrefix() + QStringLiteral("-logcollection.png"));
        panel.reject();
    });
    EXPECT_EQ(panel.exec(), QDialog::Rejected);
}

} // namespace
