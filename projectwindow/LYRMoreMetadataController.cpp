/*
 * Edits a book's further texts and its date in one application-modal dialog that is built once and
 * reused. run() copies the book into the widgets and waits in a local event loop; the buttons and
 * the window's close event set a stop code and quit that loop, and run() turns the code into its
 * answer. The book is written to only in OK_Button, so a cancelled run leaves it as it was.
 * Without a book, the widgets keep what they held before.
 */
#include "projectwindow/LYRMoreMetadataController.h"

#include "audiobook/LYRAudioBook.h"
#include "controls/TAVOTextDatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "shell/TAVOApplication.h"
#include "ui_MoreMetadata.h"
#include "views/TAVOWindow.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace {

// Handed out by reference, so that the getter can fill the pointer and the destructor can clear
// it.
LYRMoreMetadataController*& sharedInstance()
{
    static LYRMoreMetadataController* instance = nullptr;
    return instance;
}

} // namespace

LYRMoreMetadataController::LYRMoreMetadataController() = default;

LYRMoreMetadataController::~LYRMoreMetadataController()
{
    // The observer goes first, since its callback reaches into widgets that die with the window.
    unregisterForNotifications();
    delete m_window;
    if (sharedInstance() == this)
        sharedInstance() = nullptr;
}

LYRMoreMetadataController* LYRMoreMetadataController::sharedController()
{
    if (!sharedInstance()) {
        auto* instance = new LYRMoreMetadataController;
        if (!instance->awakeFromNib()) {
            delete instance;
            return nullptr;
        }
        // The window lives for the program.
        sharedInstance() = instance;
    }
    return sharedInstance();
}

bool LYRMoreMetadataController::awakeFromNib()
{
    m_window = new TAVOWindow(nullptr, Qt::Dialog);
    m_ui = std::make_unique<Ui::MoreMetadata>();
    m_ui->setupUi(m_window);
    m_window->setWindowModality(Qt::ApplicationModal);
    m_ui->datePicker->sizeToFit();
    m_ui->descriptionView->setFont(m_ui->copyrightField->font());
    m_ui->lyricsView->setFont(m_ui->copyrightField->font());
    // setChecked does not emit clicked, so syncInterfaceFromAudiobook sets the picker's enabled
    // state itself.
    connect(m_ui->datePickerButton, &QCheckBox::clicked, this, [this] { datePickerButton(); });
    connect(m_ui->OK_Button, &QPushButton::clicked, this, [this] { OK_Button(); });
    connect(m_ui->cancel_Button, &QPushButton::clicked, this, [this] { cancel_Button(); });
    TAVOWindow::setCancelButton(m_ui->cancel_Button);
    m_window->installEventFilter(this);
    // Has to follow setupUi, because registering also colours the two text views at once.
    registerForNotifications();
    return true;
}

void LYRMoreMetadataController::registerForNotifications()
{
    platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVOApplicationEffectiveAppearanceDidChange, nullptr,
        [this](const platform::Notification&) { effectiveAppearanceDidChange(); });
    effectiveAppearanceDidChange();
}

void LYRMoreMetadataController::unregisterForNotifications()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LYRMoreMetadataController::effectiveAppearanceDidChange()
{
    // The long texts draw their own background only in the light appearance.
    const bool light = !TAVOApplication::isDarkMode();
    for (QWidget* view : {static_cast<QWidget*>(m_ui->descriptionView), static_cast<QWidget*>(m_ui->lyricsView)}) {
        QPalette palette = view->palette();
        palette.setColor(QPalette::Base, light ? QApplication::palette().color(QPalette::Base) : QColor(Qt::transparent));
        palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::ButtonText));
        view->setPalette(palette);
    }
}

QString LYRMoreMetadataController::displayedEncodedWith(const QString& stored)
{
    // The window shows what the part files will say.
    return LYRAudioBook::encodedWithText(stored);
}

void LYRMoreMetadataController::syncInterfaceFromAudiobook()
{
    LYRAudioBook* book = m_audiobook;
    if (!book)
        return;
    m_ui->narratedByField->setText(book->narratedBy());
    // A negative number stands for no date, while 0 still counts as one; OK_Button writes -1 for
    // an unticked box, which comes back here as unticked.
    const bool hasDate = book->date() >= 0;
    m_ui->datePickerButton->setChecked(hasDate);
    m_ui->datePicker->setEnabled(hasDate);
    m_ui->datePicker->setDateValue(hasDate ? QKNSDateAdditions::dateWithDateNumber(book->date())
                                           : QKNSDateAdditions::dateWithDateNumber(QKNSDateAdditions::dateNumber()));
    m_ui->copyrightField->setText(book->copyright());
    m_ui->descriptionView->setPlainText(book->description());
    m_ui->commentsField->setText(book->comments());
    m_ui->lyricsView->setPlainText(book->lyrics());
    m_ui->encodedByField->setText(book->encodedBy());
    m_ui->encodedWithField->setText(displayedEncodedWith(book->encodedWith()));
}

bool LYRMoreMetadataController::run(QWidget* parent)
{
    syncInterfaceFromAudiobook();
    if (parent) {
        const QRect area = parent->window()->geometry();
        // move() takes the top left corner, hence half the size is subtracted: a 400 by 300 window
        // over a parent centred at (500, 400) goes to (300, 250).
        m_window->move(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
    }
    // On a small screen, or at a large scale, the window and its buttons stay on the screen: it gives
    // way down to what its fields need, and is fitted again once the window manager has framed it.
    m_window->keepInsideScreen();
    // Starts as Cancel, so that only OK_Button can make the answer true.
    m_stopCode = 0;
    QEventLoop loop;
    m_loop = &loop;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_ui->narratedByField->setFocus();
    loop.exec();
    // The loop lives on this stack frame; a pointer left behind would let close() or the event
    // filter call quit() on a dead object.
    m_loop = nullptr;
    return m_stopCode == 1;
}

void LYRMoreMetadataController::datePickerButton()
{
    m_ui->datePicker->setEnabled(m_ui->datePickerButton->isChecked());
}

void LYRMoreMetadataController::OK_Button()
{
    // Focus leaves the field being edited before anything is read, so a field that finishes its
    // edit on losing focus has done so.
    m_window->makeFirstResponder(m_window);
    if (LYRAudioBook* book = m_audiobook) {
        book->setNarratedBy(m_ui->narratedByField->text());
        book->setDate(m_ui->datePickerButton->isChecked() ? QKNSDateAdditions::dateNumber(m_ui->datePicker->dateValue()) : -1);
        book->setCopyright(m_ui->copyrightField->text());
        book->setDescription(m_ui->descriptionView->toPlainText());
        book->setComments(m_ui->commentsField->text());
        book->setLyrics(m_ui->lyricsView->toPlainText());
        book->setEncodedBy(m_ui->encodedByField->text());
        book->setEncodedWith(m_ui->encodedWithField->text().trimmed());
    }
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    defaults.setObject(QStringLiteral("encodedBy"), m_ui->encodedByField->text());
    defaults.setObject(QStringLiteral("encodedWith"), m_ui->encodedWithField->text());
    m_stopCode = 1;
    close();
}

void LYRMoreMetadataController::cancel_Button()
{
    m_stopCode = 0;
    close();
}

void LYRMoreMetadataController::close()
{
    // hide() sends no close event, so the event filter does not reset the code that OK_Button has
    // just set to 1.
    m_window->hide();
    if (m_loop)
        m_loop->quit();
}

bool LYRMoreMetadataController::eventFilter(QObject* watched, QEvent* event)
{
    // Outside a run m_loop is null and the code stays untouched; in either case the event is still
    // passed on to the base class.
    if (watched == m_window && event->type() == QEvent::Close && m_loop) {
        m_stopCode = 0;
        m_loop->quit();
    }
    return QObject::eventFilter(watched, event);
}
