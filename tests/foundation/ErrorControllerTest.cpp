/*
 * Exercises the error controller from its bundled texts through the tree of scopes and errors to
 * the finished report, its threads and its display. Many tests build a controller of their own,
 * fill it by opening scopes and adding errors, and read back titles, log lines or report
 * paragraphs. The thread and display tests go through the static functions, which work on a
 * controller kept for the calling thread. That controller outlives a single test on the main
 * thread, so tests that depend on an empty one clear it first. Hooks and defaults set through
 * static functions are put back at the end for the same reason.
 */
#include "foundation/QKErrorController.h"

#include "platform/core/Bundle.h"
#include "platform/core/Error.h"
#include "platform/system/SystemVersion.h"
#include "support/LogCapture.h"
#include "support/ScopedBundleValue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// This stands outside the unnamed namespace because GoogleTest looks for it in the namespace of
// QString, the global one. With it a failure prints readable text in quotes.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using Controller = QKErrorController::Instance;

// Keeps the order of the items, which the tree tests rely on. An item without a title, such as an
// invisible scope, gives an empty string.
QStringList titles(const QList<QKErrorItemPtr>& items)
{
    QStringList out;
    for (const QKErrorItemPtr& item : items)
        out.append(item->title());
    return out;
}

struct Paragraph {
    QString text;
    double leftMargin;
    // Offset of the first line from leftMargin, negative for a hanging indent. With margin 38 and
    // indent -14 the first line starts at 24 and wrapped lines at 38.
    double textIndent;
};

QList<Paragraph> paragraphs(const QTextDocument& document)
{
    QList<Paragraph> out;
    // Empty lines are text blocks too, so the separators between items appear in the result as
    // paragraphs with empty text and count in the indexes used by the tests.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        out.append({block.text(), block.blockFormat().leftMargin(), block.blockFormat().textIndent()});
    return out;
}

QString headerLine()
{
    // The expected header is put together from the bundle's own values, in the form "Name 1.2
    // (34)", so the tests hold for whatever version is being built.
    const platform::Bundle& bundle = platform::Bundle::main();
    return bundle.name() + u' ' + bundle.shortVersion() + QStringLiteral(" (") + bundle.bundleVersion() + u')';
}

// A text document holds an inline image as this one character, so the error marker can be matched
// as part of a paragraph's text.
const QString kMarker = QString(QChar::ObjectReplacementCharacter);

// Waits for a condition by running the event loop, for at most five seconds.
bool waitFor(const std::function<bool()>& condition)
{
    QEventLoop loop;
    QTimer poll;
    QTimer timeout;
    timeout.setSingleShot(true);
    // The condition is asked again at each tick, so it must be cheap and free of side effects.
    // Between ticks the loop delivers events queued for this thread, which is what lets the
    // awaited work happen.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    timeout.start(5000);
    // A condition that already holds returns without entering the loop.
    if (!condition())
        loop.exec();
    // Asking once more tells the two ways out of the loop apart: after a timeout this gives false,
    // unless the condition came true at the last moment.
    return condition();
}

} // namespace

// --- errors.plist ---------------------------------------------------------------------------------------

class ErrorsResourceScopes : public ::testing::TestWithParam<const char*> {};

TEST_P(ErrorsResourceScopes, HasATitle)
{
    Controller controller;
    const auto scope = controller.errorScopeDescriptionNamed(QString::fromUtf8(GetParam()));
    // An unknown name gives an empty optional, so this has to stop the test before the value is
    // read.
    ASSERT_TRUE(scope.has_value());
    EXPECT_FALSE(scope->value(QStringLiteral("title")).toString().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(EveryScope, ErrorsResourceScopes,
                         ::testing::Values("openingProject", "savingProject", "constructingTempFileStructure",
                                           "movingProject", "writingAudiobook", "writingAudiobookPart",
                                           "writingAudiobookPartAudio", "buildingAudiobook", "adding",
                                           "addingFileCollection", "addingFileToMusic", "importing"));

class ErrorsResourceErrors : public ::testing::TestWithParam<const char*> {};

TEST_P(ErrorsResourceErrors, HasANameAndATitle)
{
    Controller controller;
    const QString name = QString::fromUtf8(GetParam());
    const auto entry = controller.errorNamed(name);
    ASSERT_TRUE(entry.has_value());
    // The entry has to carry its own key as its name; scopes, as a later test shows, get none.
    EXPECT_EQ(entry->value(QStringLiteral("name")).toString(), name);
    EXPECT_FALSE(entry->value(QStringLiteral("title")).toString().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    EveryError, ErrorsResourceErrors,
    ::testing::Values("projectFileVersionTooNew", "unableToOpenProjectFile", "unableToAddAudioInFileToPart",
                      "unableToFixEditListEntryDurations", "unableToWritePartFile", "projectFilesMissing",
                      "audiobookFilesMissing", "audiobookHasNoParts", "unableToBuildAudiobook", "fileIsNotAFolder",
                      "saveToLocationNotWritable", "unableToCreateTempFolder", "notEnoughDiskSpace",
                      "projectFileLocked", "projectFileNotReadable", "projectFileNotWritable", "saveFolderNotWritable",
                      "unableToWriteProjectFile", "unableToCopyFile", "unableToMoveFile", "unableToEjectDisk",
                      "unableToImport", "unableToCreateFilesFolder", "filesFolderNotWritable",
                      "unableToAddMusicSelection", "fileDoesNotExist", "fileIsNotAccessible", "fileIsNotReadable",
                      "invalidFileDuration", "noAudioInFile", "noAudioInFileCollection", "protectedFile",
                      "unableToAdd", "unableToCopyTempFile", "unableToLoadMovie",
                      "applicationSupportFolderNotWritable", "unableToCreateApplicationSupportFolder",
                      "tempFolderNotWritable", "unableToCreateMusicLyrwellFolder", "musicLyrwellFolderNotWritable",
                      "unableToLocateMusicMediaFolder", "unableToResolveSecurityScopedBookmark", "unableToMoveOutput",
                      "fileError", "unableToAddToMusic", "Unknown Error", "defaultMaster"),
    [](const ::testing::TestParamInfo<const char*>& param) {
        // GoogleTest accepts letters, digits and underscores in a parameter's name, so the space
        // in "Unknown Error" has to go, giving UnknownError. The names must still differ from one
        // another afterwards.
        std::string name = param.param;
        std::erase(name, ' ');
        return name;
    });

TEST(ErrorsResource, MusicTextsFollowTheSystemVersion)
{
    {
        // The inner block limits the pinned version to the first half. Each half makes its own
        // controller, so the result does not depend on whether texts are chosen at loading or at
        // lookup.
        platform::ScopedSystemVersion old({10, 14, 6});
        Controller controller;
        EXPECT_TRUE(controller.errorNamed(QStringLiteral("unableToAddToMusic"))->value(QStringLiteral("title")).toString().contains(QStringLiteral("iTunes")));
        EXPECT_TRUE(controller.errorScopeDescriptionNamed(QStringLiteral("addingFileToMusic"))->value(QStringLiteral("title")).toString().contains(QStringLiteral("iTunes")));
    }
    // From here the default version applies, and the Music wording needs it to be a newer one than
    // 10.14.6.
    Controller controller;
    EXPECT_TRUE(controller.errorNamed(QStringLiteral("unableToAddToMusic"))->value(QStringLiteral("title")).toString().contains(QStringLiteral("Music")));
    EXPECT_TRUE(controller.errorNamed(QStringLiteral("unableToLocateMusicMediaFolder"))->value(QStringLiteral("message")).toString().contains(QStringLiteral("Music")));
}

// --- Version selection ----------------------------------------------------------------------------------

namespace platform {
// GoogleTest searches the namespace of the printed type, which is why this function is placed
// inside platform.
void PrintTo(const OSVersion& v, std::ostream* os) { *os << v.major << '.' << v.minor << '.' << v.patch; }
} // namespace platform

struct VersionCase {
    platform::OSVersion running;
    // Holds the version bounds alone, either of which may be absent. The test adds the title or
    // message that goes with them.
    QVariantMap choice;
    bool chosen;
};
void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.running.major << '.' << c.running.minor << '.' << c.running.patch << " in ["
        << c.choice.value(QStringLiteral("minOSVersion")).toString().toStdString() << ", "
        << c.choice.value(QStringLiteral("maxOSVersion")).toString().toStdString() << "]";
}

class ErrorTextVersionSelection : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ErrorTextVersionSelection, ChoosesTheFirstMatchingElement)
{
    const VersionCase& c = GetParam();
    platform::ScopedSystemVersion version(c.running);
    Controller controller;
    // The same bounds are used twice, once with a title and once with a message, so both lists are
    // put through the same choice.
    QVariantMap titleChoice = c.choice;
    titleChoice.insert(QStringLiteral("title"), QStringLiteral("chosen"));
    QVariantMap messageChoice = c.choice;
    messageChoice.insert(QStringLiteral("message"), QStringLiteral("chosen message"));
    // No case runs version 99, so the first element of titles has to be passed over and the search
    // must go on to the second. The plain texts are the fallback when nothing matches.
    const QVariantMap entry{{QStringLiteral("title"), QStringLiteral("plain")},
                            {QStringLiteral("message"), QStringLiteral("plain message")},
                            {QStringLiteral("titles"), QVariantList{QVariantMap{{QStringLiteral("minOSVersion"), QStringLiteral("99")}}, titleChoice}},
                            {QStringLiteral("messages"), QVariantList{messageChoice}},
                            {QStringLiteral("extra"), 7}};
    // The same entry is registered as an error and as a scope, to show where their treatment
    // differs.
    controller.addBaseErrors(QVariantMap{{QStringLiteral("versioned"), entry}});
    controller.addBaseErrorScopes(QVariantMap{{QStringLiteral("versionedScope"), entry}});
    const auto error = controller.errorNamed(QStringLiteral("versioned"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->value(QStringLiteral("title")).toString(), c.chosen ? QStringLiteral("chosen") : QStringLiteral("plain"));
    EXPECT_EQ(error->value(QStringLiteral("message")).toString(),
              c.chosen ? QStringLiteral("chosen message") : QStringLiteral("plain message"));
    // Keys that have nothing to do with versions must come through the selection unchanged.
    EXPECT_EQ(error->value(QStringLiteral("extra")).toInt(), 7);
    const auto scope = controller.errorScopeDescriptionNamed(QStringLiteral("versionedScope"));
    ASSERT_TRUE(scope.has_value());
    EXPECT_EQ(scope->value(QStringLiteral("title")).toString(), c.chosen ? QStringLiteral("chosen") : QStringLiteral("plain"));
    // Scopes choose no message and get no name.
    EXPECT_EQ(scope->value(QStringLiteral("message")).toString(), QStringLiteral("plain message"));
    EXPECT_FALSE(scope->contains(QStringLiteral("name")));
}

// Both bounds are inclusive, and a bound without a patch number counts as patch 0. So 10.13.0 and
// 10.14.0 lie inside this range, while 10.14.6 is already above it.
const QVariantMap kRange{{QStringLiteral("minOSVersion"), QStringLiteral("10.13")}, {QStringLiteral("maxOSVersion"), QStringLiteral("10.14")}};

// Versions compare number by number, not as text: 10.9 is below the maximum 10.10, though it would
// sort after it as a string. A choice without bounds matches, and 10.15.7 stays below a minimum of
// 11.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ErrorTextVersionSelection,
    ::testing::Values(VersionCase{{10, 13, 0}, kRange, true}, VersionCase{{10, 14, 0}, kRange, true},
                      VersionCase{{10, 14, 6}, kRange, false}, VersionCase{{10, 12, 6}, kRange, false},
                      VersionCase{{10, 9, 0}, QVariantMap{{QStringLiteral("maxOSVersion"), QStringLiteral("10.10")}}, true},
                      VersionCase{{14, 0, 0}, QVariantMap{}, true},
                      VersionCase{{11, 0, 0}, QVariantMap{{QStringLiteral("minOSVersion"), QStringLiteral("11")}}, true},
                      VersionCase{{10, 15, 7}, QVariantMap{{QStringLiteral("minOSVersion"), QStringLiteral("11")}}, false}));

TEST(ErrorController, BaseEntriesThatAreNotDictionariesAreIgnored)
{
    Controller controller;
    controller.addBaseErrors(QStringLiteral("not a dictionary"));
    // The outer value is a dictionary here but the entry itself is a number, so that entry alone
    // is dropped.
    controller.addBaseErrors(QVariantMap{{QStringLiteral("odd"), 5}});
    EXPECT_FALSE(controller.errorNamed(QStringLiteral("odd")).has_value());
    // The refused calls must leave the bundled entries in place.
    EXPECT_TRUE(controller.errorNamed(QStringLiteral("fileError")).has_value());
    // A valid entry under an existing key replaces the bundled one instead of being ignored as a
    // duplicate.
    controller.addBaseErrors(QVariantMap{{QStringLiteral("fileError"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Replaced")}}}});
    EXPECT_EQ(controller.errorNamed(QStringLiteral("fileError"))->value(QStringLiteral("title")).toString(), QStringLiteral("Replaced"));
    EXPECT_FALSE(controller.errorNamed(QString()).has_value());
}

// --- The tree -------------------------------------------------------------------------------------------

TEST(ErrorController, ErrorsAreNewestFirstAndScopesInTheOrderOpened)
{
    Controller c;
    // Errors are put at the front of the open list and scopes at its end. The top level therefore
    // grows from [first] to [first, A], then [second, first, A] and finally [second, first, A, B].
    c.addErrorNamed(QStringLiteral("first"));
    const QKErrorItemPtr scopeA = c.beginErrorScopeWithTitle(QStringLiteral("A"));
    c.addErrorNamed(QStringLiteral("a1"));
    c.addErrorNamed(QStringLiteral("a2"));
    c.endErrorScope(scopeA);
    c.addErrorNamed(QStringLiteral("second"));
    c.beginErrorScopeWithTitle(QStringLiteral("B"));
    c.endErrorScope(nullptr);

    const QList<QKErrorItemPtr> top = c.errors();
    EXPECT_EQ(titles(top), (QStringList{QStringLiteral("second"), QStringLiteral("first"), QStringLiteral("A"), QStringLiteral("B")}));
    // The same rule holds inside a scope: a2 came later and stands before a1.
    EXPECT_EQ(titles(*top.at(2)->errors), (QStringList{QStringLiteral("a2"), QStringLiteral("a1")}));
    EXPECT_TRUE(top.at(3)->errors->isEmpty());
}

TEST(ErrorController, EndingAScopeClosesTheScopesAboveIt)
{
    Controller c;
    const QKErrorItemPtr invisible = c.beginInvisibleErrorScope();
    const QKErrorItemPtr outer = c.beginErrorScopeWithTitle(QStringLiteral("outer"));
    c.beginErrorScopeWithTitle(QStringLiteral("inner"));
    // Ending the outermost scope also closes outer and inner, so the next error lands at the top
    // level. It goes in front of the invisible scope, whose title is empty.
    c.endErrorScope(invisible);
    c.addErrorNamed(QStringLiteral("top"));
    EXPECT_EQ(titles(c.errors()), (QStringList{QStringLiteral("top"), QString()}));

    // A scope already closed changes nothing; an equal but distinct scope is not the same scope.
    const QKErrorItemPtr open = c.beginErrorScopeWithTitle(QStringLiteral("open"));
    c.endErrorScope(outer);
    c.endErrorScope(open->deepCopy());
    c.addErrorNamed(QStringLiteral("inside"));
    // The scope called open is the last item at the top level. Finding the error in it shows that
    // neither of the two calls above closed it.
    EXPECT_EQ(titles(*c.errors().last()->errors), QStringList{QStringLiteral("inside")});

    // nullptr closes only the innermost scope.
    c.beginErrorScopeWithTitle(QStringLiteral("deeper"));
    c.endErrorScope(nullptr);
    c.addErrorNamed(QStringLiteral("again"));
    // The scope called deeper was added at the end and then closed, so the last error goes to the
    // front of the scope called open.
    EXPECT_EQ(titles(*c.errors().last()->errors), (QStringList{QStringLiteral("again"), QStringLiteral("inside"), QStringLiteral("deeper")}));
}

TEST(ErrorController, NamedScopesAndUnknownNames)
{
    // The capture is set up before the controller, so messages from the calls below cannot be
    // missed.
    LogCapture log;
    Controller c;
    const QKErrorItemPtr scope = c.beginErrorScope(QStringLiteral("buildingAudiobook"), QStringLiteral("Book:  X"));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->details(), QStringLiteral("Book:  X"));
    EXPECT_EQ(scope->title(), c.errorScopeDescriptionNamed(QStringLiteral("buildingAudiobook"))->value(QStringLiteral("title")).toString());

    // An unknown scope name opens nothing and gives null, with one message from the lookup and one
    // from the failed start. The scope opened before it stays the current one.
    EXPECT_EQ(c.beginErrorScope(QStringLiteral("noSuchScope")), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("QKErrorController is missing a description for error scope noSuchScope")));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't begin error scope named noSuchScope")));

    // An unknown error name, in contrast, still gives an item, with the name doing duty as title,
    // so that no reported error gets lost.
    const QKErrorItemPtr unknown = c.addErrorNamed(QStringLiteral("noSuchError"), QStringLiteral("why"));
    EXPECT_EQ(unknown->name(), QStringLiteral("noSuchError"));
    EXPECT_EQ(unknown->title(), QStringLiteral("noSuchError"));
    EXPECT_EQ(unknown->details(), QStringLiteral("why"));
    // Without a name the error falls back to the entry called "Unknown Error".
    const QKErrorItemPtr nameless = c.addErrorNamed(QString());
    EXPECT_EQ(nameless->name(), QStringLiteral("Unknown Error"));
    // Both went into the scope that is still open.
    EXPECT_EQ(c.errors().size(), 1);
    EXPECT_EQ(c.errors().first()->errors->size(), 2);
}

TEST(ErrorController, LoggedErrorsWriteTitleAndDetailLines)
{
    LogCapture log;
    Controller c;
    // The two entries differ in the log flag, which decides whether adding the error writes to the
    // log.
    c.addBaseErrors(QVariantMap{{QStringLiteral("loud"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Loud title")}, {QStringLiteral("log"), true}}},
                                {QStringLiteral("quiet"), QVariantMap{{QStringLiteral("title"), QStringLiteral("Quiet title")}}}});
    c.addErrorNamed(QStringLiteral("loud"), QStringLiteral("File:  a\n\nSize:  2"));
    c.addErrorNamed(QStringLiteral("quiet"), QStringLiteral("hidden"));
    // Details are split into lines, the empty one is dropped and the others get a tab in front.
    // Comparing the whole list also proves that the quiet error wrote nothing.
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("Loud title"), QStringLiteral("\tFile:  a"), QStringLiteral("\tSize:  2")}));

    log.clear();
    // The image's pixels are never filled, since the test looks at its size alone.
    const QImage icon(4, 4, QImage::Format_ARGB32);
    const QKErrorItemPtr error = c.addErrorWithTitle(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("D1\nD2"), icon, true);
    // Title and message are written without a tab, and the detail lines follow with one.
    EXPECT_EQ(log.messages(), (QStringList{QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("\tD1"), QStringLiteral("\tD2")}));
    EXPECT_EQ(error->values.value(QStringLiteral("icon")).value<QImage>().size(), QSize(4, 4));
    EXPECT_TRUE(error->values.value(QStringLiteral("log")).toBool());
    EXPECT_EQ(c.errors().first()->title(), QStringLiteral("T"));
    log.clear();
    c.addErrorWithTitle(QStringLiteral("silent"), QString(), QImage(), false);
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST(ErrorController, QueriesLookThroughNestedScopes)
{
    Controller c;
    EXPECT_FALSE(c.hasActualErrors());
    const QKErrorItemPtr outer = c.beginErrorScopeWithTitle(QStringLiteral("outer"));
    c.beginErrorScopeWithTitle(QStringLiteral("inner"));
    // Two scopes are open, but scopes do not count as actual errors however deep they are nested.
    EXPECT_FALSE(c.hasActualErrors());
    EXPECT_FALSE(QKErrorController::errorScopeContainsError(outer));
    // This goes into inner, the scope opened last, yet the questions asked at the top level and of
    // outer must find it.
    c.addErrorNamed(QStringLiteral("fileError"));
    EXPECT_TRUE(c.hasActualErrors());
    EXPECT_TRUE(c.containsErrorNamed(QStringLiteral("fileError")));
    EXPECT_FALSE(c.containsErrorNamed(QStringLiteral("unableToAdd")));
    EXPECT_TRUE(QKErrorController::errorScopeContainsError(outer));
    EXPECT_FALSE(QKErrorController::errorScopeContainsError(nullptr));
    // An error is not a scope, so asking whether it contains an error gives false, as it does for
    // null.
    EXPECT_FALSE(QKErrorController::errorScopeContainsError(c.actualErrors().first()));
    EXPECT_EQ(c.actualErrors(outer).size(), 1);
    c.removeAllErrors();
    EXPECT_FALSE(c.hasActualErrors());
    c.addErrorNamed(QStringLiteral("afterClear"));
    EXPECT_EQ(c.errors().size(), 1); // no scope stays open
}

TEST(ErrorController, SetAndAddErrors)
{
    Controller c;
    c.addErrorNamed(QStringLiteral("old"));
    // Setting replaces the whole list, so the old error is gone. Adding a list then appends it at
    // the end, unlike a single new error, which goes to the front.
    c.setErrors({QKErrorItem::make({{QStringLiteral("title"), QStringLiteral("x")}})});
    c.addErrors({QKErrorItem::make({{QStringLiteral("title"), QStringLiteral("y")}})});
    EXPECT_EQ(titles(c.errors()), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

TEST(ErrorController, MasterErrors)
{
    Controller c;
    // This copy of the built-in master error is compared again at the end, to show that the
    // default has come back.
    const QVariantMap master = *c.masterError();
    EXPECT_TRUE(master.value(QStringLiteral("log")).toBool());
    // The name a person reads, not the program file's lower-case name.
    EXPECT_EQ(master.value(QStringLiteral("title")).toString(), QStringLiteral("Lyrwell encountered the following error(s):"));
    c.setMasterError(QStringLiteral("fileError"));
    EXPECT_EQ(c.masterError()->value(QStringLiteral("name")).toString(), QStringLiteral("fileError"));
    // Choosing an unknown name leaves no master error at all; it does not keep the previous
    // choice.
    c.setMasterError(QStringLiteral("noSuchError"));
    EXPECT_FALSE(c.masterError().has_value());

    // The default belongs to the class, not to c, so a fresh controller is needed to see it.
    QKErrorController::setDefaultMasterError(QVariantMap{{QStringLiteral("title"), QStringLiteral("Custom")}});
    EXPECT_EQ(Controller().masterError()->value(QStringLiteral("title")).toString(), QStringLiteral("Custom"));
    // An empty optional brings back the built-in default. Without this step later tests would see
    // the custom title.
    QKErrorController::setDefaultMasterError(std::nullopt);
    EXPECT_EQ(Controller().masterError(), master);
}

TEST(ErrorController, DefaultIconIsMadeOnTheMainThread)
{
    // The window layer hands in the warning symbol; a small one is drawn at the icon's size.
    QKErrorController::setWarningSymbolSource([] {
        QImage symbol(16, 16, QImage::Format_ARGB32);
        symbol.fill(Qt::yellow);
        return symbol;
    });
    Controller c;
    // The icon is fetched while the source is still installed. The source is removed straight
    // afterwards so that no other test draws from it.
    const QImage icon = c.errorIcon();
    QKErrorController::setWarningSymbolSource({});
    EXPECT_EQ(icon.size(), QSize(64, 64));
    const QImage mine(8, 8, QImage::Format_ARGB32);
    // An icon set by the caller keeps its own size of 8 by 8 and is not brought to 64.
    c.setErrorIcon(mine);
    EXPECT_EQ(c.errorIcon().size(), QSize(8, 8));
}

// --- Report text ----------------------------------------------------------------------------------------

TEST(ErrorReport, OneErrorInANamedScopeHasHeadingTitleMessageAndDetails)
{
    Controller c;
    const QKErrorItemPtr invisible = c.beginInvisibleErrorScope();
    c.beginErrorScope(QStringLiteral("buildingAudiobook"));
    c.addErrorNamed(QStringLiteral("notEnoughDiskSpace"), QStringLiteral("Needed:  2 GB\nFree:  1 GB"));
    // Ending the invisible scope closes the named one inside it as well, so that one needs no call
    // of its own.
    c.endErrorScope(invisible);

    const auto report = c.errorsAsAttributedString();
    const QList<Paragraph> p = paragraphs(*report);
    const auto entry = *c.errorNamed(QStringLiteral("notEnoughDiskSpace"));
    // The six paragraphs are header, scope title, error title, message and two detail lines. The
    // test has to stop here on another count, since the indexes below would run past the end.
    ASSERT_EQ(p.size(), 6) << report->toPlainText().toStdString();
    EXPECT_EQ(p[0].text, headerLine());
    EXPECT_EQ(p[1].text, c.errorScopeDescriptionNamed(QStringLiteral("buildingAudiobook"))->value(QStringLiteral("title")).toString());
    EXPECT_DOUBLE_EQ(p[1].leftMargin, 12); // the invisible scope adds no indent
    EXPECT_DOUBLE_EQ(p[1].textIndent, 0);
    EXPECT_EQ(p[2].text, kMarker + u' ' + entry.value(QStringLiteral("title")).toString());
    EXPECT_DOUBLE_EQ(p[2].leftMargin, 10 + 24 + 4); // wrapped lines align after the marker
    // The marker starts at 24, which is one step of 12 further in than the scope title at 12.
    EXPECT_DOUBLE_EQ(p[2].leftMargin + p[2].textIndent, 24);
    EXPECT_EQ(p[3].text, entry.value(QStringLiteral("message")).toString());
    EXPECT_DOUBLE_EQ(p[3].leftMargin, 38);
    EXPECT_DOUBLE_EQ(p[3].textIndent, 0);
    EXPECT_EQ(p[4].text, QStringLiteral("Needed:  2 GB"));
    // Details stand another 12 to the right of the message: 38 + 12 = 50.
    EXPECT_DOUBLE_EQ(p[4].leftMargin, 50);
    EXPECT_EQ(p[5].text, QStringLiteral("Free:  1 GB"));

    // Fonts: grey header, bold title, slanted details.
    const QTextBlock header = report->begin();
    EXPECT_EQ(header.begin().fragment().charFormat().foreground().color(), QColor(Qt::gray));
    const QTextBlock title = header.next().next();
    // The paragraph is made of three runs with different formats: the marker image, a space and
    // the title. The iterator steps over the first two to reach the title's font.
    QTextBlock::iterator run = title.begin();
    ++run; // past the marker
    ++run; // past the space
    EXPECT_EQ(run.fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(run.fragment().charFormat().font().pixelSize(), 10);
    EXPECT_TRUE(title.next().next().begin().fragment().charFormat().fontItalic());
    EXPECT_TRUE(title.begin().fragment().charFormat().isImageFormat());
    EXPECT_EQ(title.begin().fragment().charFormat().toImageFormat().name(), QKErrorController::errorMarkerImageName());
    const QVariant resource = report->resource(QTextDocument::ImageResource, QUrl(QKErrorController::errorMarkerImageName()));
    // The document may hold the picture as undecoded file data or as a ready image, and either
    // form has to give the same size.
    const QImage marker = resource.typeId() == QMetaType::QByteArray ? QImage::fromData(resource.toByteArray()) : resource.value<QImage>();
    EXPECT_EQ(marker.size(), QSize(10, 10));
    EXPECT_FALSE(report->toPlainText().endsWith(u'\n'));
}

TEST(ErrorReport, TopLevelItemsAreSeparatedByOneEmptyLineAndEmptyScopesVanish)
{
    Controller c;
    // Added in reverse on purpose: newest first means that First comes before Second in the
    // report.
    c.addErrorWithTitle(QStringLiteral("Second"), QString(), QImage(), false);
    c.addErrorWithTitle(QStringLiteral("First"), QString(), QImage(), false);
    const QKErrorItemPtr empty = c.beginErrorScopeWithTitle(QStringLiteral("Empty scope"), QStringLiteral("m"));
    // The outer scope does contain an item, but that item is an empty scope too. A scope's title
    // and message are shown when there is an error somewhere below it.
    c.beginErrorScopeWithTitle(QStringLiteral("Empty inner"));
    c.endErrorScope(empty);
    const QKErrorItemPtr full = c.beginErrorScopeWithTitle(QStringLiteral("Full"), QStringLiteral("Scope message"), QStringLiteral("Scope details"));
    c.addErrorWithTitle(QStringLiteral("Inside"), QStringLiteral("Why"), QImage(), false);
    c.endErrorScope(full);

    const auto report = c.errorsAsAttributedString();
    QStringList texts;
    for (const Paragraph& p : paragraphs(*report))
        texts.append(p.text);
    // The two empty strings in a row come from the separator after Second and the one after the
    // scope without text.
    EXPECT_EQ(texts, (QStringList{headerLine(), kMarker + QStringLiteral(" First"), QString(), kMarker + QStringLiteral(" Second"),
                                  QString(), QString(), QStringLiteral("Full"), QStringLiteral("Scope message"),
                                  QStringLiteral("Scope details"), kMarker + QStringLiteral(" Inside"), QStringLiteral("Why")}));
    // The empty scope gave no text but still stands between its neighbours' separators.
    const QList<Paragraph> p = paragraphs(*report);
    // Index 9 is the error inside Full. Its marker starts at 24, one step below the scope's level.
    EXPECT_DOUBLE_EQ(p[9].leftMargin + p[9].textIndent, 24);
    // Asked for by itself, a scope without errors gives null, not an empty document, so callers
    // have to check the result.
    EXPECT_EQ(QKErrorController::errorAsAttributedString(empty, 12), nullptr);
}

TEST(ErrorReport, AnErrorAloneAsAnItem)
{
    const QKErrorItemPtr error = QKErrorItem::make({{QStringLiteral("title"), QStringLiteral("T")},
                                                    {QStringLiteral("message"), QStringLiteral("M")},
                                                    {QStringLiteral("details"), QStringLiteral("D")}});
    // With indent 0 the marker starts at the left edge and the text at 14, which is the marker's
    // 10 plus a gap of 4. The details move in by 12 to 26.
    const auto text = QKErrorController::errorAsAttributedString(error, 0);
    ASSERT_NE(text, nullptr);
    const QList<Paragraph> p = paragraphs(*text);
    ASSERT_EQ(p.size(), 4); // three paragraphs and the line feed that ends them
    EXPECT_EQ(p[0].text, kMarker + QStringLiteral(" T"));
    EXPECT_DOUBLE_EQ(p[0].leftMargin, 14);
    EXPECT_DOUBLE_EQ(p[0].textIndent, -14);
    EXPECT_DOUBLE_EQ(p[1].leftMargin, 14);
    EXPECT_DOUBLE_EQ(p[2].leftMargin, 26);
    EXPECT_EQ(p[3].text, QString());
}

// Pairs a pinned system version with a phrase that the help text must contain on that version.
class ErrorReportHelpText : public ::testing::TestWithParam<std::pair<platform::OSVersion, const char*>> {};

TEST_P(ErrorReportHelpText, StandsInForAReportWithoutVisibleErrors)
{
    platform::ScopedSystemVersion version(GetParam().first);
    const ScopedReportSettings settings(QStringLiteral("reports@example.org"), QStringLiteral("Example Maker"));
    Controller c;
    // A scope that holds no error leaves the report without visible content, and that is what
    // brings up the help text.
    c.beginErrorScopeWithTitle(QStringLiteral("Nothing below"));
    const auto report = c.errorsAsAttributedString();
    const QString text = report->toPlainText();
    EXPECT_TRUE(text.startsWith(headerLine() + u'\n')) << text.toStdString();
    // The button as the window titles it.
    EXPECT_TRUE(text.contains(QStringLiteral("An unexpected error occurred. Please click the Send to Example Maker... button below")));
    EXPECT_TRUE(text.contains(QStringLiteral("just before the error appeared")));
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().second))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("what ") + platform::Bundle::main().name() + QStringLiteral(" was doing")));
    // This is the placeholder for inserted names, so finding it would mean that one was left
    // unfilled.
    EXPECT_FALSE(text.contains(QStringLiteral("%@")));
    EXPECT_FALSE(text.contains(QStringLiteral("Nothing below")));
    // Only steps this desktop can follow.
    for (const char* absent : {"Finder", "Dock", "Option", "Apple", "log show"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
}

TEST(ErrorReportHelpTextWithoutAddress, NamesNoButtonThatIsNotThere)
{
    const ScopedReportSettings settings(QString(), QStringLiteral("Example Maker"));
    Controller c;
    c.beginErrorScopeWithTitle(QStringLiteral("Nothing below"));
    const QString text = c.errorsAsAttributedString()->toPlainText();
    // Comparing the complete text, not parts of it, makes an extra sentence about sending or log
    // collection fail the test.
    EXPECT_EQ(text, headerLine() + QStringLiteral("\nAn unexpected error occurred."));
}

// 10.12.0 and 10.11.6 stand on either side of the change in wording, so a shifted boundary is
// caught.
INSTANTIATE_TEST_SUITE_P(Versions, ErrorReportHelpText,
                         ::testing::Values(std::make_pair(platform::OSVersion{14, 0, 0}, "Collect Recent Log Messages"),
                                           std::make_pair(platform::OSVersion{10, 12, 0}, "Collect Recent Log Messages"),
                                           std::make_pair(platform::OSVersion{10, 11, 6}, "Go to System Logs Folder")));

// --- File details ---------------------------------------------------------------------------------------

TEST(ErrorDetails, CopyMoveAndItemTexts)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.m4a"));
    // Opening the file for writing and closing it leaves an empty file, so the source exists while
    // the destination does not.
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString destination = dir.filePath(QStringLiteral("missing.m4a"));
    const platform::Error error = platform::Error::make(platform::NSCocoaErrorDomain, 4, QStringLiteral("No such file."));

    // The source is given as a path and the destination as a URL. The call for moving below uses
    // paths for both and must give identical text.
    const QString details = QKErrorController::detailsForCopyItemAt(source, QUrl::fromLocalFile(destination), &error);
    // Blank lines separate the four parts: source, destination, destination folder and the error's
    // own text.
    const QStringList parts = details.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 4) << details.toStdString();
    EXPECT_TRUE(parts[0].startsWith(QStringLiteral("Source:  ") + source + QStringLiteral(" (")));
    EXPECT_TRUE(parts[1].startsWith(QStringLiteral("Destination:  ") + destination + QStringLiteral(" (")));
    // The missing destination shows three dashes in the place where the existing folder shows
    // letters.
    EXPECT_TRUE(parts[1].endsWith(QStringLiteral(") (---)")));
    EXPECT_EQ(parts[2], QStringLiteral("Destination Folder:  ") + dir.path() + QStringLiteral(" (rwa)"));
    EXPECT_EQ(parts[3], QStringLiteral("No such file."));
    EXPECT_EQ(QKErrorController::detailsForMoveItemAt(source, destination, &error), details);

    // Without an error the text ends in the blank line that would have come before the error's
    // description.
    const QString item = QKErrorController::detailsForItemAt(source, nullptr);
    EXPECT_TRUE(item.startsWith(QStringLiteral("File:  ") + source + QStringLiteral(" (")));
    EXPECT_TRUE(item.endsWith(QStringLiteral(")\n\n")));
}

// --- Threads --------------------------------------------------------------------------------------------

TEST(ErrorControllerThreads, EachThreadHasItsOwnControllerAndReachesTheMainThreads)
{
    const auto mainController = QKErrorController::errorControllerForCurrentThread();
    EXPECT_EQ(mainController, QKErrorController::errorControllerForMainThread());
    EXPECT_EQ(mainController, QKErrorController::errorControllerForCurrentThread());
    EXPECT_NE(QKErrorController::sharedErrorController(), mainController);
    // The main thread's controller keeps its errors from one test to the next, so it is emptied
    // before the comparison below.
    QKErrorController::removeAllErrors();

    std::shared_ptr<Controller> workerController;
    std::shared_ptr<Controller> workerSawMain;
    std::weak_ptr<Controller> workerWeak;
    // The worker stores what it sees and the main thread checks it after joining, when the values
    // can be read without a race.
    std::thread worker([&] {
        workerController = QKErrorController::errorControllerForCurrentThread();
        workerSawMain = QKErrorController::errorControllerForMainThread();
        // The static functions act on the controller of the calling thread, so this error must
        // turn up in the worker's controller and not in the main one.
        QKErrorController::addErrorNamed(QStringLiteral("onWorker"));
        workerWeak = workerController;
    });
    worker.join();
    EXPECT_NE(workerController, mainController);
    EXPECT_EQ(workerSawMain, mainController);
    EXPECT_TRUE(workerController->containsErrorNamed(QStringLiteral("onWorker")));
    EXPECT_FALSE(QKErrorController::containsErrorNamed(QStringLiteral("onWorker")));
    // The thread has ended: only this test still holds its controller.
    workerController.reset();
    EXPECT_TRUE(workerWeak.expired());
}

TEST(ErrorControllerThreads, AQThreadsControllerEndsWithTheThread)
{
    QThread thread;
    std::weak_ptr<Controller> weak;
    // No receiver object is given, so the function runs in the thread that emits the signal.
    // QThread emits started from the new thread, which makes this the new thread's controller.
    QObject::connect(&thread, &QThread::started, [&weak] {
        weak = QKErrorController::errorControllerForCurrentThread();
        QKErrorController::addErrorNamed(QStringLiteral("x"));
        QThread::currentThread()->quit();
    });
    thread.start();
    // The weak pointer may be read once the thread has finished, so a timeout here has to end the
    // test.
    ASSERT_TRUE(thread.wait(5000));
    EXPECT_TRUE(weak.expired());
}

// A plain thread that records an error: Qt's object for that thread and the thread's controller both
// go when the thread ends.
TEST(ErrorControllerThreads, APlainThreadsQtObjectAndControllerEndWithTheThread)
{
    QPointer<QThread> qtThread;
    std::weak_ptr<Controller> weak;
    std::thread worker([&] {
        // Qt creates a QThread object on demand for a thread it did not start itself. The QPointer
        // turns null when that object is deleted, which makes its end visible to the test.
        qtThread = QThread::currentThread();
        weak = QKErrorController::errorControllerForCurrentThread();
        QKErrorController::addErrorNamed(QStringLiteral("x"));
    });
    worker.join();
    EXPECT_TRUE(qtThread.isNull());
    EXPECT_TRUE(weak.expired());
}

TEST(ErrorControllerThreads, AWriterThreadRecordsIntoTheMainControllerWhileMainReads)
{
    QKErrorController::removeAllErrors();
    const QKErrorItemPtr invisible = QKErrorController::beginInvisibleErrorScope();
    // Opened on the main controller by the main thread. The writer's errors still land in this
    // scope, because open scopes belong to the controller and not to a thread.
    QKErrorController::beginErrorScope(QStringLiteral("writingAudiobook"));
    constexpr int kCount = 400;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The writer has to fetch the main controller explicitly, since the static functions would
        // record into its own.
        const auto main = QKErrorController::errorControllerForMainThread();
        for (int i = 0; i < kCount; ++i)
            main->addErrorNamed(QStringLiteral("unableToWritePartFile"), QStringLiteral("Part:  %1").arg(i));
        done = true;
    });
    int reads = 0;
    // The second condition guarantees at least one pass even if the writer finishes before the
    // loop begins. Reading the tree and building a report during the writes is the point of the
    // test.
    while (!done || reads == 0) {
        (void)QKErrorController::hasActualErrors();
        (void)QKErrorController::errors();
        (void)QKErrorController::errorControllerForMainThread()->errorsAsAttributedString();
        ++reads;
    }
    writer.join();
    QKErrorController::endErrorScope(invisible);
    const auto errors = QKErrorController::errorControllerForMainThread()->actualErrors();
    // The exact count shows that no error was lost or recorded twice. The first one is number 399,
    // since the newest comes first.
    ASSERT_EQ(errors.size(), kCount);
    EXPECT_EQ(errors.first()->details(), QStringLiteral("Part:  %1").arg(kCount - 1));
    QKErrorController::removeAllErrors();
}

// --- Display --------------------------------------------------------------------------------------------

class ErrorDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stands in for the window layer: it notes the thread, the parent and the report text at
        // the moment of showing, before the controller is emptied.
        QKErrorController::setErrorWindowPresenter([this](Controller& controller, QObject* parent) {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            shownParent = parent;
            shownReport = controller.errorsAsAttributedString()->toPlainText();
            controller.removeAllErrors(); // as the window does when it closes
            ++shown;
        });
    }
    // The presenter holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { QKErrorController::setErrorWindowPresenter({}); }

    std::atomic<int> shown{0};
    bool onMainThread = false;
    QObject* shownParent = nullptr;
    QString shownReport;
};

TEST_F(ErrorDisplay, OnTheMainThreadItShowsAtOnce)
{
    QObject parent;
    // Clears what earlier tests may have left in the main thread's controller, so that the report
    // comes from the one error added next.
    QKErrorController::removeAllErrors();
    QKErrorController::addErrorNamed(QStringLiteral("fileError"));
    QKErrorController::displayErrorsForParentWindow(&parent);
    // No event loop has run between the call and this check, so the presenter was called directly.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(shownParent, &parent);
    EXPECT_TRUE(shownReport.contains(QKErrorController::errorNamed(QStringLiteral("fileError"))->value(QStringLiteral("title")).toString()));
    EXPECT_FALSE(QKErrorController::hasActualErrors());
}

TEST_F(ErrorDisplay, FromAnotherThreadItReturnsAndTheMainThreadShowsLater)
{
    std::shared_ptr<Controller> workerController;
    std::thread worker([&] {
        // Holding the controller here keeps it alive after the thread has ended, so that its
        // contents can be checked at the end.
        workerController = QKErrorController::errorControllerForCurrentThread();
        QKErrorController::addErrorNamed(QStringLiteral("unableToImport"), QStringLiteral("Track:  3"));
        QKErrorController::displayErrorsForParentWindow(nullptr);
    });
    worker.join();
    // The worker is finished, but this thread has not processed its events yet, so nothing may
    // have been shown. The wait below runs the loop and lets the display happen.
    EXPECT_EQ(shown, 0);
    ASSERT_TRUE(waitFor([this] { return shown == 1; }));
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(shownReport.contains(QStringLiteral("Track:  3")));
    EXPECT_FALSE(workerController->hasActualErrors());
}

TEST_F(ErrorDisplay, NothingHappensWhileTheWindowIsUp)
{
    QObject window; // the window layer's window, as the engine sees it
    const auto controller = QKErrorController::errorControllerForCurrentThread();
    controller->addErrorNamed(QStringLiteral("fileError"));
    // While a window is registered, a request to display does nothing and the errors stay in the
    // controller.
    controller->setErrorWindow(&window);
    controller->displayErrorsForParentWindow(nullptr);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(controller->hasActualErrors());
    controller->setErrorWindow(nullptr);
    // The error kept during that time is shown once the window is no longer registered.
    controller->displayErrorsForParentWindow(nullptr, true);
    EXPECT_EQ(shown, 1);
}

// A report's documents find the marker's larger drawings by Qt's @Nx names on a scaled screen, so the
// marker stays sharp there: each is the same picture at two or three times the pixels.
TEST(ErrorReport, TheMarkerHasDrawingsForScaledScreens)
{
    const QString marker = QKErrorController::errorMarkerImageName();
    // The name is split four characters before its end below, which is right for this ending
    // alone.
    ASSERT_TRUE(marker.endsWith(QStringLiteral(".png")));
    const QImage single(marker);
    ASSERT_EQ(single.size(), QSize(10, 10));
    for (const int ratio : {2, 3}) {
        SCOPED_TRACE(ratio);
        const QImage scaled(QString(marker).insert(marker.size() - 4, QStringLiteral("@%1x").arg(ratio)));
        ASSERT_EQ(scaled.size(), QSize(10, 10) * ratio);
        // Same picture: shrunk back to 10 pixels it is close to the single one everywhere.
        const QImage back = scaled.convertToFormat(QImage::Format_ARGB32)
                                .scaled(10, 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage one = single.convertToFormat(QImage::Format_ARGB32);
        int far = 0;
        // Compares the green channel of all 100 pixels and counts those that differ by more than
        // 90 out of 255. Up to four may do so, which leaves room for differences from smooth
        // scaling.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                far += std::abs(qGreen(back.pixel(x, y)) - qGreen(one.pixel(x, y))) > 90 ? 1 : 0;
        EXPECT_LE(far, 4);
    }
}
