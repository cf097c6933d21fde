#include "foundation/QKNSDictionaryAdditions.h"
#include "foundation/QKXMLDictionaryFactory.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(XMLDictionary, ElementsBecomeDictionariesRepeatsArraysTextsStrings)
{
    const QVariantMap d = QKXMLDictionaryFactory::dictionaryWithData(
        "<a x=\"ignored\">\n  <b>1</b>\n  <b>2</b>\n  <c/>\n  <d><e>  padded </e><e>x</e><e>y</e></d>\n</a>");
    const QVariantMap a = d.value(QStringLiteral("a")).toMap();
    EXPECT_EQ(a.value(QStringLiteral("b")).toList(), (QVariantList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(a.value(QStringLiteral("c")).toMap(), QVariantMap());
    EXPECT_EQ(a.value(QStringLiteral("c")).typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(a.value(QStringLiteral("d")).toMap().value(QStringLiteral("e")).toList(),
              (QVariantList{QStringLiteral("  padded "), QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_FALSE(a.contains(QStringLiteral("x")));
}

TEST(XMLDictionary, BrokenDocumentLogsAndKeepsWhatWasBuilt)
{
    LogCapture log;
    const QVariantMap d = QKXMLDictionaryFactory::dictionaryWithData("<a><b>1</b><c>");
    EXPECT_TRUE(log.contains(QStringLiteral("parserError:  ")));
    EXPECT_TRUE(log.contains(QStringLiteral("dictionaryWithData:] DONE")));
    EXPECT_EQ(d.value(QStringLiteral("a")).toMap().value(QStringLiteral("b")).toString(), QStringLiteral("1"));
    EXPECT_TRUE(QKXMLDictionaryFactory::dictionaryWithData(QByteArray()).isEmpty());
}

TEST(XMLDictionary, FromAFileURL)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("feed.xml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><rss><channel><title>Updates</title></channel></rss>");
    f.close();
    const QVariantMap d = QKNSMutableDictionaryAdditions::initXMLDictionaryWithContentsOfURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(d.value(QStringLiteral("rss")).toMap().value(QStringLiteral("channel")).toMap().value(QStringLiteral("title")),
              QStringLiteral("Updates"));
    EXPECT_TRUE(QKNSMutableDictionaryAdditions::initXMLDictionaryWithContentsOfURL(
                    QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.xml"))))
                    .isEmpty());
}
