// The XML dictionary factory on the documents that test its limits: the plain example of its rules,
// mixed content, entities and nesting without end.
#include "foundation/QKXMLDictionaryFactory.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

TEST(XMLDictionaryEdgeCases, TwoTextsAndAnEmptyElement)
{
    const QVariantMap d = QKXMLDictionaryFactory::dictionaryWithData("<a><b>1</b><b>2</b><c/></a>");
    const QVariantMap expected{{QStringLiteral("a"),
                                QVariantMap{{QStringLiteral("b"), QVariantList{QStringLiteral("1"), QStringLiteral("2")}},
                                            {QStringLiteral("c"), QVariantMap()}}}};
    EXPECT_EQ(d, expected);
}

TEST(XMLDictionaryEdgeCases, MixedContentBecomesItsText)
{
    const QVariantMap d = QKXMLDictionaryFactory::dictionaryWithData("<a><m>before <b>1</b> after</m><n><b>1</b> tail</n></a>");
    const QVariantMap a = d.value(QStringLiteral("a")).toMap();
    EXPECT_EQ(a.value(QStringLiteral("m")).toString(), QStringLiteral("before  after"));
    EXPECT_EQ(a.value(QStringLiteral("n")).toString(), QStringLiteral(" tail"));
}

TEST(XMLDictionaryEdgeCases, NestingWithoutEndStopsAtTheParsersDepth)
{
    LogCapture log;
    const int depth = 400000; // freeing this many nested dictionaries overflowed the stack
    const QVariantMap d = QKXMLDictionaryFactory::dictionaryWithData(QByteArray("<a>").repeated(depth)
                                                                      + QByteArray("</a>").repeated(depth));
    EXPECT_TRUE(log.contains(QStringLiteral("parserError:  Elements are nested more than 256 deep.")));
    int levels = 0;
    for (QVariantMap level = d; level.contains(QStringLiteral("a")); level = level.value(QStringLiteral("a")).toMap())
        ++levels;
    EXPECT_EQ(levels, int(QKXMLDictionaryFactory::kMaximumDepth)) << "what was built up to the limit";

    const int allowed = int(QKXMLDictionaryFactory::kMaximumDepth);
    log.clear();
    QKXMLDictionaryFactory::dictionaryWithData(QByteArray("<a>").repeated(allowed) + QByteArray("</a>").repeated(allowed));
    EXPECT_FALSE(log.contains(QStringLiteral("parserError"))) << "the limit itself is fine";
}

TEST(XMLDictionaryEdgeCases, EntityExpansionIsBounded)
{
    QByteArray dtd = "<!DOCTYPE r [<!ENTITY e0 \"" + QByteArray(40, 'x') + "\">";
    for (int level = 1; level <= 8; ++level)
        dtd += "<!ENTITY e" + QByteArray::number(level) + " \"" + ("&e" + QByteArray::number(level - 1) + ";").repeated(10) + "\">";
    dtd += "]>";
    LogCapture log;
    const QVariantMap d = QKXMLDictionaryFactory::dictionaryWithData("<?xml version=\"1.0\"?>" + dtd + "<r><x>&e8;</x></r>");
    EXPECT_TRUE(log.contains(QStringLiteral("parserError:  "))) << log.messages().join(u'\n').toStdString();
    EXPECT_LT(d.value(QStringLiteral("r")).toMap().value(QStringLiteral("x")).toString().size(), 100000)
        << "four billion characters were not made";
}
