// Condition rows of the screening dialog and the typed parameter values of its grid.
#include <gtest/gtest.h>

#include "screener/condition_row.h"

namespace {

// Each case runs both ways: the text built from name, values and period must equal the row, and
// the row parsed with the formula's name must give the values and the period's number back. A
// formula without values gets no parentheses, so "RISE 日线" parses to an empty list and period 0.
TEST(ConditionRowTest, RowTextsReadBackAsTheirValuesAndPeriod) {
    struct Case {
        std::string name;
        std::vector<int32_t> values;
        std::string period;
        std::string row;
        int period_number;
    };
    const Case cases[] = {
        {"X", {5, 10}, "周线", "X(5,10) 周线", 1},
        {"RISE", {}, "日线", "RISE 日线", 0},
        {"K", {-3}, "多分钟线", "K(-3) 多分钟线", 11},
        {"K", {7}, "5分钟线", "K(7) 5分钟线", 7},
        // Typed into the drop-down: none of the twelve names reads as daily.
        {"K", {7}, "周 线", "K(7) 周 线", 0},
        {"K", {}, "", "K ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(qvscreen::ConditionRowText(c.name, c.values, c.period), c.row);
        const qvscreen::ConditionRow parsed = qvscreen::ParseConditionRow(c.row, c.name);
        EXPECT_EQ(parsed.period, c.period_number);
        // Fatal on purpose: the loop below indexes parsed.values up to the expected size and would
        // read past a shorter result.
        ASSERT_EQ(parsed.values.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(parsed.values[i], c.values[i]);
    }
}

// A name's index in kPeriodNames is its period number, so PeriodOfText must be the exact inverse
// of the table. A name entered twice would fail at one of its two positions.
TEST(ConditionRowTest, EveryPeriodNameHasItsPosition) {
    for (int i = 0; i < qvscreen::kPeriodCount; ++i)
        EXPECT_EQ(qvscreen::PeriodOfText(qvscreen::kPeriodNames[i]), i) << qvscreen::kPeriodNames[i];
}

TEST(ParamTextTest, ReadsAsTheConversionDoesAndRefusesWhatItWouldMisread) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"15", true, 15},
        {"-4", true, -4},
        {"0", true, 0},
        {"010", true, 8},       // a leading 0 is octal
        {"0x10", true, 16},     // "0x" is hexadecimal
        {"-0x10", true, -16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"08", false, 0},       // not an octal digit: no silent 0
        {"019", false, 0},
        {"2147483648", false, 0},  // beyond 32 bits
        {"99999999999", false, 0},
        {"0x1F", false, 0},     // only decimal digits follow a prefix
        {"1.5", false, 0},
        {"12a", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"0x", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value that no case expects, so a refused text that still writes something, even
        // 0, is noticed.
        int32_t value = -12345;
        EXPECT_EQ(qvscreen::ParseParamText(c.text, value), c.ok);
        if (c.ok)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_EQ(value, -12345) << "a refused text leaves the value";
    }
}

}  // namespace

namespace {

// The share is matches in percent of the symbols, rounded to one decimal: 2 of 3 is 66.67 and
// shows as 66.7, 1 of 3 shows as 33.3.
TEST(MatchCounterTest, ShowsMatchesAndTheirShareWithOneDecimal) {
    struct Case {
        int matches;
        int symbols;
        const char* text;
    };
    const Case cases[] = {{3, 200, "3/1.5%"}, {5, 20, "5/25.0%"}, {1, 3, "1/33.3%"}, {2, 3, "2/66.7%"}, {20, 20, "20/100.0%"}};
    for (const Case& c : cases)
        EXPECT_EQ(qvscreen::MatchCounterText(c.matches, c.symbols), c.text);
}

}  // namespace
