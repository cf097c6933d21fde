/*
 * Exercises the collection helpers for byte data, arrays, dictionaries, index sets, pointer lists,
 * user defaults and objects called by name. Most inputs are small literals whose results can be
 * checked by eye, with out-of-range, absent and malformed values mixed in. The property-list tests
 * send a value through data() and back through initWithData(), and the file tests also look at the
 * folders afterwards for leftovers. The object tests rely on the Target class, whose methods are
 * reached through Qt's meta-object system.
 */
#include "foundation/QKNSArrayAdditions.h"
#include "foundation/QKNSDataAdditions.h"
#include "foundation/QKNSDictionaryAdditions.h"
#include "foundation/QKNSIndexSetAdditions.h"
#include "foundation/QKNSMutableArrayAdditions.h"
#include "foundation/QKNSObjectAdditions.h"
#include "foundation/QKNSPointerArrayAdditions.h"
#include "foundation/QKNSUserDefaultsAdditions.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QPointF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace A = QKNSArrayAdditions;
namespace MA = QKNSMutableArrayAdditions;
namespace DA = QKNSDataAdditions;
namespace DI = QKNSDictionaryAdditions;
namespace MD = QKNSMutableDictionaryAdditions;

// --- Data ---------------------------------------------------------------------------------------------------------

TEST(DataAdditions, NullTerminatedRanges)
{
    // A range is a start and a length, and the length includes the terminator: "ab" plus its null
    // byte gives {0, 3}, and "c" plus its own gives {3, 2}. The explicit size 5 is needed because
    // the literal holds null bytes.
    EXPECT_EQ(DA::nullTerminatedStringRanges(QByteArray("ab\0c\0", 5)),
              (QList<DA::Range>{{0, 3}, {3, 2}}));
    // Text without a terminator yields no range. In the last case below the two null bytes are
    // empty strings of length 1, and the trailing x is dropped for the same reason.
    EXPECT_TRUE(DA::nullTerminatedStringRanges(QByteArray("ab")).isEmpty());
    EXPECT_TRUE(DA::nullTerminatedStringRanges(QByteArray()).isEmpty());
    EXPECT_EQ(DA::nullTerminatedStringRanges(QByteArray("\0\0x", 3)), (QList<DA::Range>{{0, 1}, {1, 1}}));
}

TEST(DataAdditions, DateNumberRangeDataForm)
{
    const QByteArray data = DA::dataWithDateNumberRange({20200101, 20201231});
    // The form is two 32-bit integers, lowest byte first, start before end: a5 3a 34 01 reads as
    // 0x01343AA5, which is 20200101.
    EXPECT_EQ(data, QByteArray::fromHex("a53a3401" "0f3f3401"));
    const QKDateNumberRange back = DA::asDateNumberRange(data);
    EXPECT_EQ(back.start, 20200101);
    EXPECT_EQ(back.end, 20201231);
    // Five bytes cannot hold the two numbers, so the start comes back as 0.
    EXPECT_EQ(DA::asDateNumberRange(QByteArray(5, '\1')).start, 0);
}

TEST(DataAdditions, HexAndDigest)
{
    // Digits come out in upper case with leading zeros kept, so each byte takes two characters.
    EXPECT_EQ(DA::asHexString(QByteArray::fromHex("00ff1a")), QStringLiteral("00FF1A"));
    EXPECT_EQ(DA::asHexString(QByteArray()), QString());
    EXPECT_EQ(DA::SHA1(QByteArray("abc")).toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

// --- Arrays ---------------------------------------------------------------------------------------------------------

TEST(ArrayAdditions, PropertyListForm)
{
    const QVariantList list{QStringLiteral("a"), 2, true};
    const auto back = A::initWithData(A::data(list));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, list);
    // Valid property-list data whose root is a dictionary is refused just like junk: the root has
    // to be an array.
    EXPECT_FALSE(A::initWithData(DI::data({{QStringLiteral("k"), 1}})).has_value());
    EXPECT_FALSE(A::initWithData(QByteArray("junk")).has_value());
}

TEST(ArrayAdditions, IndexesSubarraysAndDifference)
{
    const QVariantList list{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("b")};
    // The indexes come back in list order, not in the order of the request: "c" is asked for
    // first, yet 0 comes before 2. The absent "z" adds nothing.
    EXPECT_EQ(A::indexesOfObjects(list, {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("z")}),
              (QList<qsizetype>{0, 2}));
    // Positions are also taken in ascending order, and 9, past the end, is skipped.
    EXPECT_EQ(A::objectsAtIndexes(list, {2, 0, 9}), (QVariantList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(A::subarrayFromIndex(list, 2), (QVariantList{QStringLiteral("c"), QStringLiteral("b")}));
    // A start equal to the size, or beyond it, gives an empty list rather than an error.
    EXPECT_TRUE(A::subarrayFromIndex(list, 4).isEmpty());
    EXPECT_TRUE(A::mutableSubarrayFromIndex(list, 7).isEmpty());
    // The difference also drops duplicates: a, b, c, b without a leaves b, c, with "b" once at its
    // first position.
    EXPECT_EQ(A::minusArray(list, {QStringLiteral("a")}), (QVariantList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(A::containsObjectTest(list, QStringLiteral("c")));
    EXPECT_FALSE(A::containsObjectTest(list, QStringLiteral("q")));
    EXPECT_EQ(A::arrayWithObjectsInArrays({{1, 2}, {}, {3}}), (QVariantList{1, 2, 3}));
}

TEST(ArrayAdditions, JoiningNumbers)
{
    // A null separator stands for a comma. Fractions are cut off, not rounded, and numeric text is
    // converted too: 2.7 gives 2 and "3.9" gives 3.
    EXPECT_EQ(A::componentsJoinedAsIntegerNumbersSeparatedByString({1, 2.7, QStringLiteral("3.9")}, QString()),
              QStringLiteral("1,2,3"));
    EXPECT_EQ(A::componentsJoinedAsIntegerNumbersSeparatedByString({}, QStringLiteral(";")), QString());
    // Doubles are written with six decimals, even when the value is whole.
    EXPECT_EQ(A::componentsJoinedAsDoubleNumbersSeparatedByString({1.5, 2}, QStringLiteral(" ")),
              QStringLiteral("1.500000 2.000000"));
    EXPECT_EQ(A::componentsWithBlock({1, 2}, [](const QVariant& v) { return QStringLiteral("<%1>").arg(v.toInt()); },
                                     QString()),
              QStringLiteral("<1>,<2>"));
}

TEST(ArrayAdditions, IdentityMembership)
{
    // Two variables with the same value tell comparison by address from comparison by value.
    int a = 1, b = 1, c = 2;
    const QList<int*> list{&a, &c};
    EXPECT_TRUE(A::containsObjectIdenticalTo(list, &a));
    EXPECT_FALSE(A::containsObjectIdenticalTo(list, &b)); // equal value, another object
    EXPECT_TRUE(A::containsObjectIdenticalToTest(list, &c));
    EXPECT_FALSE(A::containsObjectIdenticalTo(QList<int*>{}, &a));
}

TEST(ArrayAdditions, DeepMutableCopies)
{
    const QVariantMap original{{QStringLiteral("names"), QVariantList{QStringLiteral("x"), QStringLiteral("y")}},
                               {QStringLiteral("count"), 3},
                               {QStringLiteral("inner"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}}};
    // Changing the copy must not reach the original. The nested list is taken out, altered and put
    // back, because toList() returns a value and not a reference into the map.
    QVariantMap copy = DI::deepMutableCopy(original);
    EXPECT_EQ(copy, original);
    EXPECT_EQ(copy.value(QStringLiteral("names")).typeId(), QMetaType::QVariantList);
    // Values that are not containers must keep their type, so that the count does not turn into
    // text, for instance.
    EXPECT_EQ(copy.value(QStringLiteral("count")).typeId(), original.value(QStringLiteral("count")).typeId());
    QVariantList names = copy.value(QStringLiteral("names")).toList();
    names[0] = QStringLiteral("changed");
    copy.insert(QStringLiteral("names"), names);
    EXPECT_EQ(original.value(QStringLiteral("names")).toList().first(), QVariant(QStringLiteral("x")));
    EXPECT_EQ(A::deepCopy({original}), (QVariantList{original}));
    EXPECT_EQ(MA::deepCopy({1, QVariantList{2}}), (QVariantList{1, QVariantList{2}}));
    EXPECT_EQ(MD::deepCopy(original), original);
}

TEST(ArrayAdditions, PathsMatchingTypes)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("a.wav"));
    const QString text = dir.filePath(QStringLiteral("b.txt"));
    for (const QString& p : {wav, text}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        // Gives the WAV file the start of a real header, while the text file stays empty. The size
        // 16 is passed because the literal has null bytes in it: 4 for RIFF, 4 for the length
        // field and 8 for "WAVEfmt ".
        QFile f(wav);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    }
    // A path that does not exist is left out although its extension would fit, and so is a null
    // path.
    const QStringList paths{text, wav, dir.filePath(QStringLiteral("missing.wav")), QString()};
    EXPECT_EQ(A::pathsMatchingTypes(paths, {QStringLiteral("audio/x-wav")}), QStringList{wav});
    EXPECT_EQ(A::pathsMatchingTypes(paths, {QStringLiteral("image/png"), QStringLiteral("text/plain")}), QStringList{text});
    EXPECT_TRUE(A::pathsMatchingTypes(paths, {}).isEmpty());
    EXPECT_EQ(A::URLsMatchingTypes({wav}, {QStringLiteral("audio/x-wav")}), QStringList{wav});
}

TEST(MutableArrayAdditions, InsertReplaceAndDifference)
{
    QVariantList list{1, 2, 3};
    MA::insertObjects(list, {7, 8}, 1);
    EXPECT_EQ(list, (QVariantList{1, 7, 8, 2, 3}));
    // Index 6 is past the end of five elements, so nothing is inserted. Index 5, equal to the
    // size, is still valid and appends.
    MA::insertObjects(list, {9}, 6);
    EXPECT_EQ(list.size(), 5);
    MA::insertObjects(list, {9}, 5);
    EXPECT_EQ(list.last(), QVariant(9));
    // The second argument is the object to look for, not a position: the 7 at index 1 becomes 70.
    MA::replaceObject(list, 7, 70);
    EXPECT_EQ(list.at(1), QVariant(70));
    MA::minusArray(list, {70, 8});
    EXPECT_EQ(list, (QVariantList{1, 2, 3, 9}));
    EXPECT_EQ(MA::subarrayFromIndex(list, 3), QVariantList{9});
}

TEST(MutableArrayAdditions, RemovalByIdentity)
{
    // Thirty equal values at thirty addresses: removal by value could not tell them apart. The
    // vector must not grow once the pointers are taken, since growth would move its elements.
    std::vector<int> storage(30, 5);
    QList<int*> all;
    for (int& v : storage)
        all.append(&v);
    // The four variants must behave alike, so they go through the same checks with a short and a
    // longer list of objects to remove.
    for (auto remove : {&MA::removeObjectsInArray_Optimized<int>, &MA::removeObjectsInArray_Optimized2<int>,
                        &MA::removeObjectsInArray_Optimized3<int>, &MA::removeObjectsInArray_Optimized_Original<int>}) {
        for (qsizetype count : {3, 12}) {
            QList<int*> list = all;
            // Starts at index 2, so the first element must survive. For a count of 12 the elements
            // 2 to 13 go and 18 remain.
            const QList<int*> gone = all.mid(2, count);
            remove(list, gone);
            EXPECT_EQ(list.size(), all.size() - count);
            for (int* p : gone)
                EXPECT_FALSE(list.contains(p));
            EXPECT_EQ(list.first(), all.first());
        }
    }
}

// --- Dictionaries -----------------------------------------------------------------------------------------------------

TEST(DictionaryAdditions, MergingWithOptions)
{
    const QVariantMap other{{QStringLiteral("a"), 10}, {QStringLiteral("new"), QVariantList{1}}};
    QVariantMap d{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
    // Without options existing keys are overwritten and new ones added, while "b", absent from the
    // other dictionary, stays.
    MD::addEntriesFromDictionary(d, other, 0);
    EXPECT_EQ(d.value(QStringLiteral("a")), QVariant(10));
    EXPECT_TRUE(d.contains(QStringLiteral("new")));
    QVariantMap e{{QStringLiteral("a"), 1}};
    // With this option "a" goes from 1 to 10, but "new" is not added because the target lacks it.
    MD::addEntriesFromDictionary(e, other, MD::QKUpdateExistingKeysOnly | MD::QKDeepMutableCopyValues);
    EXPECT_EQ(e, (QVariantMap{{QStringLiteral("a"), 10}}));
    QVariantMap f;
    // Copies the named keys alone; a name the source lacks creates no entry, not even an empty
    // one.
    MD::addEntries(f, {QStringLiteral("new"), QStringLiteral("none")}, other);
    EXPECT_EQ(f, (QVariantMap{{QStringLiteral("new"), QVariantList{1}}}));
    QVariantMap g;
    MD::deepCopyEntries(g, {QStringLiteral("a")}, other);
    MD::deepMutableCopyEntries(g, {QStringLiteral("new")}, other);
    EXPECT_EQ(g, other);
}

TEST(DictionaryAdditions, PropertyListFormAndWriting)
{
    QTemporaryDir dir;
    const QVariantMap dict{{QStringLiteral("title"), QStringLiteral("Book")}, {QStringLiteral("n"), 2}};
    EXPECT_EQ(DI::initWithData(DI::data(dict)), std::optional<QVariantMap>(dict));
    EXPECT_FALSE(DI::initWithData(A::data({1})).has_value());

    const QString path = dir.filePath(QStringLiteral("d.plist"));
    // The first pass creates the file and the second replaces it, so both ways of writing are
    // covered, as is the case of an existing target.
    for (bool atomically : {false, true}) {
        platform::Error error;
        ASSERT_TRUE(DI::writeToFile2(dict, path, atomically, &error)) << qPrintable(error.localizedDescription());
        EXPECT_TRUE(error.isNull());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(DI::initWithData(f.readAll()), std::optional<QVariantMap>(dict));
    }
    // Replacing leaves no set-aside files behind, and no temporary file either.
    EXPECT_TRUE(DI::writeToFile2({{QStringLiteral("x"), 1}}, path, true));
    // Hidden files are listed too, as a leftover could have a name starting with a dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("d.plist")});
    EXPECT_TRUE(QDir(QKTemporaryDirectory()).entryList(QDir::Files).isEmpty());

    platform::Error error;
    // The target folder does not exist, so the write fails and fills in the error.
    EXPECT_FALSE(DI::writeToFile2(dict, dir.filePath(QStringLiteral("missing/d.plist")), true, &error));
    EXPECT_FALSE(error.isNull());
    // A point has no property-list form, so this fails on the contents although the path is fine.
    // The check after it makes sure that a failed write leaves no temporary file.
    EXPECT_FALSE(DI::writeToFile2({{QStringLiteral("bad"), QVariant::fromValue(QPointF(1, 2))}}, path, true, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(QDir(QKTemporaryDirectory()).entryList(QDir::Files).isEmpty());
}

// --- Index sets, pointers, defaults, objects ---------------------------------------------------------------------------

TEST(IndexSetAdditions, RowsAndRanges)
{
    // Row numbers may come unsorted and repeated; the set is ascending and holds the 2 once.
    const QList<qsizetype> set = QKNSIndexSetAdditions::indexSetFromRowNumbers({5, 1, 2, 3, 2, 9});
    EXPECT_EQ(set, (QList<qsizetype>{1, 2, 3, 5, 9}));
    // Neighbouring indexes merge into a start and a length: 1, 2, 3 become {1, 3}, while 5 and 9
    // stand alone with length 1.
    EXPECT_EQ(QKNSIndexSetAdditions::asRanges(set),
              (QList<QKNSIndexSetAdditions::Range>{{1, 3}, {5, 1}, {9, 1}}));
    EXPECT_TRUE(QKNSIndexSetAdditions::asRanges({}).isEmpty());
}

TEST(PointerArrayAdditions, IndexOrNotFound)
{
    // The variables need no values, because their addresses alone are compared.
    int a, b, c;
    const QList<const void*> list{&a, &b};
    EXPECT_EQ(QKNSPointerArrayAdditions::QK_indexOfPointer(list, &b), 1);
    EXPECT_EQ(QKNSPointerArrayAdditions::QK_indexOfPointer(list, &c), QKNSPointerArrayAdditions::NSNotFound);
    EXPECT_TRUE(QKNSPointerArrayAdditions::QK_containsPointer(list, &a));
    EXPECT_FALSE(QKNSPointerArrayAdditions::QK_containsPointer(list, &c));
}

TEST(UserDefaultsAdditions, SyncSetsEveryKey)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    QKNSUserDefaultsAdditions::syncEntriesFromDictionary(
        defaults, {{QStringLiteral("syncTestA"), 4}, {QStringLiteral("syncTestB"), QStringLiteral("b")}});
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("syncTestA")), QVariant(4));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("syncTestB")), QVariant(QStringLiteral("b")));
}

namespace {
// Receiver for the calls by name. Q_OBJECT and Q_INVOKABLE make the methods visible to the
// meta-object system, and since the class is defined in a source file, the generated .moc has to
// be included at the end.
class Target : public QObject {
    Q_OBJECT
public:
    // Starts as a marker that is neither null nor a real object, so a call that passes null can be
    // told from no call. It must not be dereferenced.
    QObject* seen = reinterpret_cast<QObject*>(1);
    Q_INVOKABLE bool isReady() { return true; }
    Q_INVOKABLE bool shouldAccept(QObject* object) { seen = object; return object != nullptr; }
    Q_INVOKABLE int count() { return 42; }
};
} // namespace

TEST(ObjectAdditions, CallsByName)
{
    Target t;
    EXPECT_TRUE(QKNSObjectAdditions::invokeSelectorReturningBOOL(&t, "isReady"));
    EXPECT_TRUE(QKNSObjectAdditions::invokeSelectorReturningBOOL(&t, "shouldAccept", &t));
    EXPECT_EQ(t.seen, &t);
    // With the argument left out the method still runs and receives null, which the check of seen
    // confirms. The false is therefore the method's own answer, unlike the false for an unknown
    // name or a null target further down.
    EXPECT_FALSE(QKNSObjectAdditions::invokeSelectorReturningBOOL(&t, "shouldAccept"));
    EXPECT_EQ(t.seen, nullptr);
    EXPECT_EQ(QKNSObjectAdditions::invokeSelectorReturningInt(&t, "count"), 42);
    EXPECT_FALSE(QKNSObjectAdditions::invokeSelectorReturningBOOL(&t, "noSuchOperation"));
    EXPECT_FALSE(QKNSObjectAdditions::invokeSelectorReturningBOOL(nullptr, "isReady"));
}

TEST(ObjectAdditions, InstantiateFromInterfaceFiles)
{
    // The plain QObject comes first in the list, so the lookup has to go by type and pass it over
    // to find a Target.
    QKNSObjectAdditions::registerNib(QStringLiteral("TestNib"), [] {
        return QList<QObject*>{new QObject, new Target, new Target};
    });
    Target* t = QKNSObjectAdditions::instantiateFromNibNamed<Target>(QStringLiteral("TestNib"));
    ASSERT_NE(t, nullptr);
    // The returned object belongs to the caller, so the test deletes it.
    delete t;
    EXPECT_EQ(QKNSObjectAdditions::instantiateFromNibNamed<Target>(QStringLiteral("Missing")), nullptr);
}

#include "QKCollectionAdditionsTest.moc"
