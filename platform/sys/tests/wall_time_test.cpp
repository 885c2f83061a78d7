// Local wall time follows TZ from the environment.
#include "platform/sys/wall_time.h"

#include "platform/sys/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
    // Back again: a zone is followed on each change, not only the first.
    EXPECT_EQ(OffsetUnder("UTC0"), 0);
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

// The user's conventions come from the environment's locale names; one that is not installed,
// or none, gives the C conventions rather than nothing.
TEST(FormatUserDateTime, FollowsTheEnvironmentsLocaleAndFallsBackToC) {
    std::tm when{};
    when.tm_year = 2026 - 1900, when.tm_mon = 11, when.tm_mday = 14;
    when.tm_hour = 9, when.tm_min = 5, when.tm_sec = 7;
    struct Saved {
        std::string name, value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(name);
        saved.push_back({name, v ? v : "", v != nullptr});
    }
    struct Case {
        const char* lc_all;
        const char* want;
    };
    std::vector<Case> cases = {{"C", "12/14/26 09:05:07"},
                               {"C.UTF-8", "12/14/26 09:05:07"},
                               {"xx_NOT_INSTALLED.UTF-8", "12/14/26 09:05:07"},
                               {"", "12/14/26 09:05:07"}};
    // Real conventions from locales compiled into a scratch folder, in both character sets a
    // Chinese user may run: the program shows GBK either way.
    qvp::testing::TempDir locales;
    setenv("LOCPATH", locales.path().c_str(), 1);
    bool compiled = true;
    for (const char* charset : {"UTF-8", "GBK"}) {
        const std::string command = "localedef -i zh_CN -f " + std::string(charset) + " '" + locales.path() +
                                    "/zh_CN." + charset + "' >/dev/null 2>&1";
        compiled = compiled && std::system(command.c_str()) == 0;
    }
    if (compiled) {
        cases.push_back({"zh_CN.UTF-8", "2026年12月14日 09时05分07秒"});
        cases.push_back({"zh_CN.GBK", "2026年12月14日 09时05分07秒"});
    } else {
        ADD_FAILURE() << "localedef could not compile zh_CN (the locales package is missing)";
    }
    for (const Case& c : cases) {
        unsetenv("LC_TIME");
        unsetenv("LANG");
        setenv("LC_ALL", c.lc_all, 1);
        EXPECT_EQ(qvp::FormatUserDateTime(when), c.want) << "LC_ALL=" << c.lc_all;
    }
    unsetenv("LOCPATH");
    for (const Saved& s : saved) {
        if (s.set)
            setenv(s.name.c_str(), s.value.c_str(), 1);
        else
            unsetenv(s.name.c_str());
    }
}
