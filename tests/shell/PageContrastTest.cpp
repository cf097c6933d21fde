// The application's web-like pages read in light and dark palettes: What's New, About and the credits.
// Every run of text, links among them, stands out from the page by 4.5 : 1 (large text 3 : 1), measured
// on the pixels the window shows; links take the palette's link colour. The palette changes while a
// page is open too, as a desktop switching to dark does.
#include "shell/QKWhatsNewController.h"
#include "shell/TAVOAboutWindow.h"
#include "support/Contrast.h"
#include "views/TAVOWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// A run of text as the view shows it: where, whether it is a link, whether it is large.
struct TextRun {
    QString text;
    QRect rect;
    bool link = false;
    bool large = false;
    QColor color;
};

// WCAG: 18 points, or 14 points and bold.
bool isLarge(const QFont& font)
{
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    return points >= 18 || (points >= 14 && font.bold());
}

// The first line of each fragment of the view's document that lies in the viewport, in viewport pixels.
QList<TextRun> textRuns(QTextEdit* view)
{
    QList<TextRun> runs;
    const QPoint scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
    QTextDocument* document = view->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text().trimmed();
            if (text.isEmpty())
                continue;
            const int start = fragment.position() - block.position();
            const QTextLine line = layout->lineForTextPosition(start);
            if (!line.isValid())
                continue;
            const int end = std::min(start + fragment.length(), line.textStart() + line.textLength());
            const qreal x1 = line.cursorToX(start), x2 = line.cursorToX(end);
            TextRun run;
            run.text = text;
            run.rect = QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height())
                           .toAlignedRect()
                           .translated(-scroll);
            const QTextCharFormat format = fragment.charFormat();
            run.link = format.isAnchor() && !format.anchorHref().isEmpty();
            run.large = isLarge(format.font());
            run.color = format.foreground().style() == Qt::NoBrush ? QColor() : format.foreground().color();
            if (view->viewport()->rect().contains(run.rect))
                runs.append(run);
        }
    }
    return runs;
}

double needed(const TextRun& run) { return run.large ? 3.0 : 4.5; }

// Every run of the view meets its contrast on the view's own pixels; answers the links checked.
int expectReadablePage(QTextEdit* view, const QPalette& palette)
{
    QCoreApplication::processEvents();
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = shot.pixel(2, 2);
    EXPECT_EQ(QColor(background), palette.color(QPalette::Base)) << "the page's background";
    int links = 0;
    const QList<TextRun> runs = textRuns(view);
    EXPECT_FALSE(runs.isEmpty()) << "no text shown";
    for (const TextRun& run : runs) {
        SCOPED_TRACE(run.text.toStdString());
        const double contrast = Contrast::highest(shot, run.rect, background);
        EXPECT_GE(contrast, needed(run)) << (run.link ? "link " : "text ") << run.color.name().toStdString() << " on "
                                         << QColor(background).name().toStdString();
        if (run.link) {
            ++links;
            // The palette's own link colour where it reads (else a shade of it that does, which the
            // contrast above holds to).
            const QColor link = palette.color(QPalette::Link);
            if (Contrast::ratio(link.rgb(), background) >= 4.5) {
                EXPECT_EQ(run.color.name().toStdString(), link.name().toStdString()) << "not the palette's link colour";
            }
        }
    }
    return links;
}

void expectReadableLabels(QWidget* window)
{
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int checked = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        const QRect area(label->mapTo(window, QPoint()), label->size());
        const QRgb background = shot.pixel(area.topLeft() + QPoint(1, 1));
        EXPECT_GE(Contrast::highest(shot, area, background), isLarge(label->font()) ? 3.0 : 4.5)
            << "on " << QColor(background).name().toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 3);
}

struct PaletteCase {
    const char* name;
    bool dark;
    bool switchedWhileOpen;
    QRgb link = 0; // the palette's own link colour; 0 leaves the style's
};

class PageContrast : public testing::TestWithParam<PaletteCase> {
protected:
    void TearDown() override
    {
        QApplication::setPalette(Contrast::lightPalette());
        if (QKWhatsNewController::sharedWhatsNewController()->window())
            QKWhatsNewController::sharedWhatsNewController()->window()->hide();
        TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
        if (about->isLoaded()) {
            about->creditsWindow()->hide();
            about->aboutWindow()->hide();
        }
        QCoreApplication::processEvents();
    }
    QPalette palette() const
    {
        QPalette chosen = GetParam().dark ? Contrast::darkPalette() : Contrast::lightPalette();
        if (GetParam().link)
            chosen.setColor(QPalette::Link, QColor(GetParam().link));
        return chosen;
    }
    QPalette other() const { return GetParam().dark ? Contrast::lightPalette() : Contrast::darkPalette(); }
    // The palette the window opens in, then the one it is checked in.
    void openIn(const std::function<void()>& open)
    {
        QApplication::setPalette(GetParam().switchedWhileOpen ? other() : palette());
        open();
        if (GetParam().switchedWhileOpen)
            QApplication::setPalette(palette());
        QCoreApplication::processEvents();
    }
};

TEST_P(PageContrast, WhatsNewAndItsLinks)
{
    QKWhatsNewController* whatsNew = QKWhatsNewController::sharedWhatsNewController();
    openIn([&] { whatsNew->showWhatsNew(); });
    ResourcePageView* view = whatsNew->webView();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(whatsNew->window()));
    // The page's one link sits at its end.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    EXPECT_GE(expectReadablePage(view, palette()), 1) << "the page's link was not checked";
}

TEST_P(PageContrast, AboutAndCredits)
{
    TAVOAboutWindow* about = TAVOAboutWindow::sharedAboutWindow();
    openIn([&] {
        about->Show();
        about->creditsButton();
    });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about->aboutWindow()));
    expectReadableLabels(about->aboutWindow());
    auto* credits = about->creditsWindow()->findChild<QTextBrowser*>();
    ASSERT_TRUE(credits);
    expectReadablePage(credits, palette());
}

INSTANTIATE_TEST_SUITE_P(Palettes, PageContrast,
                         testing::Values(PaletteCase{"Light", false, false}, PaletteCase{"Dark", true, false},
                                         PaletteCase{"DarkAfterLight", true, true}, PaletteCase{"LightAfterDark", false, true},
                                         PaletteCase{"DarkWithItsLinkColour", true, false, qRgb(110, 170, 255)},
                                         PaletteCase{"DarkWithItsLinkColourAfterLight", true, true, qRgb(110, 170, 255)},
                                         PaletteCase{"LightWithItsLinkColour", false, false, qRgb(0, 90, 160)}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
