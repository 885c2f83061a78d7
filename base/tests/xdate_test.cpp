/*
 * Checks dates, times of day and the pair of both, which are held as plain decimal numbers and not
 * checked for validity when set. Tables of inputs cover validity and parsing from text. Known day
 * numbers pin the conversion formulas in both directions, and a walk over the dates from 1970 to
 * 9999 shows that they neither skip nor repeat a day. The week tests build on those day numbers,
 * on both sides of 1970. The tests share no state, and only the last one reads the clock.
 */
#include "base/xdate.h"

#include <gtest/gtest.h>

namespace {

using qvb::xdate;
using qvb::xdatetime;
using qvb::xtime;

TEST(XDate, Validity) {
    struct Case {
        uint32_t date;
        bool valid;
    };
    // 19000229 fails because 1900 divides by 100 but not by 400, while 2000 divides by both.
    // 9990101 fails on its year, 999: the lowest accepted is 1000.
    const Case cases[] = {
        {20000229, true},  {20240229, true},  {19000229, false}, {20230229, false}, {9990101, false},
        {20241301, false}, {20240001, false}, {20240100, false}, {20240431, false}, {20241231, true},
        {10000101, true},  {99991231, true},  {0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xdate(c.date).isvalid(), c.valid) << c.date;
    }
}

TEST(XDate, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(xdate::isleapyear(2000));
    EXPECT_TRUE(xdate::isleapyear(2024));
    EXPECT_FALSE(xdate::isleapyear(1900));
    EXPECT_FALSE(xdate::isleapyear(2023));
    EXPECT_EQ(xdate::maxdayofmonth(2024, 2), 29);
    EXPECT_EQ(xdate::maxdayofmonth(2100, 2), 28);
    EXPECT_EQ(xdate::maxdayofmonth(2023, 4), 30);
    EXPECT_EQ(xdate::maxdayofmonth(2023, 12), 31);
    // Month 13 falls into the default branch. The function does not check its month, so isvalid
    // has to do that before calling it.
    EXPECT_EQ(xdate::maxdayofmonth(2023, 13), 31);
}

TEST(XDate, PartsAndText) {
    xdate d(2024, 1, 5);
    EXPECT_EQ(d.get_date(), 20240105u);
    EXPECT_EQ(d.get_year(), 2024);
    EXPECT_EQ(d.get_month(), 1);
    EXPECT_EQ(d.get_day(), 5);
    EXPECT_EQ(d.tostr(), "20240105");
    EXPECT_EQ(xdate(990101).tostr(), "00990101");
    EXPECT_EQ(xtime(93000).tostr(), "093000");

    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    // Parsing asks for one whole number, not for a real date or time, so "93000" passes as a date.
    // Empty text leaves nothing unread and gives 0 with true; the eleven-digit number is capped at
    // the 32-bit maximum.
    const Case cases[] = {
        {"20240105", true, 20240105}, {"", true, 0},          {"2024-01-05", false, 0},
        {"20240105x", false, 0},      {"93000", true, 93000}, {"99999999999", true, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // Starting from 777 shows that refused text replaces the old value with 0 instead of
        // keeping it.
        xdate date(777);
        EXPECT_EQ(date.set_date(std::string(c.text)), c.ok) << c.text;
        EXPECT_EQ(date.get_date(), c.value) << c.text;
        xtime time(777);
        EXPECT_EQ(time.set_time(std::string(c.text)), c.ok) << c.text;
        EXPECT_EQ(time.get_time(), c.value) << c.text;
    }
    // The constructor drops the parser's result, so refused text shows only as an empty date.
    EXPECT_TRUE(xdate(std::string("20240105x")).isempty());
}

TEST(XDate, KnownDayNumbers) {
    struct Case {
        uint32_t date;
        int day;
    };
    const Case cases[] = {
        {19700101, 0},     {19700102, 1},     {19691231, -1},
        {20000301, 11017}, {20240105, 19727}, {10000101, -354285},
    };
    for (const Case& c : cases) {
        // A starting value that no case expects, so a call that wrote nothing would be noticed.
        int day = 12345;
        EXPECT_TRUE(xdate::Jul_fromDate(day, xdate(c.date))) << c.date;
        EXPECT_EQ(day, c.day) << c.date;
        xdate back;
        xdate::Jul_toDate(c.day, back);
        EXPECT_EQ(back.get_date(), c.date) << c.day;
    }
}

TEST(XDate, DayNumbersOutsideTheCheckedRange) {
    int day = 12345;
    // Year 0 and 1969 both lie before 1970, where an invalid date is refused.
    EXPECT_FALSE(xdate::Jul_fromDate(day, xdate(0)));
    EXPECT_FALSE(xdate::Jul_fromDate(day, xdate(19690230)));
    EXPECT_EQ(day, 12345) << "a refused date leaves the day number untouched";

    // From 1970 on dates are not checked: 2024-02-30 is the day of 2024-03-01.
    int next = 0;
    ASSERT_TRUE(xdate::Jul_fromDate(day, xdate(20240230)));
    ASSERT_TRUE(xdate::Jul_fromDate(next, xdate(20240301)));
    EXPECT_EQ(day, next);
}

TEST(XDate, DayNumbersRoundTripOverEveryDateFrom1970To9999) {
    // Goes up by one per calendar date, independently of the formula under test.
    int expected = 0;
    for (uint16_t y = 1970; y <= 9999; ++y) {
        for (uint8_t m = 1; m <= 12; ++m) {
            uint8_t last = xdate::maxdayofmonth(y, m);
            for (uint8_t d = 1; d <= last; ++d) {
                xdate date(y, m, d);
                int day = -1;
                // ASSERT ends the test at the first mismatch; one wrong day would otherwise shift
                // and report every later one.
                ASSERT_TRUE(xdate::Jul_fromDate(day, date));
                ASSERT_EQ(day, expected) << date.tostr();
                xdate back;
                xdate::Jul_toDate(day, back);
                ASSERT_EQ(back, date) << day;
                ++expected;
            }
        }
    }
    int last = 0;
    xdate::Jul_fromDate(last, xdate(99991231));
    // The loop counted once more after the last date, hence the minus one.
    EXPECT_EQ(last, expected - 1);
}

TEST(XDate, WeekDaysAndWeeksRunSundayToSaturday) {
    EXPECT_EQ(xdate::Jul_getWeekDay(0), 4);  // Thursday 1970-01-01
    EXPECT_EQ(xdate::Jul_getWeekDay(3), 0);  // Sunday 1970-01-04
    EXPECT_EQ(xdate::Jul_getWeekDay(9), 6);  // Saturday 1970-01-10
    EXPECT_EQ(xdate::Jul_getWeek(0), 0);
    EXPECT_EQ(xdate::Jul_getWeek(2), 0);  // Saturday 1970-01-03
    EXPECT_EQ(xdate::Jul_getWeek(3), 1);
    EXPECT_EQ(xdate::Jul_getWeek(9), 1);
    EXPECT_EQ(xdate::Jul_getWeek(10), 2);
    // Days before 1970 group the same way.
    EXPECT_EQ(xdate::Jul_getWeekDay(-1), 3);  // Wednesday 1969-12-31
    EXPECT_EQ(xdate::Jul_getWeekDay(-5), 6);  // Saturday 1969-12-27
    EXPECT_EQ(xdate::Jul_getWeek(-4), 0);     // Sunday 1969-12-28
    // -5 + 4 is -1, which must round down to week -1; plain integer division would give 0 and make
    // week 0 too long.
    EXPECT_EQ(xdate::Jul_getWeek(-5), -1);

    // 2024-01-07 (Sunday) to 2024-01-13 (Saturday) is one week.
    int sunday = 0;
    int saturday = 0;
    int next_sunday = 0;
    xdate::Jul_fromDate(sunday, xdate(20240107));
    xdate::Jul_fromDate(saturday, xdate(20240113));
    xdate::Jul_fromDate(next_sunday, xdate(20240114));
    EXPECT_EQ(xdate::Jul_getWeekDay(sunday), 0);
    EXPECT_EQ(xdate::Jul_getWeek(sunday), xdate::Jul_getWeek(saturday));
    EXPECT_EQ(xdate::Jul_getWeek(next_sunday), xdate::Jul_getWeek(saturday) + 1);
}

TEST(XTime, ValidityAndEmptiness) {
    EXPECT_TRUE(xtime(0).isempty());
    // Zero is both the empty time and a valid midnight, so isempty and isvalid can hold together.
    EXPECT_TRUE(xtime(0).isvalid());
    EXPECT_TRUE(xtime(235959).isvalid());
    EXPECT_FALSE(xtime(240000).isvalid());
    EXPECT_FALSE(xtime(126000).isvalid());
    EXPECT_FALSE(xtime(125960).isvalid());
    xtime t(9, 30, 5);
    EXPECT_EQ(t.get_time(), 93005u);
    EXPECT_EQ(t.get_hour(), 9);
    EXPECT_EQ(t.get_minute(), 30);
    EXPECT_EQ(t.get_second(), 5);
}

TEST(XDateTime, ComparesDateFirst) {
    // The earlier date carries the larger time, so a comparison that looked at the time first
    // would fail here.
    xdatetime early(xdate(20240105), xtime(235959));
    xdatetime later(xdate(20240106), xtime(0));
    EXPECT_LT(early, later);
    EXPECT_GT(later, early);
    EXPECT_LT(xdatetime(xdate(20240105), xtime(93000)), xdatetime(xdate(20240105), xtime(93001)));
    EXPECT_EQ(xdatetime(2024, 1, 5, 9, 30, 0), xdatetime(xdate(20240105), xtime(93000)));
    // Built from a date alone, the time stays 0 and differs from 235959.
    EXPECT_NE(xdatetime(xdate(20240105)), early);

    xdatetime dt;
    EXPECT_TRUE(dt.isempty());
    // The empty time is valid, but date 0 is not, and both halves must be.
    EXPECT_FALSE(dt.isvalid());
    dt.set_datetime(2024, 2, 29, 23, 59, 59);
    EXPECT_TRUE(dt.isvalid());
    // Stored unchecked as 240000; the date is still good, so the hour alone makes the pair
    // invalid.
    dt.set_time(24, 0, 0);
    EXPECT_FALSE(dt.isvalid());
    dt.clear();
    EXPECT_TRUE(dt.isempty());
}

TEST(XDateTime, CurrentDateAndTimeComeFromTheLocalClock) {
    xdatetime now = xdatetime::get_curdatetime();
    EXPECT_TRUE(now.isvalid());
    // Needs a machine whose clock is set to 2024 or later.
    EXPECT_GE(now.get_year(), 2024);
    EXPECT_TRUE(xdate::get_currdate().isvalid());
    EXPECT_TRUE(xtime::get_currtime().isvalid());
}

}  // namespace
