// The trading calendar: holiday files as the exchange writes them, trade-day tests and walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/stores/dm_calendar.h"
#include "tests/support/install_tree.h"

namespace {

// The holiday file's name carries this number in hex, so LoadCalendar() has to write
// HOLIDAY_30.TXT. Change the two together.
constexpr uint8_t kService = 0x30;

// January 2024: Monday the 1st, Saturday the 6th.
struct Probe {
    uint32_t date;
    bool trade_day;
};

// Overwrites the one holiday file in the tree and loads it into a new calendar, so cases sharing a
// tree do not inherit sections from the text before. A failed load is recorded without stopping
// the test: the calendar still comes back and the caller's own checks run on it.
CDMCalendar LoadCalendar(const qvtest::InstallTree& tree, const std::string& text) {
    tree.write(tree.market_sys(kService, "HOLIDAY_30.TXT"), text);
    CDMCalendar calendar(kService);
    EXPECT_TRUE(calendar.bLoadHolidayFile());
    return calendar;
}

// Puts a blank after each date, the last one included, so expected lists end in a blank and an
// empty list gives an empty text.
std::string Dates(const std::vector<qvb::xdate>& dates) {
    std::string text;
    for (const qvb::xdate& d : dates) {
        text += std::to_string(d.get_date()) + " ";
    }
    return text;
}

// Where two rules meet, a holiday range beats [weekend-tradeday]: with 20240113-20240114 closed,
// Saturday the 13th stays shut although it is listed as a trade day, while Saturday the 6th opens.
TEST(CDMCalendar, HolidayFilesAreReadLineByLine) {
    struct Case {
        const char* name;
        std::string text;
        // Zero means no first day. A bad line is passed over without ending the section: 20240230
        // is no date and 20240102x has a trailing character, so 20240103 is taken.
        uint32_t first_day;
        // Compared in the order of the file: weekend=7,6,7,9,0 keeps 7 and 6. A [weekend] section
        // that yields nothing still replaces the default of Saturday and Sunday, which is why
        // "weekend = 6", with blanks around the sign, leaves Saturday the 6th a trade day.
        std::vector<uint8_t> weekend;
        // One bad end drops the whole range: 20240132-20240202 closes nothing, so Thursday
        // 20240201 trades.
        std::vector<Probe> probes;
    } cases[] = {
        {"headers in any case, repeats and out-of-range weekdays dropped",
         "[FIRSTDAY]\n20240102\n[Weekend]\nweekend=7,6,7,9,0\n[HoliDays]\n20240103-20240104\n",
         20240102,
         {7, 6},
         {{20240102, true}, {20240103, false}, {20240104, false}, {20240106, false}}},
        {"an empty [weekend] means no weekend at all",
         "[weekend]\n[holidays]\n20240102-20240102\n",
         0,
         {},
         {{20240106, true}, {20240107, true}, {20240102, false}}},
        {"only [holidays]: Saturday and Sunday",
         "[holidays]\n20240102-20240103\n",
         0,
         {6, 7},
         {{20240102, false}, {20240103, false}, {20240104, true}, {20240106, false}, {20240107, false}}},
        {"comments only where ';' is the very first character",
         ";[weekend]\n[holidays]\n;20240102-20240102\n ;20240103-20240103\n20240104-20240104\n",
         0,
         {6, 7},
         {{20240102, true}, {20240103, true}, {20240104, false}}},
        {"a blank around '-' makes a holiday line unreadable",
         "[holidays]\n20240102 - 20240102\n20240103 -20240103\n20240104-20240104\n",
         0,
         {6, 7},
         {{20240102, true}, {20240103, true}, {20240104, false}}},
        {"CR LF line ends",
         "[firstday]\r\n20240103\r\n[weekend]\r\nweekend=6,7\r\n[weekend-tradeday]\r\n20240106\r\n"
         "[holidays]\r\n20240104-20240105\r\n",
         20240103,
         {6, 7},
         {{20240104, false}, {20240105, false}, {20240106, true}, {20240107, false}}},
        {"a weekend trade day inside a holiday range stays closed",
         "[weekend-tradeday]\n20240113\n20240106\n[holidays]\n20240113-20240114\n",
         0,
         {6, 7},
         {{20240106, true}, {20240113, false}, {20240120, false}}},
        {"overlapping ranges count as one",
         "[holidays]\n20240101-20240131\n20240105-20240106\n",
         0,
         {6, 7},
         {{20240105, false}, {20240120, false}, {20240131, false}, {20240201, true}}},
        {"the last and the first range of an unsorted list",
         "[holidays]\n20240301-20240305\n20240102-20240102\n",
         0,
         {6, 7},
         {{20240304, false}, {20240305, false}, {20240306, true}, {20240101, true}, {20240102, false}}},
        {"lines before any header or under an unknown one are ignored",
         "20240102-20240102\n[other]\n20240103-20240103\n[weekend]\nweekend = 6\n",
         0,
         {},
         {{20240102, true}, {20240103, true}, {20240106, true}}},
        {"the first valid date of [firstday] wins",
         "[firstday]\n20240230\n20240102x\n20240103\n20240104\n",
         20240103,
         {6, 7},
         {}},
        {"invalid dates are no holidays",
         "[holidays]\n20240132-20240202\n2024010-202401022\n",
         0,
         {6, 7},
         {{20240201, true}}},
        {"an empty file", "", 0, {6, 7}, {{20240105, true}, {20240106, false}}},
    };
    qvtest::InstallTree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CDMCalendar calendar = LoadCalendar(tree, c.text);
        EXPECT_EQ(calendar.first_day().get_date(), c.first_day);
        EXPECT_EQ(calendar.weekend_days(), c.weekend);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(calendar.bIsTradeDay(p.date), p.trade_day) << p.date;
        }
    }
}

// False says that no file was read, yet the calendar is usable afterwards. An impossible date is
// answered as a closed day, not as an error.
TEST(CDMCalendar, MissingFileGivesTheUsualWeekendAndFalse) {
    qvtest::InstallTree tree;
    CDMCalendar calendar(kService);
    EXPECT_FALSE(calendar.bLoadHolidayFile());
    EXPECT_EQ(calendar.weekend_days(), (std::vector<uint8_t>{6, 7}));
    EXPECT_TRUE(calendar.bIsTradeDay(20240105));
    EXPECT_FALSE(calendar.bIsTradeDay(20240106));
    EXPECT_FALSE(calendar.bIsTradeDay(20240230));
}

TEST(CDMCalendar, DayNumbersCountFrom1601) {
    // 1 January 1601 is day 0, and 0 is also the answer for an impossible date or one before 1601,
    // so a caller cannot tell these apart by the number.
    EXPECT_EQ(CDMCalendar::GetDayNumber(16010102), 1);
    // 369 years of 365 days plus 89 leap days; 1700, 1800 and 1900 have none.
    EXPECT_EQ(CDMCalendar::GetDayNumber(19700101), 134774);
    EXPECT_EQ(CDMCalendar::GetDayNumber(20240230), 0);
    EXPECT_EQ(CDMCalendar::GetDayNumber(15991231), 0);
    EXPECT_EQ(CDMCalendar::GetDateByDayNumber(CDMCalendar::GetDayNumber(20240229)).get_date(), 20240229u);
    // Day 0 is a Monday: weekday numbers run 1 Monday .. 7 Sunday.
    EXPECT_EQ(CDMCalendar::GetDayNumber(20240101) % 7 + 1, 1);
}

// Weekend Saturday and Sunday; first day Tuesday 2024-01-02; Saturday the 6th trades; holidays
// on the 1st and from the 10th to the 12th.
const char kWalkCalendar[] =
    "[firstday]\n20240102\n[weekend]\nweekend=6,7\n[weekend-tradeday]\n20240106\n"
    "[holidays]\n20240101-20240101\n20240110-20240112\n";
// The same trade days as above from 2 January on, with the weekend left to the default and no
// lower bound for walks back.
const char kNoFirstDay[] = "[weekend-tradeday]\n20240106\n[holidays]\n20240101-20240101\n20240110-20240112\n";
// With each weekday closed there is no trade day to find, so a walk has to give up and answer
// false.
const char kWholeWeekend[] = "[weekend]\nweekend=1,2,3,4,5,6,7\n";
// Closed to the end of 2099: a walk forward from 2024 fails, one backward still reaches December
// 2023.
const char kClosedFuture[] = "[holidays]\n20240101-20991231\n";

TEST(CDMCalendar, NextTradeDayWalks) {
    struct Case {
        const char* calendar;
        // 0 asks for the nearest trade day on or before the date. A positive n starts at the
        // nearest on or after it, a negative n at the nearest on or before, and then takes n
        // steps: -10 from the 25th passes 24, 23, 22, 19, 18, 17, 16, 15 and 9 and ends on the
        // 8th.
        int n;
        uint32_t date;
        bool ok;
        uint32_t expected;
    } cases[] = {
        {kWalkCalendar, 0, 20240107, true, 20240106},  // Sunday: back to the trading Saturday
        {kWalkCalendar, 0, 20240111, true, 20240109},  // inside the holidays
        {kWalkCalendar, 0, 20240109, true, 20240109},  // a trade day is its own nearest
        {kWalkCalendar, 1, 20240109, true, 20240115},  // over the holidays and the weekend
        {kWalkCalendar, 1, 20240110, true, 20240116},  // nearest on or after is the 15th
        {kWalkCalendar, -10, 20240125, true, 20240108},
        {kWalkCalendar, -1, 20240103, true, 20240102},  // onto the first day
        {kWalkCalendar, -3, 20240104, false, 0},        // past the first day
        {kWalkCalendar, 0, 20231229, false, 0},         // before the first day
        {kWalkCalendar, 0, 20240230, false, 0},         // not a date
        {kNoFirstDay, -3, 20240104, true, 20231229},    // nothing stops the walk
        {kWholeWeekend, 0, 20240104, false, 0},
        {kWholeWeekend, 1, 20240104, false, 0},
        {kWholeWeekend, -10, 20240104, false, 0},
        {kClosedFuture, 1, 20240301, false, 0},
        {kClosedFuture, -1, 20240301, true, 20231228},
    };
    qvtest::InstallTree tree;
    for (const Case& c : cases) {
        const CDMCalendar calendar = LoadCalendar(tree, c.calendar);
        qvb::xdate out;
        EXPECT_EQ(calendar.bGetNextTradeDay(c.n, c.date, out), c.ok) << "n " << c.n << " from " << c.date;
        // After a failed walk the content of out is left unchecked.
        if (c.ok) {
            EXPECT_EQ(out.get_date(), c.expected) << "n " << c.n << " from " << c.date;
        }
    }
}

TEST(CDMCalendar, TradeDayListsWalkBothWays) {
    struct Case {
        const char* calendar;
        // 0 still lists one day, as 1 does: forward from Sunday the 7th it gives the 8th. The date
        // itself counts when it is a trade day.
        unsigned n;
        bool backward;
        uint32_t date;
        // Running into the first day shortens a backward list without failing it: 5 days from the
        // 4th give three. False means that not even one day was found, or that the date lies
        // before the first day.
        bool ok;
        std::string expected;
    } cases[] = {
        {kWalkCalendar, 0, false, 20240107, true, "20240108 "},
        {kWalkCalendar, 1, true, 20240107, true, "20240106 "},
        {kWalkCalendar, 3, false, 20240109, true, "20240109 20240115 20240116 "},
        {kWalkCalendar, 5, true, 20240104, true, "20240104 20240103 20240102 "},  // stops at the first day
        {kWalkCalendar, 2, false, 20231230, false, ""},
        {kWholeWeekend, 2, false, 20240104, false, ""},
        {kWholeWeekend, 2, true, 20240104, false, ""},
    };
    qvtest::InstallTree tree;
    for (const Case& c : cases) {
        const CDMCalendar calendar = LoadCalendar(tree, c.calendar);
        // The stale date shows that the call replaces the list instead of appending to it.
        std::vector<qvb::xdate> out{20000101};
        EXPECT_EQ(calendar.bGetTradeDays(out, c.n, c.backward, c.date), c.ok) << c.n << " from " << c.date;
        if (c.ok) {
            EXPECT_EQ(Dates(out), c.expected) << c.n << " from " << c.date;
        }
    }
}

}  // namespace
