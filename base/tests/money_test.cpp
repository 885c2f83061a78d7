/*
 * Checks money held as a 64-bit count of ten-thousandths, so that 23.45 is stored as 234500. raw
 * reads that integer, which lets results be compared exactly and not through a double, and
 * expect_code runs input that has to be refused and compares the error code. The tests go from
 * building values out of numbers, text and separate parts to reading them back, rounding,
 * arithmetic and direct access to the stored integer.
 */
#include "base/money.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/qv_except.h"

namespace {

using namespace qvb;

// Goes through a reference to the underlying struct, because a double cannot hold each 64-bit
// value exactly.
int64_t raw(const SMoney& m) {
    return static_cast<const tagSCURRENCY&>(m).int64;
}

// An f that returns normally is reported as a failure. Only qv_except is caught here, so an
// exception of another type goes on to the test framework.
template <class F>
void expect_code(F&& f, int32_t code, const std::string& what) {
    try {
        f();
        ADD_FAILURE() << "no exception for " << what;
    } catch (const qv_except& e) {
        EXPECT_EQ(e.code(), code) << what;
    }
}

TEST(Money, FromIntegersAndDoubles) {
    EXPECT_EQ(raw(SMoney(int32_t{-7})), -70000);
    EXPECT_EQ(raw(SMoney(uint32_t{4000000000u})), 40000000000000);
    EXPECT_EQ(raw(SMoney(int16_t{-2})), -20000);
    EXPECT_EQ(raw(SMoney(uint8_t{255})), 2550000);
    // A char counts by its character code: 65 becomes 650000.
    EXPECT_EQ(raw(SMoney('A')), 650000);
    struct Case {
        double value;
        int64_t raw;
    };
    // Values are scaled by 10000 and halves go away from zero: 0.03125 gives 312.5 and so 313,
    // while 0.00004 gives 0.4 and so 0.
    const Case cases[] = {
        {23.45, 234500},
        {0.03125, 313},
        {-0.03125, -313},
        {0.00004, 0},
        {-0.00004, 0},
        {1e14, 1000000000000000000},
        {-1e14, -1000000000000000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raw(SMoney(c.value)), c.raw) << c.value;
    }
    EXPECT_EQ(raw(SMoney(1.5f)), 15000);
}

TEST(Money, DoublesOutsideTheRangeThrow3) {
    // 1e15 would need 1e19 units, above the 64-bit limit of about 9.22e18, and 922337203685477.6
    // is just past it. NaN compares false with both limits, so a plain "too large or too small"
    // test would let it through.
    for (double v : {1e15, -1e15, 922337203685477.6, std::numeric_limits<double>::quiet_NaN(),
                     -std::numeric_limits<double>::infinity()}) {
        expect_code([v] { SMoney m(v); }, QVE_OVERFLOW, std::to_string(v));
    }
}

TEST(Money, FromText) {
    EXPECT_EQ(raw(SMoney("23.45")), 234500);
    EXPECT_EQ(raw(SMoney("-0.0005")), -5);
    EXPECT_EQ(raw(SMoney(u"23.45")), 234500);
    // Text has to be a number from end to end: trailing letters, no digits and a gap inside are
    // all refused.
    for (const char* bad : {"12.3x", "abc", "1 2"}) {
        expect_code([bad] { SMoney m(bad); }, QVE_BADARG, bad);
    }
    expect_code([] { SMoney m(static_cast<const char*>(nullptr)); }, QVE_BADARG, "null text");
    expect_code([] { SMoney m(static_cast<const char16_t*>(nullptr)); }, QVE_BADARG, "null wide text");
    expect_code([] { SMoney m(u"12.3\u4E2D"); }, QVE_BADARG, "wide text with a CJK character");
    // Well-formed text that is too large gives the overflow code, not the one for bad text.
    expect_code([] { SMoney m("1e30"); }, QVE_OVERFLOW, "a number out of range");
}

TEST(Money, SetValueChecksInOrder) {
    struct Case {
        int64_t integer;
        int16_t fraction;
        int32_t code;  // 0: accepted
        int64_t raw;
    };
    // Both parts have to agree in sign, though an integer part of 0 goes with either. The fraction
    // stays below 10000 in size. With 922337203685477 a fraction of 5807 just fits and 5808 is one
    // unit too many; on the negative side -5808 still fits, as the 64-bit range has one more value
    // there.
    const Case cases[] = {
        {0, -5, 0, -5},
        {0, 5, 0, 5},
        {12, 3456, 0, 123456},
        {-12, -3456, 0, -123456},
        {922337203685477, 5807, 0, std::numeric_limits<int64_t>::max()},
        {-922337203685477, -5808, 0, std::numeric_limits<int64_t>::min()},
        {3, -5, QVE_MONEYSIGN, 0},
        {-3, 5, QVE_MONEYSIGN, 0},
        {922337203685478, 0, QVE_BADARG, 0},
        {1, 10000, QVE_BADARG, 0},
        {-1, -10000, QVE_BADARG, 0},
        {922337203685477, 5808, QVE_MONEYRANGE, 0},
        {-922337203685477, -5809, QVE_MONEYRANGE, 0},
    };
    for (const Case& c : cases) {
        std::string what = std::to_string(c.integer) + ", " + std::to_string(c.fraction);
        // Accepted pairs go through SetValue and refused ones through the two-part constructor.
        if (c.code == 0) {
            SMoney m;
            m.SetValue(c.integer, c.fraction);
            EXPECT_EQ(raw(m), c.raw) << what;
        } else {
            expect_code([&c] { SMoney m(c.integer, c.fraction); }, c.code, what);
        }
    }
}

TEST(Money, PartsAndText) {
    SMoney m(-12.3456);
    EXPECT_EQ(m.GetInteger(), -12);
    // The fraction carries the sign as well, so both parts add up to the value.
    EXPECT_EQ(m.GetFraction(), -3456);
    EXPECT_DOUBLE_EQ(static_cast<double>(m), -12.3456);
    struct Case {
        int64_t raw;
        const char* text;
    };
    // For -5 the integer part is 0 and has no sign, so the minus has to come from the whole value.
    // The smallest value has no positive counterpart in 64 bits, so its text cannot be made by
    // simply negating it.
    const Case cases[] = {
        {125000, "12.5000"},
        {-5, "-0.0005"},
        {0, "0.0000"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
        {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
    };
    for (const Case& c : cases) {
        SMoney v(tagSCURRENCY{c.raw});
        EXPECT_EQ(v.toString(), c.text);
        EXPECT_EQ(v.toWideString(), std::u16string(c.text, c.text + std::char_traits<char>::length(c.text)));
    }
}

TEST(Money, RoundHalvesAwayFromZero) {
    struct Case {
        int64_t raw;
        int decimals;
        int64_t rounded;
    };
    // At 2 decimals the unit is 100, so 123450 lies exactly halfway and goes to 123500, while
    // 123449 falls to 123400. At 0 decimals the unit is 10000 and 125000 goes to 130000.
    const Case cases[] = {
        {123450, 2, 123500}, {-123450, 2, -123500}, {123449, 2, 123400},   {123456, 4, 123456},
        {123456, 0, 120000}, {125000, 0, 130000},   {-125000, 0, -130000}, {5, 3, 10},
        {-4, 3, 0},
    };
    for (const Case& c : cases) {
        SMoney m(tagSCURRENCY{c.raw});
        m.Round(c.decimals);
        EXPECT_EQ(raw(m), c.rounded) << c.raw << " to " << c.decimals;
    }
    for (int bad : {5, -1}) {
        expect_code([bad] { SMoney(1.0).Round(bad); }, QVE_BADARG, "Round(" + std::to_string(bad) + ")");
    }
    // The largest value ends in 5807, which is over half of 10000, and rounding it up would leave
    // the 64-bit range.
    expect_code([] { SMoney(tagSCURRENCY{std::numeric_limits<int64_t>::max()}).Round(0); }, QVE_OVERFLOW,
                "rounding the largest value up");
}

TEST(Money, ArithmeticAndComparisons) {
    SMoney a(12.5);
    SMoney b(-0.25);
    EXPECT_EQ(raw(a + b), 122500);
    EXPECT_EQ(raw(a - b), 127500);
    EXPECT_EQ(raw(-a), -125000);
    EXPECT_EQ(raw(a * 3), 375000);
    EXPECT_EQ(raw(a * 0.5), 62500);
    // Division drops the remainder towards zero: 7 / 2 is 3 and -7 / 2 is -3.
    EXPECT_EQ(raw(SMoney(tagSCURRENCY{7}) / 2), 3);
    EXPECT_EQ(raw(SMoney(tagSCURRENCY{-7}) / 2), -3);
    // In units: 125000 - 2500 = 122500, less 20000 is 102500, times 2 is 205000, divided by 4 is
    // 51250.
    SMoney c = a;
    c += b;
    c -= SMoney(2);
    c *= 2;
    c /= 4;
    EXPECT_EQ(raw(c), 51250);
    c *= 2.0;
    EXPECT_EQ(raw(c), 102500);

    EXPECT_TRUE(b < a);
    EXPECT_TRUE(a > b);
    EXPECT_TRUE(a >= SMoney(12.5));
    EXPECT_TRUE(a <= SMoney(12.5));
    EXPECT_TRUE(a == SMoney(12.5));
    EXPECT_TRUE(a != b);

    // Addition wraps instead of failing.
    SMoney top(tagSCURRENCY{std::numeric_limits<int64_t>::max()});
    EXPECT_EQ(raw(top + SMoney(tagSCURRENCY{1})), std::numeric_limits<int64_t>::min());
    expect_code([&a] { (void)(a / 0); }, QVE_BADARG, "division by zero");
    SMoney bottom(tagSCURRENCY{std::numeric_limits<int64_t>::min()});
    // The true quotient is one above the largest 64-bit value, and plain C++ integer division has
    // no defined result there. The expected answer is the wrapped one, the same value again.
    EXPECT_EQ(raw(bottom / -1), std::numeric_limits<int64_t>::min());
}

TEST(Money, RawAccess) {
    SMoney m;
    // Both the pointer and the reference write to the object's own storage, so the changes show up
    // in m at once.
    m.GetCurrencyPtr()->int64 = 42;
    EXPECT_EQ(raw(m), 42);
    tagSCURRENCY& ref = m;
    ref.int64 = 43;
    EXPECT_EQ(m.GetFraction(), 43);
}

}  // namespace
