// A quit request ends editing in every document window before the application handles it.
#include "shell/QKAppleEventManager.h"
#include "shell/QKAppleEventManagerAdditions.h"

#include "support/QtPrinters.h"
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A document window with one text field whose value the "document" takes when editing ends.
struct DocumentWindow {
    // Declared before the window, so that they outlive it: a field that closes with its window ends
    // editing and writes into them.
    QString committed;
    int commits = 0;
    QWidget window;
    QLineEdit* field = nullptr;

    DocumentWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field);
        QObject::connect(field, &QLineEdit::editingFinished, [this] {
            committed = field->text();
            ++commits;
        });
    }

    // Shows and activates the window and types into its field without ending the editing.
    void type(const QString& text)
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClicks(field, text);
    }
};

class QuitHandlingTest : public ::testing::Test {
protected:
    QKAppleEventManager manager;
    QObject receiver; // stands for the application object: it ignores a quit request
};

TEST_F(QuitHandlingTest, QuitRequestCommitsTheFieldBeingEdited)
{
    DocumentWindow doc;
    doc.type(QStringLiteral("Moby Dick"));
    EXPECT_EQ(doc.commits, 0);
    manager.setDocumentWindowsProvider([&] { return QList<QWidget*>{&doc.window}; });
    receiver.installEventFilter(&manager);

    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(&receiver, &quit);

    EXPECT_EQ(doc.commits, 1);
    EXPECT_EQ(doc.committed, QStringLiteral("Moby Dick"));
    EXPECT_FALSE(doc.field->hasFocus());
}

TEST_F(QuitHandlingTest, QuitRequestIsNotConsumed)
{
    manager.setDocumentWindowsProvider([] { return QList<QWidget*>{}; });
    QEvent quit(QEvent::Quit);
    EXPECT_FALSE(manager.dispatchRawAppleEvent(&receiver, &quit));
}

TEST_F(QuitHandlingTest, OtherEventsPassUnchanged)
{
    DocumentWindow doc;
    doc.type(QStringLiteral("draft"));
    int asked = 0;
    manager.setDocumentWindowsProvider([&] {
        ++asked;
        return QList<QWidget*>{&doc.window};
    });
    for (QEvent::Type type : {QEvent::Close, QEvent::User, QEvent::Timer, QEvent::ApplicationStateChange}) {
        QEvent event(type);
        EXPECT_FALSE(manager.dispatchRawAppleEvent(&receiver, &event));
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(doc.commits, 0);
    EXPECT_TRUE(doc.field->hasFocus());
}

TEST_F(QuitHandlingTest, QuitRequestCommitsAnOpenItemEditor)
{
    QStandardItemModel model(1, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Chapter 1")));
    QTreeView view;
    view.setModel(&model);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.edit(model.index(0, 0));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Prologue"));
    manager.setDocumentWindowsProvider([&] { return QList<QWidget*>{&view}; });

    QEvent quit(QEvent::Quit);
    manager.dispatchRawAppleEvent(&receiver, &quit);

    EXPECT_EQ(model.item(0, 0)->text(), QStringLiteral("Prologue"));
}

TEST_F(QuitHandlingTest, EveryDocumentWindowIsAskedAndClosedWindowsAreSkipped)
{
    DocumentWindow first;
    DocumentWindow second;
    first.type(QStringLiteral("one"));   // committed when the second window becomes active
    second.type(QStringLiteral("two"));
    auto* gone = new QWidget;
    QPointer<QWidget> goneGuard(gone);
    manager.setDocumentWindowsProvider([&] {
        delete gone; // a provider's list may name a window that goes away meanwhile
        return QList<QWidget*>{&first.window, goneGuard.data(), &second.window, nullptr};
    });

    QEvent quit(QEvent::Quit);
    manager.dispatchRawAppleEvent(&receiver, &quit);

    EXPECT_EQ(first.committed, QStringLiteral("one"));
    EXPECT_EQ(second.committed, QStringLiteral("two"));
    EXPECT_FALSE(second.field->hasFocus());
}

TEST_F(QuitHandlingTest, NoProviderMeansNoDocuments)
{
    QEvent quit(QEvent::Quit);
    EXPECT_FALSE(manager.dispatchRawAppleEvent(&receiver, &quit));
}

TEST(QKAppleEventManagerAdditionsTest, SharedManagerIsOneAndSeesTheApplicationsQuit)
{
    QKAppleEventManager* shared = QKAppleEventManagerAdditions::sharedAppleEventManager();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, QKAppleEventManagerAdditions::sharedAppleEventManager());

    DocumentWindow doc;
    doc.type(QStringLiteral("Typed at quit"));
    shared->setDocumentWindowsProvider([&] { return QList<QWidget*>{&doc.window}; });
    // The application closes its windows on quit, and a closing window would commit on its own: the
    // value must be in the document before that.
    struct CloseWatch : QObject {
        DocumentWindow* doc = nullptr;
        QString committedAtClose = QStringLiteral("(not closed)");
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Close)
                committedAtClose = doc->committed;
            return false;
        }
    } watch;
    watch.doc = &doc;
    doc.window.installEventFilter(&watch);

    // The application's own quit, inside its running event loop: the way a quit request arrives.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    shared->setDocumentWindowsProvider({});

    EXPECT_EQ(doc.committed, QStringLiteral("Typed at quit"));
    EXPECT_EQ(doc.commits, 1);
    EXPECT_EQ(watch.committedAtClose, QStringLiteral("Typed at quit"));
}

} // namespace
