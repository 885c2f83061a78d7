// Replaces the global operator new family (forwarding to malloc) to record the largest
// request. All variants are replaced so that sanitizer runtimes do not route around them.
#include "tests/fuzz/alloc_cap.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_largest{0};

void* take(std::size_t n) noexcept {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
    }
    return std::malloc(n == 0 ? 1 : n);
}

void* take_or_throw(std::size_t n) {
    void* p = take(n);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

namespace fuzz_alloc {

void reset() {
    g_largest.store(0, std::memory_order_relaxed);
}
std::size_t largest() {
    return g_largest.load(std::memory_order_relaxed);
}

}  // namespace fuzz_alloc

void* operator new(std::size_t n) {
    return take_or_throw(n);
}
void* operator new[](std::size_t n) {
    return take_or_throw(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return take(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return take(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
