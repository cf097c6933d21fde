// MPEG-4 sources whose timing fields no file may hold (samples that last no time, an edit that starts
// past the end of the media, a media timescale of 0) are refused on every way into the project, with an
// error that names the file and says why; a good file beside them is still added.
#include "AddingFixtures.h"

#include "foundation/TAVOFileManager_Category.h"
#include "platform/system/Volumes.h"
#include "projectwindow/LYRAudioBookController.h"
#include "shell/QKErrorWindow.h"
#include "support/ZipFixtures.h"

#include <QTextEdit>

#include <optional>

namespace {

using ImpossibleTiming = AudioFixtures::ImpossibleTiming;

// How the two sources reach the project.
enum class Way { AddedFiles, Dropped, DroppedFolder, ZipArchive, NetworkVolume };

struct TimingCase {
    const char* name;
    ImpossibleTiming timing;
    const char* reason;
};

void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* wayName(Way way)
{
    switch (way) {
    case Way::AddedFiles:
        return "AddedFiles";
    case Way::Dropped:
        return "Dropped";
    case Way::DroppedFolder:
        return "DroppedFolder";
    case Way::ZipArchive:
        return "ZipArchive";
    case Way::NetworkVolume:
        return "NetworkVolume";
    }
    return "";
}

class ImpossibleTimingAtAdd : public AddingTest, public ::testing::WithParamInterface<std::tuple<TimingCase, Way>> {
protected:
    void SetUp() override
    {
        AddingTest::SetUp();
        // What the error window would show, as well as the errors it was given.
        QKErrorController::setErrorWindowPresenter([this](QKErrorController::Instance& errors, QObject*) {
            const QKErrorWindow window(errors);
            for (const QTextEdit* text : {window.headingView(), window.messageView(), window.reportView()})
                if (text)
                    shownText += text->toPlainText() + QLatin1Char('\n');
            for (const QKErrorItemPtr& item : QKErrorController::errors())
                ErrorWindowRecorder::collect(item, shownErrors);
            QKErrorController::removeAllErrors();
        });
    }
    QString shownText;
    QString aacTone(const QString& name) { return tone(name, {QStringLiteral("-c:a"), QStringLiteral("aac")}, 2.5); }
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_P(ImpossibleTimingAtAdd, IsRefusedNamingTheFileAndWhyAndTheGoodFileIsAdded)
{
    const auto& [c, way] = GetParam();
    const QString bad = aacTone(QStringLiteral("share/book/bad.m4a"));
    const QString good = aacTone(QStringLiteral("share/book/good.m4a"));
    ASSERT_TRUE(AudioFixtures::makeTimingImpossible(bad, c.timing));

    std::optional<platform::ScopedVolume> volume;
    switch (way) {
    case Way::AddedFiles:
        controller->adding().addFiles({bad, good});
        break;
    case Way::Dropped:
        controller->openDraggedFiles({bad, good}, -1);
        break;
    case Way::DroppedFolder:
        controller->openDraggedFiles({source(QStringLiteral("share/book"))}, -1);
        break;
    case Way::ZipArchive: {
        const QString zip = source(QStringLiteral("book.zip"));
        ZipFixtures::makeZip(zip, {{QStringLiteral("bad.m4a"), bytes(bad)}, {QStringLiteral("good.m4a"), bytes(good)}});
        controller->adding().addFiles({zip});
        break;
    }
    case Way::NetworkVolume: {
        // Read from the advance copies made ahead of the run.
        volume.emplace(networkShare(QStringLiteral("share")));
        ASSERT_FALSE(TAVOFileManager_Category::volumeOfItemAtPathIsLocal(bad));
        controller->adding().addFiles({bad, good});
        break;
    }
    }

    EXPECT_EQ(chapterNames(), QStringList(QStringLiteral("good")));
    EXPECT_EQ(filesInPackage().filter(QStringLiteral("Files/")), QStringList(QStringLiteral("Files/good.mov")));
    ASSERT_EQ(shownErrors.size(), 1) << errorNames().join(QLatin1Char('|')).toStdString() << shownText.toStdString();
    const auto& [name, details] = shownErrors.first();
    EXPECT_EQ(name, QStringLiteral("unableToLoadMovie")) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("bad.m4a"))) << details.toStdString();
    EXPECT_TRUE(details.contains(QString::fromUtf8(c.reason))) << details.toStdString();
    // The window says which file, and why, to the user.
    EXPECT_TRUE(shownText.contains(QStringLiteral("bad.m4a"))) << shownText.toStdString();
    EXPECT_TRUE(shownText.contains(QString::fromUtf8(c.reason))) << shownText.toStdString();
    EXPECT_TRUE(shownText.contains(QStringLiteral("While adding audio"))) << shownText.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ImpossibleTimingAtAdd,
    ::testing::Combine(
        ::testing::Values(TimingCase{"ZeroSampleDelta", ImpossibleTiming::ZeroSampleDelta, "last no time"},
                          TimingCase{"EditPastTheMediaEnd", ImpossibleTiming::EditPastTheMediaEnd, "past the end of its media"},
                          TimingCase{"ZeroMediaTimescale", ImpossibleTiming::ZeroMediaTimescale, "timescale is 0 ticks a second"}),
        ::testing::Values(Way::AddedFiles, Way::Dropped, Way::DroppedFolder, Way::ZipArchive, Way::NetworkVolume)),
    [](const ::testing::TestParamInfo<std::tuple<TimingCase, Way>>& p) {
        return std::string(std::get<0>(p.param).name) + wayName(std::get<1>(p.param));
    });

// Whatever the checks at opening let through, a project file is one that opens: a copy that does not
// open in the project is refused as well, naming the file and why, and is not left in the package.
TEST_F(AddingTest, ACopyThatDoesNotOpenInTheProjectIsRefusedNamingTheFile)
{
    const QString source = tone(QStringLiteral("unlucky.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
    LYRAudioBookFile::setProbeObserver([](const QString& path) {
        QFile copy(path);
        if (copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            copy.write(QByteArray(4000, 'x'));
    });
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({source});
    LYRAudioBookFile::setProbeObserver(nullptr);
    EXPECT_TRUE(chapters.isEmpty());
    ASSERT_EQ(shownErrors.size(), 1) << errorNames().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shownErrors.first().first, QStringLiteral("unableToLoadMovie"));
    const QString& details = shownErrors.first().second;
    EXPECT_TRUE(details.startsWith(QStringLiteral("File:  ") + source + QLatin1Char('\n'))) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("Its copy in the project can’t be opened."))) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("It can’t be read as audio"))) << details.toStdString();
    EXPECT_TRUE(filesInPackage().filter(QStringLiteral("Files/")).isEmpty()) << filesInPackage().join(QLatin1Char(',')).toStdString();
}

} // namespace
