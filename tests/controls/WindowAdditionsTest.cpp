#include "controls/QKNSWindowAdditions.h"

#include <gtest/gtest.h>
#include <thread>

using namespace QKNSWindowAdditions;

TEST(TitlebarHeight, MeasuredOnceAndKept)
{
    const double first = defaultTitlebarHeight();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 100);
    EXPECT_EQ(defaultTitlebarHeight(), first);
}

TEST(TitlebarHeight, OffTheMainThreadNoWindowIsMade)
{
    double seen = -1;
    std::thread worker([&] { seen = defaultTitlebarHeight(); });
    worker.join();
    EXPECT_EQ(seen, 0);
}
