// The report of a call made on a thread that does not own the object.
#include "platform/sys/thread_check.h"

#include <cstdio>
#include <cstdlib>

namespace qvp {

void ReportWrongThread(const char* file, int line, uint32_t owner, uint32_t caller) {
    std::fprintf(stderr, "%s:%d: called on thread %u, owned by thread %u\n", file, line, caller, owner);
    std::fflush(stderr);
    std::abort();
}

}  // namespace qvp
