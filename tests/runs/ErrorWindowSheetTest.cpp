// The error window as a sheet on the project window, as an add that refuses files brings it: it lies
// inside the window on every page, however small the page and however long the list; what does not fit
// scrolls, and OK shows and closes it.
#include "RunFixtures.h"

#include "projectwindow/LYRAddedPaths.h"
#include "shell/QKErrorWindow.h"

#include <QScrollBar>
#include <QTextEdit>

namespace {

using Fault = platform::FileNameBytes::Fault;

// Five files whose names are not text, in folders with long names, or five paths longer than the system
// allows.
LYRAddedPaths::Refusals refusals(Fault fault)
{
    LYRAddedPaths::Refusals list;
    for (int i = 1; i <= 5; ++i) {
        QByteArray path = "/home/user/Music/Alte H\xC3\xB6rb\xC3\xBC" "cher/" + QByteArray(80, 'k') + "/";
        if (fault == Fault::TooLong)
            while (path.size() < 4100)
                path += QByteArray(60, 'd') + '/';
        path += "Kapitel " + QByteArray::number(i) + (fault == Fault::NotText ? " \xE4.wav" : ".wav");
        list.append({path, fault});
    }
    return list;
}

struct SheetCase {
    qint64 page;
    Fault fault;
    int key = 0; // what closes the sheet: Return or Escape; a click on OK without one
    bool atOnce = false; // the sheet comes as the page shows, before the page has given out the keyboard
};

void PrintTo(const SheetCase& c, std::ostream* os)
{
    *os << "page " << c.page << (c.fault == Fault::NotText ? ", names not text" : ", paths too long") << ", key " << c.key;
}

class ErrorWindowSheet : public AddRunTest, public testing::WithParamInterface<SheetCase> {
protected:
    void SetUp() override
    {
        AddRunTest::SetUp();
        QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    }
};

TEST_P(ErrorWindowSheet, LiesInsideTheWindowWithItsButtonsShowingAndTheRestScrolls)
{
    openWindow();
    // Unless the case has the sheet come at once, before the page has given out the keyboard.
    if (GetParam().page != LYRAudioBookController::CoverPage && GetParam().atOnce) {
        clickPage(GetParam().page);
    } else if (GetParam().page != LYRAudioBookController::CoverPage) {
        ASSERT_NO_FATAL_FAILURE(clickPageAndWaitForItsKeyboard(GetParam().page));
    }
    const QSize before = window->size();
    QWidget* focused = QApplication::focusWidget();
    bool looked = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TAVOWindow* sheet = window->attachedSheet();
        auto* shown = qobject_cast<TAVOWindow*>(QKErrorController::errorControllerForMainThread()->errorWindow());
        if (looked || !sheet || sheet != shown || !sheet->isVisible())
            return;
        looked = true;
        const QRect inside = window->rect();
        EXPECT_TRUE(inside.contains(sheet->geometry())) << "the sheet " << sheet->geometry().height() << " px high in a window of "
                                                        << inside.height();
        auto* report = sheet->findChild<QTextEdit*>(QStringLiteral("reportView"));
        ASSERT_NE(report, nullptr);
        EXPECT_GE(report->verticalScrollBar()->maximum() + report->viewport()->height(),
                  int(report->document()->size().height()) - 1)
            << "what the room does not show is reached by scrolling";
        QPushButton* ok = nullptr;
        for (QPushButton* button : sheet->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK"))
                ok = button;
        ASSERT_NE(ok, nullptr);
        for (QWidget* view : std::initializer_list<QWidget*>{report, ok}) {
            const QRect inWindow(view->mapTo(window, QPoint(0, 0)), view->size());
            EXPECT_TRUE(inside.contains(inWindow)) << view->metaObject()->className() << " at y " << inWindow.y()
                                                   << ", " << inWindow.height() << " px high, in a window "
                                                   << inside.height() << " px high";
        }
        EXPECT_LE(report->geometry().bottom(), ok->y()) << "the report ends above the buttons";
        if (GetParam().key) {
            EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << "the sheet has the keyboard";
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(sheet),
                            Qt::Key(GetParam().key));
        } else {
            QTest::mouseClick(ok, Qt::LeftButton);
        }
    });
    poll.start();
    // A sheet that its OK does not close is stopped, failing the test rather than hanging it.
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { TAVOApplication::shared()->stopModalWithCode(-99); });
    failSafe.start(10000);
    controller->adding().addFiles({}, refusals(GetParam().fault));
    poll.stop();
    EXPECT_TRUE(failSafe.isActive()) << "OK did not close the sheet";
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), focused) << "the keyboard is back in the view that had it";
    EXPECT_TRUE(looked) << "the errors were shown as a sheet on the window";
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(QKErrorController::hasActualErrors()) << "OK closed the window";
    EXPECT_EQ(window->size(), before);
}

INSTANTIATE_TEST_SUITE_P(Pages, ErrorWindowSheet,
                         testing::Values(SheetCase{LYRAudioBookController::CoverPage, Fault::NotText},
                                         SheetCase{LYRAudioBookController::CoverPage, Fault::TooLong},
                                         SheetCase{LYRAudioBookController::ChaptersPage, Fault::NotText},
                                         SheetCase{LYRAudioBookController::BuildPage, Fault::TooLong},
                                         SheetCase{LYRAudioBookController::ChaptersPage, Fault::TooLong, Qt::Key_Return},
                                         SheetCase{LYRAudioBookController::CoverPage, Fault::NotText, Qt::Key_Escape},
                                         SheetCase{LYRAudioBookController::ChaptersPage, Fault::NotText, Qt::Key_Return, true}),
                         [](const testing::TestParamInfo<SheetCase>& param) {
                             const char* page = param.param.page == LYRAudioBookController::CoverPage      ? "Cover"
                                                : param.param.page == LYRAudioBookController::ChaptersPage ? "Chapters"
                                                                                                           : "Build";
                             const char* key = param.param.key == Qt::Key_Return ? "ClosedByReturn"
                                               : param.param.key == Qt::Key_Escape ? "ClosedByEscape"
                                                                                    : "";
                             return std::string(page) + (param.param.fault == Fault::NotText ? "NamesNotText" : "PathsTooLong") + key
                                 + (param.param.atOnce ? "AsThePageShows" : "");
                         });

} // namespace
