// The input blocker with blocks that nest and Qt's own modal dialogs: whatever opens last over a run
// is what the user answers.
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Three windows with a field each: the rest of the application, the run's own controls and what
// opens over the run.
struct ThreeWindows {
    // The windows are declared before the fields because the fields' initialisers use them as
    // parents. Each window owns its field and deletes it.
    TAVOWindow other, run, over;
    QLineEdit* otherField = new QLineEdit(&other);
    QLineEdit* runField = new QLineEdit(&run);
    QLineEdit* overField = new QLineEdit(&over);
    ThreeWindows()
    {
        for (TAVOWindow* w : {&other, &run, &over})
            w->show();
    }
    // Clears each field in turn, types into it and returns the contents in the order other, run,
    // over. Clearing is a direct call and not input, so it works on a blocked field too, and an
    // empty result means that the keys were kept out. The keys go straight to the given field,
    // whichever has the focus.
    QStringList typeEverywhere(const QString& text)
    {
        for (QLineEdit* field : {otherField, runField, overField}) {
            field->clear();
            QTest::keyClicks(field, text);
        }
        return {otherField->text(), runField->text(), overField->text()};
    }
};

// Blocks are laid one over the other and taken off in reverse. With both in force even the run's
// own window is shut out; ending the later one gives input back to the run, and ending the first
// frees all three.
TEST(InputBlocker, ABlockBegunLaterLetsItsOwnWindowTakeInput)
{
    ThreeWindows windows;
    const quint64 runBlock = TAVOInputBlocker::block(nullptr, &windows.run);
    EXPECT_EQ(windows.typeEverywhere(QStringLiteral("a")), (QStringList{QString(), QStringLiteral("a"), QString()}));
    const quint64 alertBlock = TAVOInputBlocker::block(nullptr, &windows.over);
    EXPECT_EQ(windows.typeEverywhere(QStringLiteral("b")), (QStringList{QString(), QString(), QStringLiteral("b")}))
        << "only the innermost block's window is answered";
    TAVOInputBlocker::unblock(alertBlock);
    EXPECT_EQ(windows.typeEverywhere(QStringLiteral("c")), (QStringList{QString(), QStringLiteral("c"), QString()}));
    TAVOInputBlocker::unblock(runBlock);
    EXPECT_EQ(windows.typeEverywhere(QStringLiteral("d")),
              (QStringList{QStringLiteral("d"), QStringLiteral("d"), QStringLiteral("d")}));
}

TEST(InputBlocker, AQtModalDialogOpenedDuringABlockTakesInput)
{
    ThreeWindows windows;
    const quint64 runBlock = TAVOInputBlocker::block(nullptr, &windows.run);
    QDialog dialog;
    auto* field = new QLineEdit(&dialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // If the dialog were not Qt's active modal widget, the typing below would not test the case
    // meant here.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    QTest::keyClicks(field, QStringLiteral("typed"));
    EXPECT_EQ(field->text(), QStringLiteral("typed"));
    // The dialog is let in without lifting the block, which still holds for the rest.
    EXPECT_TRUE(TAVOInputBlocker::isBlocked(windows.otherField));
    // Hiding ends the modality but keeps the dialog and its field alive, so the field can still be
    // asked about.
    dialog.hide();
    EXPECT_TRUE(TAVOInputBlocker::isBlocked(field)) << "once it is gone the block covers it again";
    TAVOInputBlocker::unblock(runBlock);
}

// An action let through (Quit) answers its key during a block, from a blocked view with the focus; the
// window's other actions do not.
TEST(InputBlocker, AnActionLetThroughAnswersItsKeyWhileOthersAreBlocked)
{
    ThreeWindows windows;
    windows.other.activateWindow();
    // A window shortcut answers only while its window is active, so without this a missing Quit
    // could have nothing to do with the block.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&windows.other));
    windows.otherField->setFocus();
    int quits = 0, saves = 0;
    auto* quit = new QAction(&windows.other);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    auto* save = new QAction(&windows.other);
    save->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    QObject::connect(save, &QAction::triggered, [&] { ++saves; });
    // An action's shortcut works only once the action has been added to a widget.
    windows.other.addActions({quit, save});
    TAVOInputBlocker::letThrough(quit);

    const quint64 runBlock = TAVOInputBlocker::block(nullptr, &windows.run);
    ASSERT_TRUE(TAVOInputBlocker::isBlocked(windows.otherField));
    // Both keys go to the same blocked field, so the different outcomes come from the actions and
    // not from where the key was sent.
    QTest::keyClick(windows.otherField, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(windows.otherField, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(saves, 0) << "a blocked action answered";
    EXPECT_EQ(quits, 1) << "the action let through did not answer";
    // A plain key shows that letting the action through has not opened the field that holds the
    // focus.
    QTest::keyClick(windows.otherField, Qt::Key_X);
    EXPECT_EQ(windows.otherField->text(), QString()) << "the blocked field took a key";
    TAVOInputBlocker::unblock(runBlock);
}

} // namespace
