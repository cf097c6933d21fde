// A chapter's image given in the details pane: dropped, pasted or removed through the real image well,
// kept in the package's Images folder and built into the chapter-image track.
#include "InspectorFixtures.h"
#include "projectwindow/LYRAudioBookController.h"
#include "support/DropFiles.h"
#include "support/FaultFixtures.h"
#include "support/Ffprobe.h"
#include "views/TAVOImageAndTextCell.h"

#include <QClipboard>
#include <QFile>
#include <QJsonArray>
#include <QMimeData>
#include <QPainter>

namespace {

QImage picture(int width, int height, const QColor& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, width / 2, height / 2), Qt::white);
    return image;
}

class InspectorImage : public InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        openChapters();
        selectNames({QStringLiteral("Chapter 2")});
        chapter = chapterNamed(QStringLiteral("Chapter 2"));
        well = pane->chapter_Art_View;
    }
    QString writePicture(const QString& name, const QImage& image)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
    bool drop(const QStringList& paths) { return dropFiles(well, well->rect().center(), paths); }

    LYRAudioBookChapterPtr chapter;
    TAVOImageView* well = nullptr;
};

TEST_F(InspectorImage, ADroppedImageBecomesTheChaptersImageInTheImagesFolder)
{
    ASSERT_TRUE(drop({writePicture(QStringLiteral("sunrise.png"), picture(200, 100, Qt::red))}));
    ASSERT_FALSE(chapter->imagePath().isEmpty());
    EXPECT_TRUE(QFileInfo(chapter->absoluteImagePath()).isFile());
    EXPECT_EQ(QFileInfo(chapter->absoluteImagePath()).dir().absolutePath(), QDir(m_package + QStringLiteral("/Images")).absolutePath());
    EXPECT_EQ(chapter->image().size(), QSize(200, 100));
    EXPECT_EQ(well->image().size(), QSize(200, 100));
    EXPECT_TRUE(pane->chapter_Art_Remove_Button->isEnabled());
    EXPECT_TRUE(project->isDocumentEdited());
    // The outline's row shows the image in front of the name; other rows keep their marks.
    auto* cell = qobject_cast<TAVOImageAndTextCell*>(ui->window_AudioBook_Outline->itemDelegateForColumn(0));
    ASSERT_TRUE(cell);
    const QImage rowImage = cell->imageForIndex(controller->outlineModel()->index(1, 0));
    ASSERT_FALSE(rowImage.isNull());
    EXPECT_EQ(rowImage.deviceIndependentSize(), QSizeF(12, 6));
    EXPECT_EQ(rowImage.pixelColor(rowImage.width() - 1, rowImage.height() - 1).rgb(), QColor(Qt::red).rgb());
    EXPECT_FALSE(cell->imageForIndex(controller->outlineModel()->index(0, 0)).isNull());
    // Shown again when the chapter is selected anew.
    selectNames({QStringLiteral("Chapter 1")});
    EXPECT_TRUE(well->image().isNull());
    selectNames({QStringLiteral("Chapter 2")});
    EXPECT_EQ(well->image().size(), QSize(200, 100));
}

TEST_F(InspectorImage, APastedImageReplacesTheOldOne)
{
    ASSERT_TRUE(drop({writePicture(QStringLiteral("first.png"), picture(40, 40, Qt::red))}));
    const QString stored = chapter->absoluteImagePath();
    auto* data = new QMimeData;
    data->setImageData(picture(64, 32, Qt::blue));
    QApplication::clipboard()->setMimeData(data);
    well->setFocus();
    QTest::keyClick(well, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(chapter->image().size(), QSize(64, 32));
    EXPECT_EQ(QColor(chapter->image().pixel(60, 30)), QColor(Qt::blue));
    // One image per chapter: the new one is written over the old file.
    EXPECT_EQ(chapter->absoluteImagePath(), stored);
    EXPECT_EQ(QDir(m_package + QStringLiteral("/Images")).entryList(QDir::Files).size(), 1);
}

TEST_F(InspectorImage, AFileThatIsNoImageIsRefusedWithAMessageAndTheOldImageStays)
{
    ASSERT_TRUE(drop({writePicture(QStringLiteral("good.png"), picture(30, 30, Qt::green))}));
    project->updateChangeCount(false);
    const quint64 hash = chapter->imageHash();
    // Plain text is refused as the drag enters; a file that starts as a picture but cannot be read is
    // refused at the drop, with a message.
    const QString text = m_dir.path() + QStringLiteral("/notes.png");
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("this is not a picture");
    notes.close();
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(text)});
    QDragEnterEvent enter(well->rect().center(), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(well, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "the pointer offers to take text";
    const QString bogus = m_dir.path() + QStringLiteral("/broken.png");
    QFile file(bogus);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\n but no picture after it");
    file.close();
    EXPECT_FALSE(drop({bogus}));
    EXPECT_EQ(chapter->imageHash(), hash);
    EXPECT_EQ(chapter->image().size(), QSize(30, 30));
    EXPECT_EQ(well->image().size(), QSize(30, 30));
    EXPECT_TRUE(inspector->message().contains(QStringLiteral("“broken.png” is not an image that can be read")))
        << inspector->message().toStdString();
    EXPECT_TRUE(pane->inspector_Message_Field->isVisibleTo(inspector));
    EXPECT_FALSE(project->isDocumentEdited());
    // The message goes with the next selection.
    selectNames({QStringLiteral("Chapter 1")});
    EXPECT_TRUE(inspector->message().isEmpty());
}

TEST_F(InspectorImage, RemovingTheImageForgetsItAndAnEmptyWellChangesNothing)
{
    EXPECT_FALSE(pane->chapter_Art_Remove_Button->isEnabled());
    ASSERT_TRUE(drop({writePicture(QStringLiteral("gone.png"), picture(30, 30, Qt::green))}));
    project->updateChangeCount(false);
    QTest::mouseClick(pane->chapter_Art_Remove_Button, Qt::LeftButton);
    EXPECT_TRUE(chapter->imagePath().isEmpty());
    EXPECT_TRUE(chapter->image().isNull());
    EXPECT_TRUE(well->image().isNull());
    EXPECT_TRUE(project->isDocumentEdited());
    EXPECT_FALSE(pane->chapter_Art_Remove_Button->isEnabled());

    project->updateChangeCount(false);
    well->setFocus();
    QTest::keyClick(well, Qt::Key_Delete);
    EXPECT_FALSE(project->isDocumentEdited());
}

// The package cannot take the image (its volume is full, say): the chapter keeps the image it had, or
// stays without one, and the pane says the new one was not saved, whoever runs the program.
class InspectorImageNotStored : public InspectorImage, public testing::WithParamInterface<bool> {};

TEST_P(InspectorImageNotStored, AnImageThatCannotBeStoredLeavesTheOldOneAndSaysSo)
{
    const bool hadImage = GetParam();
    if (hadImage) {
        ASSERT_TRUE(drop({writePicture(QStringLiteral("kept.png"), picture(30, 30, Qt::green))}));
    }
    const QString pathBefore = chapter->imagePath();
    project->updateChangeCount(false);
    {
        const FailingSteps full([](qint64) { return ENOSPC; }, "writeData: ");
        drop({writePicture(QStringLiteral("new.png"), picture(50, 20, Qt::red))});
    }
    EXPECT_EQ(chapter->imagePath(), pathBefore);
    if (hadImage) {
        EXPECT_EQ(chapter->image().size(), QSize(30, 30));
        EXPECT_EQ(well->image().size(), QSize(30, 30));
        EXPECT_TRUE(pane->chapter_Art_Remove_Button->isEnabled());
    } else {
        EXPECT_TRUE(chapter->image().isNull());
        EXPECT_TRUE(well->image().isNull());
        EXPECT_FALSE(pane->chapter_Art_Remove_Button->isEnabled());
    }
    EXPECT_TRUE(inspector->message().contains(QStringLiteral("could not be saved"))) << inspector->message().toStdString();
    EXPECT_TRUE(pane->inspector_Message_Field->isVisibleTo(inspector));
    EXPECT_FALSE(project->isDocumentEdited());
    // Once the package takes it again, the image is stored and the message goes.
    drop({writePicture(QStringLiteral("later.png"), picture(40, 10, Qt::blue))});
    EXPECT_EQ(chapter->image().size(), QSize(40, 10));
    EXPECT_TRUE(inspector->message().isEmpty()) << inspector->message().toStdString();
}

INSTANTIATE_TEST_SUITE_P(InspectorImage, InspectorImageNotStored, testing::Values(true, false),
                         [](const auto& p) { return std::string(p.param ? "OverAnImage" : "WithoutAnImage"); });

TEST_F(InspectorImage, AChosenFileIsTakenAsADropIs)
{
    ASSERT_TRUE(well->takeImageFromFile(writePicture(QStringLiteral("chosen.png"), picture(20, 20, Qt::yellow))));
    inspector->chapter_Art_View();
    EXPECT_EQ(chapter->image().size(), QSize(20, 20));
}

// The image given in the pane reaches the built part as its chapter-image track.
TEST_F(InspectorImage, TheBuiltPartCarriesTheChapterImageTrack)
{
    ASSERT_TRUE(drop({writePicture(QStringLiteral("built.png"), picture(120, 80, Qt::darkCyan))}));
    std::shared_ptr<LYRAudioBook> book = project->audioBook();
    book->setPartsStyle(0);
    // Built here directly, not through the window's build with its questions and folders.
    struct Go : LYRAudioBookDelegate {
        bool audiobookShouldContinueWithPhase(LYRAudioBook*, qint64, const QString&, double) override { return true; }
    } go;
    book->setDelegate(&go);
    const QString folder = m_dir.path() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(folder));
    const qint64 written = book->writeToFolder(folder);
    QStringList errors;
    for (const QKErrorItemPtr& item : QKErrorController::errorControllerForCurrentThread()->actualErrors())
        errors.append(item->name() + QStringLiteral(": ") + item->details());
    ASSERT_GT(written, 0) << errors.join(QLatin1Char('\n')).toStdString();
    const QJsonObject probe = Ffprobe::probe(folder + QStringLiteral("/.part0"));
    qint64 pictures = 0;
    for (const QJsonValue& s : Ffprobe::streams(probe))
        pictures += s.toObject().value(QStringLiteral("codec_name")).toString() == QLatin1String("mjpeg");
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(Ffprobe::chapters(probe).size(), 4);
    book->setDelegate(controller);
}

} // namespace
