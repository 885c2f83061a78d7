// Local wall time through the C library; the time zone follows TZ as the environment sets it.
#include "platform/sys/wall_time.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <mutex>

#include "platform/sys/codepage.h"

namespace qvp {

namespace {
// The C library guards its zone state with a lock the thread checker cannot see; ours makes
// the serialisation visible and costs nothing next to the conversion.
std::mutex g_zone_mutex;
// Guarded by g_zone_mutex: the fixed time of a test, when one is installed.
bool g_wall_fixed = false;
std::tm g_wall_fixed_time{};
// Guarded by g_zone_mutex: TZ as the last tzset saw it. tzset looks at the zone file again on
// every call, a system call each time, so it runs only when TZ has changed.
bool g_zone_read = false;
bool g_zone_has_tz = false;
std::string g_zone_tz;

void FollowZone() {
    const char* tz = getenv("TZ");
    if (g_zone_read && g_zone_has_tz == (tz != nullptr) && (tz == nullptr || g_zone_tz == tz))
        return;
    tzset();
    g_zone_read = true;
    g_zone_has_tz = tz != nullptr;
    g_zone_tz = tz != nullptr ? tz : "";
}
}  // namespace

TestWallTime::TestWallTime(const std::tm& now) {
    set(now);
}

TestWallTime::~TestWallTime() {
    std::lock_guard<std::mutex> lock(g_zone_mutex);
    g_wall_fixed = false;
}

void TestWallTime::set(const std::tm& now) {
    std::lock_guard<std::mutex> lock(g_zone_mutex);
    g_wall_fixed = true;
    g_wall_fixed_time = now;
}

std::tm LocalNow(int* ms) {
    {
        std::lock_guard<std::mutex> lock(g_zone_mutex);
        if (g_wall_fixed) {
            if (ms != nullptr)
                *ms = 0;
            return g_wall_fixed_time;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r need not look at TZ again; a changed TZ counts through FollowZone.
    std::tm local{};
    {
        std::lock_guard<std::mutex> lock(g_zone_mutex);
        FollowZone();
        localtime_r(&now.tv_sec, &local);
    }
    if (ms != nullptr) {
        *ms = static_cast<int>(now.tv_nsec / 1000000);
    }
    return local;
}

std::string FormatUserDateTime(const std::tm& when) {
    auto format = [&when](locale_t locale) {
        char text[128];
        const size_t length = strftime_l(text, sizeof text, "%x %X", &when, locale);
        return std::string(text, length);
    };
    locale_t user = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    std::string text;
    if (user) {
        text = format(user);
        const std::string codeset = nl_langinfo_l(CODESET, user);
        freelocale(user);
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
        if (codeset == "UTF-8")
            text = Utf8ToGbk(text);
        else if (!ascii && codeset != "GBK" && codeset != "GB18030" && codeset != "GB2312")
            text.clear();  // a character set the program cannot show: the C conventions below
    }
    if (text.empty()) {
        if (const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
            text = format(c_locale);
            freelocale(c_locale);
        }
    }
    return text;
}

}  // namespace qvp
