// Local wall time through the C library; the time zone follows TZ as the environment sets it.
#include "platform/sys/wall_time.h"

#include <mutex>

namespace qvp {

namespace {
// The C library guards its zone state with a lock the thread checker cannot see; ours makes
// the serialisation visible and costs nothing next to the conversion.
std::mutex g_zone_mutex;
}  // namespace

std::tm LocalNow(int* ms) {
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
