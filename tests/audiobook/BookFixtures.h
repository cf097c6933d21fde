/*
 * Gives tests a temporary project package and the means to look at what loading it reported.
 * PackageTest makes the folders before each test, and its helpers write tones, build chapter
 * entries and flatten the recorded errors. The error store outlives a single test, so it is
 * cleared on both sides of each one. NotificationRecorder collects notifications while it lives,
 * and its fractions can be handed to checkProgress.
 */
#pragma once
// Project packages made by the tests: a folder with "Files" and "Images", short WAV tones inside, and
// recorders for the load-progress notifications and the recorded errors.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "foundation/QKErrorController.h"
#include "platform/core/NotificationCenter.h"
#include "foundation/TAVOPreferences.h"
#include "support/AudioFixtures.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh package per test; errors of earlier tests are forgotten.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVOPreferences::load();
        QKErrorController::removeAllErrors();
        ASSERT_TRUE(m_dir.isValid());
        m_package = m_dir.path() + QStringLiteral("/Book.lyrproj");
        ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Files")));
        ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Images")));
    }
    void TearDown() override { QKErrorController::removeAllErrors(); }

    // A tone of `seconds` at Files/relativePath.
    QString addTone(const QString& relativePath, double seconds = 0.5)
    {
        const QString path = m_package + QStringLiteral("/Files/") + relativePath;
        // The relative path may name subfolders, which have to exist before the tone is written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        AudioFixtures::Tone tone;
        tone.seconds = seconds;
        tone.channels = 1;
        tone.sampleRate = 22050;
        EXPECT_TRUE(AudioFixtures::writeToneWav(path, tone)) << path.toStdString();
        return relativePath;
    }

    static QVariantMap chapterEntry(const QString& name, const QStringList& files, bool cd = false)
    {
        QVariantMap entry{{QStringLiteral("name"), name},
                          {QStringLiteral("files"), QVariantList(files.begin(), files.end())}};
        // The key is left out when false, so an ordinary entry has no isCDChapter at all.
        if (cd)
            entry.insert(QStringLiteral("isCDChapter"), true);
        return entry;
    }

    static QStringList recordedErrorNames()
    {
        QStringList names;
        // A std::function, because the lambda has to call itself by name. Scopes add no name of
        // their own: a scope holding A and B, followed by C, gives A, B, C.
        std::function<void(const QList<QKErrorItemPtr>&)> walk = [&](const QList<QKErrorItemPtr>& items) {
            for (const QKErrorItemPtr& item : items) {
                if (item->isScope())
                    walk(*item->errors);
                else
                    names.append(item->name());
            }
        };
        walk(QKErrorController::errors());
        return names;
    }
    // Asks the controller of the calling thread, unlike recordedErrorNames, so the two lists need
    // not match index by index.
    static QStringList recordedErrorDetails()
    {
        QStringList details;
        for (const QKErrorItemPtr& item : QKErrorController::errorControllerForCurrentThread()->actualErrors())
            details.append(item->details());
        return details;
    }

    QTemporaryDir m_dir;
    QString m_package;
};

// Every notification of one name, in order.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const QString& name)
    {
        platform::NotificationCenter::defaultCenter().addObserver(
            this, name, nullptr, [this](const platform::Notification& n) { notes.append(n.userInfo); });
    }
    // The callback holds this, so it has to be removed before notes is destroyed.
    ~NotificationRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(this); }
    // The registration belongs to this address; a copy would never be called.
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    QList<double> fractions(const QString& key) const
    {
        QList<double> list;
        // A notification without the key counts as 0, which checkProgress reports as a drop if it
        // follows a positive fraction.
        for (const QVariantMap& info : notes)
            list.append(info.value(key).toDouble());
        return list;
    }

    QList<QVariantMap> notes;
};

// The first difference of a sequence that should never go down and ends at 1, or empty.
inline QString checkProgress(const QList<double>& fractions)
{
    if (fractions.isEmpty())
        return QStringLiteral("no notification");
    // The 1e-12 lets rounding noise pass, while 0.5 followed by 0.4 is reported with its index.
    for (qsizetype i = 1; i < fractions.size(); ++i)
        if (fractions.at(i) + 1e-12 < fractions.at(i - 1))
            return QStringLiteral("fraction %1 at %2 after %3").arg(fractions.at(i)).arg(i).arg(fractions.at(i - 1));
    // Compared exactly, without that tolerance: the last fraction has to be 1.0 itself.
    if (fractions.last() != 1.0)
        return QStringLiteral("ends at %1").arg(fractions.last());
    return QString();
}
