// Period letters, calendar periods and bar merging: the stored period behind every letter with the
// depths of the module, week/month/quarter/year edges, and minute bars combined per day.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/item_rw.h"
#include "base/record_info.h"
#include "feed/stores/dm_history_type.h"
#include "feed/tests/memory_fixture.h"

namespace {

// Checks the history-type functions against hand-worked tables: which stored period and multiplier
// stand behind a letter, where a period begins and ends, whether two dates share one, and how bars
// merge. The depths behind 'U' and 'V' come from the TestStoreHost rather than from arguments, so
// tests set them on the host before calling. The merging tests turn TestBar rows into a recordset
// with BarSet, run the merge on it, and read the result back with BarsOf for ExpectBars to
// compare. A history_t holds a character code, so the trace labels print it as a one-letter
// string.
std::string HistoryLetter(history_t type) {
    return std::string(1, static_cast<char>(type));
}

// 'U' multiplies day bars by the day depth. 'V' uses '5' bars when the minute depth divides by 5,
// so 10 gives 2 and 600 gives 120, while 7 falls back to seven '1' bars. A zero depth fails for
// its own letter even when the other depth is set, and letters outside the table fail with both
// set.
TEST(HistoryType, RealTypeFollowsTheTableAndTheDepths) {
    feedtest::TestStoreHost host;
    const struct Case {
        history_t type;
        uint16_t days;
        uint16_t mins;
        bool ok;
        history_t base;
        int multiplier;
    } cases[] = {
        {'1', 0, 0, true, '1', 1},    {'5', 0, 0, true, '5', 1},    {'D', 0, 0, true, 'D', 1},
        {'W', 0, 0, true, 'W', 1},    {'M', 0, 0, true, 'M', 1},    {'F', 0, 0, true, '5', 3},
        {'3', 0, 0, true, '5', 6},    {'6', 0, 0, true, '5', 12},   {'S', 0, 0, true, 'M', 3},
        {'Y', 0, 0, true, 'M', 12},   {'U', 10, 0, true, 'D', 10},  {'U', 300, 0, true, 'D', 300},
        {'U', 0, 10, false, 0, 0},    {'V', 0, 10, true, '5', 2},   {'V', 0, 7, true, '1', 7},
        {'V', 0, 600, true, '5', 120}, {'V', 0, 1, true, '1', 1},   {'V', 45, 0, false, 0, 0},
        {'d', 45, 10, false, 0, 0},   {'X', 45, 10, false, 0, 0},   {'\0', 45, 10, false, 0, 0},
        {'2', 45, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(HistoryLetter(c.type) + " days " + std::to_string(c.days) + " mins " + std::to_string(c.mins));
        // Each row overwrites both depths, so nothing carries over from the row before.
        host.multi_days = c.days;
        host.multi_mins = c.mins;
        history_t base = 0;
        int multiplier = 0;
        ASSERT_EQ(bGetRealHistoryType(c.type, base, multiplier), c.ok);
        // The zeros in the failing rows are fillers: after a refusal the two outputs are not
        // compared.
        if (c.ok) {
            EXPECT_EQ(base, c.base);
            EXPECT_EQ(multiplier, c.multiplier);
        }
    }
}

// 'F' lasts 3 x 5 = 15 minutes, and 'V' takes its 25 straight from the depth. Lower-case 'v' is
// refused, so the letters are case-sensitive.
TEST(HistoryType, MinuteTypesAndMinutesPerBar) {
    feedtest::TestStoreHost host;
    host.multi_mins = 25;
    const struct {
        history_t type;
        bool minute;
        int minutes;  // 0: no minutes
    } cases[] = {
        {'1', true, 1}, {'5', true, 5},  {'F', true, 15}, {'3', true, 30}, {'6', true, 60}, {'V', true, 25},
        {'D', false, 0}, {'W', false, 0}, {'M', false, 0}, {'S', false, 0}, {'Y', false, 0}, {'U', false, 0},
        {'v', false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HistoryLetter(c.type));
        EXPECT_EQ(bIsMinuteHistoryType(c.type), c.minute);
        int minutes = 0;
        EXPECT_EQ(bGetMinBaseOfHistoryType(c.type, minutes), c.minutes != 0);
        if (c.minutes != 0) {
            EXPECT_EQ(minutes, c.minutes);
        }
    }
    host.multi_mins = 0;
    int minutes = 0;
    EXPECT_FALSE(bGetMinBaseOfHistoryType('V', minutes)) << "'V' has no bar while the depth is 0";
}

// Weeks run from Sunday to Saturday and may cross a year: 20241231 lies in 20241229 to 20250104.
// Letters without a calendar period ('D', 'U', '5') return the date itself at both ends. So do a
// zero date in a week and a month number of 13, which must come back unchanged rather than be
// normalised.
TEST(HistoryType, PeriodEdges) {
    // 2026-12-14 is a Monday; 2024 is a leap year, 1900 and 2100 are not.
    const struct {
        history_t type;
        uint32_t date;
        uint32_t begin;
        uint32_t end;
    } cases[] = {
        {'W', 20261214, 20261213, 20261219}, {'W', 20261213, 20261213, 20261219},
        {'W', 20261219, 20261213, 20261219}, {'W', 20241231, 20241229, 20250104},
        {'W', 19700101, 19691228, 19700103}, {'W', 0, 0, 0},
        {'M', 20240215, 20240201, 20240229}, {'M', 20230215, 20230201, 20230228},
        {'M', 21000210, 21000201, 21000228}, {'M', 20241231, 20241201, 20241231},
        {'S', 20240101, 20240101, 20240331}, {'S', 20240331, 20240101, 20240331},
        {'S', 20240401, 20240401, 20240630}, {'S', 20240815, 20240701, 20240930},
        {'S', 20241130, 20241001, 20241231}, {'Y', 20240615, 20240101, 20241231},
        {'D', 20240615, 20240615, 20240615}, {'U', 20240615, 20240615, 20240615},
        {'5', 20240615, 20240615, 20240615}, {'M', 20241315, 20241315, 20241315},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HistoryLetter(c.type) + " " + std::to_string(c.date));
        EXPECT_EQ(GetPeriodBeginDate(c.type, qvb::xdate(c.date)).get_date(), c.begin);
        EXPECT_EQ(GetPeriodEndDate(c.type, qvb::xdate(c.date)).get_date(), c.end);
    }
}

// Two dates match only when the year agrees too, so February 2023 and February 2024 differ; a week
// is the exception and spans the new year. A zero date matches nothing, not even another zero. 'D'
// and 'U' answer false even for equal dates, because they have no calendar period to share.
TEST(HistoryType, SamePeriod) {
    const struct {
        history_t type;
        uint32_t a;
        uint32_t b;
        bool same;
    } cases[] = {
        {'W', 20261213, 20261219, true},  {'W', 20261212, 20261213, false}, {'W', 20241231, 20250102, true},
        {'W', 0, 20250102, false},        {'W', 0, 0, false},               {'M', 20240201, 20240229, true},
        {'M', 20240131, 20240201, false}, {'M', 20230201, 20240201, false}, {'S', 20240101, 20240331, true},
        {'S', 20240331, 20240401, false}, {'S', 20241001, 20241231, true},  {'S', 20231001, 20241001, false},
        {'Y', 20240101, 20241231, true},  {'Y', 20231231, 20240101, false}, {'D', 20240101, 20240101, false},
        {'U', 20240101, 20240101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(HistoryLetter(c.type) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(IsSamePeriod(c.type, qvb::xdate(c.a), qvb::xdate(c.b)), c.same);
    }
}

// One bar of the merging tests; prices in hundredths.
struct TestBar {
    uint32_t date;
    uint32_t time;
    int32_t open;
    int32_t close;
    int32_t high;
    int32_t low;
    float volume;
    float amount;
    uint32_t first;  // item 32774
};

// The date item 144 must stay first: the dateless merging case drops it by skipping the first
// element.
const std::vector<uint16_t> kBarItems = {144, 143, 126, 127, 130, 131, 401, 420, 32774};

// Writes each bar through the field layout of the set, so the same bars can fill sets with
// different items. The digits argument 2 matches the one in BarsOf, and a price of 1000 stands for
// 10.00.
qvb::recordset BarSet(const std::vector<TestBar>& bars, const std::vector<uint16_t>& items = kBarItems) {
    qvb::recordset set = CRecordInfo(items).CreateRecordSet(static_cast<unsigned>(bars.size()));
    set.set_reccount(static_cast<unsigned>(bars.size()));
    for (unsigned i = 0; i < bars.size(); ++i) {
        // The buffer starts at zero, so bytes that no put call writes have a known value.
        std::vector<uint8_t> rec(set.get_recsize(), 0);
        const TestBar& b = bars[i];
        auto put = [&](uint16_t item, auto value) {
            const qvb::fieldinfo* f = set.get_fieldinfobyitem(item);
            // An item the set does not carry is skipped, which lets the dateless set be built from
            // the same bars.
            if (f != nullptr) {
                CItemWriter(rec.data() + f->offset, f->type, f->length, 2).Write(value);
            }
        };
        put(144, qvb::xdate(b.date));
        put(143, qvb::xtime(b.time));
        put(126, qvb::tagSPRICE{b.open});
        put(127, qvb::tagSPRICE{b.close});
        put(130, qvb::tagSPRICE{b.high});
        put(131, qvb::tagSPRICE{b.low});
        put(401, b.volume);
        put(420, b.amount);
        put(32774, qvb::xdate(b.first));
        set.set_record(static_cast<int>(i), rec.data());
    }
    return set;
}

// Reverse of BarSet. An item missing from the set leaves its value untouched, so the dateless
// cases expect a date of 0.
std::vector<TestBar> BarsOf(const qvb::recordset& set) {
    std::vector<TestBar> out;
    for (unsigned i = 0; i < set.get_reccount(); ++i) {
        TestBar b{};
        const uint8_t* rec = set.get_record(static_cast<int>(i));
        auto get = [&](uint16_t item, auto& value) {
            const qvb::fieldinfo* f = set.get_fieldinfobyitem(item);
            if (f != nullptr) {
                CItemReader(rec + f->offset, f->type, f->length, 2).Read(value);
            }
        };
        // Dates and times are read into their own types first and unpacked to plain numbers after
        // the reads.
        qvb::xdate d;
        qvb::xtime t;
        qvb::xdate first;
        get(144, d);
        get(143, t);
        get(126, b.open);
        get(127, b.close);
        get(130, b.high);
        get(131, b.low);
        get(401, b.volume);
        get(420, b.amount);
        get(32774, first);
        b.date = d.get_date();
        b.time = t.get_time();
        b.first = first.get_date();
        out.push_back(b);
    }
    return out;
}

void ExpectBars(const std::vector<TestBar>& got, const std::vector<TestBar>& want) {
    // A size mismatch leaves this helper at once, which keeps the loop from indexing past the
    // shorter list; the calling test itself goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("bar " + std::to_string(i));
        EXPECT_EQ(got[i].date, want[i].date);
        EXPECT_EQ(got[i].time, want[i].time);
        EXPECT_EQ(got[i].open, want[i].open);
        EXPECT_EQ(got[i].close, want[i].close);
        EXPECT_EQ(got[i].high, want[i].high);
        EXPECT_EQ(got[i].low, want[i].low);
        EXPECT_FLOAT_EQ(got[i].volume, want[i].volume);
        EXPECT_FLOAT_EQ(got[i].amount, want[i].amount);
        EXPECT_EQ(got[i].first, want[i].first);
    }
}

// Open 1000 and first date 20240101 stay from the first bar, while date, time and close 998 come
// from the last. High is the largest, 1030, and low the smallest, 970. Volume adds up as 100.5 +
// 50.25 + 1 = 151.75 and amount as 1000.25 + 500.5 + 2 = 1502.75.
TEST(HistoryType, MergeBarKeepsTheFirstOpenAndTakesTheExtremes) {
    qvb::recordset set = BarSet({
        {20240102, 93500, 1000, 1010, 1020, 990, 100.5f, 1000.25f, 20240101},
        {20240103, 94000, 1015, 1005, 1030, 995, 50.25f, 500.5f, 20240103},
        {20240104, 94500, 1001, 998, 1001, 970, 1, 2, 20240104},
    });
    // Merging accumulates in a copy, so the records of the set stay as built until the result is
    // written back over the first one.
    std::vector<uint8_t> bar(set.get_record(0), set.get_record(0) + set.get_recsize());
    MergeBar(set, bar.data(), set.get_record(1), 2);
    MergeBar(set, bar.data(), set.get_record(2), 2);
    set.set_record(0, bar.data());
    // Cutting the count to one hides the two source bars from BarsOf.
    set.set_reccount(1);
    ExpectBars(BarsOf(set), {{20240104, 94500, 1000, 998, 1030, 970, 151.75f, 1502.75f, 20240101}});
}

// A group closes when it is full or when the date changes, and a short last group is kept. Without
// a date item the days cannot be told apart, so groups of four run across them: volumes 1+2+3+4 =
// 10, 5+6+7+8 = 26 and 9 alone. Multipliers 0 and 1 leave the bars as they are.
TEST(HistoryType, CombineMinuteBarsRestartsEveryDay) {
    // Five bars on the first day, four on the second: groups of three give 3+2 and 3+1.
    std::vector<TestBar> bars;
    for (int i = 0; i < 9; ++i) {
        const uint32_t date = i < 5 ? 20240102 : 20240103;
        // Open, close and high rise with the index and low falls, so a merged bar shows which
        // source bars it took: bars 0 to 2 give open 1000, close 1102, high 1202 and low 898.
        bars.push_back({date, static_cast<uint32_t>(93000 + i * 100), 1000 + i, 1100 + i, 1200 + i, 900 - i,
                        static_cast<float>(i + 1), static_cast<float>(10 * (i + 1)), 0});
    }
    const struct {
        int multiplier;
        bool withDate;
        std::vector<TestBar> want;
    } cases[] = {
        {1, true, BarsOf(BarSet(bars))},
        {0, true, BarsOf(BarSet(bars))},
        {3, true,
         {{20240102, 93200, 1000, 1102, 1202, 898, 6, 60, 0},
          {20240102, 93400, 1003, 1104, 1204, 896, 9, 90, 0},
          {20240103, 93700, 1005, 1107, 1207, 893, 21, 210, 0},
          {20240103, 93800, 1008, 1108, 1208, 892, 9, 90, 0}}},
        {5, true,
         {{20240102, 93400, 1000, 1104, 1204, 896, 15, 150, 0},
          {20240103, 93800, 1005, 1108, 1208, 892, 30, 300, 0}}},
        {4, false,
         {{0, 93300, 1000, 1103, 1203, 897, 10, 100, 0},
          {0, 93700, 1004, 1107, 1207, 893, 26, 260, 0},
          {0, 93800, 1008, 1108, 1208, 892, 9, 90, 0}}},
    };
    std::vector<uint16_t> noDate(kBarItems.begin() + 1, kBarItems.end());
    for (const auto& c : cases) {
        SCOPED_TRACE("multiplier " + std::to_string(c.multiplier) + (c.withDate ? " by date" : " plain"));
        qvb::recordset set = BarSet(bars, c.withDate ? kBarItems : noDate);
        CombineMinuteBars(set, c.multiplier, 2);
        std::vector<TestBar> want = c.want;
        if (!c.withDate && c.multiplier < 2) {
            for (TestBar& b : want) {
                b.date = 0;
            }
        }
        ExpectBars(BarsOf(set), want);
    }
}

// The multiplier 3 would normally merge, so this reaches the grouping path with no first record to
// start from.
TEST(HistoryType, CombineBarsWhereOnAnEmptySetDoesNothing) {
    qvb::recordset set = BarSet({});
    CombineMinuteBars(set, 3, 2);
    EXPECT_EQ(set.get_reccount(), 0u);
}

}  // namespace
