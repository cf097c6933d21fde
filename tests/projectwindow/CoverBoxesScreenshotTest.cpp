// Screenshots of the Cover page's genre box for a person to judge: the list open while the user types,
// as wide as its longest genre, the typed text bold in the items. Taken only when LYRWELL_SCREENSHOT
// names an output prefix, on a real display (Xvfb).
#include "ProjectWindowFixtures.h"

#include "controls/TAVOComboBoxCell.h"
#include "support/Screenshot.h"

#include <QAbstractItemView>
#include <QLineEdit>

namespace {

class CoverBoxesScreenshot : public ProjectWindowTest {};

TEST_F(CoverBoxesScreenshot, GenreListOpenWhileTyping)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "set LYRWELL_SCREENSHOT to an output prefix";
    applyScreenshotPalette();
    platform::UserDefaults::standard().setObject(
        QStringLiteral("genres"),
        QVariantList{QStringLiteral("Audio Drama"), QStringLiteral("Drama"), QStringLiteral("Crime"),
                     QStringLiteral("Historical Drama and Costume Romance of the Regency"), QStringLiteral("Poetry")});
    openWindow();
    auto* genre = qobject_cast<TAVOComboBoxCell*>(ui->window_Cover_Genre_Box);
    ASSERT_TRUE(genre);
    genre->setFocus(Qt::TabFocusReason);
    genre->lineEdit()->selectAll();
    QTest::keyClicks(genre, QStringLiteral("dra"));
    genre->showPopup();
    captureScreen(prefix + QStringLiteral("-cover-genre-open.png"));
    genre->hidePopup();
    captureScreen(prefix + QStringLiteral("-cover-genre-closed.png"));
}

} // namespace
