// The Rename Chapters window through its real widgets: the pattern shown as chips, typing, pasting and
// dropping tokens, the presets, the numbers, the examples after each change, the keys, OK and Cancel,
// and the Rename command's work after OK.
#include "ChapterRenameFixtures.h"

#include "controls/QKNSPasteboardAdditions.h"
#include "shell/LYRAudioBookProject.h"
#include "views/TAVOTextAttachmentCell.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <limits>

namespace {

// The pattern field's text with every chip written as [tag].
QString chipsIn(const QTextDocument* document)
{
    // Blocks are joined without a separator, so the pattern "%bt, %c#" reads as "[40], [20]". An
    // object replacement character whose format holds no chip is passed through as it is.
    QString out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a run of characters with one format, so a single lookup serves all of
            // it; chips of equal format side by side may share a fragment, which is why the
            // characters are still walked one at a time.
            const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(it.fragment().charFormat());
            for (const QChar c : it.fragment().text())
                out += c == QChar::ObjectReplacementCharacter && cell ? QStringLiteral("[%1]").arg(cell->tag()) : QString(c);
        }
    return out;
}

// The viewport point between the characters before and at `index` of a text view's first line.
QPoint boundaryPoint(const QTextEdit* view, int index)
{
    const QTextBlock block = view->document()->firstBlock();
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout->lineAt(0);
    return QPointF(layout->position().x() + line.cursorToX(index), layout->position().y() + line.y() + line.height() / 2)
        .toPoint();
}

// Needs a character at `index` on the first line, since it averages the boundaries on both its
// sides. A chip counts as one character, so index 0 in a source view is the middle of its chip.
QPoint characterCentre(const QTextEdit* view, int index)
{
    return (boundaryPoint(view, index) + boundaryPoint(view, index + 1)) / 2;
}

// Drags a plain string onto the view's viewport: enter, move to each point, then drop at the last.
// Answers the drop mark shown before the drop.
QRect dropText(LYRChapterNameFormatField* field, const QString& text, const QList<QPoint>& points)
{
    // The events hold a pointer to this data, not a copy, so it has to outlive the drop; sendEvent
    // delivers at once, so a local variable is enough.
    QMimeData data;
    data.setText(text);
    QWidget* viewport = field->viewport();
    // Both copy and move are offered, so the check below that the answer is a copy shows a choice
    // made by the field: a move would tell a source to take its text out.
    QDragEnterEvent enter(points.first(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    for (const QPoint& point : points) {
        QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    }
    // Read before the drop is sent, because the drop clears the mark, as the check after it
    // confirms.
    const QRect mark = field->lastInsertionPointRect();
    QDropEvent drop(points.last(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(field->lastInsertionPointRect().isEmpty());
    return mark;
}

// Adds to the base fixture the keeping of the clipboard: its content is saved after the base
// set-up and put back before the base tear-down, so tests here may copy freely without changing
// what the user had there.
class ChapterRenameWindow : public ChapterRenameTest {
protected:
    void SetUp() override
    {
        ChapterRenameTest::SetUp();
        m_clipboard = QKNSPasteboardAdditions::save();
    }
    void TearDown() override
    {
        QKNSPasteboardAdditions::restore(std::move(m_clipboard));
        ChapterRenameTest::TearDown();
    }
    std::unique_ptr<QMimeData> m_clipboard;
};

// Walks a pattern through both conversions: options to chips, then chips back to the same string.
// %C# stays plain text, as a token in a stored pattern counts in lower case alone.
TEST_F(ChapterRenameWindow, ShowsThePatternWithChipsAndReadsItBack)
{
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%bt: %c# of %cc (%cn) %C#"));
    showFor(makeNamedBook(4), {0}, options);
    // The tags are 40 for %bt, 20 for %c#, 30 for %cc and 10 for %cn; the tests below rely on the
    // same numbers.
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("[40]: [20] of [30] ([10]) %C#"));
    EXPECT_EQ(pattern(), QStringLiteral("%bt: %c# of %cc (%cn) %C#"));
    EXPECT_EQ(controller->attributedStringToFormatString(field->document()), pattern());
    // Every chip has its title, font and token.
    QTextCursor cursor(field->document());
    // charFormat describes the character before the cursor, so position 1 reads character 0, the
    // Title chip.
    cursor.setPosition(1);
    const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(cursor.charFormat());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title(), QStringLiteral("Title"));
    EXPECT_EQ(cell->pasteboardString(), QStringLiteral("%bt"));
    EXPECT_EQ(cell->font(), QKPopUpButtonTextAttachmentAwareTextView::chipFont());
}

// The pattern and the token sources show their chips whole: each view is as tall as its text, chips
// included, so none of them scrolls.
TEST_F(ChapterRenameWindow, PatternAndSourcesHoldTheirChipsWhole)
{
    for (const QString& format : {QStringLiteral("%bt: %c# of %cc"), QStringLiteral("%cn")}) {
        SCOPED_TRACE(format.toStdString());
        QVariantMap options = LYRChapterRenameController::defaultOptions();
        options.insert(LYRChapterRenameFormatKey, format);
        showFor(makeNamedBook(2), {0}, options);
        QCoreApplication::processEvents();
        for (QTextEdit* view : {static_cast<QTextEdit*>(field), static_cast<QTextEdit*>(ui->chapterNumberSourceView),
                                static_cast<QTextEdit*>(ui->chapterCountSourceView),
                                static_cast<QTextEdit*>(ui->chapterNameSourceView), static_cast<QTextEdit*>(ui->titleSourceView)}) {
            SCOPED_TRACE(view->objectName().toStdString());
            EXPECT_LE(view->document()->size().height(), view->viewport()->height());
            EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
        }
    }
}

// showFor passes an empty map here, and the controller fills in its defaults: pattern %c#, start
// 1, no padding. The length field is disabled as long as its check box is off.
TEST_F(ChapterRenameWindow, NoOptionsShowsTheDefaults)
{
    showFor(makeNamedBook(2), {0});
    EXPECT_EQ(controller->options(), LYRChapterRenameController::defaultOptions());
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("[20]"));
    EXPECT_EQ(ui->chapterNumbersStartField->text(), QStringLiteral("1"));
    EXPECT_FALSE(ui->numberLengthButton->isChecked());
    EXPECT_FALSE(ui->numberLengthField->isEnabled());
}

// One selection and the three example lines it must give. `selected` holds zero-based positions in
// the book, and `expected` has an empty string for a line with nothing to show. `name` becomes
// part of the test's name, so it must be unique in the suite and hold just letters, digits or
// underscores.
struct ExampleCase {
    const char* name;
    QList<int> selected;
    QStringList expected;
};

void PrintTo(const ExampleCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChapterRenameExamples : public ChapterRenameTest, public ::testing::WithParamInterface<ExampleCase> {};

// The window shows up to three examples, taken from the first, middle and last of the selected
// chapters. The number comes from the chapter's place in the book and %cc from the book's size, so
// neither depends on how many are selected.
TEST_P(ChapterRenameExamples, FirstMiddleAndLastSelectedChapter)
{
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%c#/%cc %cn"));
    showFor(makeNamedBook(10), GetParam().selected, options);
    EXPECT_EQ(examples(), GetParam().expected);
}

// In "Five" the middle of {0, 2, 4, 6, 8} is position 4, hence 5/10. With two chapters the last
// one moves up to the second line and the third is blank.
INSTANTIATE_TEST_SUITE_P(
    Selections, ChapterRenameExamples,
    ::testing::Values(ExampleCase{"One", {3}, {"4/10 Name 4", "", ""}},
                      ExampleCase{"Two", {2, 4}, {"3/10 Name 3", "5/10 Name 5", ""}},
                      ExampleCase{"Three", {0, 1, 9}, {"1/10 Name 1", "2/10 Name 2", "10/10 Name 10"}},
                      ExampleCase{"Five", {0, 2, 4, 6, 8}, {"1/10 Name 1", "5/10 Name 5", "9/10 Name 9"}},
                      ExampleCase{"None", {}, {"", "", ""}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ChapterRenameWindow, TypingChangesThePatternAndTheExamples)
{
    showFor(makeNamedBook(3), {0, 2});
    field->moveCursor(QTextCursor::Start);
    QTest::keyClicks(field, QStringLiteral("Part "));
    EXPECT_EQ(pattern(), QStringLiteral("Part %c#"));
    EXPECT_EQ(examples(), (QStringList{"Part 1", "Part 3", ""}));
    // A token typed letter by letter stays text in the field, yet names with it.
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral(" %cn"));
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("Part [20] %cn"));
    EXPECT_EQ(examples(), (QStringList{"Part 1 Name 1", "Part 3 Name 3", ""}));
    // Capital letters are no token.
    QTest::keyClicks(field, QStringLiteral(" %BT"));
    EXPECT_EQ(examples().first(), QStringLiteral("Part 1 Name 1 %BT"));
    // Deleting the chip takes its token out.
    field->moveCursor(QTextCursor::Start);
    // Five steps pass "Part " and leave the caret just before the chip, which Delete then removes
    // as a single character. The blanks on both its sides remain, hence the two in the result.
    for (int i = 0; i < 5; ++i)
        field->moveCursor(QTextCursor::Right);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(pattern(), QStringLiteral("Part  %cn %BT"));
}

TEST_F(ChapterRenameWindow, NumbersStartAndPadding)
{
    showFor(makeNamedBook(12), {0, 11});
    ui->chapterNumbersStartField->setFocus(Qt::TabFocusReason);
    ui->chapterNumbersStartField->selectAll();
    QTest::keyClicks(ui->chapterNumbersStartField, QStringLiteral("0"));
    EXPECT_EQ(controller->options().value(LYRChapterRenameNumbersStartKey), 0);
    // Numbers are the start plus the position in the book, so start 0 gives 0 for position 0 and
    // 11 for position 11.
    EXPECT_EQ(examples(), (QStringList{"0", "11", ""}));
    QTest::mouseClick(ui->numberLengthButton, Qt::LeftButton);
    EXPECT_TRUE(controller->options().value(LYRChapterRenameNumberLengthEnabledKey).toBool());
    EXPECT_TRUE(ui->numberLengthField->isEnabled());
    ui->numberLengthField->setFocus(Qt::TabFocusReason);
    ui->numberLengthField->selectAll();
    QTest::keyClicks(ui->numberLengthField, QStringLiteral("3"));
    EXPECT_EQ(examples(), (QStringList{"000", "011", ""}));
    // Letters cannot be typed into the numbers.
    QTest::keyClicks(ui->numberLengthField, QStringLiteral("x"));
    EXPECT_EQ(ui->numberLengthField->text(), QStringLiteral("3"));
    QTest::mouseClick(ui->numberLengthButton, Qt::LeftButton);
    EXPECT_FALSE(ui->numberLengthField->isEnabled());
    EXPECT_EQ(examples(), (QStringList{"0", "11", ""}));
}

TEST_F(ChapterRenameWindow, PresetsFromThePopUp)
{
    showFor(makeNamedBook(4, QStringLiteral("Book")), {1});
    QComboBox* presets = ui->presetButton;
    // Twelve presets and two dividers, at items 4 and 9. No item stays current, so index -1 is
    // expected before and after a choice.
    EXPECT_EQ(presets->count(), 14);
    EXPECT_EQ(presets->currentIndex(), -1);
    presets->showPopup();
    QAbstractItemView* list = presets->view();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    // Item 12 lies behind both dividers, so it stands for preset 10.
    const QRect item12 = list->visualRect(list->model()->index(12, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item12.center());
    EXPECT_EQ(pattern(), LYRChapterRenameController::presetAtIndex(10));
    EXPECT_EQ(pattern(), QStringLiteral("%bt - %c# of %cc"));
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("[40] - [20] of [30]"));
    EXPECT_EQ(examples().first(), QStringLiteral("Book - 2 of 4"));
    EXPECT_EQ(presets->currentIndex(), -1);
    // The field is the window's focus once the pop-up has closed (the offscreen platform leaves the
    // window inactive after a pop-up, where a window manager would activate it again).
    EXPECT_TRUE(waitUntil([&] { return controller->window()->focusWidget() == field && !list->isVisible(); }));
    reactivate();
    EXPECT_TRUE(field->hasFocus());
    // characterCount includes the block's closing separator, so one less is the position after the
    // last character: the caret waits at the end for more typing.
    EXPECT_EQ(field->textCursor().position(), field->document()->characterCount() - 1);

    // The keyboard chooses too: the first item from a closed pop-up.
    presets->setFocus(Qt::TabFocusReason);
    QTest::keyClick(presets, Qt::Key_Down);
    EXPECT_EQ(pattern(), LYRChapterRenameController::presetAtIndex(0));
    EXPECT_EQ(presets->currentIndex(), -1);
}

// Shows no window and uses no fixture, so it loads the preferences itself, as the fixture's SetUp
// does. presetButton and resetFormatButton act on the shared controller directly, and the pattern
// they leave behind is replaced when a later test calls showFor.
TEST(ChapterRenamePresets, ItemsMapToPresetsAroundTheDividers)
{
    TAVOPreferences::load();
    LYRChapterRenameController* controller = LYRChapterRenameController::sharedController();
    const QStringList expected = {"%c#", "%c#: %cn", "%c# of %cc", "%c# of %cc: %cn", "Chapter %c#", "Chapter %c#: %cn",
                                  "Chapter %c# of %cc", "Chapter %c# of %cc: %cn", "%bt - %c#", "%bt - %c#: %cn",
                                  "%bt - %c# of %cc", "%bt - %c# of %cc: %cn"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(LYRChapterRenameController::presetAtIndex(i), expected[i]) << i;
    EXPECT_EQ(LYRChapterRenameController::presetAtIndex(12), QString());
    // Pairs of pop-up item and preset at the ends of the three groups: items 0 to 3 match
    // directly, 5 to 8 are one ahead because of the divider at 4, and 10 to 13 are two ahead
    // because of the one at 9.
    const QList<std::pair<int, int>> items = {{0, 0}, {3, 3}, {5, 4}, {8, 7}, {10, 8}, {13, 11}};
    for (const auto& [item, preset] : items) {
        controller->presetButton(item);
        EXPECT_EQ(controller->options().value(LYRChapterRenameFormatKey), LYRChapterRenameController::presetAtIndex(preset))
            << item;
    }
    // The last item left a pattern with four tokens, so the reset is visible. It sets "Chapter
    // %c#", which is not the bare %c# of defaultOptions.
    controller->resetFormatButton();
    EXPECT_EQ(controller->options().value(LYRChapterRenameFormatKey), QStringLiteral("Chapter %c#"));
}

// A paste that is exactly one token becomes a chip even in capitals, and the pattern then holds
// the lower-case form. Typing behaves differently: a token typed letter by letter stays text.
TEST_F(ChapterRenameWindow, PastedTokensBecomeChipsInLowerCase)
{
    showFor(makeNamedBook(3), {0});
    field->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("%CN"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("[20][10]"));
    EXPECT_EQ(pattern(), QStringLiteral("%c#%cn"));
    EXPECT_EQ(examples().first(), QStringLiteral("1Name 1"));
    // Other text is pasted as text, line breaks as spaces.
    QApplication::clipboard()->setText(QStringLiteral(" - two\nlines"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pattern(), QStringLiteral("%c#%cn - two lines"));
}

TEST_F(ChapterRenameWindow, ChipsCopyAndPasteAsTheirTokens)
{
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%bt, %c#"));
    showFor(makeNamedBook(3), {1}, options);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("%bt, %c#"));

    // A chip clicked in its source view and copied carries its token; pasted, it is that chip again.
    QKPopUpButtonTextAttachmentAwareTextView* source = ui->chapterCountSourceView;
    QTest::mouseClick(source->viewport(), Qt::LeftButton, {}, characterCentre(source, 0));
    // A single click selects the whole chip; copying depends on that selection, so a failure stops
    // the test here.
    ASSERT_EQ(source->textCursor().selectedText(), QString(QChar::ObjectReplacementCharacter));
    QTest::keyClick(source, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("%cc"));
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("[40], [20][30]"));
    // Position 1 gives number 2, and the pasted count 3 follows it directly, which makes 23.
    EXPECT_EQ(examples().first(), QStringLiteral("The Book, 23"));

    // Reached by Tab, a source holds its chip selected, ready to copy.
    ui->chapterNameSourceView->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui->chapterNameSourceView, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("%cn"));
    // The sources themselves do not change.
    QTest::keyClick(ui->chapterNameSourceView, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(chipsIn(ui->chapterNameSourceView->document()), QStringLiteral("[10]"));
}

TEST_F(ChapterRenameWindow, DroppingAChipFromItsSourceBetweenTwoCharacters)
{
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("AB"));
    showFor(makeNamedBook(3), {0, 1, 2}, options);
    // What dragging the Title chip carries: the same as copying it.
    QKPopUpButtonTextAttachmentAwareTextView* source = ui->titleSourceView;
    QTest::mouseClick(source->viewport(), Qt::LeftButton, {}, characterCentre(source, 0));
    source->copy();
    const QString dragged = QApplication::clipboard()->text();
    EXPECT_EQ(dragged, QStringLiteral("%bt"));

    // Over the right half of "A", then the left half of "B": between them.
    const QPoint rightOfA = characterCentre(field, 0) + QPoint(2, 0);
    // Two pixels past the centre of A and two before the centre of B both have the gap between
    // them, position 1, as nearest boundary, so either point must aim at it.
    const QPoint leftOfB = characterCentre(field, 1) - QPoint(2, 0);
    const QRect mark = dropText(field, dragged, {rightOfA, leftOfB});
    EXPECT_EQ(mark.width(), 1);
    EXPECT_NEAR(mark.x(), boundaryPoint(field, 1).x(), 1);
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("A[40]B"));
    EXPECT_EQ(pattern(), QStringLiteral("A%btB"));
    EXPECT_EQ(examples(), (QStringList{"AThe BookB", "AThe BookB", "AThe BookB"}));
}

TEST_F(ChapterRenameWindow, DroppingTextAtTheEndAndIntoAnEmptyField)
{
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("Part "));
    showFor(makeNamedBook(2), {0}, options);
    const QPoint pastTheEnd(field->viewport()->width() - 4, field->viewport()->height() / 2);
    dropText(field, QStringLiteral("one"), {pastTheEnd});
    EXPECT_EQ(pattern(), QStringLiteral("Part one"));
    // Left of the text: at the start.
    dropText(field, QStringLiteral("%C#"), {QPoint(0, field->viewport()->height() / 2)});
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("[20]Part one"));

    field->clear();
    EXPECT_EQ(pattern(), QString());
    dropText(field, QStringLiteral("Chapter"), {QPoint(20, 5)});
    EXPECT_EQ(pattern(), QStringLiteral("Chapter"));
    // Dropped text takes the attributes of the text around it, never a chip's.
    QTextCursor cursor(field->document());
    // Position 1 reads the format of the first dropped letter. Before the clear a chip stood
    // there, so a format left over from it would show up here.
    cursor.setPosition(1);
    EXPECT_NE(cursor.charFormat().objectType(), QKPopUpButtonTextAttachmentCell::ObjectType);
}

// Puts a picture into the document through a cursor, past the field's own paste and drop handling.
// Reading the pattern back must cope with it: the picture takes one character and is read as one
// space, so the chip, the picture and "x" give "%c# x".
TEST_F(ChapterRenameWindow, AnAttachmentThatIsNoChipIsABlank)
{
    showFor(makeNamedBook(2), {0});
    field->moveCursor(QTextCursor::End);
    QTextCursor cursor = field->textCursor();
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    TAVOTextAttachmentCell(picture).insertAtCursor(cursor);
    cursor.insertText(QStringLiteral("x"));
    EXPECT_EQ(pattern(), QStringLiteral("%c# x"));
}

TEST_F(ChapterRenameWindow, AnEmptyNameIsRefusedWithAMessage)
{
    auto b = makeNamedBook(3);
    b->chapters()[1]->setName(QString());
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%cn"));
    showFor(b, {0, 1, 2}, options);
    // The pattern is %cn and the second chapter has no name, so one of three results is empty;
    // that alone disables OK for the whole selection.
    EXPECT_FALSE(ui->OK_Button->isEnabled());
    EXPECT_TRUE(ui->emptyNameField->isVisible());
    EXPECT_TRUE(controller->emptyNameMessage().contains(QStringLiteral("Chapter 2"))) << controller->emptyNameMessage().toStdString();
    QTest::keyClicks(field, QStringLiteral(" "));
    EXPECT_FALSE(ui->OK_Button->isEnabled()) << "a name of blanks is no name";
    QTest::keyClicks(field, QStringLiteral("x"));
    EXPECT_TRUE(ui->OK_Button->isEnabled());
    EXPECT_FALSE(ui->emptyNameField->isVisible());
    field->clear();
    EXPECT_FALSE(ui->OK_Button->isEnabled());
}

// A stored pattern of thousands of "%cn" over names of repeated "%bt": the pattern is not laid out,
// the default stands in and the window says why; OK waits for a pattern of the user's.
TEST_F(ChapterRenameWindow, AHostileStoredPatternIsRefusedWithAMessage)
{
    // Pattern and names are each 3 x 3334 = 10002 characters long, far above the limit of 1000.
    // Filling the one with the other would make a single name of over 33 million characters, so
    // the length has to be checked before the pattern is used.
    auto b = makeNamedBook(3);
    for (const LYRAudioBookChapterPtr& chapter : b->chapters())
        chapter->setName(QStringLiteral("%bt").repeated(3334));
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%cn").repeated(3334));
    showFor(b, {0, 1, 2}, options);
    EXPECT_EQ(chipsIn(field->document()), QStringLiteral("[20]"));
    EXPECT_FALSE(ui->OK_Button->isEnabled());
    EXPECT_TRUE(ui->emptyNameField->isVisible());
    EXPECT_TRUE(controller->emptyNameMessage().contains(QStringLiteral("stored pattern is longer than 1000 characters")))
        << controller->emptyNameMessage().toStdString();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral(" x"));
    EXPECT_TRUE(ui->OK_Button->isEnabled());
    EXPECT_FALSE(ui->emptyNameField->isVisible());
}

// A short pattern that makes too long a name from long chapter names is refused until shortened.
TEST_F(ChapterRenameWindow, APatternMakingTooLongANameIsRefusedWithAMessage)
{
    auto b = makeNamedBook(3);
    for (const LYRAudioBookChapterPtr& chapter : b->chapters())
        chapter->setName(QString(10, u'x'));
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    // The pattern has 360 characters and stays within the limit for stored patterns; the names
    // would have 120 x 10 = 1200, which is over the limit for a name.
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%cn").repeated(120));
    showFor(b, {0, 1, 2}, options);
    EXPECT_FALSE(ui->OK_Button->isEnabled());
    EXPECT_TRUE(controller->emptyNameMessage().contains(QStringLiteral("longer than 1000 characters: shorten the pattern")))
        << controller->emptyNameMessage().toStdString();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Part "));
    EXPECT_TRUE(ui->OK_Button->isEnabled());
    EXPECT_FALSE(ui->emptyNameField->isVisible());
    // A pattern without tokens gives the same name to all three chapters; repeated names do not
    // disable OK, and the trailing blank is kept.
    EXPECT_EQ(examples(), (QStringList{"Part ", "Part ", "Part "}));
}

TEST_F(ChapterRenameWindow, StartNumbersBeyondThirtyTwoBits)
{
    showFor(makeNamedBook(3), {0, 2});
    ui->chapterNumbersStartField->setFocus(Qt::TabFocusReason);
    ui->chapterNumbersStartField->selectAll();
    QTest::keyClicks(ui->chapterNumbersStartField, QStringLiteral("2147483648"));
    EXPECT_EQ(controller->options().value(LYRChapterRenameNumbersStartKey).toLongLong(), qint64(1) << 31);
    EXPECT_EQ(examples(), (QStringList{"2147483648", "2147483650", ""}));
    ui->chapterNumbersStartField->selectAll();
    QTest::keyClicks(ui->chapterNumbersStartField, QStringLiteral("-9223372036854775808"));
    // The lowest signed 64-bit number is accepted as a start; position 2 adds 2 to it.
    EXPECT_EQ(examples(), (QStringList{"-9223372036854775808", "-9223372036854775806", ""}));
    // One digit more than the range holds is not taken.
    QTest::keyClicks(ui->chapterNumbersStartField, QStringLiteral("0"));
    EXPECT_EQ(ui->chapterNumbersStartField->text(), QStringLiteral("-9223372036854775808"));

    // Shown again from stored options as they were stored.
    QVariantMap options = controller->options();
    options.insert(LYRChapterRenameNumbersStartKey, qint64(5000000000));
    controller->setOptions(options);
    EXPECT_EQ(ui->chapterNumbersStartField->text(), QStringLiteral("5000000000"));
}

// A start whose later chapters' numbers would pass the top of the range would give them all the same
// number: refused with a message naming the first such chapter until the start is smaller.
TEST_F(ChapterRenameWindow, AStartWhoseNumbersWouldPassTheTopIsRefusedWithAMessage)
{
    // All three positions are chosen, so with the start at the maximum the chapters need the
    // maximum plus 0, 1 and 2. The second is the first that cannot have its number, and the
    // message names it.
    showFor(makeNamedBook(3), {0, 1, 2});
    ui->chapterNumbersStartField->setFocus(Qt::TabFocusReason);
    ui->chapterNumbersStartField->selectAll();
    QTest::keyClicks(ui->chapterNumbersStartField, QStringLiteral("9223372036854775807"));
    EXPECT_FALSE(ui->OK_Button->isEnabled());
    EXPECT_TRUE(ui->emptyNameField->isVisible());
    EXPECT_EQ(controller->emptyNameMessage(),
              QStringLiteral("Chapter 2 would get a number above 9223372036854775807, the largest a chapter can have: "
                             "choose a smaller start number."));
    EXPECT_EQ(examples(), (QStringList{"9223372036854775807", "", ""})) << "no example shows a number that cannot be";
    // The field shows every start it takes whole.
    QLineEdit* start = ui->chapterNumbersStartField;
    EXPECT_LE(start->fontMetrics().horizontalAdvance(QStringLiteral("-9223372036854775808")), start->contentsRect().width());
    QTest::keyClick(ui->chapterNumbersStartField, Qt::Key_Backspace);
    // Backspace takes off the final 7 and 5 replaces it: the start ends in 805, so position 2 gets
    // exactly the largest number, which is allowed.
    QTest::keyClicks(ui->chapterNumbersStartField, QStringLiteral("5"));
    EXPECT_TRUE(ui->OK_Button->isEnabled());
    EXPECT_FALSE(ui->emptyNameField->isVisible());
    EXPECT_EQ(examples(), (QStringList{"9223372036854775805", "9223372036854775806", "9223372036854775807"}));

    // Only the chapters being renamed count: the first alone fits at the top.
    showFor(makeNamedBook(3), {0}, controller->options());
    ui->chapterNumbersStartField->selectAll();
    QTest::keyClicks(ui->chapterNumbersStartField, QStringLiteral("9223372036854775807"));
    EXPECT_TRUE(ui->OK_Button->isEnabled());
    EXPECT_EQ(examples(), (QStringList{"9223372036854775807", "", ""}));
}

// --- Runs and the Rename command's work ---------------------------------------------------------------

class ChapterRenameRun : public ChapterRenameWindow {
protected:
    // Builds a project around its own book, with five chapters and a stored pattern "Part %c#" for
    // the window to open with. The options in the user defaults are removed first, so that those
    // written by an earlier test do not reach this one.
    void SetUp() override
    {
        ChapterRenameWindow::SetUp();
        platform::UserDefaults::standard().removeObject(QStringLiteral("chapterRenamingOptions"));
        project = std::make_unique<LYRAudioBookProject>();
        book = project->audioBook();
        book->setTitle(QStringLiteral("Voyage"));
        for (int i = 1; i <= 5; ++i) {
            auto chapter = std::make_shared<LYRAudioBookChapter>();
            chapter->setName(QStringLiteral("Old %1").arg(i));
            book->addChapter(chapter);
        }
        QVariantMap stored = LYRChapterRenameController::defaultOptions();
        stored.insert(LYRChapterRenameFormatKey, QStringLiteral("Part %c#"));
        book->setChapterRenamingOptions(stored);
    }
    QList<LYRAudioBookChapterPtr> chapters(const QList<int>& positions) const
    {
        QList<LYRAudioBookChapterPtr> list;
        for (const int p : positions)
            list.append(book->chapters().at(p));
        return list;
    }
    // Runs the Rename command's work; `action` acts from inside the window's run.
    bool rename(const QList<int>& positions, const std::function<void()>& action)
    {
        // Queued before renameChapters is called, because that call does not return until the
        // window's run has ended; the run's event loop then starts the action.
        QTimer::singleShot(0, action);
        // If the action leaves the window open, this timer cancels it after five seconds and sets
        // `stuck`, so a failing test ends instead of hanging.
        QTimer failSafe;
        failSafe.setSingleShot(true);
        QObject::connect(&failSafe, &QTimer::timeout, [this] {
            stuck = true;
            controller->cancel_Button();
        });
        failSafe.start(5000);
        return LYRChapterRenameController::renameChapters(project.get(), chapters(positions));
    }
    std::unique_ptr<LYRAudioBookProject> project;
    bool stuck = false;
};

TEST_F(ChapterRenameRun, OKNamesTheSelectedChaptersAndKeepsTheOptions)
{
    QVariantMap shown;
    EXPECT_TRUE(rename({2, 4}, [&] {
        shown = controller->options();
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral(" of %cc"));
        QTest::mouseClick(ui->OK_Button, Qt::LeftButton);
    }));
    EXPECT_FALSE(stuck);
    EXPECT_EQ(shown.value(LYRChapterRenameFormatKey), QStringLiteral("Part %c#"));
    EXPECT_EQ(chapterNames(*book), (QStringList{"Old 1", "Old 2", "Part 3 of 5", "Old 4", "Part 5 of 5"}));
    const QVariantMap kept = book->chapterRenamingOptions();
    EXPECT_EQ(kept.value(LYRChapterRenameFormatKey), QStringLiteral("Part %c# of %cc"));
    EXPECT_FALSE(kept.contains(LYRChapterRenameNumberKey));
    // The options go to two places on OK, the book and the user defaults, and both must hold the
    // same map.
    EXPECT_EQ(platform::UserDefaults::standard().dictionaryForKey(QStringLiteral("chapterRenamingOptions")), kept);
    EXPECT_TRUE(project->isDocumentEdited());
    // The window lets go of the book and chapters.
    EXPECT_EQ(controller->audiobook(), nullptr);
    EXPECT_TRUE(controller->selectedChapters().isEmpty());
}

TEST_F(ChapterRenameRun, CancelChangesNothing)
{
    const QVariantMap before = book->chapterRenamingOptions();
    const QVariant defaultsBefore = platform::UserDefaults::standard().objectForKey(QStringLiteral("chapterRenamingOptions"));
    EXPECT_FALSE(rename({0, 1}, [&] {
        QTest::keyClicks(field, QStringLiteral(" changed"));
        QTest::mouseClick(ui->cancel_Button, Qt::LeftButton);
    }));
    EXPECT_EQ(chapterNames(*book), (QStringList{"Old 1", "Old 2", "Old 3", "Old 4", "Old 5"}));
    EXPECT_EQ(book->chapterRenamingOptions(), before);
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey(QStringLiteral("chapterRenamingOptions")), defaultsBefore);
    // Filling the book in SetUp does not mark the project as edited, so false here shows that the
    // cancelled run did not either.
    EXPECT_FALSE(project->isDocumentEdited());
}

// A key pressed in one control and whether the chapter is renamed by it. `focus` must match the
// control's object name, as the test looks it up with findChild.
struct KeyCase {
    const char* name;
    Qt::Key key;
    const char* focus; // object name of the control that has the focus
    bool renamed;
};

void PrintTo(const KeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChapterRenameKeys : public ChapterRenameRun, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ChapterRenameKeys, ReturnPressesOKAndEscapeCancels)
{
    const KeyCase& c = GetParam();
    const bool renamed = rename({0}, [&] {
        auto* focus = controller->window()->findChild<QWidget*>(QString::fromLatin1(c.focus));
        // Inside the lambda a failed assertion returns from the lambda alone, leaving the window
        // open; the fail-safe in rename then ends the run.
        ASSERT_TRUE(focus);
        focus->setFocus(Qt::TabFocusReason);
        QTest::keyClick(focus, c.key);
    });
    EXPECT_FALSE(stuck);
    EXPECT_EQ(renamed, c.renamed);
    EXPECT_EQ(book->chapters()[0]->name(), c.renamed ? QStringLiteral("Part 1") : QStringLiteral("Old 1"));
}

// Return or Enter must press OK from text fields, the check box and a token source alike, and
// Escape must cancel from text fields, the pop-up and a source, so none of these controls may keep
// the key for itself.
INSTANTIATE_TEST_SUITE_P(
    Controls, ChapterRenameKeys,
    ::testing::Values(KeyCase{"ReturnInPattern", Qt::Key_Return, "formatField", true},
                      KeyCase{"EnterInPattern", Qt::Key_Enter, "formatField", true},
                      KeyCase{"ReturnInStartNumber", Qt::Key_Return, "chapterNumbersStartField", true},
                      KeyCase{"ReturnOnCheckBox", Qt::Key_Return, "numberLengthButton", true},
                      KeyCase{"ReturnOnSource", Qt::Key_Return, "titleSourceView", true},
                      KeyCase{"EscapeInPattern", Qt::Key_Escape, "formatField", false},
                      KeyCase{"EscapeInStartNumber", Qt::Key_Escape, "chapterNumbersStartField", false},
                      KeyCase{"EscapeOnPresets", Qt::Key_Escape, "presetButton", false},
                      KeyCase{"EscapeOnSource", Qt::Key_Escape, "chapterNumberSourceView", false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ChapterRenameRun, ReturnDoesNothingWhileANameWouldBeEmpty)
{
    bool refused = false;
    EXPECT_FALSE(rename({0}, [&] {
        field->clear();
        QTest::keyClick(field, Qt::Key_Return);
        // A window still visible after Return means the run goes on, so the refusal is recorded
        // here and the run is ended by Cancel.
        refused = controller->window()->isVisible();
        controller->cancel_Button();
    }));
    EXPECT_TRUE(refused);
    EXPECT_EQ(book->chapters()[0]->name(), QStringLiteral("Old 1"));
}

TEST_F(ChapterRenameRun, NamingRefusesEmptyNamesWhole)
{
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%cn"));
    book->chapters()[3]->setName(QStringLiteral("  "));
    // Position 3 would be named with two blanks, which counts as empty, so the whole call is
    // refused, position 0 included.
    EXPECT_FALSE(LYRChapterRenameController::nameChapters(book.get(), chapters({0, 3}), options));
    EXPECT_EQ(chapterNames(*book), (QStringList{"Old 1", "Old 2", "Old 3", "  ", "Old 5"}));
    // A chapter that is not in the book keeps its name; the others are named.
    auto stranger = std::make_shared<LYRAudioBookChapter>();
    stranger->setName(QStringLiteral("Stranger"));
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("N%c#"));
    // The 5 in "N5" is the place in the book, not in the list passed, where this chapter stands
    // second.
    EXPECT_TRUE(LYRChapterRenameController::nameChapters(book.get(), {stranger, book->chapters()[4]}, options));
    EXPECT_EQ(stranger->name(), QStringLiteral("Stranger"));
    EXPECT_EQ(book->chapters()[4]->name(), QStringLiteral("N5"));
    EXPECT_FALSE(LYRChapterRenameController::nameChapters(nullptr, {}, options));
}

TEST_F(ChapterRenameRun, NamingRefusesNumbersPastTheTopWhole)
{
    QVariantMap options = LYRChapterRenameController::defaultOptions();
    options.insert(LYRChapterRenameFormatKey, QStringLiteral("%c#"));
    options.insert(LYRChapterRenameNumbersStartKey, std::numeric_limits<qint64>::max() - 2);
    // Position 3 would need the maximum plus 1. Position 0 would fit, yet it keeps "Old 1": a
    // refusal leaves no chapter renamed.
    EXPECT_FALSE(LYRChapterRenameController::nameChapters(book.get(), chapters({0, 3}), options));
    EXPECT_EQ(chapterNames(*book), (QStringList{"Old 1", "Old 2", "Old 3", "Old 4", "Old 5"}));
    // Position 2 gets exactly the maximum, the last number allowed. The chapters at positions 3
    // and 4, whose numbers would not fit, are not in the selection and do not count.
    EXPECT_TRUE(LYRChapterRenameController::nameChapters(book.get(), chapters({0, 2}), options));
    EXPECT_EQ(chapterNames(*book), (QStringList{"9223372036854775805", "Old 2", "9223372036854775807", "Old 4", "Old 5"}));
}

TEST_F(ChapterRenameRun, TabReachesEveryControlInOrder)
{
    QStringList visited;
    rename({0, 1}, [&] {
        // focusWidget answers null while the application has no active window, so the window is
        // made active before the walk.
        reactivate();
        ui->numberLengthButton->setChecked(true);
        // setChecked sends no clicked signal, so the slot is called by hand; the length field has
        // to be enabled, or Tab would pass over it.
        controller->numberLengthButton();
        field->setFocus(Qt::TabFocusReason);
        // Eleven controls and a twelfth step, which has to be back at the pattern field.
        for (int i = 0; i < 12; ++i) {
            QWidget* focus = QApplication::focusWidget();
            visited.append(focus ? focus->objectName() : QStringLiteral("(none)"));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        controller->cancel_Button();
    });
    EXPECT_EQ(visited, (QStringList{"formatField", "presetButton", "chapterNumberSourceView", "chapterCountSourceView",
                                    "chapterNameSourceView", "titleSourceView", "chapterNumbersStartField",
                                    "numberLengthButton", "numberLengthField", "cancel_Button", "OK_Button",
                                    "formatField"}));
}

} // namespace
