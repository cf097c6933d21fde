// An action's error scopes opened by one object: what fails inside lands in the named scope under an
// invisible one, and both close on every way out of the action, once.
#include "foundation/QKErrorScope.h"

#include <gtest/gtest.h>

namespace {

QStringList names(const QList<QKErrorItemPtr>& items)
{
    QStringList out;
    for (const QKErrorItemPtr& item : items)
        out.append(item->isInvisibleScope() ? QStringLiteral("(invisible)") : item->name().isEmpty() ? item->title() : item->name());
    return out;
}

// Fails inside its scope; ends early, or closes the scope and reports once more outside it.
void action(bool endEarly)
{
    QKErrorScope scope(QStringLiteral("writingAudiobook"));
    QKErrorController::addErrorNamed(QStringLiteral("unableToWritePartFile"));
    if (endEarly)
        return;
    scope.close();
    QKErrorController::addErrorNamed(QStringLiteral("projectFilesMissing"));
}

class ErrorScope : public ::testing::TestWithParam<bool> {};

} // namespace

TEST_P(ErrorScope, ErrorsInsideLandInTheNamedScopeAndTheScopesCloseOnEveryWayOut)
{
    const bool endEarly = GetParam();
    QKErrorController::removeAllErrors();
    const QKErrorItemPtr outer = QKErrorController::beginErrorScopeWithTitle(QStringLiteral("outer"));
    action(endEarly);
    // The caller's scope is still open: closing twice (close() and the end of the object) closed only
    // the action's own scopes.
    QKErrorController::addErrorNamed(QStringLiteral("unableToOpenProjectFile"));
    QKErrorController::endErrorScope(outer);

    const QList<QKErrorItemPtr> top = QKErrorController::errors();
    ASSERT_EQ(top.size(), 1);
    const QList<QKErrorItemPtr> inOuter = *top.first()->errors;
    const QStringList expected = endEarly
        ? QStringList{QStringLiteral("unableToOpenProjectFile"), QStringLiteral("(invisible)")}
        : QStringList{QStringLiteral("unableToOpenProjectFile"), QStringLiteral("projectFilesMissing"), QStringLiteral("(invisible)")};
    EXPECT_EQ(names(inOuter), expected);
    const QList<QKErrorItemPtr> inInvisible = *inOuter.last()->errors;
    const std::optional<QVariantMap> named = QKErrorController::errorScopeNamed(QStringLiteral("writingAudiobook"));
    ASSERT_TRUE(named);
    EXPECT_EQ(names(inInvisible), QStringList{named->value(QStringLiteral("title")).toString()});
    EXPECT_EQ(names(*inInvisible.first()->errors), QStringList{QStringLiteral("unableToWritePartFile")});
    QKErrorController::removeAllErrors();
}

INSTANTIATE_TEST_SUITE_P(Ways, ErrorScope, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return std::string(param.param ? "EndingEarly" : "ClosingFirst");
                         });
