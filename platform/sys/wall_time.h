// Local wall-clock date and time from the C library, time zone from the environment (TZ).
#pragma once

#include <ctime>

namespace qvp {

// The current local date and time, with milliseconds when ms is given.
std::tm LocalNow(int* ms = nullptr);

}  // namespace qvp
