// A test thread's allocations made to fail on purpose: the test program's operator new fails the
// nth allocation of the thread that armed it, and only that one. Off unless armed.
#pragma once

namespace qvtest {

// Arms the calling thread: its nth allocation from now (1 = the next) throws std::bad_alloc, or
// gives null through the nothrow forms. 0 disarms.
void FailNthAllocation(unsigned long n);
// Whether the armed failure has happened since the thread was last armed.
bool AllocationFailed();

}  // namespace qvtest
