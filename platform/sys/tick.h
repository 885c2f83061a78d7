// The platform's monotonic millisecond tick. Everything that measures elapsed time reads
// it; tests swap in a hand-driven clock.
#pragma once

#include "platform/sys/platform_export.h"

#include <cstdint>

// Milliseconds since an arbitrary start, 32 bits, wrapping like the original tick count.
QV_PLATFORM_API uint32_t GetTickCount();

namespace qvp {

// A clock that only moves when a test advances it. While one is installed, GetTickCount
// answers its value; uninstall restores the real clock.
class QV_PLATFORM_API TestClock {
public:
    explicit TestClock(uint32_t start = 0);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void advance(uint32_t ms);
    void set(uint32_t now);
    uint32_t now() const;
};

// Milliseconds of CLOCK_MONOTONIC, 64 bits, whatever test clock is installed: for waits that
// block in the kernel, where only real time passes.
QV_PLATFORM_API int64_t RealMonotonicMs();

// Milliseconds from `since` to now, correct across one wrap of the tick.
inline uint32_t TickElapsed(uint32_t since, uint32_t now) {
    return now - since;
}

}  // namespace qvp
