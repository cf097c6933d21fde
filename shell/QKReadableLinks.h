#pragma once
// Links in the application's rich-text pages (What's New, the presented pages, the credits, the release
// notes of an update) take the palette's link colour. Where that colour would not stand out from the
// page, as the style's blue does on a dark page when a desktop theme sets only the main colours, the
// first shade of it towards the page's text colour that reads is taken: 4.5 : 1 against the page's
// background, as for any text.
#include <QColor>

class QPalette;
class QTextBrowser;

// The link colour for a page drawn with the palette's Base and Text colours.
QColor QKReadableLinkColor(const QPalette& palette);
// WCAG 2 contrast ratio of two colours, 1 to 21.
double QKContrastRatio(const QColor& a, const QColor& b);

// Keeps the browser's links in that colour, for every page it shows and through palette changes (the
// rich-text reader fixes a link's colour as it reads the page).
void QKKeepLinksReadable(QTextBrowser* browser);
