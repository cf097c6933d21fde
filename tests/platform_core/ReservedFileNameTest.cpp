// The name an add holds in the project's Files folder while it writes the copy: made only where
// nothing is, so that another writer that was first keeps its file; the reservation's own by which file
// it is, whatever another program does to it meanwhile; and nothing of it left when it does not end in
// its commit.
#include "platform/core/ReservedFileName.h"

#include "platform/core/FaultInjection.h"
#include "support/FaultFixtures.h"
#include "support/OtherProgramChanges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::ReservedFileName;

namespace {

class Reservation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { platform::FaultInjection::setHook({}); }

    QString wanted() const { return dir.filePath(QStringLiteral("voice.mov")); }
    // The first of "voice.mov", "voice 1.mov", ... at which nothing is.
    QString firstFree() const
    {
        for (int n = 0;; ++n) {
            const QString name = n == 0 ? QStringLiteral("voice.mov") : QStringLiteral("voice %1.mov").arg(n);
            if (!QFileInfo(dir.filePath(name)).exists() && !QFileInfo(dir.filePath(name)).isSymLink())
                return dir.filePath(name);
        }
    }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir dir;
};

// Another writer makes the file between the moment the name is found free and the moment it is made:
// the reservation takes the next name, and the other's file keeps what it holds.
TEST_F(Reservation, AFileMadeAtTheChosenNameMeanwhileIsNeverTaken)
{
    const QString theirs = dir.filePath(QStringLiteral("voice.mov"));
    int reached = 0;
    platform::FaultInjection::setHook([&](const char* step) {
        if (QByteArray(step) == "reservation: take the name" && ++reached == 1)
            write(theirs, "theirs");
    });
    platform::Error error;
    ReservedFileName reservation(wanted(), [this] { return firstFree(); }, &error);
    platform::FaultInjection::setHook({});
    ASSERT_TRUE(reservation.isValid()) << error.description().toStdString();
    EXPECT_EQ(reached, 2) << "the name the other writer took is tried once";
    EXPECT_EQ(reservation.path(), dir.filePath(QStringLiteral("voice 1.mov")));
    EXPECT_EQ(contents(theirs), QByteArray("theirs"));
    ASSERT_TRUE(write(reservation.writingPath(), "mine"));
    ASSERT_TRUE(reservation.commit(&error)) << error.description().toStdString();
    EXPECT_EQ(contents(theirs), QByteArray("theirs"));
    EXPECT_EQ(contents(reservation.path()), QByteArray("mine"));
}

class ReservationChangedByAnother : public Reservation, public ::testing::WithParamInterface<OtherProgramChanges::Change> {};

// The held file touched, given an attribute or set to its own mode while the copy is written: the name
// is still the reservation's to give; and one that ends without its commit takes its file away.
TEST_P(ReservationChangedByAnother, StillHoldsTheName)
{
    platform::Error error;
    {
        ReservedFileName reservation(wanted(), [this] { return firstFree(); }, &error);
        ASSERT_TRUE(reservation.isValid()) << error.description().toStdString();
        ASSERT_TRUE(write(reservation.writingPath(), "mine"));
        if (!GetParam().make(reservation.path()))
            GTEST_SKIP() << "cannot be done on this file system";
        ASSERT_TRUE(reservation.commit(&error)) << error.description().toStdString();
        EXPECT_EQ(contents(reservation.path()), QByteArray("mine"));
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("voice.mov")});
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("voice.mov"))));
    {
        ReservedFileName reservation(wanted(), [this] { return firstFree(); }, &error);
        ASSERT_TRUE(reservation.isValid()) << error.description().toStdString();
        ASSERT_TRUE(write(reservation.writingPath(), "never committed"));
        ASSERT_TRUE(GetParam().make(reservation.path()));
    }
    EXPECT_EQ(entries(), QStringList()) << "a reservation that did not end in its commit leaves nothing";
}

INSTANTIATE_TEST_SUITE_P(Changes, ReservationChangedByAnother, ::testing::ValuesIn(OtherProgramChanges::kMetadataChanges),
                         [](const ::testing::TestParamInfo<OtherProgramChanges::Change>& p) { return std::string(p.param.name); });

// A file that cannot be made gives the system's reason, and nothing is left.
TEST_F(Reservation, AFileThatCannotBeMadeSaysWhy)
{
    const FailingSteps full([](qint64) { return ENOSPC; }, "reservation: ");
    platform::Error error;
    ReservedFileName reservation(wanted(), [this] { return firstFree(); }, &error);
    EXPECT_FALSE(reservation.isValid());
    EXPECT_TRUE(error.isOutOfSpace()) << error.description().toStdString();
    EXPECT_EQ(entries(), QStringList());
}

} // namespace
