// CQVTraceExecTime: a named execution timer on the platform tick; its output does nothing.
#pragma once

#include "util/util_export.h"

#include <cstdint>
#include <string>

class QV_UTIL_API CQVTraceExecTime {
public:
    CQVTraceExecTime(const std::string& name, int enabled);
    void Start();
    void Output() {}

private:
    std::string m_name;
    uint32_t m_start = 0;  // GetTickCount() at Start
    int m_enabled;
};
