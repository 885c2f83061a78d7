// Local wall time through the C library; the time zone follows TZ as the environment sets it.
#include "platform/sys/wall_time.h"

#include <mutex>

namespace qvp {

namespace {
// The C library guards its zone state with a lock the thread checker cannot see; ours makes
// the serialisation visible and costs nothing next to the conversion.
std::mutex g_zone_mutex;
// Guarded by g_zone_mutex: the fixed time of a test, when one is installed.
bool g_wall_fixed = false;
std::tm g_wall_fixed_time{};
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
    // localtime_r need not look at TZ again; tzset makes a changed TZ count.
    std::tm local{};
    {
        std::lock_guard<std::mutex> lock(g_zone_mutex);
        tzset();
        localtime_r(&now.tv_sec, &local);
    }
    if (ms != nullptr) {
        *ms = static_cast<int>(now.tv_nsec / 1000000);
    }
    return local;
}

}  // namespace qvp
