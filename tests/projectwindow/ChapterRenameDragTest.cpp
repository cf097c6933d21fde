// Dragging a token chip from its source into the pattern through QDrag: the press and the first move go
// to the source, the rest of the gesture arrives inside the drag's own loop. After the drop the drag is
// over: a later click drops nothing, and clicks and keys reach what they are aimed at. The same drag
// runs from a real pointer when the tests run on an X server and xdotool is there.
#include "ChapterRenameFixtures.h"

#include <QCheckBox>
#include <QDrag>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

namespace {

// The centre of the first character of a text view's first line, in the view's window.
QPoint chipCentreInWindow(const QTextEdit* view)
{
    const QTextBlock block = view->document()->firstBlock();
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineAt(0);
    const QPointF centre(layout->position().x() + (line.cursorToX(0) + line.cursorToX(1)) / 2,
                         layout->position().y() + line.y() + line.height() / 2);
    return view->viewport()->mapTo(view->window(), centre.toPoint());
}

QPoint centreInWindow(const QWidget* widget)
{
    return widget->mapTo(widget->window(), widget->rect().center());
}

// A move with the left button held, sent as the window system's would be (QTest's widget moves carry
// no buttons here).
void moveHeld(QWidget* widget, const QPoint& pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

class ChapterRenameDrag : public ChapterRenameTest {
protected:
    void SetUp() override
    {
        ChapterRenameTest::SetUp();
        QVariantMap options = LYRChapterRenameController::defaultOptions();
        options.insert(LYRChapterRenameFormatKey, QStringLiteral("AB"));
        showFor(makeNamedBook(3), {0, 1, 2}, options);
        // Drags of earlier tests are gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Past the end of the pattern's text, where a drop appends.
    QPoint fieldEndInWindow() const
    {
        return field->viewport()->mapTo(field->window(), QPoint(field->viewport()->width() - 6, field->viewport()->height() / 2));
    }
    qsizetype titleChips() const { return pattern().count(QStringLiteral("%bt")); }
    // The drags made from the Title source since deferred deletes last ran.
    qsizetype drags() const { return ui->titleSourceView->findChildren<QDrag*>().size(); }
};

// Press on the Title chip and move past the drag distance: one drag starts. Nothing of the press
// is left afterwards: later moves start none, later clicks drop nothing and reach what they aim at.
TEST_F(ChapterRenameDrag, OneDragPerPressAndNothingOfItAfterwards)
{
    QWidget* source = ui->titleSourceView->viewport();
    const QPoint at = source->mapFrom(source->window(), chipCentreInWindow(ui->titleSourceView));
    const QPoint target = field->viewport()->mapFrom(field->window(), fieldEndInWindow());
    QTest::mousePress(source, Qt::LeftButton, {}, at);
    moveHeld(source, at + QPoint(QApplication::startDragDistance() + 4, 0));
    moveHeld(source, at + QPoint(QApplication::startDragDistance() + 9, 0));
    // A drag ended lives until deferred deletes run: those made since the press are still there.
    EXPECT_EQ(drags(), 1);
    QTest::mouseRelease(source, Qt::LeftButton, {}, at + QPoint(QApplication::startDragDistance() + 9, 0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QString afterDrag = pattern();

    // Later moves with the button held, as the window system sends them after a drop, start none.
    moveHeld(source, at + QPoint(1, 0));
    moveHeld(source, at + QPoint(QApplication::startDragDistance() + 8, 0));
    EXPECT_EQ(drags(), 0);
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, target);
    QCoreApplication::processEvents();
    EXPECT_EQ(pattern(), afterDrag);
    EXPECT_EQ(QApplication::focusWidget(), field);

    // The check box takes a click, the start field the focus.
    const bool padded = ui->numberLengthButton->isChecked();
    QTest::mouseClick(ui->numberLengthButton, Qt::LeftButton);
    EXPECT_NE(ui->numberLengthButton->isChecked(), padded) << "the check box took no click";
    QTest::mouseClick(ui->chapterNumbersStartField, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), ui->chapterNumbersStartField);
    EXPECT_EQ(pattern(), afterDrag);
    EXPECT_EQ(drags(), 0);
}

// A press on a chip and moves within the drag distance start no drag; the release leaves the chip
// selected.
TEST_F(ChapterRenameDrag, APressWithoutAMoveStartsNoDrag)
{
    QWidget* source = ui->titleSourceView->viewport();
    const QPoint at = source->mapFrom(source->window(), chipCentreInWindow(ui->titleSourceView));
    QTest::mousePress(source, Qt::LeftButton, {}, at);
    moveHeld(source, at + QPoint(1, 1));
    moveHeld(source, at + QPoint(QApplication::startDragDistance(), 0));
    QTest::mouseRelease(source, Qt::LeftButton, {}, at + QPoint(1, 1));
    EXPECT_EQ(drags(), 0) << "a drag started without a move past the drag distance";
    EXPECT_EQ(pattern(), QStringLiteral("AB"));
    EXPECT_TRUE(ui->titleSourceView->textCursor().hasSelection()) << "the chip is left selected";

    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, field->viewport()->mapFrom(field->window(), fieldEndInWindow()));
    QCoreApplication::processEvents();
    EXPECT_EQ(pattern(), QStringLiteral("AB"));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(drags(), 0);
}

// A chip dragged into the pattern and dropped there. On a window system the drag runs its own loop,
// which takes the moves and the release sent to the application; the offscreen platform ends every
// drag at once, and the drop its drag and drop code would deliver is then sent as it would be.
// Afterwards the window answers keys and clicks: typing reaches the pattern, Tab moves on, the check
// box takes a click, and a later click on the pattern drops no second chip.
TEST_F(ChapterRenameDrag, AfterADropTheWindowTakesKeysAndClicks)
{
    QWidget* source = ui->titleSourceView->viewport();
    const QPoint at = source->mapFrom(source->window(), chipCentreInWindow(ui->titleSourceView));
    const QPoint target = field->viewport()->mapFrom(field->window(), fieldEndInWindow());
    const QPoint targetGlobal = field->viewport()->mapToGlobal(target);
    bool inDragLoop = false;
    QPointer<QMimeData> dragged;
    QTimer::singleShot(0, [&] {
        // Only a drag loop that is still running gets here: it takes the pointer events.
        if (!inDragLoop)
            return;
        QWidget* over = field->viewport();
        for (const QPoint& p : {targetGlobal - QPoint(3, 0), targetGlobal}) {
            QMouseEvent move(QEvent::MouseMove, over->mapFromGlobal(p), p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(over, &move);
            QTest::qWait(50);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, target, targetGlobal, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(over, &release);
    });
    QTest::mousePress(source, Qt::LeftButton, {}, at);
    inDragLoop = true;
    moveHeld(source, at + QPoint(QApplication::startDragDistance() + 4, 0));
    inDragLoop = false;
    ASSERT_EQ(drags(), 1);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        const QMimeData* data = ui->titleSourceView->findChild<QDrag*>()->mimeData();
        ASSERT_TRUE(data);
        const Qt::DropActions actions = Qt::CopyAction;
        QDragEnterEvent enter(target, actions, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(field->viewport(), &enter);
        QDragMoveEvent move(target, actions, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(field->viewport(), &move);
        QDropEvent drop(QPointF(target), actions, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(field->viewport(), &drop);
        QTest::mouseRelease(source, Qt::LeftButton, {}, at + QPoint(QApplication::startDragDistance() + 4, 0));
    }
    ASSERT_TRUE(waitUntil([&] { return titleChips() == 1; }, 5000)) << pattern().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The X11 drag keeps its object a while for the exchange with the target; no other drag starts.
    const qsizetype dragsAfterDrop = drags();
    EXPECT_LE(dragsAfterDrop, 1);
    reactivate();

    // A click on the pattern puts the caret there and drops nothing; what is typed arrives.
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, target);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xy"));
    EXPECT_TRUE(pattern().endsWith(QStringLiteral("xy"))) << pattern().toStdString();
    EXPECT_EQ(titleChips(), 1) << pattern().toStdString();
    // Tab leaves the pattern.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), field) << "Tab stayed in the pattern";
    // The check box takes a click, and a last click on the pattern drops nothing either.
    const bool padded = ui->numberLengthButton->isChecked();
    QTest::mouseClick(ui->numberLengthButton, Qt::LeftButton);
    EXPECT_NE(ui->numberLengthButton->isChecked(), padded) << "the check box took no click";
    QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, target);
    QCoreApplication::processEvents();
    EXPECT_EQ(titleChips(), 1) << pattern().toStdString();
    EXPECT_EQ(drags(), dragsAfterDrop);
}

// The same gesture from a real pointer, on a real X server: xdotool presses, moves and releases.
TEST_F(ChapterRenameDrag, RealPointerUnderX)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (QGuiApplication::platformName() != QLatin1String("xcb") || xdotool.isEmpty())
        GTEST_SKIP() << "needs an X server and xdotool";
    const auto run = [&xdotool](const QStringList& arguments) {
        QProcess process;
        process.start(xdotool, arguments);
        // The pointer's events reach us while we wait: keep the loop turning.
        return waitUntil([&process] { return process.state() == QProcess::NotRunning; }, 10000) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    const auto global = [this](const QPoint& inWindow) { return controller->window()->mapToGlobal(inWindow); };
    const auto at = [](const QPoint& p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    const QPoint chip = global(chipCentreInWindow(ui->titleSourceView));
    const QPoint target = global(fieldEndInWindow());
    ASSERT_TRUE(run(QStringList{QStringLiteral("mousemove")} + at(chip) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} +
                    QStringList{QStringLiteral("mousemove")} + at(chip + QPoint(12, 0)) + QStringList{QStringLiteral("mousemove")} +
                    at(target) + QStringList{QStringLiteral("mousemove")} + at(target + QPoint(1, 0)) +
                    QStringList{QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return titleChips() == 1; }, 5000)) << pattern().toStdString();

    // A later click on the start field focuses it and drops nothing.
    ASSERT_TRUE(run(QStringList{QStringLiteral("mousemove")} + at(global(centreInWindow(ui->chapterNumbersStartField))) +
                    QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == ui->chapterNumbersStartField; }, 5000))
        << "the click did not reach the start field";
    EXPECT_EQ(titleChips(), 1) << pattern().toStdString();
    // What is typed arrives there.
    ui->chapterNumbersStartField->selectAll();
    ASSERT_TRUE(run({QStringLiteral("type"), QStringLiteral("7")}));
    EXPECT_TRUE(waitUntil([&] { return ui->chapterNumbersStartField->text() == QLatin1String("7"); }, 5000))
        << ui->chapterNumbersStartField->text().toStdString();
    // The check box takes a click.
    const bool padded = ui->numberLengthButton->isChecked();
    ASSERT_TRUE(run(QStringList{QStringLiteral("mousemove")} + at(global(centreInWindow(ui->numberLengthButton))) +
                    QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] { return ui->numberLengthButton->isChecked() != padded; }, 5000)) << "the check box took no click";
    EXPECT_EQ(titleChips(), 1) << pattern().toStdString();
}

} // namespace
