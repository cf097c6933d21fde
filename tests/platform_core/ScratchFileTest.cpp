// A scratch file: readable and writable, private, and never seen in its folder, so that nothing is left
// of it however the process ends.
#include "platform/core/FileManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::FileManager;

TEST(ScratchFile, HoldsWhatIsWrittenAndHasNoName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file;
    platform::Error error;
    ASSERT_TRUE(FileManager::openScratchFile(file, dir.path(), &error)) << error.description().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
    const QByteArray bytes(100000, 'x');
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.seek(1000));
    EXPECT_EQ(file.read(10), QByteArray(10, 'x'));
    struct stat st {};
    ASSERT_EQ(fstat(file.handle(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 0u);
}

TEST(ScratchFile, InAFolderThatIsNotThereIsAnError)
{
    QTemporaryDir dir;
    QFile file;
    platform::Error error;
    EXPECT_FALSE(FileManager::openScratchFile(file, dir.path() + QStringLiteral("/gone"), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(file.isOpen());
}
