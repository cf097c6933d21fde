// A screenshot of an outline whose rows hold a text field, a combo box and a button, one row selected
// and one text cut off, for a person to judge. Taken only when LYRWELL_SCREENSHOT names an output
// prefix, on a real display (Xvfb).
#include "ViewFixtures.h"
#include "support/Screenshot.h"
#include "views/QKTableRowButton.h"
#include "views/QKTableRowViewComboBox.h"
#include "views/QKTableRowViewTextField.h"
#include "views/TAVOOutlineView.h"

TEST(RowControlsScreenshot, OutlineWithRowControls)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "set LYRWELL_SCREENSHOT to an output prefix";
    applyScreenshotPalette();
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Chapter"), QStringLiteral("Genre"), QString()});
    const QStringList names{QStringLiteral("Opening"), QStringLiteral("A chapter title far too long for its column"),
                            QStringLiteral("Interlude"), QStringLiteral("Finale")};
    for (const QString& name : names)
        model.appendRow({new QStandardItem(name), new QStandardItem, new QStandardItem});
    auto* outline = new TAVOOutlineView;
    outline->setModel(&model);
    HostWindow host(outline, QSize(560, 220));
    outline->setColumnWidth(0, 220);
    outline->setColumnWidth(1, 170);
    for (int r = 0; r < names.size(); ++r) {
        auto* field = new QKTableRowViewTextField;
        field->setFrame(false);
        field->setAttributedStringValue(names[r]);
        auto* genre = new QKTableRowViewComboBox;
        genre->addItems({QStringLiteral("Crime"), QStringLiteral("Drama"), QStringLiteral("Poetry")});
        genre->setAttributedStringValue(r % 2 ? QStringLiteral("Drama") : QStringLiteral("Poetry"));
        auto* button = new QKTableRowButton;
        button->setText(QStringLiteral("Play"));
        outline->setIndexWidget(outline->indexAtRow(r, 0), field);
        outline->setIndexWidget(outline->indexAtRow(r, 1), genre);
        outline->setIndexWidget(outline->indexAtRow(r, 2), button);
    }
    host.window.move(100, 100);
    outline->selectRows({2});
    outline->setFocus();
    captureScreen(prefix + QStringLiteral("-rowcontrols.png"));
}
