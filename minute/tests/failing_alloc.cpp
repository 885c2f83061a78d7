// The test program's replacement of the plain and array forms of operator new and delete: all go
// to malloc and free, so the sanitizers' allocator still sees and checks every block. The aligned
// forms are left to the runtime, which pairs them among themselves.
#include "minute/tests/failing_alloc.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread, so that the peer's reader and the feed's threads never see a failure.
thread_local unsigned long t_countdown = 0;
thread_local bool t_failed = false;

bool FailThisAllocation() {
    if (t_countdown == 0 || --t_countdown != 0)
        return false;
    t_failed = true;
    return true;
}

void* AllocateForTest(std::size_t size) {
    if (FailThisAllocation())
        throw std::bad_alloc();
    void* p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* AllocateForTestOrNull(std::size_t size) noexcept {
    if (FailThisAllocation())
        return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

namespace minutetest {

void FailNthAllocation(unsigned long n) {
    t_countdown = n;
    t_failed = false;
}

bool AllocationFailed() {
    return t_failed;
}

}  // namespace minutetest

void* operator new(std::size_t size) {
    return AllocateForTest(size);
}
void* operator new[](std::size_t size) {
    return AllocateForTest(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateForTestOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateForTestOrNull(size);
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
