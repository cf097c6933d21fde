/*
 * Builds small error trees and compares the texts and code searches that come out of them with
 * literal expected values. One table of cases runs through two text functions that must agree, and
 * one set of checks runs through two tables of function pointers, so paired functions cannot drift
 * apart. Two tests pin the system version on either side of 11.3, where underlying errors start to
 * be shown. The table cases with underlying errors pin nothing, so they need a default version of
 * at least 11.3.
 */
#include "foundation/QKErrorParameters.h"
#include "foundation/QKNSErrorAdditions.h"
#include "platform/core/Error.h"
#include "platform/system/SystemVersion.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using platform::Error;

namespace {

const QString kDomain = QStringLiteral("LyrwellTestDomain");

// Leave the reason empty when the underlying errors should show up in the text, because a reason
// hides them.
Error withTexts(const QString& description, const QString& reason = {}, const QList<Error>& underlying = {},
                qint64 code = 1)
{
    return Error::make(kDomain, code, description, reason, underlying);
}

// An error with no description of its own: empty domain and code 0 leave the description empty.
Error reasonOnly(const QString& reason, const QList<Error>& underlying = {})
{
    // The reason goes in as a dictionary entry under its key, and the description key is left out.
    // With an empty reason as well, the text has to come from the underlying errors alone.
    return Error(QString(), 0, {{platform::NSLocalizedFailureReasonErrorKey, reason}}, underlying);
}

struct TextCase {
    const char* name;
    Error error;
    QString expected;
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same namespace
// as TextCase. It makes a failure show the case name.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class ErrorTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorTexts, LocalizedDescriptionAndFailureReason)
{
    EXPECT_EQ(QKNSErrorAdditions::localizedDescriptionAndFailureReason(GetParam().error), GetParam().expected);
}

// Runs the same table through the second function, so a case added below is checked for both.
TEST_P(ErrorTexts, DescriptionAndFailureReasonReadsTheSame)
{
    EXPECT_EQ(QKNSErrorAdditions::descriptionAndFailureReason(GetParam().error), GetParam().expected);
}

// Parts that are present are joined by one blank line, and an absent part must leave no separator
// behind. For Top with First, Because and Second there are four parts and three separators: each
// underlying error gives its description, then its reason, before the next one starts.
INSTANTIATE_TEST_SUITE_P(Cases, ErrorTexts, ::testing::Values(
    TextCase{"description alone, no trailing blank lines", withTexts(QStringLiteral("Could not copy.")),
             QStringLiteral("Could not copy.")},
    TextCase{"description and reason", withTexts(QStringLiteral("Could not copy."), QStringLiteral("Disk full.")),
             QStringLiteral("Could not copy.\n\nDisk full.")},
    TextCase{"reason alone", reasonOnly(QStringLiteral("Disk full.")), QStringLiteral("Disk full.")},
    TextCase{"neither", Error(), QString()},
    TextCase{"underlying errors stand in for a missing reason",
             withTexts(QStringLiteral("Top."), {},
                       {withTexts(QStringLiteral("First."), QStringLiteral("Because.")), withTexts(QStringLiteral("Second."))}),
             QStringLiteral("Top.\n\nFirst.\n\nBecause.\n\nSecond.")},
    TextCase{"a reason hides the underlying errors",
             withTexts(QStringLiteral("Top."), QStringLiteral("Reason."), {withTexts(QStringLiteral("Under."))}),
             QStringLiteral("Top.\n\nReason.")},
    TextCase{"nested underlying errors",
             withTexts(QStringLiteral("Top."), {},
                       {withTexts(QStringLiteral("Middle."), {}, {withTexts(QStringLiteral("Bottom."))})}),
             QStringLiteral("Top.\n\nMiddle.\n\nBottom.")},
    TextCase{"underlying errors without a description of their own",
             reasonOnly(QString(), {withTexts(QStringLiteral("Under."))}), QStringLiteral("Under.")}));

TEST(UnderlyingErrors, DescriptionIsEmptyWithoutUnderlyingErrors)
{
    // Qt treats a null and an empty string as equal, so either answer passes.
    EXPECT_EQ(QKNSErrorAdditions::underlyingErrorsDescription(withTexts(QStringLiteral("Top."))), QString());
}

TEST(UnderlyingErrors, BeforeMacOS11_3TheyAreNotShown)
{
    // The error is built before the version is pinned, so the version has to be looked at when the
    // texts are asked for, not when the error is made.
    const Error error = withTexts(QStringLiteral("Top."), {}, {withTexts(QStringLiteral("Under."), {}, {}, 7)});
    platform::ScopedSystemVersion version({11, 2, 0});
    EXPECT_EQ(QKNSErrorAdditions::underlyingErrorsDescription(error), QString());
    EXPECT_EQ(QKNSErrorAdditions::localizedDescriptionAndFailureReason(error), QStringLiteral("Top."));
    // The search by code obeys the same version limit: code 7 is in the tree, yet nothing is
    // found.
    EXPECT_TRUE(QKNSErrorAdditions::underlyingErrorsWithCode(error, 7).isEmpty());
}

TEST(UnderlyingErrors, FromMacOS11_3TheyAreShown)
{
    const Error error = withTexts(QStringLiteral("Top."), {}, {withTexts(QStringLiteral("Under."), {}, {}, 7)});
    // 11.3.0 is the first version that shows them; together with 11.2.0 above it fixes the
    // boundary.
    platform::ScopedSystemVersion version({11, 3, 0});
    EXPECT_EQ(QKNSErrorAdditions::underlyingErrorsDescription(error), QStringLiteral("Under."));
    EXPECT_EQ(QKNSErrorAdditions::localizedDescriptionAndFailureReason(error), QStringLiteral("Top.\n\nUnder."));
    ASSERT_EQ(QKNSErrorAdditions::underlyingErrorsWithCode(error, 7).size(), 1);
}

TEST(UnderlyingErrors, WithCodeSearchesDepthFirstInAnyDomain)
{
    // The tree is top(2) with children a(1), c(2) and d(3); b(2) lies under a, and e(2), from the
    // POSIX domain, under d.
    const Error b = withTexts(QStringLiteral("B"), {}, {}, 2);
    const Error a = withTexts(QStringLiteral("A"), {}, {b}, 1);
    const Error c = withTexts(QStringLiteral("C"), {}, {}, 2);
    const Error e = Error::make(platform::NSPOSIXErrorDomain, 2, QStringLiteral("E"));
    const Error d = withTexts(QStringLiteral("D"), {}, {e}, 3);
    const Error top = withTexts(QStringLiteral("Top"), {}, {a, c, d}, 2);

    // Since a does not match, the search goes down to b before it reaches c. The top error has
    // code 2 as well but is left out, because the search starts with its underlying errors.
    EXPECT_EQ(QKNSErrorAdditions::underlyingErrorsWithCode(top, 2), (QList<Error>{b, c, e}));
    EXPECT_EQ(QKNSErrorAdditions::underlyingErrorsWithCode(top, 1), (QList<Error>{a}));
    EXPECT_TRUE(QKNSErrorAdditions::underlyingErrorsWithCode(top, 99).isEmpty());
}

TEST(UnderlyingErrors, WithCodeDoesNotSearchBelowAMatch)
{
    // Both errors have code 5. The match on outer ends the descent there, so inner must not appear
    // in the result.
    const Error inner = withTexts(QStringLiteral("Inner"), {}, {}, 5);
    const Error outer = withTexts(QStringLiteral("Outer"), {}, {inner}, 5);
    const Error top = withTexts(QStringLiteral("Top"), {}, {outer}, 1);
    EXPECT_EQ(QKNSErrorAdditions::underlyingErrorsWithCode(top, 5), (QList<Error>{outer}));
}

// The out-parameter functions and their twins must answer alike.
struct ParameterFunctions {
    const char* name;
    // Plain function pointers can hold free functions and static member functions alike, which
    // lets one test body serve both sets.
    Error* (*reset)(Error*);
    QString (*description)(const Error*);
    QString (*localizedDescription)(const Error*);
    QString (*localizedDescriptionAndFailureReason)(const Error*);
};

void PrintTo(const ParameterFunctions& f, std::ostream* os)
{
    *os << f.name;
}

class ErrorParameters : public ::testing::TestWithParam<ParameterFunctions> {};

TEST_P(ErrorParameters, ResetClearsAGivenParameterAndAnswersIt)
{
    // The error starts out with a text, so that being null afterwards proves the reset did
    // something.
    Error error = withTexts(QStringLiteral("Old."));
    EXPECT_EQ(GetParam().reset(&error), &error);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(GetParam().reset(nullptr), nullptr);
}

TEST_P(ErrorParameters, AbsentParameterOrErrorGivesEmptyTexts)
{
    const Error none;
    // The cast gives both list elements the same type; a bare nullptr beside &none would not let
    // the compiler deduce one.
    for (const Error* parameter : {static_cast<const Error*>(nullptr), &none}) {
        EXPECT_EQ(GetParam().description(parameter), QString());
        EXPECT_EQ(GetParam().localizedDescription(parameter), QString());
        EXPECT_EQ(GetParam().localizedDescriptionAndFailureReason(parameter), QString());
    }
}

TEST_P(ErrorParameters, GivenErrorGivesItsTexts)
{
    const Error error = withTexts(QStringLiteral("Could not read."), QStringLiteral("No permission."));
    EXPECT_EQ(GetParam().description(&error), QStringLiteral("Could not read."));
    EXPECT_EQ(GetParam().localizedDescription(&error), QStringLiteral("Could not read."));
    EXPECT_EQ(GetParam().localizedDescriptionAndFailureReason(&error),
              QStringLiteral("Could not read.\n\nNo permission."));
}

// The pointers must stand in the order of the struct's fields. The three text functions share one
// signature, so the compiler would accept two of them swapped.
INSTANTIATE_TEST_SUITE_P(Both, ErrorParameters, ::testing::Values(
    ParameterFunctions{"functions", QKResetErrorParameter, QKErrorParameterDescription,
                       QKErrorParameterLocalizedDescription, QKErrorParameterLocalizedDescriptionAndFailureReason},
    ParameterFunctions{"class twins", QKNSErrorAdditions::resetErrorParameter,
                       QKNSErrorAdditions::errorParameterDescription,
                       QKNSErrorAdditions::errorParameterLocalizedDescription,
                       QKNSErrorAdditions::errorParameterLocalizedDescriptionAndFailureReason}));

} // namespace
