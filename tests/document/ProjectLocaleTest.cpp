// A project opened and saved under a locale that writes a decimal comma keeps its fractions: the part
// length and the reals of the renaming options are read, written and read again as they were.
#include "DocumentFixtures.h"

#include "support/ProcessLocale.h"

namespace {

// The parameter is the name of a process locale. The class adds nothing to DocumentTest but a
// check that this locale can be set at all.
class ProjectUnderLocale : public DocumentTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        ProcessLocale probe(GetParam());
        // A skip raised in SetUp also keeps the test body from running, so a machine without the
        // locale reports a skipped case, not a failed one.
        if (!probe.isSet())
            GTEST_SKIP() << GetParam() << " is not generated on this machine (scripts/setup generates it)";
    }
};

TEST_P(ProjectUnderLocale, FractionsSurviveAnOpenAndASave)
{
    const QString package = path(QStringLiteral("Book.lyrproj"));
    addTone(package, QStringLiteral("one.mov"));
    const QVariantMap renaming{{QStringLiteral("chapterRenameFormat"), QStringLiteral("Part %c#")},
                               {QStringLiteral("chapterRenameNumbersStart"), 2.5}};
    writePackage(package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})},
                 {{QStringLiteral("partLength"), 1.75}, {QStringLiteral("chapterRenamingOptions"), renaming}});
    {
        // The package was written before this line, so just the open and the save run under the
        // comma locale. A reader that followed it would stop at the point and take 1.75 as 1.
        ProcessLocale locale(GetParam());
        auto project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(package));
        project->setFileURL(package);
        // 1.75 and 2.5 are exact in binary, so plain equality is enough.
        EXPECT_EQ(project->audioBook()->partLength(), 1.75);
        EXPECT_EQ(project->audioBook()->chapterRenamingOptions().value(QStringLiteral("chapterRenameNumbersStart")), 2.5);
        project->audioBook()->setAuthor(QStringLiteral("Someone"));
        project->updateChangeCount(true);
        ASSERT_TRUE(project->saveDocument());
        project->close();
    }
    // The stored text is checked too, because a writer and a reader that both used "1,75" would
    // agree with each other.
    QFile list(package + QStringLiteral("/Audiobook.plist"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray text = list.readAll();
    EXPECT_TRUE(text.contains("<real>1.75</real>")) << text.constData();
    EXPECT_TRUE(text.contains("<real>2.5</real>")) << text.constData();
    auto reopened = std::make_shared<LYRAudioBookProject>();
    ASSERT_TRUE(reopened->readFromURL(package));
    EXPECT_EQ(reopened->audioBook()->partLength(), 1.75);
    EXPECT_TRUE(m_shownErrors.isEmpty()) << m_shownErrors.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DecimalComma, ProjectUnderLocale, testing::ValuesIn(kDecimalCommaLocales), localeCaseName);

} // namespace
