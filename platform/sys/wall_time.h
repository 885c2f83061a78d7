// Local wall-clock date and time from the C library, time zone from the environment (TZ).
#pragma once

#include "platform/sys/platform_export.h"

#include <ctime>

namespace qvp {

// The current local date and time, with milliseconds when ms is given.
QV_PLATFORM_API std::tm LocalNow(int* ms = nullptr);

// A fixed local time that LocalNow answers (milliseconds 0) while the object lives, for tests
// of what a window shows at a given time. One at a time.
class QV_PLATFORM_API TestWallTime {
public:
    explicit TestWallTime(const std::tm& now);
    ~TestWallTime();
    TestWallTime(const TestWallTime&) = delete;
    TestWallTime& operator=(const TestWallTime&) = delete;
    void set(const std::tm& now);
};

}  // namespace qvp
