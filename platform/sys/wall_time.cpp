// Local wall time through the C library; the time zone follows TZ as the environment sets it.
#include "platform/sys/wall_time.h"

namespace qvp {

std::tm LocalNow(int* ms) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // localtime_r need not look at TZ again; tzset makes a changed TZ count.
    tzset();
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    if (ms != nullptr) {
        *ms = static_cast<int>(now.tv_nsec / 1000000);
    }
    return local;
}

}  // namespace qvp
