/*
 * Checks prices held as 32-bit integers whose number of decimals, 0 to 4, is passed beside them:
 * 12.125 at two digits is 1213. A value that does not fit throws, while a digits count outside the
 * range quietly gives 0 or an empty text.
 */
#include "base/price.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/qv_except.h"

namespace {

using namespace qvb;

TEST(Price, FromDoubleRoundsHalvesAwayFromZero) {
    struct Case {
        double value;
        int digits;
        tagSPRICE price;
    };
    // The value is scaled, moved half a unit away from zero and truncated: 12.125 gives 1212.5,
    // then 1213. 2147483647.4 becomes 2147483647.9 and still truncates to the largest price.
    const Case cases[] = {
        {12.125, 2, 1213},
        {-12.125, 2, -1213},
        {0.0, 2, 0},
        {-0.004, 2, 0},  // -0.9 truncates to 0
        {2.5, 0, 3},
        {-2.5, 0, -3},
        {1.23456, 4, 12346},
        {9.87, 1, 99},
        {12.34, 5, 0},  // digits outside 0..4
        {12.34, -1, 0},
        // The bound is on the truncated value (the mended test).
        {21474836.47, 2, 2147483647},
        {2147483647.4, 0, 2147483647},
        {-2147483648.4, 0, -2147483647 - 1},
        {-21474836.48, 2, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(price_from_double(c.value, c.digits), c.price) << c.value << " at " << c.digits;
    }
}

TEST(Price, FromDoubleOverflowThrows3) {
    // 2147483647.5 plus a half is 2147483648, one past the largest price, and -2147483648.5 less a
    // half is one below the smallest. NaN and infinity take the same way out.
    const std::pair<double, int> cases[] = {
        {21474836.48, 2},
        {2147483647.5, 0},
        {-2147483648.5, 0},
        {-21474836.49, 2},
        {1e300, 4},
        {std::numeric_limits<double>::quiet_NaN(), 2},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (auto [value, digits] : cases) {
        try {
            price_from_double(value, digits);
            ADD_FAILURE() << "no exception for " << value;
        } catch (const qv_except& e) {
            EXPECT_EQ(e.code(), QVE_OVERFLOW) << value;
        }
    }
}

TEST(Price, ToDoubleAndText) {
    struct Case {
        tagSPRICE price;
        int digits;
        double value;
        const char* text;
    };
    // -5 at two digits has to keep its minus although its whole part is 0. The smallest price is
    // written as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {
        {1234, 0, 1234.0, "1234"},
        {-1234, 0, -1234.0, "-1234"},
        {1234, 1, 123.4, "123.4"},
        {-5, 2, -0.05, "-0.05"},
        {0, 2, 0.0, "0.00"},
        {234500, 4, 23.45, "23.4500"},
        {12345, 3, 12.345, "12.345"},
        {-2147483647 - 1, 0, -2147483648.0, "-2147483648"},
        {-2147483647 - 1, 4, -214748.3648, "-214748.3648"},
        {1234, 5, 0.0, ""},
        {1234, -1, 0.0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(price_to_double(c.price, c.digits), c.value) << c.price << " at " << c.digits;
        EXPECT_EQ(price_to_string(c.price, c.digits), c.text) << c.price << " at " << c.digits;
    }
}

}  // namespace
