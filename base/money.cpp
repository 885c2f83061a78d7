// SMoney conversions, checks and rounding.
#include "base/money.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>

#include "base/fstr.h"
#include "base/qv_except.h"

namespace qvb {

namespace {

constexpr int64_t kMaxInteger = 922337203685477;
constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000};

double parse_whole_number(const char* text) {
    if (text == nullptr) {
        throw qv_except(QVE_BADARG);
    }
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (*end != '\0') {
        throw qv_except(QVE_BADARG);
    }
    return value;
}

}  // namespace

SMoney::SMoney(const char* text) {
    set_double(parse_whole_number(text));
}

SMoney::SMoney(const char16_t* text) {
    if (text == nullptr) {
        throw qv_except(QVE_BADARG);
    }
    // A number is ASCII; any other character stays in place as something left over.
    std::string narrow;
    for (const char16_t* p = text; *p != 0; ++p) {
        narrow.push_back(*p < 0x80 ? static_cast<char>(*p) : '\x7F');
    }
    set_double(parse_whole_number(narrow.c_str()));
}

void SMoney::set_double(double value) {
    double b = value >= 0 ? value * kScale + 0.5 : value * kScale - 0.5;
    // |b| < 2^63 before the conversion, which is undefined outside it; NaN fails as well.
    if (!(std::fabs(b) < 9223372036854775808.0)) {
        throw qv_except(QVE_OVERFLOW);
    }
    m_cy.int64 = static_cast<int64_t>(b);
}

void SMoney::SetValue(int64_t integer, int16_t fraction) {
    if ((integer > 0 && fraction < 0) || (integer < 0 && fraction > 0)) {
        throw qv_except(QVE_MONEYSIGN);
    }
    if (integer > kMaxInteger || integer < -kMaxInteger || fraction > 9999 || fraction < -9999) {
        throw qv_except(QVE_BADARG);
    }
    if ((integer == -kMaxInteger && fraction < -5808) || (integer == kMaxInteger && fraction > 5807)) {
        throw qv_except(QVE_MONEYRANGE);
    }
    m_cy.int64 = integer * kScale + fraction;
}

void SMoney::Round(int decimals) {
    if (decimals < 0 || decimals > 4) {
        throw qv_except(QVE_BADARG);
    }
    if (decimals == 4) {
        return;
    }
    int64_t p = kPow10[4 - decimals];
    int64_t half = m_cy.int64 < 0 ? -p / 2 : p / 2;
    int64_t shifted = 0;
    if (__builtin_add_overflow(m_cy.int64, half, &shifted)) {
        throw qv_except(QVE_OVERFLOW);
    }
    // shifted / p * p never exceeds |shifted|, so only the addition can overflow.
    m_cy.int64 = shifted / p * p;
}

std::string SMoney::toString() const {
    int64_t integer = m_cy.int64 / kScale;
    int64_t fraction = m_cy.int64 % kScale;
    return fstr_format("%s%" PRId64 ".%04" PRId64, m_cy.int64 < 0 ? "-" : "",
                       integer < 0 ? -integer : integer, fraction < 0 ? -fraction : fraction);
}

std::u16string SMoney::toWideString() const {
    std::string text = toString();
    return std::u16string(text.begin(), text.end());
}

SMoney operator/(const SMoney& a, int b) {
    if (b == 0) {
        throw qv_except(QVE_BADARG);
    }
    // The one quotient that overflows wraps like the other operators.
    if (a.m_cy.int64 == INT64_MIN && b == -1) {
        return a;
    }
    return SMoney::raw(a.m_cy.int64 / b);
}

}  // namespace qvb
