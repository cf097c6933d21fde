// Classes observe user defaults through a shim; invocations call their target.
#include "foundation/QKKVOClassShim.h"
#include "foundation/QKNSInvocationAdditions.h"
#include "platform/core/UserDefaults.h"

#include "support/QtPrinters.h"
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A class that follows a user default at class level.
struct FollowsDefault {
    // The observer is the class itself, so what it received is kept in static members. They
    // outlive each test and have to be cleared between tests.
    static inline QStringList keyPaths;
    static inline QVariantList values;
    static inline const void* lastObject = nullptr;
    static inline void* lastContext = nullptr;
    static void observeValueForKeyPath(const QString& keyPath, const void* object, const QVariantMap& change,
                                       void* context)
    {
        keyPaths.append(keyPath);
        // A change without a new value adds an invalid QVariant, which keeps values in step with
        // keyPaths.
        values.append(change.value(NSKeyValueChangeNewKey));
        lastObject = object;
        lastContext = context;
    }
    static void reset()
    {
        keyPaths.clear();
        values.clear();
        lastObject = nullptr;
        lastContext = nullptr;
    }
};

class ClassObservationTest : public ::testing::Test {
protected:
    // Clears what the previous test recorded, since the fixture object is new for each test but
    // the statics are not.
    void SetUp() override { FollowsDefault::reset(); }
    QTemporaryDir dir;
};

TEST_F(ClassObservationTest, ShimForwardsTheFourArgumentsToTheClass)
{
    const QKKVOClassShim shim = QKKVOClassShim::initWithClass<FollowsDefault>();
    EXPECT_EQ(shim.shimClass(), &FollowsDefault::observeValueForKeyPath);
    int context = 0;
    // The object and the context matter by address alone; their values are not read.
    const int object = 0;
    shim.observeValueForKeyPath(QStringLiteral("k"), &object, {{NSKeyValueChangeNewKey, 7}}, &context);
    EXPECT_EQ(FollowsDefault::keyPaths, QStringList{QStringLiteral("k")});
    EXPECT_EQ(FollowsDefault::values, QVariantList{7});
    EXPECT_EQ(FollowsDefault::lastObject, &object);
    EXPECT_EQ(FollowsDefault::lastContext, &context);
}

TEST_F(ClassObservationTest, ShimWithoutClassDoesNothing)
{
    // A shim is without a class both when default-constructed and after its class is set back to
    // null. In either state a notification must be dropped and not call through a null pointer.
    QKKVOClassShim shim;
    shim.observeValueForKeyPath(QStringLiteral("k"), nullptr, {}, nullptr);
    shim.setShimClass(&FollowsDefault::observeValueForKeyPath);
    shim.setShimClass(nullptr);
    shim.observeValueForKeyPath(QStringLiteral("k"), nullptr, {}, nullptr);
    EXPECT_TRUE(FollowsDefault::keyPaths.isEmpty());
}

TEST_F(ClassObservationTest, ClassFollowsAUserDefaultUntilTheObservationIsRemoved)
{
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    int context = 0;
    quint64 token = 0;
    {
        // The shim that registered goes away; the observation keeps its own copy.
        const QKKVOClassShim shim(&FollowsDefault::observeValueForKeyPath);
        token = shim.addObserverOfUserDefaults(defaults, QStringLiteral("QKPopUpButtonUseCustomTypeSelectionDelay"),
                                               &context);
    }
    defaults.setBool(QStringLiteral("QKPopUpButtonUseCustomTypeSelectionDelay"), false);
    // A change to another key must not reach the observer, so it adds nothing to the count of
    // three below.
    defaults.setBool(QStringLiteral("unrelated"), true);
    defaults.setBool(QStringLiteral("QKPopUpButtonUseCustomTypeSelectionDelay"), true);
    // Removing the value also counts as a change and arrives with an empty QVariant as the new
    // value.
    defaults.removeObject(QStringLiteral("QKPopUpButtonUseCustomTypeSelectionDelay"));

    EXPECT_EQ(FollowsDefault::keyPaths.size(), 3);
    EXPECT_EQ(FollowsDefault::keyPaths.value(0), QStringLiteral("QKPopUpButtonUseCustomTypeSelectionDelay"));
    EXPECT_EQ(FollowsDefault::values, (QVariantList{false, true, QVariant()}));
    EXPECT_EQ(FollowsDefault::lastObject, &defaults);
    EXPECT_EQ(FollowsDefault::lastContext, &context);

    // The token from registration ends the observation; the change after it leaves the count at
    // three.
    defaults.removeObservation(token);
    defaults.setBool(QStringLiteral("QKPopUpButtonUseCustomTypeSelectionDelay"), false);
    EXPECT_EQ(FollowsDefault::keyPaths.size(), 3);
}

// The returned number shows that the operation ran on this object and not on a copy, and how
// often.
struct Counter {
    int count = 0;
    int bump() { return ++count; }
    int value() const { return count; }
};

TEST(QKNSInvocationAdditionsTest, InvocationCallsTheTargetsOperation)
{
    Counter counter;
    const auto bump = QKNSInvocationAdditions::invocationWithTarget(&counter, &Counter::bump);
    EXPECT_EQ(bump(), 1);
    EXPECT_EQ(bump(), 2);
    const Counter& constant = counter;
    // A const target takes a const member function. It reads 2, the result of the two bumps above.
    EXPECT_EQ(QKNSInvocationAdditions::invocationWithTarget(&constant, &Counter::value)(), 2);
}

} // namespace
