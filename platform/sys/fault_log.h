// Faults the platform finds in the way it is used (a drawing object deleted while a DC holds
// it, a handle selected after it was freed): one line each to the sink the program sets, its
// main log, or to standard error while none is set. Any thread.
#pragma once

#include "platform/sys/platform_export.h"

namespace qvp {

// Takes one line, without its line break. Called on the thread that found the fault.
using FaultSink = void (*)(const char* line);

// Null puts standard error back. The sink must stay callable until it is replaced.
QV_PLATFORM_API void SetFaultSink(FaultSink sink);

QV_PLATFORM_API void LogFault(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qvp
