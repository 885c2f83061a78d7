// Local wall time follows TZ from the environment.
#include "platform/sys/wall_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

int MinutesOfDay(const std::tm& t) {
    return t.tm_hour * 60 + t.tm_min;
}

// Minutes that local time is ahead of UTC under the zone tz, measured around one LocalNow.
int OffsetUnder(const char* tz) {
    setenv("TZ", tz, 1);
    for (;;) {
        const time_t before = time(nullptr);
        const std::tm local = qvp::LocalNow();
        if (time(nullptr) / 60 != before / 60) {
            continue;  // a minute turned over in between
        }
        std::tm utc{};
        gmtime_r(&before, &utc);
        return ((MinutesOfDay(local) - MinutesOfDay(utc)) % 1440 + 1440) % 1440;
    }
}

TEST(LocalNow, FollowsTimeZoneFromEnvironment) {
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    EXPECT_EQ(OffsetUnder("UTC0"), 0);
    EXPECT_EQ(OffsetUnder("CST-8"), 8 * 60);
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    int ms = -1;
    const std::tm now = qvp::LocalNow(&ms);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 1000);
    EXPECT_GE(now.tm_year, 120);
}

}  // namespace
