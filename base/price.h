// Prices as scaled 32-bit integers (price x 10^digits, digits 0 to 4 given by the caller's
// market or column) and their conversions to and from floating point and text.
#pragma once

#include "base/core_export.h"

#include <cstdint>
#include <string>

namespace qvb {

using tagSPRICE = int32_t;

// Rounds halves away from zero; qv_except 3 when the rounded value leaves 32 bits (or is
// not a number). Digits outside 0..4 give 0.
QV_CORE_API tagSPRICE price_from_double(double value, int digits);
// Digits outside 0..4 give 0.
QV_CORE_API double price_to_double(tagSPRICE price, int digits);
// "-0.05" for -5 at two digits, "23.4500" for 234500 at four; digits outside 0..4 give "".
QV_CORE_API std::string price_to_string(tagSPRICE price, int digits);

}  // namespace qvb
