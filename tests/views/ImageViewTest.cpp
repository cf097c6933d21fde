// The image well: image placement by scaling mode, the dashed placeholder, paste, drop and delete
// sending the action, and dimming while its window is in the background.
#include "views/TAVOImageView.h"

#include "support/Contrast.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Drives the image well through its public calls, made-up drag, drop and key events, and the
// clipboard, and judges it by pixels read from its images and by signals counted with spies.
// Tables of cases cover placement, text fit, contrast and drag hover, while single tests follow
// one course of events from start to end. The tests tell pictures apart by giving them unlike
// sizes or colours, so a size such as 12 by 8 shows which source was taken. Counts run on through
// a test, so a later step that must send nothing is checked by an unchanged total.
struct PlacementCase {
    QSizeF image;
    // An int rather than the enum, so that a value outside the named modes, such as the 7 below,
    // can be passed too.
    int scaling;
    QRectF expected;
};

// The cases need no widget, because the placement is worked out by a static function from sizes
// alone.
class ImagePlacement : public ::testing::TestWithParam<PlacementCase> {};

// A new QImage holds undefined pixels, so it is filled before use. ARGB32 keeps an alpha channel.
QImage solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Alpha of the border image at a point of the well.
int borderAlpha(const QImage& border, double x, double y)
{
    // Callers give points of the well, but the image is stored in device pixels. At a ratio of 2
    // the point (36, 2) is read from pixel (72, 4).
    const double r = border.devicePixelRatio();
    // The product is cut to whole pixels, so the point must lie inside the well for the pixel to
    // exist.
    return qAlpha(border.pixel(int(x * r), int(y * r)));
}

} // namespace

TEST_P(ImagePlacement, TheImageLandsWhereItsScalingPutsIt)
{
    // The bounds are the same for each case, 100 by 100 at the origin, so the expected numbers can
    // be worked out by hand: an image 40 wide that keeps its size starts at (100 - 40) / 2 = 30.
    const PlacementCase& c = GetParam();
    EXPECT_EQ(TAVOImageView::destinationRect(c.image, QRectF(0, 0, 100, 100), c.scaling), c.expected);
}

// The 200 by 100 image is halved to 100 by 50 and centred at y = 25. The 50 by 400 one is scaled
// by 0.25 to 12.5 by 100, and its offset of 43.75 becomes 43, whereas the unscaled image keeps its
// half points. The unknown mode 7 fills the bounds as the stretching mode does. The index goes
// into the test name because one mode appears twice and names must be unique.
INSTANTIATE_TEST_SUITE_P(ImageView, ImagePlacement, ::testing::Values(
    PlacementCase{{40, 20}, TAVOImageView::ScaleProportionallyUpOrDown, {30, 40, 40, 20}}, // never enlarged
    PlacementCase{{200, 100}, TAVOImageView::ScaleProportionallyDown, {0, 25, 100, 50}},
    PlacementCase{{50, 400}, TAVOImageView::ScaleProportionallyUpOrDown, {43, 0, 12.5, 100}}, // half difference truncated
    PlacementCase{{40, 20}, TAVOImageView::ScaleAxesIndependently, {0, 0, 100, 100}},
    PlacementCase{{41, 21}, TAVOImageView::ScaleNone, {29.5, 39.5, 41, 21}},
    PlacementCase{{41, 21}, 7, {0, 0, 100, 100}}),
    [](const auto& testCase) { return "scaling" + std::to_string(testCase.param.scaling) + "_" + std::to_string(testCase.index); });

// Two dashes of 12 on each of four sides make the eight, with a gap of 23 between the two of a
// side and open corners. The samples cover the top and left sides.
TEST(ImageView, TheBorderOfASquareWellHasEightDashes)
{
    TAVOImageView well;
    well.setFrameStyle(QFrame::NoFrame);
    well.resize(100, 100);
    const QImage border = well.defaultImageBorder();
    // Along the top edge (line centred 2 points in): dashes from 26.5 to 38.5 and from 61.5 to 73.5.
    for (double x : {30.0, 36.0, 64.0, 72.0})
        EXPECT_GT(borderAlpha(border, x, 2), 100) << x;
    // These points lie before the first dash, in the middle gap and after the second dash. The
    // closest, 20 and 80, are 6.5 away from a dash, so smoothed dash ends cannot reach them and
    // the alpha must be exactly 0.
    for (double x : {5.0, 20.0, 50.0, 80.0, 95.0})
        EXPECT_EQ(borderAlpha(border, x, 2), 0) << x;
    // The left edge is broken the same way, measured along its height.
    for (double y : {30.0, 64.0})
        EXPECT_GT(borderAlpha(border, 2, y), 100) << y;
    // The same three places as on the top edge: before, between and after the two dashes.
    for (double y : {5.0, 50.0, 95.0})
        EXPECT_EQ(borderAlpha(border, 2, y), 0) << y;
}

// The dashes keep their length of 12 on a longer side and the gaps take up what is left over,
// which the samples to the right of the middle show.
TEST(ImageView, AWideWellSpreadsTheLeftoverOverItsGaps)
{
    TAVOImageView well;
    well.resize(300, 100);
    const QImage border = well.defaultImageBorder();
    // Top: a gap of about 7.29 centred at 150, then a dash of 12.
    EXPECT_EQ(borderAlpha(border, 150, 2), 0);
    // The middle gap runs from about 146.4 to 153.6, so 147 is just inside it. The dash after it
    // ends at about 165.6, which puts 155 and 164 on it and 168 in the next gap.
    EXPECT_EQ(borderAlpha(border, 147, 2), 0);
    EXPECT_GT(borderAlpha(border, 155, 2), 100);
    EXPECT_GT(borderAlpha(border, 164, 2), 100);
    EXPECT_EQ(borderAlpha(border, 168, 2), 0);
}

TEST(ImageView, ASideTooShortForOnePeriodGetsNoGapsOfItsOwn)
{
    TAVOImageView well;
    well.resize(100, 20); // R = 2: half of a short side, 5, holds no whole period of 8
    const QImage border = well.defaultImageBorder();
    // Only the long sides' gaps break the border: a dash from 8.5 to 10.5, a gap around the middle.
    EXPECT_GT(borderAlpha(border, 9.5, 2), 100);
    // The bottom line is 2 points in from a height of 20, hence 18. The pixel read at 9.5 covers 9
    // to 10, wholly within the short dash, so both long sides must be broken alike.
    EXPECT_GT(borderAlpha(border, 9.5, 18), 100);
    EXPECT_EQ(borderAlpha(border, 50, 2), 0);
}

TEST(ImageView, ThePlaceholderShowsOnlyWhenSwitchedOnAndTheWellIsEmpty)
{
    TAVOImageView well;
    well.setFrameStyle(QFrame::NoFrame);
    well.resize(100, 100);
    // In a well of 100 by 100 the point (30, 2) lies on the first dash of the top edge. Each call
    // grabs the well anew, so the three readings follow its state.
    const auto onDash = [&] { return well.grab().toImage().pixelColor(30, 2); };
    // Taken before the placeholder is switched on, as the colour that means no dash is drawn.
    const QColor background = onDash();
    well.setDrawsDefaultImage(true);
    EXPECT_NE(onDash(), background);
    // The small image must leave the sampled point free as well, so getting the first colour back
    // means that the dashes are gone and not merely covered.
    well.setImage(solid(10, 10, Qt::red));
    EXPECT_EQ(onDash(), background);
}

TEST(ImageView, ThePlaceholderTextIsDrawnAndThePlainTextComesBack)
{
    TAVOImageView well;
    well.resize(200, 120);
    // Counts the pixels with any alpha in columns 20 to 179 and rows 40 to 79, a band well clear
    // of the dashed edge, so what it finds is text. It reads image pixels directly, so the band
    // matches the well's points at a pixel ratio of 1.
    const auto inkInMiddle = [&] {
        const QImage image = well.defaultImage();
        int ink = 0;
        for (int y = 40; y < 80; ++y)
            for (int x = 20; x < 180; ++x)
                ink += qAlpha(image.pixel(x, y)) > 0;
        return ink;
    };
    // Without a text the placeholder is the border alone, which gives the later counts a zero to
    // start from.
    EXPECT_EQ(inkInMiddle(), 0);
    well.setDefaultImageString(QStringLiteral("No Cover Artwork"));
    EXPECT_GT(inkInMiddle(), 50);
    QTextDocument rich;
    rich.setHtml(QStringLiteral("<b>Drag</b>"));
    well.setDefaultImageAttributedString(&rich);
    ASSERT_NE(well.defaultImageAttributedString(), nullptr);
    // A variant that holds a string takes the place of the document: the getter then answers null,
    // yet text is still drawn in the band.
    well.setDefaultImageAttributedString(QVariant(QStringLiteral("plain")));
    EXPECT_EQ(well.defaultImageAttributedString(), nullptr);
    EXPECT_GT(inkInMiddle(), 50);
}

// A plain placeholder text stays inside its dashed frame however small the well: every pixel of the
// text (what the placeholder adds to the bare border) lies inside the frame's inner edge.
struct PlaceholderFitCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char* name;
    QSize size;
    const char* text;
};

class PlaceholderFit : public ::testing::TestWithParam<PlaceholderFitCase> {};

// The border alone and the whole placeholder are drawn at the same size and compared pixel by
// pixel. Whatever differs was added by the text and must lie within the inner rectangle. For the
// 64 by 64 well that rectangle covers 5 to 58 in both directions.
TEST_P(PlaceholderFit, TheTextStaysInsideTheFrame)
{
    TAVOImageView well;
    well.resize(GetParam().size);
    well.setDefaultImageString(QString::fromUtf8(GetParam().text));
    const QImage border = well.defaultImageBorder().convertToFormat(QImage::Format_ARGB32);
    const QImage drawn = well.defaultImage().convertToFormat(QImage::Format_ARGB32);
    // The loops read the same coordinates from both images, so unequal sizes must end the test
    // here.
    ASSERT_EQ(border.size(), drawn.size());
    // The frame's stroke is 3 wide from 2 in: the text must keep to what lies inside it.
    const QRect inside = QRect(QPoint(), well.size()).adjusted(5, 5, -5, -5);
    int ink = 0, outside = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            // Equal pixels are frame or empty ground and say nothing about the text.
            if (drawn.pixel(x, y) == border.pixel(x, y))
                continue;
            ++ink;
            outside += !inside.contains(x, y);
        }
    // Without this a well that drew no text would pass, since nothing would then lie outside.
    EXPECT_GT(ink, 30) << "no text drawn";
    EXPECT_EQ(outside, 0) << "text pixels outside the frame";
}

// The text has to fit at very different sizes: the small well leaves 54 pixels across, the large
// one 250.
INSTANTIATE_TEST_SUITE_P(
    ImageView, PlaceholderFit,
    ::testing::Values(PlaceholderFitCase{"ChapterWell", QSize(112, 112), "Drag Chapter Artwork Here"},
                      PlaceholderFitCase{"SmallWell", QSize(64, 64), "No Cover Artwork"},
                      PlaceholderFitCase{"LargeWell", QSize(260, 340), "Drag Cover Artwork Here"}),
    [](const auto& p) { return std::string(p.param.name); });

// The placeholder reads in light and dark palettes: its text stands 4.5 : 1 against the background,
// its dashed frame 3 : 1, measured on the pixels drawn.
struct PlaceholderContrastCase {
    const char* name;
    // Picks the palette for the page; the well is its child and takes its colours from it.
    bool dark;
    bool attributed; // the cover well's kind of placeholder, without a colour of its own
};

class PlaceholderContrast : public ::testing::TestWithParam<PlaceholderContrastCase> {};

// The page is grabbed, not the well, so the placeholder is measured as it appears over the page's
// own background.
TEST_P(PlaceholderContrast, TextAndFrameReadAgainstTheBackground)
{
    QWidget page;
    page.setPalette(GetParam().dark ? Contrast::darkPalette() : Contrast::lightPalette());
    page.setAutoFillBackground(true);
    page.resize(240, 200);
    TAVOImageView well(&page);
    well.setGeometry(20, 20, 200, 160);
    if (GetParam().attributed) {
        // The document is gone at the end of this block, before the grab below, so the drawing has
        // to work without it.
        QTextDocument text;
        text.setHtml(QStringLiteral("<div align=\"center\" style=\"font-size:24px; font-weight:bold\">Drag Cover<br>Artwork Here</div>"));
        well.setDefaultImageAttributedString(&text);
    } else {
        well.setDefaultImageString(QStringLiteral("No Cover Artwork"));
    }
    well.setDrawsDefaultImage(true);
    const QImage shot = page.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The well starts at (20, 20), so (5, 5) is bare page. The next check makes sure that this is
    // the palette's window colour before contrasts are measured against it.
    const QRgb background = shot.pixel(5, 5);
    EXPECT_EQ(QColor(background), page.palette().color(QPalette::Window));
    const QRect wellRect = well.geometry();
    // Moving in by 12 leaves out the dashed frame, so the frame cannot lend its contrast to the
    // text.
    const double text = Contrast::highest(shot, wellRect.adjusted(12, 12, -12, -12), background);
    // Three columns along the left side, 1 to 3 points into the well, where the frame's line runs.
    // Leaving 20 off at the top and bottom keeps the other two sides out, and the text area starts
    // further in.
    const double frame = Contrast::highest(shot, QRect(wellRect.left() + 1, wellRect.top() + 20, 3, wellRect.height() - 40), background);
    EXPECT_GE(text, 4.5);
    EXPECT_GE(frame, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Palettes, PlaceholderContrast,
                         ::testing::Values(PlaceholderContrastCase{"LightText", false, false},
                                           PlaceholderContrastCase{"LightAttributed", false, true},
                                           PlaceholderContrastCase{"DarkText", true, false},
                                           PlaceholderContrastCase{"DarkAttributed", true, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// The text file comes first in the list, so the paste must pass over it to reach the picture, and
// it must send one action for the whole paste rather than one for each file.
TEST(ImageView, PasteTakesTheFirstImageFileAndSendsTheActionOnce)
{
    QTemporaryDir dir;
    const QString notImage = dir.filePath(QStringLiteral("notes.txt"));
    const QString image = dir.filePath(QStringLiteral("cover.png"));
    QFile text(notImage);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not an image");
    text.close();
    ASSERT_TRUE(solid(12, 8, Qt::blue).save(image));

    TAVOImageView well;
    QSignalSpy sent(&well, &TAVOImageView::action);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(notImage), QUrl::fromLocalFile(image)});
    // The clipboard takes ownership of the data, which is why it is made with new and never
    // deleted here.
    QApplication::clipboard()->setMimeData(mime);
    well.paste();
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(well.image().size(), QSize(12, 8));

    // Data with neither files nor a picture leaves the image alone and sends nothing, so the count
    // stays at 1.
    QApplication::clipboard()->setMimeData(new QMimeData);
    well.paste();
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(well.image().size(), QSize(12, 8));
}

TEST(ImageView, PastedTiffDataBecomesTheImage)
{
    TAVOImageView well;
    QSignalSpy sent(&well, &TAVOImageView::action);
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    // Writing TIFF depends on Qt's image format plugin; where that is not installed the test stops
    // here.
    ASSERT_TRUE(solid(5, 7, Qt::green).save(&buffer, "TIFF"));
    auto* mime = new QMimeData;
    // The bytes are offered under their MIME type alone, not as Qt image data, so the well has to
    // decode them itself.
    mime->setData(QStringLiteral("image/tiff"), tiff);
    QApplication::clipboard()->setMimeData(mime);
    well.show();
    well.setFocus();
    // Goes through the shortcut instead of calling paste, so the well is shown and given the focus
    // first.
    QTest::keyClick(&well, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(well.image().size(), QSize(5, 7));
}

// One spy runs through all three steps: the drop brings the count to 1, the delete to 2, and the
// drop on a well that is not editable leaves it there.
TEST(ImageView, DroppingAnImageAndDeletingItSendTheAction)
{
    TAVOImageView well;
    well.resize(100, 100);
    well.show();
    QSignalSpy sent(&well, &TAVOImageView::action);
    QMimeData mime;
    mime.setImageData(solid(30, 20, Qt::yellow));
    // The event is sent straight to the well with no real drag behind it. It keeps only a pointer
    // to the data, which therefore lives until the end of the test.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &drop);
    EXPECT_EQ(sent.count(), 1);
    EXPECT_EQ(well.image().size(), QSize(30, 20));

    well.setFocus();
    QTest::keyClick(&well, Qt::Key_Delete);
    EXPECT_TRUE(well.image().isNull());
    EXPECT_EQ(sent.count(), 2);

    // The same data was taken a moment ago, so the editable flag alone makes the difference now.
    well.setEditable(false);
    QDropEvent ignored(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &ignored);
    EXPECT_TRUE(well.image().isNull());
    EXPECT_EQ(sent.count(), 2);
}

// Files or data that hold no readable image are refused with a text naming the file; the well keeps
// its image and sends no action. A drag of a file that is no image at all is refused as it enters. A
// clipboard with no file and no image refuses nothing.
TEST(ImageView, UnreadableFilesAreRefusedWithATextAndTheImageStays)
{
    QTemporaryDir dir;
    const QString notImage = dir.filePath(QStringLiteral("scan.png"));
    QFile text(notImage);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The file begins with the genuine PNG signature but has no image after it. A look at its
    // first bytes takes it for a PNG, so the drag may enter, and only reading it on the drop
    // fails.
    text.write("\x89PNG\r\n\x1a\n and not an image after all");
    text.close();
    const QString words = dir.filePath(QStringLiteral("words.png"));
    QFile plainText(words);
    ASSERT_TRUE(plainText.open(QIODevice::WriteOnly));
    // Has a picture's name but not its first bytes, so it must be turned away on entering: the
    // suffix does not decide.
    plainText.write("not an image");
    plainText.close();
    TAVOImageView well;
    well.resize(80, 80);
    well.setImage(solid(9, 9, Qt::red));
    well.show();
    QSignalSpy sent(&well, &TAVOImageView::action);
    QSignalSpy refused(&well, &TAVOImageView::imageRefused);

    QMimeData wordsOnly;
    wordsOnly.setUrls({QUrl::fromLocalFile(words)});
    QDragEnterEvent refusedEnter(QPoint(40, 40), Qt::CopyAction, &wordsOnly, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &refusedEnter);
    EXPECT_FALSE(refusedEnter.isAccepted());

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(notImage)});
    QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &drop);
    EXPECT_FALSE(drop.isAccepted());
    // Still 1 after both drags: the file turned away on entering sent no text, and only the failed
    // drop did. Stopping here on a wrong count keeps the next line from reading an empty list.
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.first().first().toString(), QStringLiteral("“scan.png” is not an image that can be read. The image stays as it was."));
    EXPECT_EQ(well.image().size(), QSize(9, 9));
    EXPECT_EQ(sent.count(), 0);

    // The direct call takes the same course as the drop: it answers false and sends a second
    // refusal.
    EXPECT_FALSE(well.takeImageFromFile(notImage));
    EXPECT_EQ(refused.count(), 2);

    auto* plain = new QMimeData;
    plain->setText(QStringLiteral("just words"));
    QApplication::clipboard()->setMimeData(plain);
    well.paste();
    EXPECT_EQ(refused.count(), 2);
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(well.image().size(), QSize(9, 9));
}

TEST(ImageView, TheImageIsDimmedWhileItsWindowIsInTheBackground)
{
    QWidget window, other;
    auto* well = new TAVOImageView(&window);
    well->resize(60, 60);
    well->setImage(solid(20, 20, Qt::black));
    window.show();
    other.show();
    // Sets the active window directly, so the test does not depend on the window system handing
    // over activation.
    QApplication::setActiveWindow(&window);
    EXPECT_FALSE(well->isDimmed());
    // The 20 by 20 image is centred in the well of 60 and covers 20 to 40, so (30, 30) is inside
    // it. Pure black there means that nothing has lightened it.
    EXPECT_EQ(well->grab().toImage().pixelColor(30, 30).red(), 0);
    QApplication::setActiveWindow(&other);
    EXPECT_TRUE(well->isDimmed());
    QApplication::setActiveWindow(&window);
    EXPECT_FALSE(well->isDimmed());
}

namespace {

// The frame is expected when the drag offers a picture and the well is editable; the other two
// cases each lack one of these.
struct HoverCase {
    const char* name;
    bool image;    // the drag offers image data, else a file that holds none
    bool editable;
    bool highlighted;
};

// GoogleTest finds this by the type's namespace and prints the case's name in messages instead of
// its raw bytes.
void PrintTo(const HoverCase& c, std::ostream* out)
{
    *out << c.name;
}

class DropHover : public ::testing::TestWithParam<HoverCase> {};

// While a drag that the well will take hovers over it, the well shows the lists' drop frame round its
// edge, as the chapter list does; it goes when the drag leaves or drops. A drag it refuses shows none.
TEST_P(DropHover, TheWellShowsTheDropFrameWhileAnImageItTakesHoversOverIt)
{
    const HoverCase& c = GetParam();
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture");
    file.close();

    QWidget window;
    auto* well = new TAVOImageView(&window);
    well->setGeometry(10, 10, 160, 120);
    well->setDrawsDefaultImage(true);
    well->setDefaultImageString(QStringLiteral("Drag Artwork Here"));
    well->setEditable(c.editable);
    window.resize(180, 140);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Later grabs are compared with this one pixel for pixel, so it is taken once the well is set
    // up and its window is exposed.
    const QImage idle = well->grab().toImage();

    QMimeData mime;
    if (c.image)
        mime.setImageData(solid(30, 20, Qt::yellow));
    else
        mime.setUrls({QUrl::fromLocalFile(text)});
    const QPoint middle = well->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(well, &enter);
    // A move follows the enter as in a real drag, and the frame has to last through it.
    QDragMoveEvent move(middle + QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(well, &move);
    EXPECT_EQ(well->isDropTargetHighlighted(), c.highlighted);
    const QImage hovered = well->grab().toImage();
    if (c.highlighted) {
        // The frame's line runs a pixel in from the edge, halfway along the top.
        const QColor line = hovered.pixelColor(well->width() / 2, 1);
        const QColor outline = well->palette().color(QPalette::Highlight);
        EXPECT_NE(hovered, idle) << "nothing shows the drop will be taken";
        // Hue is compared instead of the full colour, since blending a line into a grey or white
        // ground changes its strength but not its hue. The 30 degrees allow for a tinted ground.
        EXPECT_LT(std::abs(line.hue() - outline.hue()), 30) << "the frame is not in the highlight's colour";
    } else {
        EXPECT_EQ(hovered, idle) << "a refused drag changed the well";
    }

    QDragLeaveEvent leave;
    QApplication::sendEvent(well, &leave);
    EXPECT_FALSE(well->isDropTargetHighlighted());
    // The whole picture must match, so leaving may not leave a trace anywhere in the well.
    EXPECT_EQ(well->grab().toImage(), idle) << "the frame stayed after the drag left";

    // Enters again because the leave took the frame away; the drop then has a frame to clear. The
    // pixels are not compared afterwards, as a drop that is taken puts an image in the well.
    QApplication::sendEvent(well, &enter);
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(well, &drop);
    EXPECT_FALSE(well->isDropTargetHighlighted()) << "the frame stayed after the drop";
}

INSTANTIATE_TEST_SUITE_P(ImageView, DropHover,
                         ::testing::Values(HoverCase{"AnImage", true, true, true}, HoverCase{"NoImage", false, true, false},
                                           HoverCase{"AWellThatTakesNothing", true, false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
