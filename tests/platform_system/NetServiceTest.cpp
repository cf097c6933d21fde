// Publishing a DNS-SD service through a stand-in Avahi daemon on a private bus, and without one.
#include "platform/system/NetService.h"
#include "support/FakeAvahi.h"
#include "support/FakeMprisPlayer.h"

#include <QTest>
#include <gtest/gtest.h>

using platform::NetService;

namespace {

// Keeps the callbacks in the order they arrive, so a test can wait for a given number of events
// and then judge the last one. The error dictionary is filled by a failure alone and stays empty
// after a success.
struct Recorder : platform::NetServiceDelegate {
    QStringList events;
    QVariantMap error;
    void netServiceWillPublish(NetService*) override { events << QStringLiteral("will publish"); }
    void netServiceDidPublish(NetService*) override { events << QStringLiteral("did publish"); }
    void netServiceDidNotPublish(NetService*, const QVariantMap& errorDict) override
    {
        events << QStringLiteral("did not publish");
        error = errorDict;
    }
    void netServiceDidStop(NetService*) override { events << QStringLiteral("did stop"); }
};

// Gives each test a session bus of its own and points NetService at it. The override is static, so
// TearDown() clears it while the bus member still exists; the bus goes only when the fixture is
// destroyed afterwards.
class NetServicePublishing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << bus.startError().toStdString();
        NetService::setBusAddressForTesting(bus.address());
    }
    void TearDown() override { NetService::setBusAddressForTesting({}); }
    PrivateSessionBus bus;
};

TEST_F(NetServicePublishing, AnnouncesTheServiceWithItsTXTRecordAndWithdrawsItOnStop)
{
    // The daemon has to be on the bus before publish(), or the outcome would be the
    // NotRunningError of the test without Avahi.
    FakeAvahiHost avahi(bus.address());
    ASSERT_TRUE(avahi.isRegistered());
    // Declared before the service, so it is destroyed after it and the delegate pointer stays
    // valid for the service's whole life.
    Recorder recorder;
    NetService service(QStringLiteral("local."), QStringLiteral("_lyrwell._tcp."), QStringLiteral("Lyrwell Test"), 52100);
    service.setDelegate(&recorder);
    // One value of each kind: text, raw bytes and a number. The expected record further down has
    // "raw" before "version", though they are given here the other way round.
    service.setTXTRecordData(NetService::dataFromTXTRecordDictionary(
        {{QStringLiteral("version"), QStringLiteral("1.0")}, {QStringLiteral("raw"), QByteArray("\x01\x02", 2)}, {QStringLiteral("n"), 5}}));
    service.publish();
    EXPECT_EQ(recorder.events, QStringList{QStringLiteral("will publish")}) << "the outcome comes later";
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() == 2; }, 10000));
    EXPECT_EQ(recorder.events.last(), QStringLiteral("did publish")) << recorder.error.value(NetService::ErrorDescriptionKey).toString().toStdString();
    ASSERT_EQ(avahi.daemon().serviceCount(), 1);
    const QList<FakeAvahiService> services = avahi.daemon().services();
    ASSERT_EQ(services.size(), 1);
    EXPECT_EQ(services[0].name, QStringLiteral("Lyrwell Test"));
    // The trailing dots of the type and domain given to the constructor do not reach the daemon.
    EXPECT_EQ(services[0].type, QStringLiteral("_lyrwell._tcp"));
    EXPECT_EQ(services[0].domain, QStringLiteral("local"));
    EXPECT_EQ(services[0].port, 52100);
    EXPECT_EQ(services[0].protocol, 0) << "IPv4, as the sockets are";
    EXPECT_EQ(services[0].txt, (QList<QByteArray>{QByteArray("raw=\x01\x02", 6), "version=1.0"})) << "numbers are left out";

    // Stopping shows in two places, the delegate's third event and the daemon's freed count. Each
    // gets its own wait, so neither has to come first.
    service.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() == 3; }, 10000));
    EXPECT_EQ(recorder.events.last(), QStringLiteral("did stop"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return avahi.daemon().freedCount() == 1; }, 10000)) << "the announcement is withdrawn";
}

TEST_F(NetServicePublishing, ATakenNameIsACollision)
{
    // The list names the services that the daemon treats as already present, so publishing "Taken"
    // has to end in a failure rather than under another name.
    FakeAvahiHost avahi(bus.address(), {QStringLiteral("Taken")});
    ASSERT_TRUE(avahi.isRegistered());
    Recorder recorder;
    NetService service(QStringLiteral("local."), QStringLiteral("_lyrwell._tcp."), QStringLiteral("Taken"), 52101);
    service.setDelegate(&recorder);
    service.publish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() == 2; }, 10000));
    EXPECT_EQ(recorder.events.last(), QStringLiteral("did not publish"));
    EXPECT_EQ(recorder.error.value(NetService::ErrorCodeKey).toLongLong(), NetService::CollisionError);
}

TEST_F(NetServicePublishing, WithoutAvahiTheServiceIsNotPublishedAndSaysWhy)
{
    // Here the bus runs but nobody on it answers as Avahi; the next test takes away the bus
    // itself. Both must give the same error code.
    Recorder recorder;
    NetService service(QStringLiteral("local."), QStringLiteral("_lyrwell._tcp."), QStringLiteral("Lyrwell Test"), 52102);
    service.setDelegate(&recorder);
    service.publish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() == 2; }, 10000));
    EXPECT_EQ(recorder.events, (QStringList{QStringLiteral("will publish"), QStringLiteral("did not publish")}));
    EXPECT_EQ(recorder.error.value(NetService::ErrorCodeKey).toLongLong(), NetService::NotRunningError);
    EXPECT_FALSE(recorder.error.value(NetService::ErrorDescriptionKey).toString().isEmpty());
}

TEST(NetServiceWithoutABus, IsNotPublished)
{
    NetService::setBusAddressForTesting(QStringLiteral("unix:path=/nonexistent/lyrwell-test-bus"));
    Recorder recorder;
    NetService service(QStringLiteral("local."), QStringLiteral("_lyrwell._tcp."), QStringLiteral("Lyrwell Test"), 52103);
    service.setDelegate(&recorder);
    service.publish();
    // Even a bus that cannot be reached is reported later through the event loop, so a caller sees
    // only "will publish" by the time publish() returns.
    EXPECT_EQ(recorder.events.size(), 1) << "not from inside publish()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.size() == 2; }, 10000));
    EXPECT_EQ(recorder.error.value(NetService::ErrorCodeKey).toLongLong(), NetService::NotRunningError);
    NetService::setBusAddressForTesting({});
}

TEST(NetServiceTXTRecord, DNSFormRoundTrips)
{
    NetService service(QStringLiteral("local."), QStringLiteral("_x._tcp."), QStringLiteral("x"), 1);
    // Each entry is preceded by one length byte, which can hold 255 at most. "long=" with its 300
    // characters makes 305 bytes and cannot be written, while "a=1" becomes 3 followed by its
    // three characters.
    const QByteArray data = NetService::dataFromTXTRecordDictionary({{QStringLiteral("a"), QStringLiteral("1")},
                                                                     {QStringLiteral("long"), QString(300, u'x')}});
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the
    // "a" would become part of the number.
    EXPECT_EQ(data, QByteArray("\x03" "a=1", 4)) << "an entry over 255 bytes is left out";
    ASSERT_TRUE(service.setTXTRecordData(data));
    EXPECT_EQ(service.TXTRecordData(), data);
    // The length byte promises nine bytes and three follow, so the setter must answer false.
    EXPECT_FALSE(service.setTXTRecordData(QByteArray("\x09" "a=1", 4))) << "a length past the end";
}

} // namespace
