// Finding a node of a parsed XML tree by a path of element names.
#include "foundation/QKKitText.h"
#include "platform/core/XMLTree.h"

#include <gtest/gtest.h>

namespace {

using platform::XMLTree;

const QByteArray kDocument = QByteArrayLiteral(
    "<?xml version=\"1.0\"?>\n"
    "<!-- library -->\n"
    "<library>\n"
    "  <shelf name=\"a\"><book>First</book><book>Second</book></shelf>\n"
    "  <!-- the second shelf --><?sort by=title?>\n"
    "  <shelf name=\"b\"><box><book>Boxed</book></box></shelf>\n"
    "  <note>text <b>bold</b> more</note>\n"
    "</library>\n");

// The text of a node's first text child, or "<none>" when the lookup found nothing.
QString found(const XMLTree* tree, const QString& path)
{
    const XMLTree* node = QKXMLTreeChildAtPath(tree, path);
    if (!node)
        return QStringLiteral("<none>");
    if (node->kind() == XMLTree::Kind::Document)
        return QStringLiteral("<document>");
    for (const XMLTree& child : node->children())
        if (child.kind() == XMLTree::Kind::Text)
            return node->name() + u'=' + child.text();
    return node->name() + u'@' + node->attributes().value(QStringLiteral("name")).toString();
}

struct PathCase {
    const char* name;
    QString path;
    QString expected;
};

class XMLTreePath : public ::testing::TestWithParam<PathCase> {
};

TEST_P(XMLTreePath, FollowsTheFirstElementOfEachName)
{
    QString error;
    const XMLTree tree = XMLTree::treeWithData(kDocument, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(found(&tree, GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XMLTreePath,
    ::testing::Values(PathCase{"NullPathIsTheTree", QString(), "<document>"},
                      PathCase{"EmptyPathIsTheTree", QStringLiteral(""), "<document>"},
                      PathCase{"SlashAloneIsTheTree", QStringLiteral("/"), "<document>"},
                      PathCase{"TopElement", QStringLiteral("library"), "library=\n  "},
                      PathCase{"LeadingSlashSkipped", QStringLiteral("/library/shelf"), "shelf@a"},
                      PathCase{"FirstOfTheName", QStringLiteral("library/shelf/book"), "book=First"},
                      // The first shelf has no box: the first element named shelf is the one followed.
                      PathCase{"OnlyTheFirstOfANameIsFollowed", QStringLiteral("library/shelf/box"), "<none>"},
                      PathCase{"MissingComponent", QStringLiteral("library/table"), "<none>"},
                      PathCase{"ElementInsideMixedText", QStringLiteral("library/note/b"), "b=bold"},
                      PathCase{"NamesAreCaseSensitive", QStringLiteral("Library"), "<none>"},
                      PathCase{"EmptyComponentsSkipped", QStringLiteral("library//shelf/"), "shelf@a"}),
    [](const ::testing::TestParamInfo<PathCase>& testCase) { return std::string(testCase.param.name); });

TEST(XMLTreePath, NoTreeGivesNothing)
{
    EXPECT_EQ(QKXMLTreeChildAtPath(nullptr, QStringLiteral("library")), nullptr);
    EXPECT_EQ(QKXMLTreeChildAtPath(nullptr, QString()), nullptr);
}

TEST(XMLTreePath, CommentsAndInstructionsAreKeptButNeverMatch)
{
    const XMLTree tree = XMLTree::treeWithData(kDocument);
    const XMLTree* library = QKXMLTreeChildAtPath(&tree, QStringLiteral("library"));
    ASSERT_NE(library, nullptr);
    QList<XMLTree::Kind> kinds;
    for (const XMLTree& child : library->children())
        if (child.kind() != XMLTree::Kind::Text)
            kinds.append(child.kind());
    EXPECT_EQ(kinds, (QList<XMLTree::Kind>{XMLTree::Kind::Element, XMLTree::Kind::Comment,
                                           XMLTree::Kind::ProcessingInstruction, XMLTree::Kind::Element,
                                           XMLTree::Kind::Element}));
    EXPECT_EQ(QKXMLTreeChildAtPath(&tree, QStringLiteral("library/sort")), nullptr);
    EXPECT_EQ(found(&tree, QStringLiteral("library/shelf")), QStringLiteral("shelf@a"));
}

TEST(XMLTreePath, MalformedXMLGivesAnEmptyTreeAndTheReason)
{
    QString error;
    const XMLTree tree = XMLTree::treeWithData(QByteArrayLiteral("<a><b></a>"), &error);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(tree.children().isEmpty());
    EXPECT_EQ(QKXMLTreeChildAtPath(&tree, QStringLiteral("a")), nullptr);
}

} // namespace
