/*
 * Checks a settings store kept in a property list file, where a lookup takes the stored value
 * first and then the registered default. Typed reads convert what they find and fall back when its
 * type does not fit. Several tests open a second store on the same path to see what really reached
 * the file. Others cover damaged files, observers, refused values and a change of locale between
 * writing and reading.
 */
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/ProcessLocale.h"

#include <QDir>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::UserDefaults;

namespace {
// Hidden files are included so that a leftover with a leading dot is counted as well.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
} // namespace

TEST(UserDefaults, StoredValuesWinOverRegisteredOnesAndPersist)
{
    QTemporaryDir dir;
    // The folder "d" does not exist yet, so the store has to make it in order to save.
    const QString path = dir.filePath(QStringLiteral("d/defaults.plist"));
    {
        // Nothing calls synchronize here: the changes must be in the file by the time this block
        // ends and the store is destroyed.
        UserDefaults d(path);
        d.registerDefaults({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}});
        EXPECT_EQ(d.integerForKey(QStringLiteral("a")), 1);
        d.setInteger(QStringLiteral("a"), 7);
        EXPECT_EQ(d.integerForKey(QStringLiteral("a")), 7);
        // Removing takes away only the stored 7, so the registered 1 shows again.
        d.removeObject(QStringLiteral("a"));
        EXPECT_EQ(d.integerForKey(QStringLiteral("a")), 1);
        d.setObject(QStringLiteral("c"), QVariantList{QStringLiteral("p"), QStringLiteral("q")});
    }
    // This store registers nothing, so whatever it finds came from the file.
    UserDefaults again(path);
    EXPECT_FALSE(again.objectForKey(QStringLiteral("b")).isValid()) << "registered values are never written";
    EXPECT_EQ(again.stringArrayForKey(QStringLiteral("c")), (QStringList{QStringLiteral("p"), QStringLiteral("q")}));
    EXPECT_FALSE(again.hasStoredValue(QStringLiteral("a")));
}

namespace {
// One key's stored and registered values with what each typed read must give. An invalid QVariant
// means that the value is not set at all.
struct TypedCase {
    const char* name;
    QVariant stored;
    QVariant registered;
    qint64 integer;
    bool boolean;
    double real;
    QString string;
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

} // namespace

class UserDefaultsTyped : public testing::TestWithParam<TypedCase> {};

TEST_P(UserDefaultsTyped, ReadsFallBackByType)
{
    const TypedCase& c = GetParam();
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("x.plist")));
    if (c.registered.isValid())
        d.registerDefaults({{QStringLiteral("k"), c.registered}});
    if (c.stored.isValid())
        d.setObject(QStringLiteral("k"), c.stored);
    EXPECT_EQ(d.integerForKey(QStringLiteral("k")), c.integer);
    EXPECT_EQ(d.boolForKey(QStringLiteral("k")), c.boolean);
    EXPECT_DOUBLE_EQ(d.doubleForKey(QStringLiteral("k")), c.real);
    EXPECT_EQ(d.stringForKey(QStringLiteral("k")), c.string);
}

// "42.5abc" is read by its leading number: 42 as an integer, 42.5 as a real, true by its first
// digit, and unchanged as a string. "YES" has no number, so it is 0 but true. 2.75 is cut to 2,
// not rounded to 3. A list with no registered value gives zero, false and an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDefaultsTyped,
    testing::Values(
        TypedCase{"absent", {}, {}, 0, false, 0.0, {}},
        TypedCase{"registeredInt", {}, 5, 5, true, 5.0, QStringLiteral("5")},
        TypedCase{"storedNumberText", QStringLiteral("42.5abc"), 3, 42, true, 42.5, QStringLiteral("42.5abc")},
        TypedCase{"storedYes", QStringLiteral("YES"), {}, 0, true, 0.0, QStringLiteral("YES")},
        TypedCase{"storedReal", 2.75, {}, 2, true, 2.75, QStringLiteral("2.75")},
        // A dictionary where a number belongs reads as the registered value, never as garbage.
        TypedCase{"wrongTypeFallsBack", QVariantMap{{QStringLiteral("z"), 1}}, 9, 9, true, 9.0, QStringLiteral("9")},
        TypedCase{"wrongTypeNoFallback", QVariantList{1, 2}, {}, 0, false, 0.0, {}}),
    [](const testing::TestParamInfo<TypedCase>& p) { return std::string(p.param.name); });

TEST(UserDefaults, CollectionsOfTheWrongTypeReadAsTheirFallback)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("x.plist")));
    d.registerDefaults({{QStringLiteral("genres"), QVariantList{QStringLiteral("Audiobooks")}}});
    d.setObject(QStringLiteral("genres"), QStringLiteral("not a list"));
    EXPECT_EQ(d.stringArrayForKey(QStringLiteral("genres")), QStringList{QStringLiteral("Audiobooks")});
    // One element that is not a text makes the whole list unfit as a string array, so the
    // registered list is returned instead of a shortened one. arrayForKey asks nothing of the
    // elements and still returns both.
    d.setObject(QStringLiteral("genres"), QVariantList{QStringLiteral("a"), 3});
    EXPECT_EQ(d.stringArrayForKey(QStringLiteral("genres")), QStringList{QStringLiteral("Audiobooks")});
    EXPECT_EQ(d.arrayForKey(QStringLiteral("genres")).size(), 2);
    // Neither the stored nor the registered value is a dictionary or data, so these reads come
    // back empty.
    EXPECT_TRUE(d.dictionaryForKey(QStringLiteral("genres")).isEmpty());
    EXPECT_TRUE(d.dataForKey(QStringLiteral("genres")).isEmpty());
}

TEST(UserDefaults, DamagedFileIsMovedAsideAndLogged)
{
    // The first is no property list at all. The second parses, but its top level is an array, and
    // a store of keys needs a dictionary.
    const QList<QByteArray> damaged{QByteArray("garbage that is no plist"),
                                    QByteArray("<plist version=\"1.0\"><array><integer>1</integer></array></plist>")};
    for (const QByteArray& content : damaged) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("defaults.plist"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Must exist before the store does, because the damage is found and logged by the time the
        // first value has been read.
        LogCapture log;
        {
            UserDefaults d(path);
            d.registerDefaults({{QStringLiteral("n"), 4}});
            EXPECT_EQ(d.integerForKey(QStringLiteral("n")), 4);
            EXPECT_TRUE(log.contains(QStringLiteral("moved aside")));
            // Makes the store write a new file at the original path, which gives the second of the
            // two files counted below.
            d.setInteger(QStringLiteral("n"), 5);
        }
        const QStringList files = filesIn(dir.path());
        ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
        // The name given to the damaged file is not fixed here, so it is taken to be whichever one
        // is not defaults.plist.
        const QString aside = dir.filePath(files.at(0) == QStringLiteral("defaults.plist") ? files.at(1) : files.at(0));
        QFile f(aside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content) << "the damaged file is kept byte for byte";
        EXPECT_EQ(UserDefaults(path).integerForKey(QStringLiteral("n")), 5);
    }
}

TEST(UserDefaults, ObservationOfOneKey)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("x.plist")));
    QVariantList seen;
    // The observer gets the value after the change. Of the changes below it sees two: 2 when set,
    // and an invalid value when removed, as nothing is registered to take its place. The other key
    // and the change after removeObservation do not reach it.
    const quint64 token = d.observe(QStringLiteral("watched"), [&](const QString&, const QVariant& v) { seen.append(v); });
    d.setInteger(QStringLiteral("other"), 1);
    d.setInteger(QStringLiteral("watched"), 2);
    d.removeObject(QStringLiteral("watched"));
    d.removeObject(QStringLiteral("watched")); // no change, no call
    d.removeObservation(token);
    d.setInteger(QStringLiteral("watched"), 3);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.at(0).toInt(), 2);
    EXPECT_FALSE(seen.at(1).isValid());
}

TEST(UserDefaults, RefusesValuesAPropertyListCannotHold)
{
    QTemporaryDir dir;
    UserDefaults d(dir.filePath(QStringLiteral("x.plist")));
    LogCapture log;
    d.setObject(QStringLiteral("bad"), QVariant::fromValue(QSize(1, 1)));
    EXPECT_FALSE(d.objectForKey(QStringLiteral("bad")).isValid());
    // The refusal shows only in the log, so the message has to name the key.
    EXPECT_TRUE(log.contains(QStringLiteral("bad")));
}

// The defaults are read and written whenever the program likes, not only at launch: a real stored
// before the locale changed, and one stored after, read the same under either.
class UserDefaultsUnderLocale : public UnderDecimalCommaLocale {};

TEST_P(UserDefaultsUnderLocale, RealsReadAndWriteTheSameWhateverTheLocaleAtTheTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.plist"));
    // The fixture starts under the decimal comma, so it is left first to write one value with a
    // full stop in force.
    leaveLocale();
    {
        UserDefaults d(path);
        d.setDouble(QStringLiteral("before"), 0.75);
        // Saved before the locale changes, so the text in the file is surely made under this one.
        ASSERT_TRUE(d.synchronize());
    }
    enterLocale();
    {
        UserDefaults d(path);
        EXPECT_DOUBLE_EQ(d.doubleForKey(QStringLiteral("before")), 0.75);
        d.setDouble(QStringLiteral("after"), 1.5);
        ASSERT_TRUE(d.synchronize());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks at the file's own text: reading back under the same locale would not notice a number
    // both written and read with a comma.
    EXPECT_TRUE(file.readAll().contains("<real>1.5</real>"));
    leaveLocale();
    // Both values are read once more under the first locale, including the one written under the
    // comma.
    UserDefaults again(path);
    EXPECT_DOUBLE_EQ(again.doubleForKey(QStringLiteral("before")), 0.75);
    EXPECT_DOUBLE_EQ(again.doubleForKey(QStringLiteral("after")), 1.5);
}

LYRWELL_UNDER_DECIMAL_COMMA_LOCALES(UserDefaultsUnderLocale);
