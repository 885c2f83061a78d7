// The test program's operator new, failing on request.
#include "tests/support/failing_alloc.h"

#include <cstdlib>
#include <new>

#include "tests/support/replaced_new.h"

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

}  // namespace

namespace qvtest {

void FailNthAllocation(unsigned long n) {
    t_countdown = n;
    t_failed = false;
}

bool AllocationFailed() {
    return t_failed;
}

}  // namespace qvtest

void* qvtest::ReplacedNew(std::size_t n) {
    void* p = FailThisAllocation() ? nullptr : std::malloc(n);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* qvtest::ReplacedNewOrNull(std::size_t n) noexcept {
    return FailThisAllocation() ? nullptr : std::malloc(n);
}
