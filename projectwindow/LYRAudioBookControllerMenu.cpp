// The connections of the project window's controls, the outline's selection in its two forms and the
// commands that have no file of their own; the Audiobook menu's commands stand in its table
// (LYRAudioBookMenus.cpp), their states and the enabling of both menus are LYRBookCommands'.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookCDChapter.h"
#include "controls/QKStorableTextField.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBuildPage.h"
#include "views/TAVOFocusReturn.h"
#include "projectwindow/LYRAudioBookInspector.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRBookCommands.h"
#include "projectwindow/LYRBookInspectorLink.h"
#include "projectwindow/LYRChapterEditing.h"
#include "projectwindow/LYRPageSegmentedControl.h"
#include "projectwindow/LYRRunGuard.h"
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
#include <typeinfo>

namespace {

// The exact dynamic type counts, so an object of a derived class fails the test. Null fails before
// the dereference, where typeid would throw.
bool isPlainChapter(const LYRAudioBookChapter* chapter)
{
    return chapter && typeid(*chapter) == typeid(LYRAudioBookChapter);
}

bool isCDChapter(const LYRAudioBookChapter* chapter)
{
    return chapter && typeid(*chapter) == typeid(LYRAudioBookCDChapter);
}

} // namespace

// The buttons of the Audiobook menu's commands trigger the commands' actions (LYRBookCommands).
void LYRAudioBookController::connectActions()
{
    Ui::AudioBookController& ui = *m_ui;
    connect(ui.window_Navigation_Segmented, &LYRPageSegmentedControl::currentChanged, this, [this] { window_Navigation_Segmented(); });
    connect(ui.window_Navigation_Previous_Button, &QPushButton::clicked, this, [this] { window_Navigation_Previous_Button(); });
    connect(ui.window_Navigation_Next_Button, &QPushButton::clicked, this, [this] { window_Navigation_Next_Button(); });
    connect(ui.window_Build_Process_Cancel_Button, &QPushButton::clicked, this, [this] { m_buildPage->window_Build_Process_Cancel_Button(); });
    // The text limits go onto the line edits before their handlers are connected. The two combo
    // boxes have to be editable, since lineEdit() is null for one that is not.
    for (QLineEdit* field : {ui.window_Cover_Title_Field, ui.window_Cover_Author_Box->lineEdit(), ui.window_Cover_Genre_Box->lineEdit()})
        QKKeepTextStorable(field);
    connect(ui.window_Cover_Title_Field, &QLineEdit::editingFinished, this, [this] { window_Cover_Title_Field(); });
    connect(ui.window_Cover_Author_Box->lineEdit(), &QLineEdit::editingFinished, this, [this] { window_Cover_Author_Box(); });
    // A name typed in ends with editingFinished, one picked from the list with activated. Where
    // both arrive for the same text, the handler's comparison with the book makes the second a
    // no-op.
    connect(ui.window_Cover_Author_Box, &QComboBox::activated, this, [this] { window_Cover_Author_Box(); });
    connect(ui.window_Cover_Genre_Box->lineEdit(), &QLineEdit::editingFinished, this, [this] { window_Cover_Genre_Box(); });
    connect(ui.window_Cover_Genre_Box, &QComboBox::activated, this, [this] { window_Cover_Genre_Box(); });
    connect(ui.window_Cover_More_Button, &QPushButton::clicked, this, [this] { window_Cover_More_Button(); });
    connect(ui.window_Cover_Image_View, &TAVOImageView::action, this, [this] { window_Cover_Image_View(); });
    connect(ui.window_Cover_Image_View, &TAVOImageView::imageRefused, this,
            [this](const QString& why) { window_Cover_Image_Refused(why); });
    // With the application's menus every project window controller listens; the target acts.
    for (QAction* item : m_commands->menus().viewItems())
        connect(item, &QAction::triggered, this, [this, item] {
            if (isMenuTarget())
                window_Navigation_Menu(item);
        });
}

bool LYRAudioBookController::isMenuTarget() const
{
    return m_commands->isMenuTarget();
}

bool LYRAudioBookController::validateMenuItem(QAction* item)
{
    return m_commands->validateMenuItem(item);
}

void LYRAudioBookController::validateMenus()
{
    m_commands->validateMenus();
}

// Fills the cached selection that both getters read. The outline's version number tells whether
// the cache still holds, so repeated questions between two changes of the selection walk the rows
// once.
void LYRAudioBookController::countSelection() const
{
    const TAVOOutlineView* outline = m_ui->window_AudioBook_Outline;
    if (m_selectionCounted && m_selectionVersion == outline->selectedRowsVersion())
        return;
    m_actualSelection.clear();
    // The reduced form is derived from the actual one and has to go with it; kept, it would still
    // describe the earlier selection.
    m_reducedSelection.reset();
    for (int row : outline->selectedRows()) {
        const QModelIndex index = outline->itemAtRow(row);
        // An item holds either a chapter or a file, with the other pointer null. A row that is
        // neither adds nothing, so the list can be shorter than the count of selected rows.
        if (LYRAudioBookChapter* chapter = m_outlineModel->chapterAt(index))
            m_actualSelection.append({chapter, nullptr});
        else if (LYRAudioBookFile* file = m_outlineModel->fileAt(index))
            m_actualSelection.append({nullptr, file});
    }
    m_selectionVersion = outline->selectedRowsVersion();
    m_selectionCounted = true;
}

QList<LYRAudioBookController::Item> LYRAudioBookController::window_ActualSelection() const
{
    if (!m_ui)
        return {};
    countSelection();
    return m_actualSelection;
}

// The reduced form is worked out on the first request after a change and then kept. The reduction
// works on shared pointers, so the raw ones are converted for it and its result is turned back.
// The items returned own nothing and should not be kept past a change to the book.
QList<LYRAudioBookController::Item> LYRAudioBookController::window_Selection() const
{
    if (!m_ui)
        return {};
    countSelection();
    if (!m_reducedSelection) {
        QList<Item> items;
        for (const LYRAudioBookItem& item : LYRChapterEditing::reducedSelection(bookItems(m_actualSelection))) {
            if (const auto* chapter = std::get_if<LYRAudioBookChapterPtr>(&item))
                items.append({chapter->get(), nullptr});
            else
                items.append({nullptr, std::get<LYRAudioBookFilePtr>(item).get()});
        }
        // The optional tells "not worked out yet" from "worked out and empty", so an empty result
        // is cached too.
        m_reducedSelection = std::move(items);
    }
    return *m_reducedSelection;
}

// One chapter with two or more files is enough, whatever else is selected. A selected file has a
// null chapter, which both class tests refuse before files() is reached. A chapter with 1 file
// gives false, one with 2 gives true.
bool LYRAudioBookController::window_CanSplit() const
{
    const QList<Item> items = window_ActualSelection();
    return std::any_of(items.begin(), items.end(), [](const Item& item) {
        return (isPlainChapter(item.chapter) || isCDChapter(item.chapter)) && item.chapter->files().size() > 1;
    });
}

// Counts the reduced form, unlike the split test: items that the reduction drops do not help to
// reach two.
bool LYRAudioBookController::window_CanJoin() const
{
    return window_Selection().size() >= 2;
}

void LYRAudioBookController::window_PopulateForSelection()
{
    if (!m_ui)
        return;
    m_ui->window_AudioBook_Inspector->inspectSelection(m_ui->window_AudioBook_Outline->selectionModel());
    m_commands->updateCommands();
    validateMenus();
}

// --- Commands ------------------------------------------------------------------------------------------

void LYRAudioBookController::window_Chapters_ShowHideAudioBookInspector(QAction*)
{
    if (m_inspectorLink)
        m_inspectorLink->toggle();
    validateMenus();
}

void LYRAudioBookController::window_BuildOptions()
{
    // The options window edits this window's project: with one project open it is the document
    // controller's current one.
    TAVOBuildProjectOptionsController* options = TAVOBuildProjectOptionsController::sharedController();
    // The options controller is shared and the project can go while this window stands, so both
    // are tested; a run in progress also keeps the options closed.
    if (isRunning() || !options || !m_document)
        return;
    options->setDocument(m_document);
    const TAVOFocusReturn focusReturn(m_window);
    // The Build page is filled again only when the options window reports success, as its fields
    // may depend on what was changed there.
    if (options->run(m_window))
        m_buildPage->window_Build_PopulateForAudioBook();
}

void LYRAudioBookController::window_ImportCD()
{
    // Moving the focus to the outline ends editing in a text field, which stores what was typed
    // before the import adds to the book. If the focus cannot be moved, the import does not start.
    if (isRunning() || !m_window || !m_window->makeFirstResponder(m_ui->window_AudioBook_Outline))
        return;
    // Lives to the end of the function, so the run is still registered while the autosave below
    // happens and the shared controller is cleared.
    const LYRRunGuard::Scope scope(*m_runs, LYRRunGuard::Kind::ImportCD);
    if (TAVOImportCDController* import = TAVOImportCDController::sharedImportCDController())
        m_runs->beginInputBlock(import->mainWindow());
    // The import window holds this controller unretained for the length of the run only.
    TAVOImportCDController::sharedSetController(this);
    // The result comes back only when the import is over, so the controller set above is valid
    // throughout and can be cleared below.
    const quint64 result = TAVOImportCDController::sharedRunForWindow(m_window);
    // An import that ended in any other way is not autosaved, even with the preference on.
    if (result == TAVOImportCDDone && platform::UserDefaults::standard().boolForKey(QStringLiteral("autosaveAfterImporting")))
        autosave();
    TAVOImportCDController::sharedSetController(nullptr);
}
