// Local wall-clock date and time from the C library, time zone from the environment (TZ).
#pragma once

#include "platform/sys/platform_export.h"

#include <ctime>
#include <string>

namespace qvp {

// The current local date and time, with milliseconds when ms is given.
QV_PLATFORM_API std::tm LocalNow(int* ms = nullptr);

// `when` as the user's conventions write a date and a time (the locale the environment names
// for LC_TIME, the C conventions when it names none or one not installed), in GBK.
QV_PLATFORM_API std::string FormatUserDateTime(const std::tm& when);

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
