// Price conversions; pure functions.
#include "base/price.h"

#include <cinttypes>

#include "base/fstr.h"
#include "base/qv_except.h"

namespace qvb {

namespace {

constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
constexpr int64_t kIntScale[] = {1, 10, 100, 1000, 10000};

bool digits_ok(int digits) {
    return digits >= 0 && digits <= 4;
}

}  // namespace

tagSPRICE price_from_double(double value, int digits) {
    if (!digits_ok(digits)) {
        return 0;
    }
    double b = value >= 0 ? value * kScale[digits] + 0.5 : value * kScale[digits] - 0.5;
    // The bound applies to the value after truncation: 2147483647.5 still truncates to
    // 2147483647. Written so that NaN fails too.
    if (!(b > -2147483649.0 && b < 2147483648.0)) {
        throw qv_except(QVE_OVERFLOW);
    }
    return static_cast<tagSPRICE>(b);
}

double price_to_double(tagSPRICE price, int digits) {
    if (!digits_ok(digits)) {
        return 0;
    }
    return digits == 0 ? static_cast<double>(price) : price / kScale[digits];
}

std::string price_to_string(tagSPRICE price, int digits) {
    if (!digits_ok(digits)) {
        return std::string();
    }
    // 64 bits so that the magnitude of INT32_MIN fits.
    int64_t v = price;
    const char* sign = v < 0 ? "-" : "";
    int64_t magnitude = v < 0 ? -v : v;
    if (digits == 0) {
        return fstr_format("%s%" PRId64, sign, magnitude);
    }
    return fstr_format("%s%" PRId64 ".%0*" PRId64, sign, magnitude / kIntScale[digits], digits,
                       magnitude % kIntScale[digits]);
}

}  // namespace qvb
