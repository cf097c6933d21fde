/*
 * Runs one modal window that edits a dictionary of renaming options and then names chapters from
 * it. renameChapters hands the book, the chapters and the stored options to the shared instance,
 * run waits in a nested event loop, and nameChapters is called only when OK ended it. Each input's
 * slot writes its value into m_options and then calls updateExamples, which rebuilds the sample
 * names, looks for the first refusal and switches OK on or off. refusalForChapter serves both
 * updateExamples and nameChapters, so the window and the actual renaming judge by the same rule.
 * The book is held as a raw pointer, set before setOptions and cleared after the run.
 */
#include "projectwindow/LYRChapterRenameController.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringValues.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRChapterNameFromRenameSettings.h"
#include "shell/LYRAudioBookProject.h"
#include "ui_ChapterRename.h"
#include "views/TAVOWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QAbstractItemView>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QEventLoop>
#include <QIntValidator>
#include <QRegularExpression>
#include <QValidator>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <cmath>
#include <limits>

namespace {

// Returns a reference to the pointer itself, so sharedController can set it and the destructor can
// reset it.
LYRChapterRenameController*& sharedInstance()
{
    static LYRChapterRenameController* instance = nullptr;
    return instance;
}

// Holds the raw pattern with its tokens, because the item's display text carries the chip titles
// instead. Qt::UserRole itself is what QComboBox uses for an item's user data.
constexpr int kPatternRole = Qt::UserRole + 1;
// Each preset line is as tall as a chip with room around it.
constexpr int kPresetLineHeight = 20;
// Decides where setUpPresets puts the separators. presetButton has the resulting rows as fixed
// numbers, so the two must change together.
constexpr int kPresetsPerGroup = 4;

// Whole numbers of the 64-bit range, typed with an optional sign.
class Integer64Validator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the line edit refuse the keystroke, while Intermediate lets an unfinished text
    // stand.
    State validate(QString& input, int&) const override
    {
        static const QRegularExpression partial(QStringLiteral("^[+-]?[0-9]*$"));
        if (!partial.match(input).hasMatch())
            return Invalid;
        // A lone sign or an empty field is a step on the way to a number; refusing it would stop
        // the user from clearing the field or beginning with "-".
        if (input.isEmpty() || input == u'-' || input == u'+')
            return Intermediate;
        // The pattern limits only the characters; the conversion checks the range.
        // 9223372036854775807 is accepted, and 9223372036854775808 fails, so its last digit cannot
        // be typed.
        bool ok = false;
        input.toLongLong(&ok);
        return ok ? Acceptable : Invalid;
    }
};

// Draws each preset of the pop-up as its pattern with chips.
class PresetItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two layers: the style draws the row without text, then a small text document made
    // from the pattern is drawn over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (isSeparator(index)) {
            const int y = option.rect.center().y();
            painter->save();
            painter->setPen(option.palette.color(QPalette::Disabled, QPalette::WindowText));
            painter->drawLine(option.rect.left() + 4, y, option.rect.right() - 4, y);
            painter->restore();
            return;
        }
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // With the text emptied the style paints only the background and the highlight; otherwise
        // the chip titles would show beneath the pattern.
        item.text.clear();
        QStyle* style = item.widget ? item.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

        const auto document = LYRChapterRenameController::formatStringToAttributedString(index.data(kPatternRole).toString());
        // Done before the size is asked for below, because that lays out the document, chips
        // included.
        QKPopUpButtonTextAttachmentCell::registerWithDocument(document.get(), const_cast<QWidget*>(item.widget));
        document->setDocumentMargin(0);
        const bool selected = item.state & QStyle::State_Selected;
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = item.palette;
        // The document layout takes its text colour from the context's palette and knows nothing
        // of the row's selection, so the highlighted colour is put in as the plain text colour.
        context.palette.setColor(QPalette::Text, item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->save();
        // Centres the pattern in the row: a row 20 high with a text 16 high starts 2 below the
        // row's top.
        const double top = option.rect.top() + (option.rect.height() - document->size().height()) / 2;
        painter->translate(option.rect.left() + 8, top);
        document->documentLayout()->draw(painter, context);
        painter->restore();
    }

    // Ignores the style option, which lets setUpPresets measure rows with a default one. The
    // document is set up as in paint, so both get the same text size.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        if (isSeparator(index))
            return QSize(1, 7);
        const auto document = LYRChapterRenameController::formatStringToAttributedString(index.data(kPatternRole).toString());
        QKPopUpButtonTextAttachmentCell::registerWithDocument(document.get(), nullptr);
        document->setDocumentMargin(0);
        const QSizeF size = document->size();
        // The 16 is the left inset of 8 used by paint and as much on the right. A text 17.2 high
        // gives 18 + 4 = 22, while one 12 high stays at the minimum of 20.
        return QSize(int(std::ceil(size.width())) + 16,
                     std::max(kPresetLineHeight, int(std::ceil(size.height())) + 4));
    }

private:
    // QComboBox::insertSeparator marks its rows with this text in the accessible description role.
    static bool isSeparator(const QModelIndex& index)
    {
        return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    }
};

} // namespace

LYRChapterRenameController::LYRChapterRenameController() : m_options(defaultOptions()) {}

// The window has no parent, so it is deleted here. Resetting the shared pointer lets the next
// sharedController call build a new instance instead of returning a dangling one.
LYRChapterRenameController::~LYRChapterRenameController()
{
    delete m_window;
    if (sharedInstance() == this)
        sharedInstance() = nullptr;
}

LYRChapterRenameController* LYRChapterRenameController::sharedController()
{
    if (!sharedInstance()) {
        auto* instance = new LYRChapterRenameController;
        // The shared pointer is set only after the window has been built, so no caller gets a
        // half-built controller.
        if (!instance->awakeFromNib()) {
            delete instance;
            return nullptr;
        }
        // The window lives for the program.
        sharedInstance() = instance;
    }
    return sharedInstance();
}

// Builds the window and fills it before connecting any signal, so the setup itself runs none of
// the slots. The form must be set up first, as the source views take its pattern field as their
// delegate.
bool LYRChapterRenameController::awakeFromNib()
{
    m_window = new TAVOWindow(nullptr, Qt::Dialog);
    m_ui = std::make_unique<Ui::ChapterRename>();
    m_ui->setupUi(m_window);
    m_window->setWindowModality(Qt::ApplicationModal);
    m_options = defaultOptions();

    setUpSourceView(m_ui->chapterNumberSourceView, LYRChapterRenameChapterNumberToken);
    setUpSourceView(m_ui->chapterCountSourceView, LYRChapterRenameChapterCountToken);
    setUpSourceView(m_ui->chapterNameSourceView, LYRChapterRenameChapterNameToken);
    setUpSourceView(m_ui->titleSourceView, LYRChapterRenameTitleToken);
    setUpPresets();

    m_ui->chapterNumbersStartField->setValidator(new Integer64Validator(m_window));
    // Wide enough for every start the field takes, the lowest with its sign.
    {
        QLineEdit* start = m_ui->chapterNumbersStartField;
        QStyleOptionFrame frame;
        // The style adds its frame and margins to the bare text size, so the width fits whatever
        // style is in use.
        frame.initFrom(start);
        const QFontMetrics metrics(start->font());
        // The lowest value, -9223372036854775808, is 20 characters long; one average character
        // more leaves some room beside it.
        const QSize text(metrics.horizontalAdvance(QString::number(std::numeric_limits<qint64>::min())) + metrics.averageCharWidth(),
                         metrics.height());
        start->setFixedWidth(start->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, text, start).width());
    }
    m_ui->numberLengthField->setValidator(new QIntValidator(0, int(LYRChapterRenameMaximumNumberLength), m_window));
    for (QLabel* example : {m_ui->example1Field, m_ui->example2Field, m_ui->example3Field}) {
        // A long name is shortened to the window's width rather than widening it.
        example->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Keeps the line's height while the label is empty, so the window's layout does not jump
        // as examples come and go.
        example->setMinimumHeight(example->fontMetrics().height());
        // The filter shortens the text again whenever the label is resized.
        example->installEventFilter(this);
    }
    m_ui->emptyNameField->hide();
    m_ui->presetButton->installEventFilter(this);
    showPresetsTitleAsButtonText();

    connect(m_ui->formatField, &QTextEdit::textChanged, this, [this] { formatField(); });
    // textChanged also fires when the program changes the text, so setOptions reaches these slots
    // too.
    connect(m_ui->chapterNumbersStartField, &QLineEdit::textChanged, this, [this] { chapterNumbersStartField(); });
    connect(m_ui->numberLengthField, &QLineEdit::textChanged, this, [this] { numberLengthField(); });
    // clicked and activated come from the user only: setChecked in setOptions and setCurrentIndex
    // in presetButton do not call these slots.
    connect(m_ui->numberLengthButton, &QCheckBox::clicked, this, [this] { numberLengthButton(); });
    connect(m_ui->presetButton, &QComboBox::activated, this, [this](int index) { presetButton(index); });
    connect(m_ui->OK_Button, &QPushButton::clicked, this, [this] { OK_Button(); });
    connect(m_ui->cancel_Button, &QPushButton::clicked, this, [this] { cancel_Button(); });
    TAVOWindow::setCancelButton(m_ui->cancel_Button);
    m_window->installEventFilter(this);
    // No book is set yet, so this only empties the examples, hides the message and enables OK.
    updateExamples();
    return true;
}

// One chip to drag or copy from. The view draws no selection of its own: a selected chip shows it.
void LYRChapterRenameController::setUpSourceView(QKPopUpButtonTextAttachmentAwareTextView* view, const QString& token)
{
    view->setReadOnly(true);
    // Read-only views still need both flags, so the chip can be selected with the mouse and with
    // the keyboard.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setLineWrapMode(QTextEdit::NoWrap);
    view->viewport()->setAutoFillBackground(false);
    view->setAutoFillBackground(false);
    view->setDrawsSelectedTextBackground(false);
    // The sources answer as the pattern field does: tokens are chips, a chip writes its token.
    view->setDelegate(m_ui->formatField);
    view->document()->setDocumentMargin(2);
    QTextCursor cursor(view->document());
    const auto cell = LYRChapterNameFormatField::attachmentCellForString(token);
    cell->insertAtCursor(cursor);
    const QSizeF chip = cell->cellSize();
    // The document margin of 2 on both sides takes 4 of the 6; the rest is slack against
    // scrolling. A chip 30.4 wide gives 31 + 6 = 37.
    view->setFixedSize(int(std::ceil(chip.width())) + 6, int(std::ceil(chip.height())) + 6);
    // Lets eventFilter select the chip when the view gets the focus.
    view->installEventFilter(this);
}

void LYRChapterRenameController::setUpPresets()
{
    QComboBox* presets = m_ui->presetButton;
    presets->clear();
    presets->setItemDelegate(new PresetItemDelegate(presets));
    // Takes the pattern by value and replaces its tokens with the titles of their chips, in the
    // same order in which piecesOfFormat looks for them.
    const auto chipTitles = [](QString pattern) {
        for (const QString& token : {LYRChapterRenameChapterNameToken, LYRChapterRenameChapterNumberToken,
                                     LYRChapterRenameChapterCountToken, LYRChapterRenameTitleToken})
            pattern.replace(token, LYRChapterNameFormatField::attachmentCellForString(token)->title());
        return pattern;
    };
    for (qint32 preset = 0; preset < 12; ++preset) {
        if (preset > 0 && preset % kPresetsPerGroup == 0)
            presets->insertSeparator(presets->count());
        // The item's text names the chips, for reading aloud and typing ahead.
        presets->addItem(chipTitles(presetAtIndex(preset)));
        // The row is taken from the count, not from the preset's number, because separators push
        // later presets down.
        presets->setItemData(presets->count() - 1, presetAtIndex(preset), kPatternRole);
    }
    // With no current item the combo box shows its placeholder text, which serves as the button's
    // title.
    presets->setCurrentIndex(-1);
    // The list is as wide as its widest pattern, however narrow the closed button.
    int widest = 0;
    for (int i = 0; i < presets->count(); ++i)
        widest = std::max(widest, presets->itemDelegate()->sizeHint(QStyleOptionViewItem(), presets->model()->index(i, 0)).width());
    // Room for the scroll bar is added so that it would not cover the end of the widest pattern.
    presets->view()->setMinimumWidth(widest + presets->view()->verticalScrollBar()->sizeHint().width());
}

// The closed pop-up always shows its title, which is a label to read, not a hint to type over.
void LYRChapterRenameController::showPresetsTitleAsButtonText()
{
    // With no current item, QComboBox draws its title in the PlaceholderText colour, so that role
    // is given the button text colour in each of the three colour groups.
    QComboBox* presets = m_ui->presetButton;
    QPalette palette = presets->palette();
    const QPalette inherited = presets->parentWidget() ? presets->parentWidget()->palette() : QApplication::palette();
    // setPalette sends a PaletteChange event, which eventFilter answers by calling this method
    // again. The second pass finds the colours equal and sets nothing, which ends the loop.
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QBrush wanted = inherited.brush(group, QPalette::ButtonText);
        if (palette.brush(group, QPalette::PlaceholderText) != wanted) {
            palette.setBrush(group, QPalette::PlaceholderText, wanted);
            changed = true;
        }
    }
    if (changed)
        presets->setPalette(palette);
}

void LYRChapterRenameController::setOptions(const QVariantMap& options)
{
    m_window->makeFirstResponder(m_ui->formatField);
    m_options = options.isEmpty() ? defaultOptions() : options;
    // A stored pattern longer than any name it may make (a damaged or hostile project) is not laid out
    // as thousands of chips: the default one stands in, and the window says why.
    m_storedPatternRefused = m_options.value(LYRChapterRenameFormatKey).toString().size() > LYRChapterRenameMaximumNameLength;
    if (m_storedPatternRefused)
        m_options.insert(LYRChapterRenameFormatKey, defaultOptions().value(LYRChapterRenameFormatKey));
    // showFormat blocks the field's signals, so formatField is called by hand below. It reads the
    // pattern back, and m_options then holds what the field really shows: a line break in a stored
    // pattern, for instance, becomes a blank.
    showFormat(m_options.value(LYRChapterRenameFormatKey).toString());
    // formatField clears the flag as it would for an edit by the user. It is put back afterwards,
    // and the examples are refreshed once more so that the notice appears.
    const bool refused = m_storedPatternRefused;
    formatField();
    m_storedPatternRefused = refused;
    updateExamples();

    // All three values are read before any field is touched, because changing a field's text runs
    // its slot, which writes into m_options.
    const bool padded = m_options.value(LYRChapterRenameNumberLengthEnabledKey).toBool();
    const QString start = QString::number(m_options.value(LYRChapterRenameNumbersStartKey).toLongLong());
    const QString length = QString::number(m_options.value(LYRChapterRenameNumberLengthKey).toInt());
    m_ui->chapterNumbersStartField->setObjectValue(start);
    m_ui->numberLengthButton->setChecked(padded);
    // setChecked does not emit clicked, so numberLengthButton will not do this.
    m_ui->numberLengthField->setEnabled(padded);
    m_ui->numberLengthField->setObjectValue(length);
}

void LYRChapterRenameController::focusFormatFieldAtEnd()
{
    m_window->makeFirstResponder(m_ui->formatField);
    m_ui->formatField->moveCursor(QTextCursor::End);
}

// Blocks in a nested event loop until close or the title bar ends it. The options stay in
// m_options afterwards, whichever way it ended.
bool LYRChapterRenameController::run(QWidget* parent)
{
    if (!m_window)
        return false;
    // Without this, undo could take back the filling of the field done by showFormat.
    m_ui->formatField->document()->clearUndoRedoStacks();
    // As large as the pattern asks for, within the screen (adjustSize would stop at two thirds of it).
    QSize size = m_window->sizeHint().expandedTo(m_window->minimumSizeHint());
    if (const QScreen* screen = (parent ? parent->screen() : m_window->screen()))
        size = size.boundedTo(screen->availableGeometry().size());
    m_window->resize(size);
    if (parent)
        m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window->size(), parent->window()->geometry()));
    else
        m_window->center();
    // Starts as Cancel; OK_Button alone sets 1, so any other way out of the loop returns false.
    m_stopCode = 0;
    QEventLoop loop;
    // Non-null only while the loop runs. It points at a local object, so it has to be reset before
    // this method returns.
    m_loop = &loop;
    m_window->makeKeyAndOrderFront();
    focusFormatFieldAtEnd();
    updateExamples();
    loop.exec();
    m_loop = nullptr;
    return m_stopCode == 1;
}

// hide sends no Close event, so eventFilter does not overwrite the stop code that OK_Button has
// just set.
void LYRChapterRenameController::close()
{
    m_window->hide();
    if (m_loop)
        m_loop->quit();
}

void LYRChapterRenameController::OK_Button()
{
    // Tests the message and not the button's state, so a direct call is refused as well while a
    // message stands.
    if (!emptyNameMessage().isEmpty())
        return;
    m_stopCode = 1;
    close();
}

void LYRChapterRenameController::cancel_Button()
{
    m_stopCode = 0;
    close();
}

void LYRChapterRenameController::presetButton(int itemIndex)
{
    m_window->makeFirstResponder(m_window);
    // Brings back the title in the closed button. This does not emit activated, so the method is
    // not entered again.
    m_ui->presetButton->setCurrentIndex(-1);
    // Items 4 and 9 divide the three groups.
    const qint32 preset = itemIndex < 5 ? itemIndex : itemIndex < 10 ? itemIndex - 1 : itemIndex - 2;
    const QString format = presetAtIndex(preset);
    if (format.isEmpty())
        return;
    // Only the pattern is replaced; the start number and the padding already entered are kept.
    QVariantMap options = m_options;
    options.insert(LYRChapterRenameFormatKey, format);
    setOptions(options);
    focusFormatFieldAtEnd();
    updateExamples();
    // The closing pop-up gives the focus back to itself: the pattern field takes it after that.
    QMetaObject::invokeMethod(this, [this] { focusFormatFieldAtEnd(); }, Qt::QueuedConnection);
}

void LYRChapterRenameController::resetFormatButton()
{
    QVariantMap options = m_options;
    // Only the word is looked up for translation; the token is appended afterwards, so a
    // translation cannot change it.
    options.insert(LYRChapterRenameFormatKey,
                   platform::Bundle::main().localizedString(QStringLiteral("Chapter")) + QStringLiteral(" %c#"));
    setOptions(options);
    focusFormatFieldAtEnd();
}

void LYRChapterRenameController::formatField()
{
    // Once the pattern has been edited, the notice about the stored one no longer applies.
    m_storedPatternRefused = false;
    m_options.insert(LYRChapterRenameFormatKey, attributedStringToFormatString(m_ui->formatField->document()));
    updateExamples();
}

void LYRChapterRenameController::chapterNumbersStartField()
{
    m_options.insert(LYRChapterRenameNumbersStartKey, platform::integerValue(m_ui->chapterNumbersStartField->text()));
    updateExamples();
}

void LYRChapterRenameController::numberLengthField()
{
    // QIntValidator can report a number above its limit as merely unfinished, and textChanged
    // still delivers it, so the value is clamped here before it reaches the options.
    m_options.insert(LYRChapterRenameNumberLengthKey,
                     std::clamp<qint64>(platform::integerValue(m_ui->numberLengthField->text()), 0, LYRChapterRenameMaximumNumberLength));
    updateExamples();
}

void LYRChapterRenameController::numberLengthButton()
{
    const bool padded = m_ui->numberLengthButton->isChecked();
    m_options.insert(LYRChapterRenameNumberLengthEnabledKey, padded);
    // Switching the padding off only disables the field; the length stays in the options for when
    // it is switched on again.
    m_ui->numberLengthField->setEnabled(padded);
    updateExamples();
}

QString LYRChapterRenameController::emptyNameMessage() const
{
    // The label's text is the only record of the refusal: updateExamples writes it, and OK_Button
    // reads it through here.
    return m_ui ? m_ui->emptyNameField->text() : QString();
}

void LYRChapterRenameController::updateExamples()
{
    if (!m_ui)
        return;
    QLabel* fields[] = {m_ui->example1Field, m_ui->example2Field, m_ui->example3Field};
    // All three are emptied first, since a selection of one or two chapters fills only some of
    // them and old names would remain.
    for (QLabel* field : fields)
        setExample(field, QString());
    QString refusal;
    const qsizetype count = m_selectedChapters.size();
    if (m_audiobook && count > 0) {
        // The positions are worked out once and passed to each call below, which spares a search
        // through the book for every chapter.
        const LYRChapterPositions positions = LYRChapterPositionsInBook(m_audiobook);
        // A chapter whose number would pass the top shows no example: the refusal below says why.
        const auto nameOf = [this, &positions](qsizetype i) {
            const LYRAudioBookChapter* chapter = m_selectedChapters[i].get();
            if (LYRChapterRenameNumberOverflows(chapter, m_audiobook, m_options, &positions))
                return QString();
            return LYRChapterNameForChapterInBook(chapter, m_audiobook, m_options, &positions).value_or(QString());
        };
        setExample(fields[0], nameOf(0));
        if (count == 2)
            setExample(fields[1], nameOf(1));
        // With five chapters the examples are those at 0, 2 and 4; with three, those at 0, 1 and
        // 2.
        if (count >= 3) {
            setExample(fields[1], nameOf(count / 2));
            setExample(fields[2], nameOf(count - 1));
        }
        // Goes through the whole selection and not just the examples, as a chapter that shows no
        // example may be the one that cannot be named. The first refusal found is the one shown.
        for (const LYRAudioBookChapterPtr& chapter : m_selectedChapters) {
            refusal = refusalForChapter(chapter.get(), m_audiobook, m_options, &positions);
            if (!refusal.isEmpty())
                break;
        }
    }
    // A chapter's own refusal comes first. This notice disables OK as well, until the pattern is
    // edited or a preset is chosen; a change to the numbers leaves it standing.
    if (refusal.isEmpty() && m_storedPatternRefused)
        refusal = tr("The stored pattern is longer than %1 characters and was not used.").arg(LYRChapterRenameMaximumNameLength);
    m_ui->emptyNameField->setText(refusal);
    m_ui->emptyNameField->setVisible(!refusal.isEmpty());
    m_ui->OK_Button->setEnabled(refusal.isEmpty());
}

void LYRChapterRenameController::setExample(QLabel* field, const QString& text)
{
    // The full text is kept beside the label's own, which may be shortened; without it a label
    // that grows again could not recover the lost part.
    field->setProperty("fullText", text);
    elideExample(field);
}

void LYRChapterRenameController::elideExample(QLabel* field)
{
    const QString text = field->property("fullText").toString();
    const QString shown = field->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, field->width()));
    field->setText(shown);
    // The tooltip gives the whole name only when the label had to cut it.
    field->setToolTip(shown == text ? QString() : text);
}

// One filter serves the window, the preset button, the example labels and the token sources, so
// each branch checks the object or its type. It only reacts and passes the event on.
bool LYRChapterRenameController::eventFilter(QObject* watched, QEvent* event)
{
    // Covers the title bar, which bypasses cancel_Button. The event is not consumed, so the window
    // closes by itself and only the loop has to be ended.
    if (watched == m_window && event->type() == QEvent::Close && m_loop) {
        m_stopCode = 0;
        m_loop->quit();
    } else if (watched == m_ui->presetButton &&
               (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)) {
        showPresetsTitleAsButtonText();
    } else if (event->type() == QEvent::Resize) {
        if (auto* label = qobject_cast<QLabel*>(watched))
            elideExample(label);
    } else if (event->type() == QEvent::FocusIn) {
        // A token source reached by the keyboard holds its chip selected, ready to copy.
        if (auto* source = qobject_cast<QKPopUpButtonTextAttachmentAwareTextView*>(watched))
            source->selectAll();
    }
    return QObject::eventFilter(watched, event);
}

// Checks in a fixed order: number out of range, name too long, name empty. The name itself is
// built only for the last check, after its length has been found acceptable.
QString LYRChapterRenameController::refusalForChapter(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                    const QVariantMap& options, const LYRChapterPositions* positions)
{
    const auto length = LYRChapterNameLengthForChapterInBook(chapter, book, options, positions);
    // No length means that the chapter is not in the book, so there is nothing to refuse.
    if (!length)
        return QString();
    // Run only when a message needs it. Counts from 1 for the reader: the chapter at index 2 is
    // reported as chapter 3. Without a position table the book is searched.
    const auto position = [&] {
        if (positions)
            return positions->value(chapter) + 1;
        const auto& chapters = book->chapters();
        return std::find_if(chapters.cbegin(), chapters.cend(), [chapter](const auto& c) { return c.get() == chapter; })
            - chapters.cbegin() + 1;
    };
    // Past the top of the range every later chapter would get the same number.
    if (LYRChapterRenameNumberOverflows(chapter, book, options, positions))
        return tr("Chapter %1 would get a number above %2, the largest a chapter can have: choose a smaller start number.")
            .arg(position())
            .arg(std::numeric_limits<qint64>::max());
    if (*length > LYRChapterRenameMaximumNameLength)
        return tr("Chapter %1 would get a name longer than %2 characters: shorten the pattern.")
            .arg(position())
            .arg(LYRChapterRenameMaximumNameLength);
    // A chapter without a name is one nobody finds again in the list.
    const auto name = LYRChapterNameForChapterInBook(chapter, book, options, positions);
    // Blanks count as empty, so a pattern made only of spaces is refused.
    if (name && name->trimmed().isEmpty())
        return tr("Chapter %1 would get an empty name: add text or a token.").arg(position());
    return QString();
}

bool LYRChapterRenameController::nameChapters(LYRAudioBook* book, const QList<LYRAudioBookChapterPtr>& chapters,
                                              const QVariantMap& options)
{
    if (!book)
        return false;
    const LYRChapterPositions positions = LYRChapterPositionsInBook(book);
    // Names are collected in a first pass and set in a second, so a refusal at the last chapter
    // leaves the earlier ones untouched.
    QList<std::pair<LYRAudioBookChapter*, QString>> names;
    for (const LYRAudioBookChapterPtr& chapter : chapters) {
        if (!refusalForChapter(chapter.get(), book, options, &positions).isEmpty())
            return false;
        // A chapter outside the book yields no name and is skipped; it does not make the call
        // fail.
        if (const auto name = LYRChapterNameForChapterInBook(chapter.get(), book, options, &positions))
            names.append({chapter.get(), *name});
    }
    for (const auto& [chapter, name] : names)
        chapter->setName(name);
    return true;
}

bool LYRChapterRenameController::renameChapters(LYRAudioBookProject* project, const QList<LYRAudioBookChapterPtr>& chapters,
                                                QWidget* parent)
{
    LYRChapterRenameController* controller = sharedController();
    // The shared pointer is held through the modal run, so the raw pointer given to the controller
    // stays valid even if the project lets go of the book meanwhile.
    const std::shared_ptr<LYRAudioBook> book = project ? project->audioBook() : nullptr;
    if (!controller || !book)
        return false;
    controller->setAudiobook(book.get());
    controller->setSelectedChapters(chapters);
    controller->setOptions(book->chapterRenamingOptions());
    bool renamed = false;
    if (controller->run(parent)) {
        const QVariantMap options = controller->options();
        // The options are stored, for the book and as the user default, only after the chapters
        // have been named, so refused options are not remembered.
        if (nameChapters(book.get(), chapters, options)) {
            book->setChapterRenamingOptions(options);
            platform::UserDefaults::standard().setObject(platform::UserDefaultKeys::chapterRenamingOptions, options);
            project->updateChangeCount(true);
            renamed = true;
        }
    }
    // Reached after OK, Cancel and a refusal alike. The controller outlives this call and must not
    // keep a pointer to the book or hold on to its chapters.
    controller->setAudiobook(nullptr);
    controller->setSelectedChapters({});
    return renamed;
}
