// Screenshots of outlines whose rows hold a text field, a combo box, a pop-up button and a button, one
// row selected and one text cut off, for a person to judge: the house outline with widgets set by hand,
// and the view-based outline whose delegate proxy gives them with row views. Taken only when LYRWELL_SCREENSHOT names an output
// prefix, on a real display (Xvfb).
#include "ViewFixtures.h"
#include "support/Screenshot.h"
#include "views/QKTableRowButton.h"
#include "views/QKTableRowViewComboBox.h"
#include "views/QKTableRowViewPopUpButton.h"
#include "views/QKTableRowViewTextField.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOViewBasedOutlineView.h"
#include "views/TAVOViewBasedOutlineViewDelegateProxy.h"

// Builds a flat outline and puts the controls in with setIndexWidget(), then captures the screen.
// It asserts nothing about the picture.
TEST(RowControlsScreenshot, OutlineWithRowControls)
{
    const QString prefix = screenshotPrefix();
    // Skips before any widget is made, so an ordinary test run opens no window here.
    if (prefix.isEmpty())
        GTEST_SKIP() << "set LYRWELL_SCREENSHOT to an output prefix";
    applyScreenshotPalette();
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Chapter"), QStringLiteral("Genre"), QString()});
    const QStringList names{QStringLiteral("Opening"), QStringLiteral("A chapter title far too long for its column"),
                            QStringLiteral("Interlude"), QStringLiteral("Finale")};
    // The items without text give each row an index in the genre and button columns, which
    // setIndexWidget() needs to place a control there.
    for (const QString& name : names)
        model.appendRow({new QStandardItem(name), new QStandardItem, new QStandardItem});
    auto* outline = new TAVOOutlineView;
    outline->setModel(&model);
    HostWindow host(outline, QSize(560, 220));
    outline->setColumnWidth(0, 220);
    outline->setColumnWidth(1, 170);
    // The model has no nested rows, so visible row r is also names[r].
    for (int r = 0; r < names.size(); ++r) {
        auto* field = new QKTableRowViewTextField;
        field->setFrame(false);
        field->setAttributedStringValue(names[r]);
        auto* genre = new QKTableRowViewComboBox;
        genre->addItems({QStringLiteral("Crime"), QStringLiteral("Drama"), QStringLiteral("Poetry")});
        // Odd rows show Drama and even rows Poetry: rows 0 and 2 get Poetry, rows 1 and 3 Drama.
        genre->setAttributedStringValue(r % 2 ? QStringLiteral("Drama") : QStringLiteral("Poetry"));
        auto* button = new QKTableRowButton;
        button->setText(QStringLiteral("Play"));
        // The outline takes ownership of each control set here, so nothing deletes them by hand.
        outline->setIndexWidget(outline->indexAtRow(r, 0), field);
        outline->setIndexWidget(outline->indexAtRow(r, 1), genre);
        outline->setIndexWidget(outline->indexAtRow(r, 2), button);
    }
    host.window.move(100, 100);
    // Row 2 is "Interlude"; the cut-off title in row 1 stays unselected, so both looks appear in
    // one picture.
    outline->selectRows({2});
    outline->setFocus();
    // The suffix is joined straight to the prefix: a prefix of out/shot gives
    // out/shot-rowcontrols.png.
    captureScreen(prefix + QStringLiteral("-rowcontrols.png"));
}

namespace {

// Gives every row a row view and, per column, a text field, a combo box, a pop-up button and a button.
class ScreenshotTarget : public TAVOViewBasedOutlineViewDelegateProxyTarget {
public:
    std::unique_ptr<QKTableRowView> viewBasedOutlineViewRowViewForItem(TAVOOutlineView*, const QModelIndex&) override
    {
        return std::make_unique<QKTableRowView>();
    }
    // Makes a new control on each call and keeps no pointer to it. Columns 0 to 2 have their own
    // kinds; any other column, here column 3, gets the button.
    QWidget* viewBasedOutlineViewViewForTableColumn(TAVOOutlineView*, int column, const QModelIndex& item) override
    {
        // The text comes from the item handed in, not from the column asked for. Only first-column
        // items carry text in this model, so the title is found only if the item is from that
        // column.
        const QString name = item.data().toString();
        switch (column) {
        case 0: {
            auto* field = new QKTableRowViewTextField;
            field->setFrame(false);
            field->setAttributedStringValue(name);
            return field;
        }
        case 1: {
            auto* genre = new QKTableRowViewComboBox;
            genre->addItems({QStringLiteral("Crime"), QStringLiteral("Drama"), QStringLiteral("Poetry")});
            // No row number is passed in, so the length of the title picks the genre: "Opening"
            // has 7 characters and gets Drama, "Part One" has 8 and gets Poetry.
            genre->setAttributedStringValue(name.size() % 2 ? QStringLiteral("Drama") : QStringLiteral("Poetry"));
            return genre;
        }
        case 2: {
            auto* voice = new QKTableRowViewPopUpButton;
            voice->addItems({QStringLiteral("Narrator"), QStringLiteral("Guest")});
            return voice;
        }
        default: {
            auto* button = new QKTableRowButton;
            button->setText(QStringLiteral("Play"));
            return button;
        }
        }
    }
};

} // namespace

TEST(RowControlsScreenshot, ViewBasedOutlineWithRowControls)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "set LYRWELL_SCREENSHOT to an output prefix";
    applyScreenshotPalette();
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({QStringLiteral("Chapter"), QStringLiteral("Genre"), QStringLiteral("Voice"), QString()});
    // Makes the four items of one row; only the first has text.
    auto row = [](const QString& name) {
        return QList<QStandardItem*>{new QStandardItem(name), new QStandardItem, new QStandardItem, new QStandardItem};
    };
    auto part = row(QStringLiteral("Part One"));
    // Children are appended to the row's first item because a tree view looks for children under
    // column 0.
    part.first()->appendRow(row(QStringLiteral("Opening")));
    part.first()->appendRow(row(QStringLiteral("A chapter title far too long for its column")));
    model.appendRow(part);
    model.appendRow(row(QStringLiteral("Interlude")));
    auto second = row(QStringLiteral("Part Two"));
    second.first()->appendRow(row(QStringLiteral("Finale")));
    model.appendRow(second);
    // Target and proxy are declared before the host window, so they are destroyed after it and
    // outlast its use of them.
    ScreenshotTarget target;
    TAVOViewBasedOutlineViewDelegateProxy proxy;
    proxy.setTarget(&target);
    auto* outline = new TAVOViewBasedOutlineView;
    outline->setModel(&model);
    // The outline talks to the proxy only; the proxy already has its target at this point, so
    // questions asked from here on can be answered.
    outline->setOutlineDelegate(&proxy);
    HostWindow host(outline, QSize(680, 240));
    outline->setColumnWidth(0, 230);
    outline->setColumnWidth(1, 150);
    outline->setColumnWidth(2, 130);
    // Only "Part One" is opened. The visible rows are then 0 "Part One", 1 "Opening", 2 the long
    // title, 3 "Interlude" and 4 "Part Two", with "Finale" still folded away.
    outline->expand(model.index(0, 0));
    host.window.move(100, 100);
    // Here the selected row is the long title, so the picture shows cut-off text in its
    // highlighted look.
    outline->selectRows({2});
    outline->setFocus();
    captureScreen(prefix + QStringLiteral("-viewbasedrowcontrols.png"));
}
