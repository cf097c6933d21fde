// Folders made with the folders above them, as the data folder is made by copies of the program that
// start at the same moment: each copy succeeds, whichever of them made a folder first.
#include "platform/core/FileManager.h"
#include "support/CopiesAtOnce.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::FileManager;

namespace {

TEST(FolderMaking, CopiesMakingTheSameFoldersAtOnceAllSucceed)
{
    constexpr int kCopies = 6;
    constexpr int kRounds = 30;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int round = 0; round < kRounds; ++round) {
        const QString deep = dir.path() + QStringLiteral("/r%1/share/Lyrwell/inner").arg(round);
        const QList<CopiesAtOnce::Answer> answers = CopiesAtOnce::forked(kCopies, [&](int, QByteArray* text) {
            platform::Error error;
            const bool made = FileManager::createDirectoryAtPath(deep, true, {}, &error);
            *text = error.description().toUtf8();
            return made;
        });
        for (int copy = 0; copy < kCopies; ++copy)
            EXPECT_TRUE(answers.value(copy).succeeded) << "round " << round << ", copy " << copy + 1 << ": "
                                                       << answers.value(copy).text.toStdString();
        EXPECT_TRUE(QFileInfo(deep).isDir());
    }
    // A file in the way is still refused.
    const QString file = dir.path() + QStringLiteral("/file");
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.close();
    EXPECT_FALSE(FileManager::createDirectoryAtPath(file, true));
}

} // namespace
