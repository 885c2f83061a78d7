// The benchmarks' clocks. Ratios compare processor time where the work stays on one thread, so
// that other load on the machine does not skew them the way wall time would.
#pragma once

#include <time.h>

namespace qvbench {

inline double ClockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// This thread's processor seconds.
inline double ThreadSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

// The whole process's processor seconds (every thread).
inline double ProcessSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Monotonic wall seconds, for work spread over threads (<chrono> cannot be compiled with the GBK
// execution character set).
inline double WallSeconds() { return ClockSeconds(CLOCK_MONOTONIC); }

}  // namespace qvbench
