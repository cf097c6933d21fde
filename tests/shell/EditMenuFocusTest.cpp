// The Edit items follow the focused view of the project window, the chapter outline or a text field,
// however the Edit menu is opened: by a click on the menu bar, by a click once Escape has left a menu
// (the menu bar then holds the keyboard), by Alt and its letter, and by F10 (which opens the first menu,
// as the desktop's toolkits have it) and the arrow key to the next. An item clicked in the menu acts on
// that view, and a shortcut fires exactly when its item is enabled.
#include "MenuBarFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "views/TAVOOutlineView.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

enum class Focus { OutlineSelected, OutlineUnselected, FieldSelected, FieldUnselected, ComboSelected, Nothing };

struct EditFocusCase {
    const char* name;
    Focus focus;
    // The enabled Edit items, in menu order, with an empty clipboard.
    const char* enabled;
};

void PrintTo(const EditFocusCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr const char* kEditItems[] = {"cut", "copy", "paste", "delete", "selectAll"};

// The project window with its Edit menu, driven by mouse and keys.
class EditMenuDriving : public MenuBarTest {
protected:
    void SetUp() override
    {
        MenuBarTest::SetUp();
        document = openProject(QStringLiteral("Book"));
        ASSERT_TRUE(document);
        controller = LYRAudioBookController::of(document);
        window = controller->window();
        outline = controller->ui()->window_AudioBook_Outline;
        field = controller->ui()->window_Cover_Title_Field;
        combo = controller->ui()->window_Cover_Author_Box;
        QApplication::clipboard()->clear();
    }

    void giveFocus(Focus focus)
    {
        const bool onOutline = focus == Focus::OutlineSelected || focus == Focus::OutlineUnselected;
        QTest::keyClick(window, onOutline ? Qt::Key_2 : Qt::Key_1, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] {
            return controller->currentView()
                   == (onOutline ? LYRAudioBookController::ChaptersPage : LYRAudioBookController::CoverPage);
        }));
        switch (focus) {
        case Focus::OutlineSelected:
        case Focus::OutlineUnselected:
            outline->setFocus(Qt::MouseFocusReason);
            if (focus == Focus::OutlineSelected)
                outline->selectRows({0});
            else
                outline->clearSelection();
            break;
        case Focus::FieldSelected:
        case Focus::FieldUnselected:
            field->setFocus(Qt::MouseFocusReason);
            field->setText(QStringLiteral("A Title"));
            if (focus == Focus::FieldSelected)
                field->selectAll();
            else
                field->deselect();
            break;
        case Focus::ComboSelected:
            // The author box: a combo box whose text is a line edit of its own.
            combo->setFocus(Qt::MouseFocusReason);
            combo->setEditText(QStringLiteral("An Author"));
            combo->lineEdit()->selectAll();
            field = combo->lineEdit();
            break;
        case Focus::Nothing:
            if (QWidget* now = QApplication::focusWidget())
                now->clearFocus();
            break;
        }
        drainEvents();
        focused = QApplication::focusWidget();
    }

    QAction* editItem(const char* name) { return item(window, QLatin1String(name) + QStringLiteral("_MenuItem")); }
    QMenu* editMenu() const { return m_controller->edit_Menu(); }
    QMenu* fileMenu() const { return m_controller->file_Menu(); }

    // The enabled Edit items, as the open menu shows them and still after the events of its opening.
    std::string enabledItems()
    {
        const auto names = [this] {
            QStringList enabled;
            for (const char* name : kEditItems)
                if (editItem(name)->isEnabled())
                    enabled.append(QLatin1String(name));
            return enabled.join(u' ');
        };
        const QString shown = names();
        drainEvents();
        const QString later = names();
        return (shown == later ? shown : shown + QStringLiteral(" / then ") + later).toStdString();
    }

    void openByClick()
    {
        QMenuBar* bar = barOf(window);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(editMenu()->menuAction()).center());
        ASSERT_TRUE(waitFor([this] { return editMenu()->isVisible(); })) << "a click opened no Edit menu";
    }
    void openByKeys()
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_E, Qt::AltModifier);
        ASSERT_TRUE(waitFor([this] { return editMenu()->isVisible(); })) << "Alt+E opened no Edit menu";
    }
    void openByF10()
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F10);
        ASSERT_TRUE(waitFor([this] { return fileMenu()->isVisible(); })) << "F10 opened no first menu";
        QTest::keyClick(fileMenu(), Qt::Key_Right);
        ASSERT_TRUE(waitFor([this] { return editMenu()->isVisible() && !fileMenu()->isVisible(); }))
            << "the arrow key did not walk on to the Edit menu";
    }
    // Escape leaves the menu for the menu bar, a second one gives the keyboard back.
    void closeByEscape(bool leaveTheBar)
    {
        QTest::keyClick(editMenu(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([this] { return !editMenu()->isVisible(); }));
        if (leaveTheBar && qobject_cast<QMenuBar*>(QApplication::focusWidget()))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        drainEvents();
    }
    void clickItem(const char* name)
    {
        QTest::mouseClick(editMenu(), Qt::LeftButton, {}, editMenu()->actionGeometry(editItem(name)).center());
        drainEvents();
    }

    std::shared_ptr<LYRAudioBookProject> document;
    LYRAudioBookController* controller = nullptr;
    TAVOWindow* window = nullptr;
    TAVOOutlineView* outline = nullptr;
    // The text field the case types in: the title, or the author box's text.
    QLineEdit* field = nullptr;
    QComboBox* combo = nullptr;
    QWidget* focused = nullptr;
};

class EditMenuFocus : public EditMenuDriving, public testing::WithParamInterface<EditFocusCase> {};

TEST_P(EditMenuFocus, ItemsFollowTheFocusedViewInTheMenuAndByTheirKeys)
{
    const EditFocusCase& c = GetParam();
    giveFocus(c.focus);
    const bool onOutline = c.focus == Focus::OutlineSelected || c.focus == Focus::OutlineUnselected;
    const bool onField = c.focus == Focus::FieldSelected || c.focus == Focus::FieldUnselected || c.focus == Focus::ComboSelected;
    if (onOutline || onField) {
        ASSERT_EQ(focused, onOutline ? static_cast<QWidget*>(outline) : c.focus == Focus::ComboSelected ? static_cast<QWidget*>(combo) : field);
    }

    openByClick();
    EXPECT_EQ(enabledItems(), c.enabled) << "opened by a click";
    closeByEscape(false);
    openByClick();
    EXPECT_EQ(enabledItems(), c.enabled) << "opened by a click after Escape left a menu";
    closeByEscape(true);
    if (focused) {
        EXPECT_EQ(QApplication::focusWidget(), focused) << "the menus kept the keyboard";
    }
    openByF10();
    EXPECT_EQ(enabledItems(), c.enabled) << "opened by F10 and the arrow key";
    closeByEscape(true);
    if (focused) {
        EXPECT_EQ(QApplication::focusWidget(), focused) << "the menus F10 opened kept the keyboard";
    }
    openByKeys();
    EXPECT_EQ(enabledItems(), c.enabled) << "opened by Alt+E";

    // Select All from the menu acts on the focused view.
    const bool selectsAll = QString::fromLatin1(c.enabled).contains(QStringLiteral("selectAll"));
    if (selectsAll) {
        clickItem("selectAll");
        EXPECT_FALSE(editMenu()->isVisible());
        if (onOutline) {
            EXPECT_EQ(outline->selectedRows().size(), outline->numberOfRows()) << "Select All left rows out";
        } else {
            EXPECT_EQ(field->selectedText(), field->text()) << "Select All left text out";
        }
    } else {
        closeByEscape(true);
    }
    if (focused) {
        EXPECT_EQ(QApplication::focusWidget(), focused);
    }

    // A disabled item's key never fires it; an enabled one's acts on the focused view (a text field takes
    // its standard keys itself).
    for (const auto& [name, key] : {std::pair{"selectAll", QKeySequence(QKeySequence::SelectAll)}, {"copy", QKeySequence(QKeySequence::Copy)}}) {
        QSignalSpy fired(editItem(name), &QAction::triggered);
        const bool enabled = editItem(name)->isEnabled();
        QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
        drainEvents();
        if (!enabled) {
            EXPECT_EQ(fired.size(), 0) << "the key of a grey " << name << " fired it";
        }
    }
    if (onOutline) {
        EXPECT_EQ(outline->selectedRows().size(), outline->numberOfRows());
        EXPECT_EQ(QApplication::clipboard()->text(), outline->stringFromSelection());
    } else if (onField) {
        EXPECT_EQ(QApplication::clipboard()->text(), field->text());
    } else {
        EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Views, EditMenuFocus,
    testing::Values(EditFocusCase{"OutlineWithSelection", Focus::OutlineSelected, "copy delete selectAll"},
                    EditFocusCase{"OutlineWithoutSelection", Focus::OutlineUnselected, "selectAll"},
                    EditFocusCase{"FieldWithSelectedText", Focus::FieldSelected, "cut copy delete selectAll"},
                    EditFocusCase{"FieldWithoutSelectedText", Focus::FieldUnselected, "selectAll"},
                    EditFocusCase{"ComboBoxWithSelectedText", Focus::ComboSelected, "cut copy delete selectAll"},
                    EditFocusCase{"NothingFocused", Focus::Nothing, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// How Settings… is reached: in the Edit menu by the arrow keys, from the menu bar that a menu opened by the
// mouse and left by Escape left holding the keyboard, or by Alt+E from there; by its key from there; by
// Alt+E alone.
enum class SettingsRoute { MouseThenEscapeThenKeys, MouseThenEscapeThenAltE, MouseThenEscapeThenItsKey, KeysOnly };

struct SettingsRouteCase {
    const char* name;
    Focus focus;
    SettingsRoute route;
};

void PrintTo(const SettingsRouteCase& c, std::ostream* out)
{
    *out << c.name;
}

class SettingsFocusRoute : public EditMenuDriving, public testing::WithParamInterface<SettingsRouteCase> {
protected:
    // In the open Edit menu, the arrow keys walk to Settings… and Return chooses it.
    void chooseSettingsByKeys()
    {
        QAction* settings = editItem("preferences");
        for (int step = 0; step < 20 && editMenu()->activeAction() != settings; ++step)
            QTest::keyClick(editMenu(), Qt::Key_Down);
        ASSERT_EQ(editMenu()->activeAction(), settings) << "the arrow keys never reached Settings…";
        QTest::keyClick(editMenu(), Qt::Key_Return);
    }
};

// Settings… chosen by keys and closed by Escape gives the keyboard back to the view that had it, also
// once a menu opened by the mouse and left by Escape has lent the keyboard to the menu bar.
TEST_P(SettingsFocusRoute, TheViewThatHadTheKeyboardHasItBack)
{
    const SettingsRouteCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(giveFocus(c.focus));
    ASSERT_TRUE(focused);
    if (c.route != SettingsRoute::KeysOnly) {
        ASSERT_NO_FATAL_FAILURE(openByClick());
        QTest::keyClick(editMenu(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([this] { return !editMenu()->isVisible(); }));
        ASSERT_TRUE(qobject_cast<QMenuBar*>(QApplication::focusWidget())) << "Escape left the keyboard elsewhere than on the menu bar";
    }
    if (c.route == SettingsRoute::MouseThenEscapeThenItsKey) {
        QTest::keySequence(QApplication::focusWidget(), editItem("preferences")->shortcut());
    } else {
        if (c.route == SettingsRoute::MouseThenEscapeThenKeys) {
            // The bar holds the Edit menu's title: the arrow key opens it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            ASSERT_TRUE(waitFor([this] { return editMenu()->isVisible(); })) << "the arrow key opened no Edit menu";
        } else {
            ASSERT_NO_FATAL_FAILURE(openByKeys());
        }
        ASSERT_NO_FATAL_FAILURE(chooseSettingsByKeys());
    }
    TAVOWindow* sheet = m_controller->preferencesSheet();
    ASSERT_TRUE(waitFor([&] { return sheet->isVisible() && window->attachedSheet() == sheet; })) << "Settings… showed no sheet";
    ASSERT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << "the sheet does not have the keyboard";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !sheet->isVisible(); })) << "Escape did not close the sheet";
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), focused)
        << "the keyboard is on " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "no view");
}

INSTANTIATE_TEST_SUITE_P(
    Routes, SettingsFocusRoute,
    testing::Values(SettingsRouteCase{"OutlineAfterAMenuLeftByEscape", Focus::OutlineSelected, SettingsRoute::MouseThenEscapeThenKeys},
                    SettingsRouteCase{"FieldAfterAMenuLeftByEscape", Focus::FieldSelected, SettingsRoute::MouseThenEscapeThenKeys},
                    SettingsRouteCase{"OutlineByAltEAfterAMenuLeftByEscape", Focus::OutlineSelected, SettingsRoute::MouseThenEscapeThenAltE},
                    SettingsRouteCase{"OutlineByItsKeyAfterAMenuLeftByEscape", Focus::OutlineSelected, SettingsRoute::MouseThenEscapeThenItsKey},
                    SettingsRouteCase{"FieldByItsKeyAfterAMenuLeftByEscape", Focus::FieldSelected, SettingsRoute::MouseThenEscapeThenItsKey},
                    SettingsRouteCase{"OutlineByKeysOnly", Focus::OutlineSelected, SettingsRoute::KeysOnly}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
