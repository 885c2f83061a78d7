// The platform's line for faults of its callers: the program's sink, or standard error.
#include "platform/sys/fault_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace qvp {
namespace {

std::atomic<FaultSink> g_sink{nullptr};

}  // namespace

void SetFaultSink(FaultSink sink) {
    g_sink.store(sink, std::memory_order_release);
}

void LogFault(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (FaultSink sink = g_sink.load(std::memory_order_acquire))
        sink(line);
    else
        std::fprintf(stderr, "qvp: %s\n", line);
}

}  // namespace qvp
