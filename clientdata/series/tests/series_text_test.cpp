// Values and texts of bar fields, the magnitude formats as GBK bytes, date texts, the date search,
// the dividend-mode suffix and the price step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientdata/series/tests/series_fixture.h"

namespace {

using seriestest::BarRow;
using seriestest::Hex;
using seriestest::SeriesProbe;

// Three daily bars, two decimals, lots of 100 shares and a share base of 50000 (x 10000 shares).
void TextFill(SeriesProbe& s) {
    // Each row reads date, open, high, low, close, volume in shares, amount. The closes 10, 11 and
    // 10.50 give one rise and one fall, the third bar opens exactly at the previous close of 11 to
    // produce a zero sign, and its zero volume has to come out as a plain "0.00".
    s.SetBaseDataVec(seriestest::Bars({
        {20140103, 10.00f, 10.50f, 9.80f, 10.00f, 23456700, 150000000},
        {20140106, 10.20f, 11.20f, 10.10f, 11.00f, 9999900, 45678},
        {20140107, 11.00f, 11.00f, 10.50f, 10.50f, 0, 2000000000},
    }));
    // The base stands for 50000 x 10000 = 500,000,000 shares; in lots of 100 that is the 5,000,000
    // expected for field type 12, and it is the divisor behind type 13.
    s.SetMemoryData(seriestest::Records({{1469, 50000}}, 2));
}

TEST(CTASymbolDataText, ValuesAndTextsOfEveryFieldType) {
    struct Case {
        int type;
        int index;
        double value;
        std::string text;  // GBK bytes
        int sign;          // after the call; 7 = untouched
        bool result;
    };
    // Volume is given in lots: 23456700 / 100 = 234567 is scaled in the text, while 9999900 / 100
    // = 99999 stays just under the limit and is written out. Type 11 is high minus low over the
    // previous close, 1.10 / 10 = 11%; type 13 is volume over the share base, 23456700 /
    // 500,000,000 = 4.69%. Rows with result false use a type or an index out of range: value 0,
    // text emptied, sign left alone.
    const std::vector<Case> cases = {
        {0, 1, 20140106, "", 0, true},
        {1, 0, 20140103, "2014/01/03/\xCE\xE5", 0, true},
        {2, 1, 20140106, "2014/01/06/\xD2\xBB", 0, true},
        {2, 2, 20140107, "2014/01/07/\xB6\xFE", 0, true},
        {3, 0, 10.00f, "10.00", 0, true},  // no previous close: no sign
        {3, 1, 10.20f, "10.20", 1, true},
        {3, 2, 11.00f, "11.00", 0, true},
        {4, 1, 11.20f, "11.20", 1, true},
        {4, 2, 11.00f, "11.00", 0, true},
        {5, 1, 10.10f, "10.10", 1, true},
        {5, 2, 10.50f, "10.50", -1, true},
        {6, 1, 11.00f, "11.00", 1, true},
        {6, 2, 10.50f, "10.50", -1, true},
        {7, 0, 234567, "23.46\xCD\xF2", 0, true},
        {7, 1, 99999, "99999.00", 0, true},
        {7, 2, 0, "0.00", 0, true},
        {8, 0, 150000000, "1.50\xD2\xDA", 0, true},
        {8, 1, 45678, "4.57\xCD\xF2", 0, true},
        {8, 2, 2000000000, "20.00\xD2\xDA", 0, true},
        {9, 0, 0, "", 0, true},
        {9, 1, 1.0, "1.00(10.00%)", 1, true},
        {9, 2, -0.5, "-0.50(-4.55%)", -1, true},
        {10, 0, 0, "", 0, true},
        {10, 1, 0.1, "1.00(10.00%)", 1, true},
        {11, 0, 0, "", 0, true},
        {11, 1, (static_cast<double>(11.20f) - 10.10f) / 10, "11.00%", 0, true},
        {12, 0, 5000000, "500.00\xCD\xF2", 0, true},
        {13, 0, 23456700.0 / 50000 / 10000, "4.69%", 0, true},
        {13, 1, 9999900.0 / 50000 / 10000, "2.00%", 0, true},
        {14, 0, 0, "", 7, false},
        {-1, 0, 0, "", 7, false},
        {6, 3, 0, "", 7, false},
        {6, -1, 0, "", 7, false},
    };
    SeriesProbe s;
    TextFill(s);
    for (const Case& c : cases) {
        // The tolerance grows with the value, about 2 for 2,000,000,000 but only about 1e-8 for a
        // price near 10. That is tighter than float rounding, so the expected prices must be float
        // literals: 10.2 as a double would miss 10.20f by roughly 2e-7.
        EXPECT_NEAR(s.GetBaseDataVal(c.type, c.index), c.value, 1e-9 * (1 + std::abs(c.value)))
            << "type " << c.type << " index " << c.index;
        // Both outputs start with values no case expects on success, so a call that forgets to
        // write one is noticed.
        std::string text = "stale";
        int sign = 7;
        EXPECT_EQ(s.GetBaseDataStr(c.type, c.index, text, sign), c.result) << "type " << c.type << " index " << c.index;
        EXPECT_EQ(Hex(text), Hex(c.text)) << "type " << c.type << " index " << c.index;
        EXPECT_EQ(sign, c.sign) << "type " << c.type << " index " << c.index;
    }
}

// The first bar closes at 0 and no share base is set, so types 9, 10 and 11 lack a previous close
// to divide by and type 13 lacks its base. This still counts as success: the result is true and
// the sign is written as 0, unlike an index out of range, which returns false and leaves the sign
// as it was.
TEST(CTASymbolDataText, WithoutAPreviousCloseOrAShareBaseTheRatiosAreEmpty) {
    SeriesProbe s;
    s.SetBaseDataVec(seriestest::Bars({{20140103, 0, 0, 0, 0, 100, 0}, {20140106, 1, 2, 1, 1.5f, 100, 0}}));
    for (int type : {9, 10, 11, 13}) {
        std::string text = "stale";
        int sign = 7;
        EXPECT_TRUE(s.GetBaseDataStr(type, 1, text, sign)) << type;
        EXPECT_EQ(text, "") << type;
        EXPECT_EQ(sign, 0) << type;
        EXPECT_EQ(s.GetBaseDataVal(type, 1), 0) << type;
    }
}

TEST(CTASymbolDataText, MinuteBarsShowTheirSecondDateWhenSet) {
    struct Case {
        int cycle;
        BarRow bar;
        std::string text;
    };
    // The last two numbers of a row are the time as HHMMSS and the second date. On the minute
    // cycles 6 and 7 a second date replaces the bar's own, so the bar of 20140106 at 213000 reads
    // "01/03/21:30"; with 0 the bar's date stays. The day cycle 0 ignores both numbers.
    const std::vector<Case> cases = {
        {7, {20140106, 1, 1, 1, 1, 0, 0, 93500, 0}, "01/06/09:35"},
        {7, {20140106, 1, 1, 1, 1, 0, 0, 213000, 20140103}, "01/03/21:30"},
        {6, {20141231, 1, 1, 1, 1, 0, 0, 150000, 0}, "12/31/15:00"},
        {0, {20140106, 1, 1, 1, 1, 0, 0, 93500, 20140103}, "2014/01/06/\xD2\xBB"},
    };
    for (const Case& c : cases) {
        SeriesProbe s;
        s.SetDataCycle(c.cycle);
        s.SetBaseDataVec({seriestest::Bar(c.bar)});
        std::string text;
        int sign = 7;
        ASSERT_TRUE(s.GetBaseDataStr(1, 0, text, sign));
        EXPECT_EQ(Hex(text), Hex(c.text)) << c.cycle;
    }
}

TEST(CTASymbolDataText, MagnitudeFormatsAreExactGbkBytes) {
    struct Case {
        bool amount;
        double value;
        std::string text;
    };
    // Shares change unit at 100000 and 1e9, amounts at 10000 and 1e8. The unit is chosen before
    // rounding, so 99999999 / 10000 = 9999.9999 prints as 10000.00 in the smaller unit instead of
    // moving up to the next. The very large values lose their decimals, and the negative one is
    // not scaled.
    const std::vector<Case> cases = {
        {false, 234567, "23.46\xCD\xF2"},
        {false, 2000000000, "20.00\xD2\xDA"},
        {false, 99999, "99999.00"},
        {false, 100000, "10.00\xCD\xF2"},
        {false, 999999999, "100000.00\xCD\xF2"},  // 99999.9999: two decimals, rounded up
        {false, 999990000, "99999.00\xCD\xF2"},
        {false, 1e9, "10.00\xD2\xDA"},
        {false, 1.5e13, "150000\xD2\xDA"},
        {false, 0, "0.00"},
        {false, -5e6, "-5000000.00"},
        {true, 45678, "4.57\xCD\xF2"},
        {true, 150000000, "1.50\xD2\xDA"},
        {true, 9999, "9999.00"},
        {true, 10000, "1.00\xCD\xF2"},
        {true, 99999999, "10000.00\xCD\xF2"},
        {true, 1e12, "10000\xD2\xDA"},
    };
    for (const Case& c : cases) {
        std::string text;
        if (c.amount) {
            CTASymbolData::FormatAmount(text, c.value);
        } else {
            CTASymbolData::FormatShare(text, c.value);
        }
        EXPECT_EQ(Hex(text), Hex(c.text)) << (c.amount ? "amount " : "share ") << c.value;
    }
}

TEST(CTASymbolDataText, DatesCarryTheirWeekday) {
    struct Case {
        uint32_t date;
        std::string text;
    };
    // One full week covers every weekday character, and 19700101 and 20000229 add the first day of
    // the Unix epoch and a leap day. The invalid date still has its digits printed as given.
    const std::vector<Case> cases = {
        {20140105, "2014/01/05/\xC8\xD5"}, {20140106, "2014/01/06/\xD2\xBB"}, {20140107, "2014/01/07/\xB6\xFE"},
        {20140108, "2014/01/08/\xC8\xFD"}, {20140109, "2014/01/09/\xCB\xC4"}, {20140110, "2014/01/10/\xCE\xE5"},
        {20140111, "2014/01/11/\xC1\xF9"}, {19700101, "1970/01/01/\xCB\xC4"}, {20000229, "2000/02/29/\xB6\xFE"},
        // Not convertible to a day number: Sunday's character.
        {19691345, "1969/13/45/\xC8\xD5"},
    };
    for (const Case& c : cases) {
        std::string text;
        CTASymbolData::FormatStrDate(text, qvb::xdate(c.date));
        EXPECT_EQ(Hex(text), Hex(c.text)) << c.date;
    }
    std::string text;
    CTASymbolData::FormatStrDateTime(text, qvb::xdate(20140106), qvb::xtime(93000));
    EXPECT_EQ(text, "01/06/09:30");
}

// With bars on the 1st, 3rd and 6th, search_exact wants an equal date, search_lower takes the
// first bar on or after the date and search_upper the first one strictly after it. So the 6th
// gives 2 for lower but -1 for upper, and the 2nd gives 1 for both.
TEST(CTASymbolDataText, TheDateSearchInItsThreeModes) {
    SeriesProbe s;
    s.SetBaseDataVec(seriestest::Bars(
        {{20140101, 1, 1, 1, 1, 0, 0}, {20140103, 1, 1, 1, 1, 0, 0}, {20140106, 1, 1, 1, 1, 0, 0}}));
    struct Case {
        uint32_t date;
        int mode;
        int index;
    };
    // Mode 7 matches none of the named modes here and still finds the equal date. Date 0 must be
    // refused explicitly: compared as a plain number it would come before the first bar and give
    // index 0.
    const std::vector<Case> cases = {
        {20140102, search_exact, -1}, {20140102, search_lower, 1}, {20140102, search_upper, 1},
        {20140106, search_upper, -1}, {20140106, search_exact, 2},  {20140106, search_lower, 2},
        {20140101, search_exact, 0},  {20140101, search_upper, 1},  {20131231, search_lower, 0},
        {20131231, search_exact, -1}, {20140107, search_lower, -1}, {20140103, 7, 1},
        {20140230, search_lower, -1},  // not a valid date
        {0, search_lower, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.FindIdxByDate(qvb::xdate(c.date), c.mode), c.index) << c.date << " mode " << c.mode;
    }
    SeriesProbe empty;
    EXPECT_EQ(empty.FindIdxByDate(qvb::xdate(20140101), search_lower), -1);
    // The odd start value shows that success overwrites the date, while the failing call for index
    // 3 below leaves the previous result in place.
    qvb::xdate date(7);
    EXPECT_TRUE(s.GetBaseDataDate(2, date));
    EXPECT_EQ(date.get_date(), 20140106u);
    EXPECT_FALSE(s.GetBaseDataDate(3, date));
    EXPECT_EQ(date.get_date(), 20140106u);
}

TEST(CTASymbolDataText, DividendNamesAndThePriceStep) {
    struct Case {
        char mode;
        uint32_t fixed;
        std::string name;
    };
    // A fixed date decides the suffix for every non-zero mode listed, so 1, 2 and 3 then share one
    // text. Without it only 1 and 2 have a name, and mode 0 has none even with a date.
    const std::vector<Case> cases = {
        {0, 0, ""},
        {0, 20140101, ""},
        {1, 0, ".\xC7\xB0\xB8\xB4\xC8\xA8"},
        {2, 0, ".\xBA\xF3\xB8\xB4\xC8\xA8"},
        {1, 20140101, ".\xB6\xA8\xB5\xE3\xB8\xB4\xC8\xA8"},
        {2, 20140101, ".\xB6\xA8\xB5\xE3\xB8\xB4\xC8\xA8"},
        {3, 0, ""},
        {3, 20140101, ".\xB6\xA8\xB5\xE3\xB8\xB4\xC8\xA8"},
    };
    for (const Case& c : cases) {
        CDividenMode mode;
        mode.mode = c.mode;
        mode.fixedDate = qvb::xdate(c.fixed);
        EXPECT_EQ(Hex(CTASymbolData::GetDivedendName(mode)), Hex(c.name)) << int(c.mode) << " " << c.fixed;
    }
    SeriesProbe s;
    // The step is ten to the minus number of decimals: two by default give 0.01, three give 0.001
    // and none gives 1.
    EXPECT_FLOAT_EQ(s.GetPriceUnit(), 0.01f);
    s.set_digits(3);
    EXPECT_FLOAT_EQ(s.GetPriceUnit(), 0.001f);
    s.set_digits(0);
    EXPECT_FLOAT_EQ(s.GetPriceUnit(), 1.0f);
    std::string text;
    s.set_digits(3);
    s.FormatPrice(text, 10.5);
    EXPECT_EQ(text, "10.500");
}

}  // namespace
