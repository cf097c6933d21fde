#pragma once
// Screenshots for a person to judge, taken only when LYRWELL_SCREENSHOT names an output prefix (run on a
// real display: QT_QPA_PLATFORM=xcb under Xvfb); LYRWELL_SCREENSHOT_DARK=1 takes them in a dark palette.
#include "controls/QKNSButtonCellAdditions.h"

#include <QApplication>
#include <QColor>
#include <QElapsedTimer>
#include <QPalette>
#include <QProcess>
#include <QStyleFactory>

// The output prefix; empty when no screenshots are wanted.
inline QString screenshotPrefix()
{
    return qEnvironmentVariable("LYRWELL_SCREENSHOT");
}

// Switches to a dark palette when asked to; in either palette the windows are drawn in the style the
// program installs at start-up, over the base style.
inline void applyScreenshotPalette()
{
    if (qEnvironmentVariable("LYRWELL_SCREENSHOT_DARK") != QLatin1String("1")) {
        QKNSButtonCellAdditions::load();
        return;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 60));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(42, 110, 200));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Link, QColor(110, 170, 255));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    QApplication::setPalette(dark);
    QKNSButtonCellAdditions::load();
}

// As applyScreenshotPalette(), the dark palette whole as dark desktop themes give it, disabled colours
// and bevels included, so that disabled menu items show as a user of such a theme sees them.
inline void applyWholeScreenshotPalette()
{
    applyScreenshotPalette();
    if (qEnvironmentVariable("LYRWELL_SCREENSHOT_DARK") != QLatin1String("1"))
        return;
    QPalette dark(QColor(60, 60, 60), QColor(45, 45, 45));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(group, role, QColor(230, 230, 230));
        dark.setColor(group, QPalette::Base, QColor(30, 30, 30));
        dark.setColor(group, QPalette::AlternateBase, QColor(40, 40, 40));
        dark.setColor(group, QPalette::Highlight, QColor(42, 110, 200));
        dark.setColor(group, QPalette::HighlightedText, Qt::white);
        dark.setColor(group, QPalette::Link, QColor(110, 170, 255));
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(125, 125, 125));
    dark.setColor(QPalette::Disabled, QPalette::Base, QColor(40, 40, 40));
    QApplication::setPalette(dark);
}

// Lets the windows settle, then captures the whole screen.
inline void captureScreen(const QString& path)
{
    QElapsedTimer settle;
    settle.start();
    while (!settle.hasExpired(800))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
}
