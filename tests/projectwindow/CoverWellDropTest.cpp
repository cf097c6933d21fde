// What the Cover page's well takes from a drag: a file or data that holds an image. A drag that brings
// none is refused as it enters, so the pointer shows that it will not be taken; a file that looks like
// an image but cannot be read is refused at the drop, which tells its source so, leaves the cover as it
// was and tells the user why.
#include "ProjectWindowFixtures.h"

#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "support/Screenshot.h"
#include "support/WaitUntil.h"

#include <QLabel>
#include <QMimeData>
#include <QTextEdit>

namespace {

enum class Dragged { Sound, SoundNamedAsPicture, Picture, DamagedPicture };

struct DropCase {
    const char* name;
    Dragged dragged;
    bool entered; // the drag is taken as it enters
    bool taken;   // the drop becomes the cover
};

class CoverWellDrop : public ProjectWindowTest, public ::testing::WithParamInterface<DropCase> {
protected:
    QString draggedFile(Dragged what)
    {
        AudioFixtures::Tone tone;
        tone.seconds = 0.2;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString folder = m_dir.path() + QLatin1Char('/');
        switch (what) {
        case Dragged::Sound:
            EXPECT_TRUE(AudioFixtures::writeToneWav(folder + QStringLiteral("chapter.wav"), tone));
            return folder + QStringLiteral("chapter.wav");
        case Dragged::SoundNamedAsPicture:
            EXPECT_TRUE(AudioFixtures::writeToneWav(folder + QStringLiteral("cover.png"), tone));
            return folder + QStringLiteral("cover.png");
        case Dragged::Picture:
            EXPECT_TRUE(picture.save(folder + QStringLiteral("cover.png")));
            return folder + QStringLiteral("cover.png");
        case Dragged::DamagedPicture: {
            QFile file(folder + QStringLiteral("damaged.png"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("\x89PNG\r\n\x1a\n and then nothing a reader can decode");
            return file.fileName();
        }
        }
        return {};
    }
    // Watches for the alert the window shows as a sheet: `look` sees it, then its OK answers it. The
    // watch goes with the answer.
    void answerSheetWith(const std::function<void(QKAlertWindow*)>& look)
    {
        auto* watch = new QTimer(window);
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout, watch, [this, watch, look] {
            auto* sheet = qobject_cast<QKAlertWindow*>(window->attachedSheet());
            if (!sheet || !sheet->isVisible())
                return;
            watch->stop();
            watch->deleteLater();
            look(sheet);
            for (QKAlertButton* button : sheet->findChildren<QKAlertButton*>())
                if (button->isVisible() && button->text() == QStringLiteral("OK"))
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        watch->start();
    }
};

TEST_P(CoverWellDrop, OnlyAnImageIsTakenAndARefusalIsExplained)
{
    const DropCase& c = GetParam();
    openWindow();
    LYRAudioBookImageView* well = ui->window_Cover_Image_View;
    const qint64 coverBefore = project->audioBook()->image().cacheKey();
    const QString path = draggedFile(c.dragged);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint point = well->rect().center();

    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(well, &enter);
    EXPECT_EQ(enter.isAccepted(), c.entered) << "what the pointer shows over the well";

    // The message comes as a sheet of the project window; it is read and answered with OK.
    QString statement, message;
    answerSheetWith([&](QKAlertWindow* sheet) {
        statement = sheet->findChild<QLabel*>(QStringLiteral("statementField"))->text();
        message = sheet->findChild<QTextEdit*>()->toPlainText();
    });
    // After a refused enter the drop reaches no widget, as the window system delivers it.
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(well, &drop);
    EXPECT_EQ(drop.isAccepted(), c.taken);

    if (c.taken) {
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
        EXPECT_EQ(project->audioBook()->image().size(), QSize(40, 30));
        EXPECT_TRUE(project->isDocumentEdited());
        return;
    }
    EXPECT_EQ(project->audioBook()->image().cacheKey(), coverBefore);
    EXPECT_FALSE(project->isDocumentEdited());
    if (!c.entered)
        return;
    EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction) << "the drag's source was told its drop was taken";
    ASSERT_TRUE(waitUntil([&] { return !statement.isEmpty() && !window->attachedSheet(); }, 5000)) << "no word on why";
    EXPECT_EQ(statement, QStringLiteral("This can't be used as the cover."));
    EXPECT_TRUE(message.contains(QFileInfo(path).fileName())) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dragged, CoverWellDrop,
                         ::testing::Values(DropCase{"Sound", Dragged::Sound, false, false},
                                           DropCase{"SoundNamedAsPicture", Dragged::SoundNamedAsPicture, false, false},
                                           DropCase{"Picture", Dragged::Picture, true, true},
                                           DropCase{"DamagedPicture", Dragged::DamagedPicture, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The Cover page's well while a picture hovers over it, and its word on a picture that cannot be read,
// for a person to judge (support/Screenshot.h).
TEST_F(CoverWellDrop, Screenshot)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    openWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    LYRAudioBookImageView* well = ui->window_Cover_Image_View;
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile(draggedFile(Dragged::Picture))});
    QDragEnterEvent hover(well->rect().center(), Qt::CopyAction, &picture, Qt::LeftButton, {});
    QApplication::sendEvent(well, &hover);
    ASSERT_TRUE(well->isDropTargetHighlighted());
    captureScreen(prefix + QStringLiteral("-cover-hover.png"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(well, &leave);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(draggedFile(Dragged::DamagedPicture))});
    bool captured = false;
    answerSheetWith([&](QKAlertWindow*) {
        captureScreen(prefix + QStringLiteral("-coverrefused.png"));
        captured = true;
    });
    const QPoint point = well->rect().center();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(well, &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(well, &drop);
    EXPECT_TRUE(waitUntil([&] { return captured && !window->attachedSheet(); }, 10000));
}

} // namespace
