// Money amounts: a signed 64-bit integer with four implied decimals (tagSCURRENCY) and its
// arithmetic class SMoney, with the rounding and range rules every stored amount follows.
#pragma once

#include "base/core_export.h"

#include <cstdint>
#include <string>

namespace qvb {

// The raw value is amount x 10^4.
struct QV_CORE_API tagSCURRENCY {
    int64_t int64 = 0;
};

class QV_CORE_API SMoney {
public:
    SMoney() = default;
    // Whole amounts.
    SMoney(char value) : SMoney(static_cast<int32_t>(value)) {}
    SMoney(int16_t value) : SMoney(static_cast<int32_t>(value)) {}
    SMoney(int32_t value) { m_cy.int64 = static_cast<int64_t>(value) * kScale; }
    SMoney(uint8_t value) : SMoney(static_cast<uint32_t>(value)) {}
    SMoney(uint16_t value) : SMoney(static_cast<uint32_t>(value)) {}
    SMoney(uint32_t value) { m_cy.int64 = static_cast<int64_t>(value) * kScale; }
    // Rounded half away from zero; qv_except 3 when out of the 64-bit range.
    SMoney(float value) { set_double(value); }
    SMoney(double value) { set_double(value); }
    SMoney(int64_t integer, int16_t fraction) { SetValue(integer, fraction); }
    // The whole text must be a number; otherwise (or null) qv_except 2.
    explicit SMoney(const char* text);
    explicit SMoney(const char16_t* text);
    SMoney(const tagSCURRENCY& raw) : m_cy(raw) {}

    // Integer part and fraction in ten-thousandths, of the same sign (qv_except 5 if not),
    // |integer| <= 922337203685477 and |fraction| <= 9999 (qv_except 2), and inside the
    // 64-bit range at the extremes (qv_except 4).
    void SetValue(int64_t integer, int16_t fraction);

    operator double() const { return static_cast<double>(m_cy.int64) / kScale; }
    // Truncated toward zero.
    int64_t GetInteger() const { return m_cy.int64 / kScale; }
    // With the sign of the value.
    int16_t GetFraction() const { return static_cast<int16_t>(m_cy.int64 % kScale); }
    tagSCURRENCY* GetCurrencyPtr() { return &m_cy; }
    operator tagSCURRENCY&() { return m_cy; }
    operator const tagSCURRENCY&() const { return m_cy; }

    // Rounds to 0..4 decimals, halves away from zero; qv_except 2 for other counts and
    // qv_except 3 when the rounded amount would leave the 64-bit range.
    void Round(int decimals);
    // "12.5000", "-0.0005".
    std::string toString() const;
    std::u16string toWideString() const;

    friend bool operator==(const SMoney& a, const SMoney& b) { return a.m_cy.int64 == b.m_cy.int64; }
    friend auto operator<=>(const SMoney& a, const SMoney& b) { return a.m_cy.int64 <=> b.m_cy.int64; }

    // Integer arithmetic on the raw values, wrapping on overflow.
    friend SMoney operator+(const SMoney& a, const SMoney& b) {
        return raw(wrap_add(a.m_cy.int64, b.m_cy.int64));
    }
    friend SMoney operator-(const SMoney& a, const SMoney& b) {
        return raw(wrap_sub(a.m_cy.int64, b.m_cy.int64));
    }
    SMoney operator-() const { return raw(wrap_sub(0, m_cy.int64)); }
    SMoney& operator+=(const SMoney& b) { return *this = *this + b; }
    SMoney& operator-=(const SMoney& b) { return *this = *this - b; }
    // Raw value times the integer, wrapping.
    friend SMoney operator*(const SMoney& a, int b) { return raw(wrap_mul(a.m_cy.int64, b)); }
    SMoney& operator*=(int b) { return *this = *this * b; }
    // The amount times b, converted back as from a double.
    friend SMoney operator*(const SMoney& a, double b) { return SMoney(static_cast<double>(a) * b); }
    SMoney& operator*=(double b) { return *this = *this * b; }
    // Raw value divided by b, truncated toward zero; qv_except 2 for b = 0.
    friend SMoney operator/(const SMoney& a, int b);
    SMoney& operator/=(int b) { return *this = *this / b; }

private:
    static constexpr int64_t kScale = 10000;

    static SMoney raw(int64_t value) { return SMoney(tagSCURRENCY{value}); }
    static int64_t wrap_add(int64_t a, int64_t b) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
    }
    static int64_t wrap_sub(int64_t a, int64_t b) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
    }
    static int64_t wrap_mul(int64_t a, int64_t b) {
        return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
    }
    void set_double(double value);

    tagSCURRENCY m_cy;
};

// Raw value divided by b, truncated toward zero; qv_except 2 for b = 0.
QV_CORE_API SMoney operator/(const SMoney& a, int b);

}  // namespace qvb
