// The Chapters page's bottom bar names the music player in its Add item ("Add <player> Selection"): at the
// window's default width the name shows whole, or shortened with the whole of it in the tool tip, never
// cut at the label's edge; at 1x and at 2x. The Audiobook menu's Add item names it the same way.
#include "ProjectWindowFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "shell/LYRProjectWindow.h"
#include "support/QtPrinters.h"
#include "support/ScreensChild.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {

struct NameCase {
    const char* name;
    const char* player;
    double scale;
    // Whether the whole name fits at the window's default width.
    bool fits;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.name;
}

class BottomBarLabel : public ProjectWindowTest, public testing::WithParamInterface<NameCase> {
protected:
    // Opens the window with the case's player on a screen of the case's scale; false where a child
    // process runs the case on such a screen instead.
    bool openWithPlayer(const NameCase& c)
    {
        if (c.scale != 1 && !inScreensChild()) {
            runOnScreens({QSize(3200, 2000)}, c.scale);
            return false;
        }
        const QString player = QString::fromUtf8(c.player);
        LYRMusicApplicationNameProvider() = [player] { return player; };
        openWindow();
        return true;
    }
    void TearDown() override
    {
        LYRMusicApplicationNameProvider() = {};
        ProjectWindowTest::TearDown();
    }
};

// The label's text as drawn, without what lies behind it.
QImage drawnText(QLabel& label)
{
    const qreal ratio = label.devicePixelRatioF();
    QImage image((QSizeF(label.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// How a plain label draws `text` in the label's place: what the label must look like.
QImage drawnAs(const QLabel& label, const QString& text)
{
    QLabel reference(text);
    reference.setFont(label.font());
    reference.setPalette(label.palette());
    reference.setAlignment(label.alignment());
    reference.setContentsMargins(label.contentsMargins());
    reference.resize(label.size());
    return drawnText(reference);
}

// The whole name shows, with no tool tip; or the label says as much of it as its room holds, the tool
// tip the whole.
void expectWholeOrShortened(QLabel& label, const QString& whole, bool fits)
{
    const int room = label.contentsRect().width();
    ASSERT_EQ(label.fontMetrics().horizontalAdvance(whole) <= room, fits)
        << "room " << room << " for " << label.fontMetrics().horizontalAdvance(whole);
    if (fits) {
        EXPECT_TRUE(label.toolTip().isEmpty()) << label.toolTip().toStdString();
        EXPECT_EQ(drawnText(label), drawnAs(label, whole));
        return;
    }
    EXPECT_EQ(label.toolTip(), whole);
    const QString shortened = label.fontMetrics().elidedText(whole, Qt::ElideMiddle, room);
    EXPECT_EQ(drawnText(label), drawnAs(label, shortened)) << "drawn otherwise than " << shortened.toStdString();
    EXPECT_GE(room, label.fontMetrics().averageCharWidth() * 8) << "too little of the name is left";
}

TEST_P(BottomBarLabel, ShowsTheWholeNameOrShortensItWithTheNameInTheToolTip)
{
    const NameCase& c = GetParam();
    if (!openWithPlayer(c))
        return;
    const QString player = QString::fromUtf8(c.player);
    clickPage(LYRAudioBookController::ChaptersPage);
    QLabel* label = ui->window_AddMusic_Label;
    ASSERT_TRUE(label->isVisible());
    ASSERT_EQ(label->devicePixelRatioF(), c.scale);
    QCoreApplication::processEvents();

    const QString whole = player + QStringLiteral(" Selection");
    ASSERT_EQ(label->text(), whole);
    EXPECT_EQ(ui->window_AddMusic_Button->text(), QStringLiteral("Add"));
    expectWholeOrShortened(*label, whole, c.fits);
    // Nothing of the bar overlaps the label.
    for (QWidget* neighbour : {static_cast<QWidget*>(ui->window_AddMusic_Button), static_cast<QWidget*>(ui->window_Join_Button)})
        EXPECT_FALSE(neighbour->geometry().intersects(label->geometry())) << neighbour->objectName().toStdString();

    // A window made wide enough shows the whole name again.
    const int missing = label->fontMetrics().horizontalAdvance(whole) - label->contentsRect().width();
    window->resize(window->width() + std::max(0, missing) + 40, window->height());
    QCoreApplication::processEvents();
    expectWholeOrShortened(*label, whole, true);
}

// The menu's item shows a short name whole; a long one shortened in the middle, "Add" and "Selection"
// whole around it, with the whole title in the item's tool tip, and the menu keeps the width of a menu.
TEST_P(BottomBarLabel, TheMenuItemShortensALongNameWithTheWholeTitleInItsToolTip)
{
    const NameCase& c = GetParam();
    if (!openWithPlayer(c))
        return;
    const QString player = QString::fromUtf8(c.player);
    QMenu* menu = controller->commands().menus().audioBookMenu();
    QAction* item = controller->commands().menus().audioBookItem(LYRAudioBookMenus::AddMusic);
    ASSERT_TRUE(item);
    const QString whole = QStringLiteral("Add %1 Selection").arg(player);
    const bool longName = player.size() > 40;
    if (!longName) {
        EXPECT_EQ(item->text(), whole);
        EXPECT_TRUE(item->toolTip() == whole || item->toolTip().isEmpty()) << item->toolTip().toStdString();
    } else {
        EXPECT_NE(item->text(), whole);
        EXPECT_TRUE(item->text().startsWith(QStringLiteral("Add The ")) && item->text().endsWith(QStringLiteral(" Desktop Selection"))
                    && item->text().contains(u'\u2026'))
            << "not shortened in the middle: " << item->text().toStdString();
        EXPECT_EQ(item->toolTip(), whole);
        EXPECT_TRUE(menu->toolTipsVisible());
    }
    // The name widens the menu by its shortened room at most, not by the whole name.
    const int width = menu->sizeHint().width();
    controller->commands().menus().setMusicApplicationName(QStringLiteral("Music"));
    const int withShortName = menu->sizeHint().width();
    EXPECT_LE(width, withShortName + QFontMetrics(menu->font()).averageCharWidth() * 32)
        << "a menu " << width << " wide, against " << withShortName << " with a short name";
}

constexpr const char* kLongName = "The Extraordinarily Long-Named Audiobook and Music Player of the Desktop";

INSTANTIATE_TEST_SUITE_P(Names, BottomBarLabel,
                         testing::Values(NameCase{"Short", "Music", 1, true}, NameCase{"ShortAt2x", "Music", 2, true},
                                         NameCase{"Player", "mpv Media Player", 1, false},
                                         NameCase{"PlayerAt2x", "mpv Media Player", 2, false},
                                         NameCase{"VeryLong", kLongName, 1, false}, NameCase{"VeryLongAt2x", kLongName, 2, false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
