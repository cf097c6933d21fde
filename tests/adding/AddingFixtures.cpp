/*
 * Gives each adding test its own package folder in a temporary directory, a project on it, and a
 * controller bound to that project and its book. Errors raised during a test collect in a list,
 * which the errorNames overloads search. Other helpers put source files under in/ and list what a
 * run left in the package and the book. Two more count frames at a rate the test gives, one by
 * decoding a file and one by building a book and reading where its second chapter begins.
 */
#include "AddingFixtures.h"

#include "platform/media/AssetReader.h"
#include "projectwindow/LYRAudioBookController.h"

// Both are defined here because the header only declares the controller, and a unique_ptr needs
// the complete type to destroy it.
AddingTest::AddingTest() = default;
AddingTest::~AddingTest() = default;

void AddingTest::SetUp()
{
    TAVOPreferences::load();
    QKErrorController::removeAllErrors();
    shownErrors.clear();
    // Recording starts before the project and controller exist, so an error raised while they are
    // set up is kept too.
    ErrorWindowRecorder::install(shownErrors);
    ASSERT_TRUE(dir.isValid());
    package = dir.path() + QStringLiteral("/Book.lyrproj");
    ASSERT_TRUE(QDir().mkpath(package));
    project = std::make_shared<LYRAudioBookProject>();
    project->setFileURL(package);
    controller = std::make_unique<LYRAudioBookController>(QStringLiteral("AudioBookController"));
    controller->setDocument(project.get());
    controller->setAudioBook(project->audioBook());
}

void AddingTest::TearDown()
{
    ErrorWindowRecorder::uninstall();
    // The controller goes while the project it holds by plain pointer and the package folder still
    // exist.
    controller.reset();
}

void AddingWithWarningsTest::SetUp()
{
    AddingTest::SetUp();
    // An item with neither title nor name leaves no entry.
    ErrorWindowRecorder::install([this](const QKErrorItemPtr& item) {
        if (!item->title().isEmpty())
            shown.append(item->title() + QLatin1Char('|') + item->values.value(QStringLiteral("message")).toString());
        else if (!item->name().isEmpty())
            shown.append(item->name());
    });
}

QStringList AddingTest::errorNames() const
{
    QStringList names;
    for (const auto& e : shownErrors)
        names.append(e.first + QLatin1Char(' ') + e.second);
    return names;
}

// The name must match exactly, but the file need only occur in the error's second text; an empty
// file matches any error of that name.
bool AddingTest::errorNames(const QString& name, const QString& file) const
{
    for (const auto& e : shownErrors)
        if (e.first == name && e.second.contains(file))
            return true;
    return false;
}

QString AddingTest::tone(const QString& name, const QStringList& arguments, double seconds)
{
    AudioFixtures::Tone t;
    t.seconds = seconds;
    t.sampleRate = 44100;
    t.channels = 2;
    QString log;
    // For "sub/a.m4a" the tone is made as "a.m4a", then copied to in/sub/a.m4a.
    const QString made = AudioFixtures::makeTone(QFileInfo(name).fileName(), arguments, t, &log);
    EXPECT_FALSE(made.isEmpty()) << log.toStdString();
    QDir().mkpath(QFileInfo(source(name)).absolutePath());
    // QFile::copy does not overwrite, so an earlier file of this name has to go first.
    QFile::remove(source(name));
    EXPECT_TRUE(QFile::copy(made, source(name)));
    return source(name);
}

platform::FileSystemStatistics AddingTest::networkShare(const QString& folder) const
{
    platform::FileSystemStatistics network;
    network.typeName = QStringLiteral("nfs4");
    network.mountPoint = source(folder);
    network.device = QStringLiteral("server:/export");
    network.isLocal = false;
    return network;
}

QStringList AddingTest::filesInPackage() const
{
    QStringList out;
    QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(package).relativeFilePath(it.next()));
    // QDirIterator promises no order, so sorting lets tests compare whole lists.
    out.sort();
    return out;
}

QStringList AddingTest::chapterNames() const
{
    QStringList out;
    for (const LYRAudioBookChapterPtr& c : project->audioBook()->chapters())
        out.append(c->name());
    return out;
}

qint64 AddingTest::framesOurReaderDelivers(const QString& path, int rate, int channels)
{
    std::unique_ptr<platform::AssetReader> reader =
        platform::AssetReader::createAudioReader({{path, {}}}, {rate, channels, platform::SampleFormat::Float32});
    if (!reader || !reader->startReading())
        return -1;
    platform::PcmBuffer buffer;
    qint64 frames = 0;
    while (reader->copyNextBuffer(&buffer))
        frames += buffer.frameCount;
    // The loop also ends when reading fails, so the count stands only if the reader reports
    // completion.
    return reader->status() == platform::AssetReader::Status::Completed ? frames : -1;
}

namespace {

class GoOn : public LYRAudioBookDelegate {};

} // namespace

qint64 AddingTest::chapterFramesInABuild(const LYRAudioBookFilePtr& copy, int rate)
{
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Exact"));
    book.setAudioEncoder(0);
    book.setAudioSampleRate(rate);
    book.setAudioChannels(1);
    book.setAudioDataRate(rate < 16000 ? 16000 : 64000);
    book.setAudioPassthrough(false);
    // The same file twice: the second chapter starts where the first ends, so its start is the
    // first one's length.
    for (const QString& file : {copy->filePath(), copy->filePath()}) {
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(file);
        chapter->setResourcePath(package);
        chapter->addFile(LYRAudioBookFile::fileWithFilePath(file, package));
        book.addChapter(chapter);
    }
    GoOn delegate;
    book.setDelegate(&delegate);
    const QString folder = QFileInfo(builtPart()).path();
    QDir().mkpath(folder);
    // A part left by an earlier build must not be probed in place of this one.
    QFile::remove(builtPart());
    if (book.writeToFolder(folder) != 1)
        return -1;
    const QJsonArray chapters = Ffprobe::chapters(Ffprobe::probe(builtPart(), {QStringLiteral("-show_chapters")}));
    if (chapters.size() != 2)
        return -1;
    const QJsonObject second = chapters.at(1).toObject();
    // The start is a frame count only in units of one frame: at 44100, a start of 66150 means 1.5
    // seconds.
    EXPECT_EQ(second.value(QStringLiteral("time_base")).toString(), QStringLiteral("1/%1").arg(rate));
    return Ffprobe::intField(second, QStringLiteral("start"));
}
