// Errors that say a volume is full: the system's ENOSPC and EDQUOT, also under an error that wraps them;
// a file too large for its file system, or a code of the same number in another domain, is not.
#include "platform/core/Error.h"
#include "platform/core/FileManager.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct SpaceCase {
    const char* name;
    platform::Error error;
    bool outOfSpace;
};

void PrintTo(const SpaceCase& c, std::ostream* os) { *os << c.name; }

class OutOfSpace : public ::testing::TestWithParam<SpaceCase> {};

} // namespace

TEST_P(OutOfSpace, OnlyWhereTheSystemSaidTheVolumeHasNoRoom)
{
    EXPECT_EQ(GetParam().error.isOutOfSpace(), GetParam().outOfSpace);
}

INSTANTIATE_TEST_SUITE_P(
    Errors, OutOfSpace,
    ::testing::Values(SpaceCase{"NoSpace", platform::Error::fromErrno(ENOSPC, QStringLiteral("/books/x")), true},
                      SpaceCase{"QuotaSpent", platform::Error::fromErrno(EDQUOT), true},
                      SpaceCase{"UnderAFileError", platform::FileManager::fileError(true, ENOSPC, QStringLiteral("/books/x")), true},
                      SpaceCase{"FileTooLarge", platform::FileManager::fileError(true, EFBIG, QStringLiteral("/books/x")), false},
                      SpaceCase{"OtherFailure", platform::Error::fromErrno(EIO), false},
                      SpaceCase{"SameNumberElsewhere", platform::Error::make(platform::NSCocoaErrorDomain, ENOSPC, QStringLiteral("x")), false}),
    [](const ::testing::TestParamInfo<SpaceCase>& p) { return std::string(p.param.name); });
