// Replaces the global operator new family (forwarding to malloc) to record the largest
// request. All variants are replaced so that sanitizer runtimes do not route around them.
#include "tests/fuzz/alloc_cap.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/replaced_new.h"

namespace {

std::atomic<std::size_t> g_largest{0};

}  // namespace

namespace fuzz_alloc {

void reset() {
    g_largest.store(0, std::memory_order_relaxed);
}
std::size_t largest() {
    return g_largest.load(std::memory_order_relaxed);
}

}  // namespace fuzz_alloc

void* qvtest::ReplacedNewOrNull(std::size_t n) noexcept {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    return std::malloc(n);
}

void* qvtest::ReplacedNew(std::size_t n) {
    void* p = ReplacedNewOrNull(n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
