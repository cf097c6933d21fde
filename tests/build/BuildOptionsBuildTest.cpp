// What is chosen in the Build Options window reaches the next build: the options are set through the
// window's real widgets (opened by the project window's button), the Build page's summary follows, and the
// built parts are read by ffprobe (profile, sample rate, parts, chapters per part) and decoded whole by
// GStreamer.
#include "BuildFixtures.h"

#include "controls/QKPopUpButton.h"
#include "projectwindow/TAVOBuildProjectOptionsController.h"
#include "audiobook/LYRAudioComposition.h"
#include "support/Gstreamer.h"
#include "support/Screenshot.h"
#include "support/ToolRun.h"
#include "support/WaitUntil.h"
#include "ui_BuildOptions.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QToolTip>

namespace {

// Chooses the item with that tag as a person does: opens the list and picks it with the keyboard.
void choose(QKPopUpButton* button, qint64 tag)
{
    const int index = button->indexOfItemWithTag(tag);
    ASSERT_GE(index, 0) << tag;
    button->showPopup();
    QAbstractItemView* view = button->view();
    view->setCurrentIndex(button->model()->index(index, 0));
    QTest::keyClick(view, Qt::Key_Return);
}

struct OptionsCase {
    const char* name;
    // The book: "mixed" (WAV, MP3 and AAC chapters of 2 s) or "aac" (`chapters` AAC-LC chapters of
    // `chapterSeconds` at `sourceRate` Hz); "adts" the same with the first chapter's source an ADTS file,
    // copied into the package as adding it copies it.
    const char* book;
    int chapters;
    double chapterSeconds;
    int sourceRate;
    // The options as chosen in the window.
    qint64 encoder, preset, partsStyle;
    bool passthrough;
    const char* partLength; // typed into the field; null leaves it
    // What the parts hold.
    const char* profile;
    int sampleRate;
    QList<int> chaptersPerPart;
    // Why the build encodes although pass-through is on (the Build page's audio summary and the log say
    // it); null when it does not, or passes through.
    const char* whyEncoded = nullptr;
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

class BuildAfterOptions : public BuildTest, public ::testing::WithParamInterface<OptionsCase> {
protected:
    void TearDown() override
    {
        if (auto* options = TAVOBuildProjectOptionsController::sharedController())
            options->setDocument(nullptr);
        BuildTest::TearDown();
    }

    std::shared_ptr<LYRAudioBook> makeAACBook(const OptionsCase& c)
    {
        AudioFixtures::Tone tone;
        tone.seconds = c.chapterSeconds;
        tone.sampleRate = c.sourceRate;
        tone.channels = 1;
        QString ffmpegLog;
        const QString made = AudioFixtures::makeTone(QStringLiteral("options-%1-%2.m4a").arg(c.chapterSeconds).arg(c.sourceRate),
                                                     {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("24k")},
                                                     tone, &ffmpegLog);
        EXPECT_FALSE(made.isEmpty()) << ffmpegLog.toStdString();
        auto book = std::make_shared<LYRAudioBook>();
        book->setTitle(QStringLiteral("A Book"));
        book->setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
        // HE-AAC to begin with, whatever new books start with in this process: the AAC-LC the cases choose
        // is then always a change that the window must store and mark.
        book->setAudioEncoder(10);
        for (int i = 0; i < c.chapters; ++i) {
            const bool adts = i == 0 && QLatin1String(c.book) == QLatin1String("adts");
            const QString name = QStringLiteral("piece%1.%2").arg(i + 1).arg(adts ? QStringLiteral("mov") : QStringLiteral("m4a"));
            if (adts)
                EXPECT_TRUE(copyAsAdded(adtsOf(made), m_package + QStringLiteral("/Files/") + name));
            else
                EXPECT_TRUE(AudioFixtures::copyFile(made, m_package + QStringLiteral("/Files/") + name));
            LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths({name}, m_package);
            EXPECT_TRUE(chapter);
            if (!chapter)
                continue;
            chapter->setName(QStringLiteral("Chapter %1").arg(i + 1));
            book->addChapter(chapter);
        }
        return book;
    }

    // The AAC of an MPEG-4 file as an ADTS stream, unchanged.
    static QString adtsOf(const QString& m4a)
    {
        const QString adts = QFileInfo(m4a).path() + QLatin1Char('/') + QFileInfo(m4a).completeBaseName() + QStringLiteral(".aac");
        QFile::remove(adts);
        QString log;
        bool ok = false;
        runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), m4a, QStringLiteral("-c"),
                                           QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("adts"), adts},
                &log, &ok);
        EXPECT_TRUE(ok) << log.toStdString();
        return adts;
    }
    // The whole source copied into a QuickTime movie at `path`, as adding it does.
    static bool copyAsAdded(const QString& source, const QString& path)
    {
        platform::Error error;
        const auto composition = LYRAudioComposition::compositionWithURL(source, {}, &error);
        bool canceled = false;
        const bool copied = composition && composition->flattenToFile(path, &canceled, &error);
        EXPECT_TRUE(copied) << error.description().toStdString();
        return copied;
    }

    // Opens the window with the Build Options button and sets the case's options, then OK.
    void chooseOptions(const OptionsCase& c)
    {
        TAVOBuildProjectOptionsController* options = TAVOBuildProjectOptionsController::sharedController();
        ASSERT_TRUE(options);
        Ui::BuildOptions* w = options->ui();
        bool chosen = false;
        QTimer::singleShot(50, [&] {
            EXPECT_TRUE(options->window()->isVisible());
            choose(w->audioEncoder_Button, c.encoder);
            choose(w->audio_Button, c.preset);
            choose(w->partsStyle_Button, c.partsStyle);
            if (w->audioPassthrough_Button->isVisible() && w->audioPassthrough_Button->isChecked() != c.passthrough)
                QTest::mouseClick(w->audioPassthrough_Button, Qt::LeftButton);
            EXPECT_EQ(w->audioPassthrough_Button->isVisible() && w->audioPassthrough_Button->isChecked(), c.passthrough);
            if (c.partLength) {
                w->partsStyle_PartLength_Field->setFocus();
                w->partsStyle_PartLength_Field->selectAll();
                QTest::keyClicks(w->partsStyle_PartLength_Field, QString::fromLatin1(c.partLength));
            }
            chosen = true;
            QTest::mouseClick(w->buildOptions_OK_Button, Qt::LeftButton);
        });
        QTest::mouseClick(ui->window_BuildOptions_Button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return chosen && !options->window()->isVisible(); }));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
};

TEST_P(BuildAfterOptions, TheNextBuildFollowsTheChosenOptions)
{
    const OptionsCase& c = GetParam();
    openBuildPage(QLatin1String(c.book) == QLatin1String("mixed") ? makeMixedBook() : makeAACBook(c));
    chooseOptions(c);
    const LYRAudioBook& book = *project->audioBook();
    EXPECT_EQ(book.audioEncoder(), c.encoder);
    EXPECT_EQ(book.partsStyle(), c.partsStyle);
    EXPECT_TRUE(project->isDocumentEdited());

    // The summary already shows what the build will make.
    const QVariantMap plan = book.processDictionary();
    EXPECT_EQ(plan.value(QStringLiteral("passingThrough")).toBool(), c.passthrough);
    EXPECT_EQ(ui->window_Build_AudioBook_Parts_Field->text(), QString::number(c.chaptersPerPart.size()));
    EXPECT_EQ(ui->window_Build_AudioBook_Audio_Field->text().contains(QStringLiteral("Pass through")), c.passthrough)
        << ui->window_Build_AudioBook_Audio_Field->text().toStdString();
    const QString why = ui->window_Build_AudioBook_Audio_Field->toolTip();
    if (c.whyEncoded) {
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.whyEncoded))) << why.toStdString();
    } else {
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
    }
    // For a person to judge (support/Screenshot.h): the summary with the reason's tool tip up.
    if (const QString prefix = screenshotPrefix(); !prefix.isEmpty() && c.whyEncoded) {
        applyScreenshotPalette();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QWidget* field = ui->window_Build_AudioBook_Audio_Field;
        const QPoint onTheText = field->mapToGlobal(QPoint(field->fontMetrics().averageCharWidth() * 2, field->height() / 2));
        QCursor::setPos(onTheText);
        QToolTip::showText(onTheText, why, field);
        captureScreen(prefix + QStringLiteral("-not-passed-through-%1.png").arg(QString::fromLatin1(c.name)));
        QToolTip::hideText();
    }

    Run run;
    build(run);
    EXPECT_TRUE(shownErrors.isEmpty()) << shownErrors.value(0).join(u',').toStdString();
    if (c.whyEncoded) {
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.whyEncoded))) << log.messages().join(u'\n').toStdString();
    }
    const QStringList parts = controller->buildPage().processedFilePaths();
    ASSERT_EQ(parts.size(), c.chaptersPerPart.size());
    const QVariantList plannedParts = plan.value(QStringLiteral("parts")).toList();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        SCOPED_TRACE(part.toStdString());
        QString probeLog;
        const QJsonObject probe = Ffprobe::probe(part, {}, &probeLog);
        ASSERT_FALSE(probe.isEmpty()) << probeLog.toStdString();
        const QJsonObject audio = Ffprobe::firstStream(probe);
        EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        EXPECT_EQ(audio.value(QStringLiteral("profile")).toString(), QString::fromLatin1(c.profile));
        EXPECT_EQ(Ffprobe::intField(audio, QStringLiteral("sample_rate")), c.sampleRate);
        EXPECT_EQ(Ffprobe::chapters(probe).size(), c.chaptersPerPart.at(i));
        const double seconds = plannedParts.at(i).toMap().value(QStringLiteral("duration")).toDouble();
        EXPECT_NEAR(Ffprobe::formatDuration(probe), seconds, 0.2);

        // GStreamer plays the whole part.
        QString gstLog;
        const Gstreamer::Decoded decoded = Gstreamer::decode(part, &gstLog);
        ASSERT_TRUE(decoded.isValid()) << gstLog.toStdString();
        EXPECT_EQ(decoded.sampleRate, c.sampleRate);
        EXPECT_NEAR(double(decoded.frames()) / decoded.sampleRate, seconds, 0.05);
        EXPECT_GT(*std::max_element(decoded.samples.begin(), decoded.samples.end()), 0.1f) << "the tone is heard";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, BuildAfterOptions,
    ::testing::Values(
        // HE-AAC at Normal: 40 kbit/s mono, 32 kHz, one part with the three chapters.
        OptionsCase{"HeAac", "mixed", 3, 2.0, 44100, 10, 10, 0, false, nullptr, "HE-AAC", 32000, {3},
                    "Only AAC-LC audio passes through, with the AAC encoder; the HE-AAC encoder is chosen."},
        // AAC-LC sources at 48 kHz copied unchanged although Normal would encode at 32 kHz.
        OptionsCase{"PassThroughOfAacSources", "aac", 3, 2.0, 48000, 0, 10, 0, true, nullptr, "LC", 48000, {3}},
        // The same with an ADTS source first: its configuration lacks the MPEG-4 file's explicit word that
        // there is no SBR, and describes the same stream.
        OptionsCase{"PassThroughOfAdtsAndAacSources", "adts", 3, 2.0, 48000, 0, 10, 0, true, nullptr, "LC", 48000, {3}},
        // One part per chapter, encoded at Low (22.05 kHz).
        OptionsCase{"PartsByChapter", "mixed", 3, 2.0, 44100, 0, 20, 20, false, nullptr, "LC", 22050, {1, 1, 1},
                    "The file “one” in the chapter “Opening” is not AAC-LC audio of one or two channels."},
        // Parts of at most an hour cut between files: five chapters of 25 minutes make 50, 50 and 25 minutes.
        OptionsCase{"PartsByLength", "aac", 5, 1500.0, 8000, 0, 10, 0, true, "1:00", "LC", 8000, {2, 2, 1}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
