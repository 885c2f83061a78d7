// The one conversion of a series value to a whole number: truncation toward zero that never
// overflows (NaN gives 0; infinities and the no-value mark clamp to the 64-bit range).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

inline int64_t TruncToInt64(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 9223372036854775808.0) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v <= -9223372036854775808.0) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(v);
}
