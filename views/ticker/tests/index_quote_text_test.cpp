// The index cell's texts: amounts in plain, 万 and 亿 units at their bounds, and the change with
// its arrow.
#include <gtest/gtest.h>

#include "views/ticker/index_quote_text.h"

namespace {

using qvticker::IndexQuote;

// The unit is picked from the unrounded amount by strict comparison, so exactly 10000 and exactly
// 100000000 stay in plain units. 99999999 is still below the upper bound: divided by 10000 it is
// 9999.9999, which rounds to 10000.00万. A negative amount passes neither bound, so -20000 prints
// in plain.
TEST(IndexQuoteText, AmountsChangeUnitStrictlyPastTheirBounds) {
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {0, "0.00"},
        {10000, "10000.00"},
        {10500, "1.05万"},
        {99999999, "10000.00万"},
        {100000000, "100000000.00"},
        {150000000, "1.50亿"},
        {-20000, "-20000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvticker::AmountText(c.amount), c.text) << c.amount;
}

TEST(IndexQuoteText, TheChangeCarriesItsDirectionAndThePriceItsWidth) {
    const struct {
        double change;
        int decimals;
        const char* text;
        int sign;
    } cases[] = {
        {-0.35, 2, "▼0.35", -1},
        {12.5, 2, "▲12.50", 1},
        {0, 2, "0.00", 0},
        {1.23456, 3, "▲1.235", 1},
    };
    for (const auto& c : cases) {
        IndexQuote q;
        q.change = c.change;
        EXPECT_EQ(qvticker::ChangeText(q, c.decimals), c.text) << c.change;
        EXPECT_EQ(qvticker::ChangeSign(q), c.sign) << c.change;
    }
    IndexQuote q;
    q.price = 3.5;
    q.changePercent = -1.234;
    EXPECT_EQ(qvticker::PriceText(q, 2), " 3.50");
    EXPECT_EQ(qvticker::PercentText(q), "-1.23%");
}

}  // namespace
