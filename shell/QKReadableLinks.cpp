/*
 * Chooses a link colour that can be read on the page and keeps a text browser's links in it.
 * QKKeepLinksReadable() gives the browser one LinkColours child, which recolours at once, after
 * each text change and after palette changes. Every pass takes its colour from
 * QKReadableLinkColor(), which tests shades with QKContrastRatio(). Recolouring is itself a change
 * to the document, so a flag stops it from setting off another pass.
 */
#include "shell/QKReadableLinks.h"

#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <utility>

namespace {

constexpr double kNeededContrast = 4.5;
// Also the mark by which QKKeepLinksReadable() finds a browser that already has its helper.
const QString kName = QStringLiteral("readableLinks");

double luminance(const QColor& color)
{
    // Undoes the sRGB curve, as the weights below apply to linear light. They add up to 1, so
    // black gives 0 and white 1.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

// Recolours the links of one browser; the browser owns it.
class LinkColours : public QObject {
public:
    explicit LinkColours(QTextBrowser* browser)
        : QObject(browser), m_browser(browser)
    {
        setObjectName(kName);
        browser->installEventFilter(this);
        QObject::connect(browser, &QTextEdit::textChanged, this, &LinkColours::recolour);
        recolour();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_browser && event->type() == QEvent::PaletteChange)
            recolour();
        // The application's palette reaches the widget's own after this event: look once it has.
        else if (watched == m_browser && event->type() == QEvent::ApplicationPaletteChange)
            QMetaObject::invokeMethod(this, &LinkColours::recolour, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    void recolour()
    {
        if (m_recolouring || !m_browser)
            return;
        const QColor color = QKReadableLinkColor(m_browser->palette());
        QTextDocument* document = m_browser->document();
        // Collected first and changed afterwards, because merging formats can regroup the
        // fragments being walked. The positions stay right, since no characters are added or
        // removed.
        QList<std::pair<int, int>> links;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                // Anchors without an address are mere jump targets and keep their look.
                if (format.isAnchor() && !format.anchorHref().isEmpty() && format.foreground().color() != color)
                    links.append({fragment.position(), fragment.length()});
            }
        if (links.isEmpty())
            return;
        m_recolouring = true;
        QTextCursor cursor(document);
        QTextCharFormat change;
        change.setForeground(color);
        for (const auto& [position, length] : std::as_const(links)) {
            cursor.setPosition(position);
            cursor.setPosition(position + length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(change);
        }
        m_recolouring = false;
    }

    QPointer<QTextBrowser> m_browser;
    bool m_recolouring = false;
};

} // namespace

double QKContrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White and
    // black give 1.05 / 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor QKReadableLinkColor(const QPalette& palette)
{
    const QColor link = palette.color(QPalette::Link);
    const QColor page = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // Steps from the link colour towards the text colour, which the palette makes readable on the page.
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        // For a pure blue link and white text on a black page, step 0 gives about 2.4 and step 7
        // about 4.3; step 8, the shade (0.4, 0.4, 1), gives about 4.9 and is taken.
        const QColor shade = QColor::fromRgbF(float(link.redF() + (text.redF() - link.redF()) * t),
                                              float(link.greenF() + (text.greenF() - link.greenF()) * t),
                                              float(link.blueF() + (text.blueF() - link.blueF()) * t));
        if (QKContrastRatio(shade, page) >= kNeededContrast)
            return shade;
    }
    // Step 20 was the text colour itself, so this is reached only when even that falls short of
    // the ratio.
    return text;
}

void QKKeepLinksReadable(QTextBrowser* browser)
{
    if (browser && !browser->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly))
        new LinkColours(browser);
}
