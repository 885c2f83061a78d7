// Local wall-clock date and time from the C library, time zone from the environment (TZ).
#pragma once

#include "platform/sys/platform_export.h"

#include <ctime>

namespace qvp {

// The current local date and time, with milliseconds when ms is given.
QV_PLATFORM_API std::tm LocalNow(int* ms = nullptr);

}  // namespace qvp
