// Monotonic tick on CLOCK_MONOTONIC, with an optional test clock installed over it.
#include "platform/sys/tick.h"

#include <atomic>
#include <ctime>

namespace {

// Serves a millisecond tick from CLOCK_MONOTONIC, or from a process-wide counter while a test
// clock is installed; every TestClock shares that one counter and flag.
std::atomic<bool> g_test_clock_on{false};
std::atomic<uint32_t> g_test_now{0};

}  // namespace

uint32_t GetTickCount() {
    if (g_test_clock_on.load(std::memory_order_acquire)) {
        return g_test_now.load(std::memory_order_acquire);
    }
    // Keeps the low 32 bits: 4294967297 ms reads as 1.
    return static_cast<uint32_t>(qvp::RealMonotonicMs());
}

namespace qvp {

int64_t RealMonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TestClock::TestClock(uint32_t start) {
    // Stored before the flag, so a reader that sees the flag set also sees this start.
    g_test_now.store(start, std::memory_order_release);
    g_test_clock_on.store(true, std::memory_order_release);
}

TestClock::~TestClock() {
    g_test_clock_on.store(false, std::memory_order_release);
}

void TestClock::advance(uint32_t ms) {
    // Wraps like the real tick: 4294967295 advanced by 2 gives 1.
    g_test_now.fetch_add(ms, std::memory_order_acq_rel);
}

void TestClock::set(uint32_t now) {
    g_test_now.store(now, std::memory_order_release);
}

uint32_t TestClock::now() const {
    return g_test_now.load(std::memory_order_acquire);
}

}  // namespace qvp
