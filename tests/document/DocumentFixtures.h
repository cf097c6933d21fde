#pragma once
// Shared set-up of the document tests: a temporary folder, services that answer without windows, the
// error window replaced by a recorder, and helpers that make project packages.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "foundation/QKErrorController.h"
#include "shell/QKErrorWindow.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/MachineIdentity.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRDocumentServices.h"
#include "foundation/TAVOPreferences.h"
#include "support/AudioFixtures.h"
#include "support/ErrorWindowWatch.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include "audiobook/LYRAudioBookFile.h"
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

class DocumentTest : public ::testing::Test {
public:
    void SetUp() override
    {
        TAVOPreferences::load();
        LYRDocumentServices::reset();
        LYRAudioBookProject::setDeferredActionInfo(std::nullopt);
        QKErrorController::removeAllErrors();
        m_shownErrors.clear();
        m_shownDetails.clear();
        m_shownMessages.clear();
        QKErrorController::setErrorWindowPresenter([this](QKErrorController::Instance&, QObject*) {
            for (const QKErrorItemPtr& item : QKErrorController::errors())
                collectNames(item);
            QKErrorController::removeAllErrors();
        });
        ASSERT_TRUE(m_dir.isValid());
        LYRDocumentServices& services = LYRDocumentServices::shared();
        services.runSavePanel = [this](const LYRSavePanelOptions& options) {
            m_savePanels.append(options);
            return m_savePanelAnswers.isEmpty() ? QString() : m_savePanelAnswers.takeFirst();
        };
        services.askToSaveChanges = [this](LYRAudioBookProject*) { return m_saveChangesAnswer; };
    }
    void TearDown() override
    {
        QKErrorController::setErrorWindowPresenter({});
        LYRDocumentServices::reset();
        LYRAudioBookProject::setDeferredActionInfo(std::nullopt);
        drainEvents();
    }

    void collectNames(const QKErrorItemPtr& item)
    {
        QString name = item->values.value(QStringLiteral("name")).toString();
        if (name.isEmpty() && !item->errors)
            name = item->values.value(QStringLiteral("title")).toString();
        if (!name.isEmpty())
            m_shownErrors.append(name);
        if (!item->errors && !item->details().isEmpty())
            m_shownDetails.append(item->details());
        if (!item->errors && !item->message().isEmpty())
            m_shownMessages.append(item->message());
        if (item->errors) {
            for (const QKErrorItemPtr& child : *item->errors)
                collectNames(child);
        }
    }

    QString path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

    // A tone at package/Files/relative.
    static void addTone(const QString& package, const QString& relative, double seconds = 0.3)
    {
        const QString file = package + QStringLiteral("/Files/") + relative;
        QDir().mkpath(QFileInfo(file).absolutePath());
        AudioFixtures::Tone tone;
        tone.seconds = seconds;
        tone.channels = 1;
        tone.sampleRate = 22050;
        ASSERT_TRUE(AudioFixtures::writeToneWav(file, tone));
    }

    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // A package on disk with one chapter per entry of `chapters` (name → file entries).
    static void writePackage(const QString& package, const QVariantList& chapters, const QVariantMap& extra = {})
    {
        QDir().mkpath(package + QStringLiteral("/Files"));
        QDir().mkpath(package + QStringLiteral("/Images"));
        QVariantMap dictionary = extra;
        dictionary.insert(QStringLiteral("chapters"), chapters);
        dictionary.insert(QStringLiteral("title"), QStringLiteral("Stored"));
        ASSERT_TRUE(platform::PropertyList::writeFile(package + QStringLiteral("/Audiobook.plist"), dictionary));
    }

    static QVariantMap chapter(const QString& name, const QStringList& files)
    {
        return {{QStringLiteral("name"), name}, {QStringLiteral("files"), QVariantList(files.begin(), files.end())}};
    }

    // Every item below the folder with a digest of its content (links by their target), but for the
    // notes of the copies that have a project open.
    static QMap<QString, QByteArray> treeState(const QString& folder)
    {
        QMap<QString, QByteArray> state;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString item = it.next();
            const QFileInfo info = it.fileInfo();
            if (isCopyNote(item))
                continue;
            QByteArray digest = info.isSymLink() ? info.symLinkTarget().toUtf8() : QByteArray(info.isDir() ? "dir" : "");
            if (info.isFile() && !info.isSymLink()) {
                QFile file(item);
                if (file.open(QIODevice::ReadOnly))
                    digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
            }
            state.insert(item.mid(folder.size()), digest);
        }
        return state;
    }

    // Whether the item is, or lies in, the folder of the notes of open copies.
    static bool isCopyNote(const QString& item)
    {
        return item.split(QLatin1Char('/')).contains(LYRProjectCopyNote::kFolderName);
    }

    // Leaves the package's items (paths relative to it) as an earlier session of the program that has
    // ended leaves what it added: claimed by its note, of this machine before it last restarted.
    static void leaveAsAnEndedCopy(const QString& package, const QStringList& items)
    {
        QVariantList claims;
        for (const QString& item : items) {
            const LYRProjectCopyNote::Stamp stamp = LYRProjectCopyNote::Stamp::ofItemAt(package + QLatin1Char('/') + item);
            ASSERT_TRUE(stamp.isValid()) << item.toStdString();
            claims.append(QVariantMap{{QStringLiteral("path"), item}, {QStringLiteral("inode"), QString::number(stamp.inode)},
                                      {QStringLiteral("size"), stamp.size}, {QStringLiteral("modified"), stamp.modified}});
        }
        const QString note = package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName
            + QStringLiteral("/5d1c7a3e-2b8f-4e6a-9d0c-7f3e1a2b4c5d.plist");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(note).absolutePath()));
        using platform::MachineIdentity;
        ASSERT_TRUE(platform::PropertyList::writeFile(
            note, QVariantMap{{QStringLiteral("machine"), MachineIdentity::machineId()}, {QStringLiteral("host"), MachineIdentity::hostName()},
                              {QStringLiteral("boot"), QStringLiteral("an earlier boot")},
                              {QStringLiteral("bootTime"), MachineIdentity::bootTime() - 3600}, {QStringLiteral("process"), 1},
                              {QStringLiteral("identity"), QStringLiteral("an earlier boot 1")}, {QStringLiteral("claims"), claims}}));
        // Last renewed before this machine started.
        const qint64 before = ::time(nullptr) - MachineIdentity::secondsSinceBoot() - 60;
        const struct timespec times[2] = {{before, 0}, {before, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(note).constData(), times, 0), 0);
    }

    // Runs the event loop until the condition holds; fails after two seconds.
    static bool waitFor(const std::function<bool()>& condition)
    {
        QEventLoop loop;
        QTimer poll;
        QTimer limit;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] { if (condition()) loop.quit(); });
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(1);
        limit.setSingleShot(true);
        limit.start(2000);
        if (!condition())
            loop.exec();
        return condition();
    }

    static void drainEvents()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir m_dir;
    QStringList m_shownErrors;
    QStringList m_shownDetails;
    QStringList m_shownMessages;
    QStringList m_savePanelAnswers;
    QList<LYRSavePanelOptions> m_savePanels;
    int m_saveChangesAnswer = 1;
};

// Runs `act` with the program's own error window in place of the recorder; `look` sees the window as it
// shows, which is then closed with Return. False when no error window came and went.
inline bool showingTheErrorWindow(const std::function<void()>& act, const std::function<void(QWidget*)>& look)
{
    QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    const ErrorWindowWatch watch(look);
    act();
    return DocumentTest::waitFor([&] { return watch.cameAndWent(); });
}

// Records the names of notifications in the order they arrive.
class NotificationLog {
public:
    explicit NotificationLog(const QStringList& names)
    {
        for (const QString& name : names)
            platform::NotificationCenter::defaultCenter().addObserver(this, name, nullptr,
                                                                      [this](const platform::Notification& n) { entries.append(n.name); });
    }
    ~NotificationLog() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    QStringList entries;
};
