// The project window's Audiobook menu, its buttons, the enabling of both menus and the outline's
// selection in its two forms.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookCDChapter.h"
#include "controls/QKStorableTextField.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRFocusReturn.h"
#include "projectwindow/LYRAudioBookInspector.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRChapterEditing.h"
#include "projectwindow/LYRPageSegmentedControl.h"
#include "projectwindow/TAVOBuildProjectOptionsController.h"
#include "projectwindow/TAVOImportCDController.h"
#include "shell/TAVOApplication.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <typeinfo>

namespace {

bool isPlainChapter(const LYRAudioBookChapter* chapter)
{
    return chapter && typeid(*chapter) == typeid(LYRAudioBookChapter);
}

bool isCDChapter(const LYRAudioBookChapter* chapter)
{
    return chapter && typeid(*chapter) == typeid(LYRAudioBookCDChapter);
}

bool testsSwitchOn()
{
    return platform::UserDefaults::standard().boolForKey(QStringLiteral("T"));
}

} // namespace

void LYRAudioBookController::makeCommands()
{
    for (QAction* item : m_menus->audioBookItems()) {
        auto* action = new QAction(item->text(), this);
        action->setData(item->data());
        m_commands.insert(LYRAudioBookMenus::tagOf(item), action);
    }
    // A button shows its command's state; what a click does stays the button's own.
    const std::pair<QAbstractButton*, qint64> buttons[] = {
        {m_ui->window_AddFile_Button, LYRAudioBookMenus::AddFiles},
        {m_ui->window_AddMusic_Button, LYRAudioBookMenus::AddMusic},
        {m_ui->window_Join_Button, LYRAudioBookMenus::Join},
        {m_ui->window_Split_Button, LYRAudioBookMenus::Split},
        {m_ui->window_Remove_Button, LYRAudioBookMenus::Remove},
        {m_ui->window_BuildOptions_Button, LYRAudioBookMenus::BuildOptions},
        {m_ui->window_Process_Button, LYRAudioBookMenus::Build},
        {m_ui->window_Chapters_ShowHideAudioBookInspector, LYRAudioBookMenus::ShowHideDetails},
    };
    for (const auto& [button, tag] : buttons) {
        QAction* action = command(tag);
        button->setEnabled(action->isEnabled());
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    }
}

void LYRAudioBookController::updateCommands()
{
    if (!m_ui)
        return;
    for (auto it = m_commands.constBegin(); it != m_commands.constEnd(); ++it)
        it.value()->setEnabled(commandIsBuilt(it.key()) && commandRule(it.key()));
    command(LYRAudioBookMenus::ShowHideDetails)
        ->setText(m_inspectorIsVisible ? tr("Hide Details") : tr("Show Details"));
}

void LYRAudioBookController::connectActions()
{
    Ui::AudioBookController& ui = *m_ui;
    connect(ui.window_Navigation_Segmented, &LYRPageSegmentedControl::currentChanged, this, [this] { window_Navigation_Segmented(); });
    connect(ui.window_Navigation_Previous_Button, &QPushButton::clicked, this, [this] { window_Navigation_Previous_Button(); });
    connect(ui.window_Navigation_Next_Button, &QPushButton::clicked, this, [this] { window_Navigation_Next_Button(); });
    connect(ui.window_AddFile_Button, &QPushButton::clicked, this, [this] { window_AddFile_Button(); });
    connect(ui.window_AddMusic_Button, &QPushButton::clicked, this, [this] { window_AddMusic_Button(); });
    connect(ui.window_Join_Button, &QPushButton::clicked, this, [this] { window_Join_Button(); });
    connect(ui.window_Split_Button, &QPushButton::clicked, this, [this] { window_Split_Button(); });
    connect(ui.window_Remove_Button, &QPushButton::clicked, this, [this] { window_Remove_Button(); });
    connect(ui.window_BuildOptions_Button, &QPushButton::clicked, this, [this] { window_BuildOptions_Button(); });
    connect(ui.window_Process_Button, &QPushButton::clicked, this, [this] { window_Process_Button(); });
    connect(ui.window_Build_Process_Cancel_Button, &QPushButton::clicked, this, [this] { window_Build_Process_Cancel_Button(); });
    connect(ui.window_Chapters_ShowHideAudioBookInspector, &QToolButton::clicked, this,
            [this] { window_Chapters_ShowHideAudioBookInspector(); });
    for (QLineEdit* field : {ui.window_Cover_Title_Field, ui.window_Cover_Author_Box->lineEdit(), ui.window_Cover_Genre_Box->lineEdit()})
        QKKeepTextStorable(field);
    connect(ui.window_Cover_Title_Field, &QLineEdit::editingFinished, this, [this] { window_Cover_Title_Field(); });
    connect(ui.window_Cover_Author_Box->lineEdit(), &QLineEdit::editingFinished, this, [this] { window_Cover_Author_Box(); });
    connect(ui.window_Cover_Author_Box, &QComboBox::activated, this, [this] { window_Cover_Author_Box(); });
    connect(ui.window_Cover_Genre_Box->lineEdit(), &QLineEdit::editingFinished, this, [this] { window_Cover_Genre_Box(); });
    connect(ui.window_Cover_Genre_Box, &QComboBox::activated, this, [this] { window_Cover_Genre_Box(); });
    connect(ui.window_Cover_More_Button, &QPushButton::clicked, this, [this] { window_Cover_More_Button(); });
    connect(ui.window_Cover_Image_View, &TAVOImageView::action, this, [this] { window_Cover_Image_View(); });
    // With the application's menus every project window controller listens; the target acts.
    for (QAction* item : m_menus->audioBookItems())
        connect(item, &QAction::triggered, this, [this, item] {
            if (isMenuTarget())
                audiobook_Menu(item);
        });
    for (QAction* item : m_menus->viewItems())
        connect(item, &QAction::triggered, this, [this, item] {
            if (isMenuTarget())
                window_Navigation_Menu(item);
        });
}

void LYRAudioBookController::becomeMenuTarget()
{
    if (isMenuTarget())
        return;
    m_menus->setTarget(this);
    tickViewMenuItem(m_currentView);
}

bool LYRAudioBookController::isMenuTarget() const
{
    return m_menus && m_menus->target() == this;
}

bool LYRAudioBookController::commandIsBuilt(qint64 tag)
{
    // Every command is built; what enables one is its rule.
    Q_UNUSED(tag);
    return true;
}

void LYRAudioBookController::audiobook_Menu(QAction* sender)
{
    // A shortcut may reach a disabled state the menu has not shown yet.
    validateMenus();
    if (!sender || !sender->isEnabled())
        return;
    switch (LYRAudioBookMenus::tagOf(sender)) {
    case LYRAudioBookMenus::AddFiles: window_AddFile(); break;
    case LYRAudioBookMenus::AddMusic: window_AddMusic(); break;
    case LYRAudioBookMenus::ImportCD: window_ImportCD(); break;
    case LYRAudioBookMenus::Join: window_Join(); break;
    case LYRAudioBookMenus::Split: window_Split(); break;
    case LYRAudioBookMenus::Remove: window_Remove(); break;
    case LYRAudioBookMenus::MoveUp: window_MoveUp(); break;
    case LYRAudioBookMenus::MoveDown: window_MoveDown(); break;
    case LYRAudioBookMenus::BuildOptions: window_BuildOptions(); break;
    case LYRAudioBookMenus::Build:
        if (testsSwitchOn())
            window_Process_Test();
        else
            window_Process();
        break;
    case LYRAudioBookMenus::Rename: window_Rename(); break;
    case LYRAudioBookMenus::ShowHideDetails: window_Chapters_ShowHideAudioBookInspector(sender); break;
    default: break;
    }
}

bool LYRAudioBookController::windowTakesCommands() const
{
    if (isRunning() || !m_window || !m_window->isActiveWindow() || m_window->attachedSheet() || QApplication::activeModalWidget())
        return false;
    const TAVOApplication* application = TAVOApplication::shared();
    return !application || !application->currentModalSession();
}

bool LYRAudioBookController::validateMenuItem(QAction* item)
{
    if (m_menus->audioBookItems().contains(item)) {
        // The item shows this window's command.
        const QAction* own = command(LYRAudioBookMenus::tagOf(item));
        if (!own)
            return false;
        item->setText(own->text());
        return windowTakesCommands() && own->isEnabled();
    }
    return menuItemRule(item);
}

bool LYRAudioBookController::menuItemRule(QAction* item)
{
    if (m_menus->audioBookItems().contains(item))
        return windowTakesCommands() && commandRule(LYRAudioBookMenus::tagOf(item));
    if (m_menus->viewItems().contains(item))
        return windowTakesCommands();
    return true;
}

bool LYRAudioBookController::commandRule(qint64 tag)
{
    const bool chapters = m_currentView == ChaptersPage;
    switch (tag) {
    case LYRAudioBookMenus::AddFiles:
    case LYRAudioBookMenus::AddMusic:
    case LYRAudioBookMenus::ImportCD: return chapters;
    case LYRAudioBookMenus::Join: return chapters && window_CanJoin();
    case LYRAudioBookMenus::Split: return chapters && window_CanSplit();
    case LYRAudioBookMenus::Remove: return chapters && !window_ActualSelection().isEmpty();
    case LYRAudioBookMenus::MoveUp:
    case LYRAudioBookMenus::MoveDown: {
        const QList<Item> selection = window_ActualSelection();
        if (!chapters || selection.size() != 1)
            return false;
        const Item& only = selection.first();
        qsizetype index = -1, count = 0;
        if (only.file && only.file->parent()) {
            const auto& files = only.file->parent()->files();
            count = files.size();
            for (qsizetype i = 0; i < count; ++i)
                if (files.at(i).get() == only.file)
                    index = i;
        } else if (only.chapter && only.chapter->parent()) {
            const auto& list = only.chapter->parent()->chapters();
            count = list.size();
            for (qsizetype i = 0; i < count; ++i)
                if (list.at(i).get() == only.chapter)
                    index = i;
        } else {
            return true;
        }
        return tag == LYRAudioBookMenus::MoveUp ? index > 0 : index < count - 1;
    }
    // The build's own window of options is not opened again while it runs.
    case LYRAudioBookMenus::BuildOptions: return !isRunning(RunKind::Build);
    case LYRAudioBookMenus::Build: return m_audioBook && !m_audioBook->chapters().isEmpty();
    case LYRAudioBookMenus::Rename: {
        const QList<Item> reduced = window_Selection();
        if (!chapters || reduced.isEmpty())
            return false;
        return std::all_of(reduced.begin(), reduced.end(), [](const Item& i) { return i.chapter != nullptr; });
    }
    case LYRAudioBookMenus::ShowHideDetails: return chapters;
    default: return true;
    }
}

void LYRAudioBookController::validateMenus()
{
    if (!isMenuTarget())
        return;
    validateAudioBookMenus();
    LYRAudioBookMenus::notifyValidated();
}

void LYRAudioBookController::validateAudioBookMenus()
{
    updateCommands();
    if (!isMenuTarget())
        return;
    for (QAction* item : m_menus->audioBookItems() + m_menus->viewItems())
        item->setEnabled(validateMenuItem(item));
}

QList<LYRAudioBookController::Item> LYRAudioBookController::window_ActualSelection() const
{
    QList<Item> items;
    if (!m_ui)
        return items;
    const TAVOOutlineView* outline = m_ui->window_AudioBook_Outline;
    for (int row : outline->selectedRows()) {
        const QModelIndex index = outline->itemAtRow(row);
        if (LYRAudioBookChapter* chapter = m_outlineModel->chapterAt(index))
            items.append({chapter, nullptr});
        else if (LYRAudioBookFile* file = m_outlineModel->fileAt(index))
            items.append({nullptr, file});
    }
    return items;
}

QList<LYRAudioBookController::Item> LYRAudioBookController::window_Selection() const
{
    QList<Item> items;
    for (const LYRAudioBookItem& item : LYRChapterEditing::reducedSelection(bookItems(window_ActualSelection()))) {
        if (const auto* chapter = std::get_if<LYRAudioBookChapterPtr>(&item))
            items.append({chapter->get(), nullptr});
        else
            items.append({nullptr, std::get<LYRAudioBookFilePtr>(item).get()});
    }
    return items;
}

bool LYRAudioBookController::window_CanSplit() const
{
    const QList<Item> items = window_ActualSelection();
    return std::any_of(items.begin(), items.end(), [](const Item& item) {
        return (isPlainChapter(item.chapter) || isCDChapter(item.chapter)) && item.chapter->files().size() > 1;
    });
}

bool LYRAudioBookController::window_CanJoin() const
{
    return window_Selection().size() >= 2;
}

void LYRAudioBookController::window_PopulateForSelection()
{
    if (!m_ui)
        return;
    const QList<Item> shown = window_ActualSelection();
    m_ui->window_AudioBook_Inspector->inspectSelection(m_ui->window_AudioBook_Outline->selectionModel());
    updateCommands();
    validateMenus();
}

// --- Buttons -----------------------------------------------------------------------------------------

void LYRAudioBookController::window_AddFile_Button() { window_AddFile(); }
void LYRAudioBookController::window_AddMusic_Button() { window_AddMusic(); }
void LYRAudioBookController::window_ImportCD_Button() { window_ImportCD(); }
void LYRAudioBookController::window_Join_Button() { window_Join(); }
void LYRAudioBookController::window_Split_Button() { window_Split(); }
void LYRAudioBookController::window_Remove_Button() { window_Remove(); }
void LYRAudioBookController::window_MoveUp_Button() { window_MoveUp(); }
void LYRAudioBookController::window_MoveDown_Button() { window_MoveDown(); }

void LYRAudioBookController::window_BuildOptions_Button()
{
    QTimer::singleShot(0, this, [this] { window_BuildOptions(); });
}

void LYRAudioBookController::window_Process_Button()
{
    if (testsSwitchOn())
        window_Process_Test();
    else
        QTimer::singleShot(0, this, [this] { window_Process(); });
}

void LYRAudioBookController::window_Chapters_ShowHideAudioBookInspector(QAction*)
{
    m_inspectorIsVisible = !m_inspectorIsVisible;
    if (m_inspectorIsVisible)
        window_Chapters_ShowAudioBookInspector();
    else
        window_Chapters_HideAudioBookInspector();
    m_ui->window_Chapters_ShowHideAudioBookInspector->setChecked(m_inspectorIsVisible);
    m_ui->window_Chapters_ShowHideAudioBookInspector->setArrowType(m_inspectorIsVisible ? Qt::DownArrow : Qt::RightArrow);
    validateMenus();
}

// --- Commands ------------------------------------------------------------------------------------------

void LYRAudioBookController::window_BuildOptions()
{
    // The options window edits this window's project: with one project open it is the document
    // controller's current one.
    TAVOBuildProjectOptionsController* options = TAVOBuildProjectOptionsController::sharedController();
    if (isRunning() || !options || !m_document)
        return;
    options->setDocument(m_document);
    const LYRFocusReturn focusReturn(m_window);
    if (options->run(m_window))
        window_Build_PopulateForAudioBook();
}

void LYRAudioBookController::window_ImportCD()
{
    if (isRunning() || !m_window || !m_window->makeFirstResponder(m_ui->window_AudioBook_Outline))
        return;
    const RunScope scope(*this, RunKind::ImportCD);
    if (TAVOImportCDController* import = TAVOImportCDController::sharedImportCDController())
        beginRunInputBlock(import->mainWindow());
    // The import window holds this controller unretained for the length of the run only.
    TAVOImportCDController::sharedSetController(this);
    const quint64 result = TAVOImportCDController::sharedRunForWindow(m_window);
    if (result == TAVOImportCDDone && platform::UserDefaults::standard().boolForKey(QStringLiteral("autosaveAfterImporting")))
        autosave();
    TAVOImportCDController::sharedSetController(nullptr);
}
