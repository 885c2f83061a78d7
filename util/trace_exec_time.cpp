// CQVTraceExecTime: the start is a platform tick, never processor time.
#include "util/trace_exec_time.h"

#include "platform/sys/tick.h"

CQVTraceExecTime::CQVTraceExecTime(const std::string& name, int enabled) : m_name(name), m_enabled(enabled) {
    if (m_enabled) {
        Start();
    }
}

void CQVTraceExecTime::Start() {
    m_start = GetTickCount();
}
