// History fixtures: a day market of 240 trading minutes whose history layouts hold the bar items,
// and history files written from tables of bars whose values follow their position, so that a
// combined bar tells which stored bars went into it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/item_rw.h"
#include "base/record_info.h"
#include "base/recordset.h"
#include "base/rsfile.h"
#include "base/xdate.h"
#include "tests/support/install_tree.h"

namespace feedtest {

// Builds a market, tables of bars and history files for tests, and reads the files back into the
// same bar struct so that tables can be compared. Bars go through HistorySet into a record set and
// from there record by record into a file; ReadHistoryFile takes the opposite way through
// HistoryBarsOf. The layouts below, the item lists further down and the two switches over item
// numbers have to agree, since an item without a case is written as zero and skipped on reading.
// File paths come from the install root, so a test needs its install tree in place first.
inline const char kHistoryItemNo[] =
    "[ITEMNO]\n"
    "ACTIVEMEMORY=125,126,127,130,131,401,420,143\n"
    "ACTIVEMEMORY_MI=505,126,127,130,131,401,420,143\n"
    "STATICMEMORY=1018,2020\n"
    "STATICMEMORY_MI=1018,2020\n"
    "MIN=143,125\n"
    "MIN_MI=143,505\n"
    "HIS_DAILY=144,126,127,130,131,401,420\n"
    "HIS_DAILY_MI=144,126,127,130,131,401,420\n"
    "HIS_MDAY=144,126,127,130,131,401,420,32772,32773,32774\n"
    "HIS_MDAY_MI=144,126,127,130,131,401,420,32772,32773,32774\n"
    "HIS_1M=144,143,126,127,130,131,401,420\n"
    "HIS_1M_MI=144,143,126,127,130,131,401,420\n"
    "TICK=143,125\n"
    "TICK_MI=143,505\n";

// 09:30-11:30 and 13:00-15:00; stocks 600001..600003 at 2 digits and the index 000001.
inline qvtest::MarketFiles HistoryMarket(uint8_t service) {
    // Symbols come from the two-period market; only the configuration text is replaced. The two
    // sections give 120 + 120 = 240 minutes, the day length MinuteBars counts with.
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(service);
    m.config =
        "[CONFIG]\nSHORT_NAME=Hist\nEX_NAME=History Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n" +
        std::string(kHistoryItemNo);
    return m;
}

// One stored bar. Prices in hundredths; first is item 32774 (multi-day bars).
struct HistoryBar {
    // Dates are YYYYMMDD numbers and times HHMMSS numbers; time stays 0 for bars whose layout has
    // no item 143.
    uint32_t date = 0;
    uint32_t time = 0;
    int32_t open = 0;
    int32_t close = 0;
    int32_t high = 0;
    int32_t low = 0;
    float volume = 0;
    float amount = 0;
    uint32_t first = 0;
};

// Weekdays from `from` on.
inline std::vector<uint32_t> TradingDays(uint32_t from, size_t n) {
    std::vector<uint32_t> out;
    int day = 0;
    // Counting in day numbers lets ++day cross month and year ends. `from` itself is taken when it
    // is a weekday: five days from Tuesday 20240102 are the 2nd to the 5th and then the 8th.
    // Holidays are not left out.
    qvb::xdate::Jul_fromDate(day, qvb::xdate(from));
    while (out.size() < n) {
        const int weekday = qvb::xdate::Jul_getWeekDay(day);
        if (weekday != 0 && weekday != 6) {
            qvb::xdate d;
            qvb::xdate::Jul_toDate(day, d);
            out.push_back(d.get_date());
        }
        ++day;
    }
    return out;
}

// Bar i of a table: open base + i, close base + 5 + i, high base + 100 + i, low base - 100 + i,
// volume 1 and amount 10, so a bar of stored bars [a, b] opens at a, closes at b, has b's high,
// a's low and volume b - a + 1.
inline HistoryBar PositionBar(uint32_t date, uint32_t time, int32_t base, int i) {
    HistoryBar b;
    b.date = date;
    b.time = time;
    // With base 1000 and i = 3 the bar is open 1003, close 1008, high 1103, low 903. Every price
    // rises with i, which is why the last bar of a span has its highest high and the first its
    // lowest low.
    b.open = base + i;
    b.close = base + 5 + i;
    b.high = base + 100 + i;
    b.low = base - 100 + i;
    b.volume = 1;
    b.amount = 10;
    // A bar of a single day begins on its own date; MonthlyBars overwrites this.
    b.first = date;
    return b;
}

// n daily bars on weekdays from 2024-01-02, base 1000.
inline std::vector<HistoryBar> DailyBars(size_t n, uint32_t from = 20240102) {
    std::vector<HistoryBar> bars;
    const std::vector<uint32_t> days = TradingDays(from, n);
    for (size_t i = 0; i < n; ++i) {
        bars.push_back(PositionBar(days[i], 0, 1000, static_cast<int>(i)));
    }
    return bars;
}

// n monthly bars dated the 28th from January 2022, base 2000.
inline std::vector<HistoryBar> MonthlyBars(size_t n) {
    std::vector<HistoryBar> bars;
    for (size_t i = 0; i < n; ++i) {
        // The 28th exists in every month, so no month needs a special case. i = 13 gives year 2022
        // + 1 and month 1 + 1, that is 20230228.
        const uint32_t date = static_cast<uint32_t>((2022 + i / 12) * 10000 + (i % 12 + 1) * 100 + 28);
        HistoryBar b = PositionBar(date, 0, 2000, static_cast<int>(i));
        // Plain subtraction on the number stays inside the month: 20230228 - 27 = 20230201, the
        // first of it.
        b.first = date - 27;
        bars.push_back(b);
    }
    return bars;
}

// Minute bars of `minutes` each over whole trading days (240 minutes) from 2024-01-02, base 1000.
inline std::vector<HistoryBar> MinuteBars(size_t days, int minutes) {
    std::vector<HistoryBar> bars;
    const std::vector<uint32_t> dates = TradingDays(20240102, days);
    // `minutes` must be above zero and divide 240; a remainder would be dropped and leave the
    // day's end without a bar.
    const int perDay = 240 / minutes;
    for (size_t d = 0; d < days; ++d) {
        for (int k = 0; k < perDay; ++k) {
            int m = (k + 1) * minutes;  // minutes since 09:30 at the bar's end
            // Bars ending after the 120th minute move past the 90-minute midday break, while the
            // one ending exactly at 120 stays at 11:30. With 60-minute bars, k = 1 gives m = 120
            // and 113000; k = 2 gives m = 180 + 90 = 270 and 140000.
            m += m > 120 ? 90 : 0;
            const uint32_t time = static_cast<uint32_t>((9 + (30 + m) / 60) * 10000 + (30 + m) % 60 * 100);
            // The position runs on over all days instead of restarting each morning, so a price
            // identifies one bar of the whole table.
            bars.push_back(PositionBar(dates[d], time, 1000, static_cast<int>(bars.size())));
        }
    }
    return bars;
}

// The history file of a symbol and stored type under the install root.
inline std::string HistoryPath(uint8_t service, const std::string& id, char type) {
    // The type letter both selects the folder and serves as the file extension, as in 600001.D.
    return qvCombinePath(qvGetHistoryPath(service, static_cast<unsigned char>(type)), id + "." + type);
}

// A record set of the items holding the bars.
inline qvb::recordset HistorySet(const std::vector<uint16_t>& items, const std::vector<HistoryBar>& bars) {
    qvb::recordset set = CRecordInfo(items).CreateRecordSet(static_cast<unsigned>(bars.size()));
    set.set_reccount(static_cast<unsigned>(bars.size()));
    for (unsigned i = 0; i < bars.size(); ++i) {
        // A fresh zeroed buffer for each record keeps items without a case, such as 32772 and
        // 32773, at zero instead of holding leftover bytes.
        std::vector<uint8_t> rec(set.get_recsize(), 0);
        const HistoryBar& b = bars[i];
        for (int k = 0; k < set.get_fieldcount(); ++k) {
            const qvb::fieldinfo& f = *set.get_fieldinfo(k);
            // HistoryBarsOf passes the same 2 to its reader; the two must match for the hundredths
            // to come back unchanged.
            CItemWriter w(rec.data() + f.offset, f.type, f.length, 2);
            switch (f.itemno) {
                case 144: w.Write(qvb::xdate(b.date)); break;
                case 143: w.Write(qvb::xtime(b.time)); break;
                case 126: w.Write(qvb::tagSPRICE{b.open}); break;
                case 127: w.Write(qvb::tagSPRICE{b.close}); break;
                case 130: w.Write(qvb::tagSPRICE{b.high}); break;
                case 131: w.Write(qvb::tagSPRICE{b.low}); break;
                case 401: w.Write(b.volume); break;
                case 420: w.Write(b.amount); break;
                case 32774: w.Write(qvb::xdate(b.first)); break;
                default: break;
            }
        }
        set.set_record(static_cast<int>(i), rec.data());
    }
    return set;
}

// The inverse of HistorySet. It follows the set's own field table, so it takes any layout; items
// the layout lacks leave their bar members at 0.
inline std::vector<HistoryBar> HistoryBarsOf(const qvb::recordset& set) {
    std::vector<HistoryBar> out;
    // A set without data or fields gives no bars, before any record is touched.
    if (set.get_data().get_ptr() == nullptr || set.get_fieldcount() == 0) {
        return out;
    }
    for (unsigned i = 0; i < set.get_reccount(); ++i) {
        HistoryBar b;
        const uint8_t* rec = set.get_record(static_cast<int>(i));
        for (int k = 0; k < set.get_fieldcount(); ++k) {
            const qvb::fieldinfo& f = *set.get_fieldinfo(k);
            CItemReader r(rec + f.offset, f.type, f.length, 2);
            qvb::xdate d;
            qvb::xtime t;
            switch (f.itemno) {
                case 144: r.Read(d); b.date = d.get_date(); break;
                case 143: r.Read(t); b.time = t.get_time(); break;
                case 126: r.Read(b.open); break;
                case 127: r.Read(b.close); break;
                case 130: r.Read(b.high); break;
                case 131: r.Read(b.low); break;
                case 401: r.Read(b.volume); break;
                case 420: r.Read(b.amount); break;
                case 32774: r.Read(d); b.first = d.get_date(); break;
                default: break;
            }
        }
        out.push_back(b);
    }
    return out;
}

// The same items in the same order as HIS_DAILY in the configuration above; the next two lists
// mirror HIS_MDAY and HIS_1M. Change both places together.
inline const std::vector<uint16_t>& DailyItems() {
    static const std::vector<uint16_t> items = {144, 126, 127, 130, 131, 401, 420};
    return items;
}
inline const std::vector<uint16_t>& MultiDayItems() {
    static const std::vector<uint16_t> items = {144, 126, 127, 130, 131, 401, 420, 32772, 32773, 32774};
    return items;
}
inline const std::vector<uint16_t>& MinuteItems() {
    static const std::vector<uint16_t> items = {144, 143, 126, 127, 130, 131, 401, 420};
    return items;
}

// Any letter other than D, W and M gets the minute layout, an unknown one included.
inline const std::vector<uint16_t>& ItemsOfType(char type) {
    return type == 'D' ? DailyItems() : type == 'W' || type == 'M' ? MultiDayItems() : MinuteItems();
}

// Writes a history file of the stored type's layout.
inline void WriteHistoryFile(uint8_t service, const std::string& id, char type, const std::vector<HistoryBar>& bars) {
    const std::string path = HistoryPath(service, id, type);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // An earlier file of the same name goes first, so the result holds just these bars.
    std::remove(path.c_str());
    const qvb::recordset set = HistorySet(ItemsOfType(type), bars);
    qvb::rsfile file;
    // A failed ASSERT leaves only this function; a caller that must not go on has to check
    // HasFatalFailure itself.
    ASSERT_TRUE(file.create(path.c_str(), set.get_fieldcount(), set.get_fieldinfo(0), 0)) << path;
    for (unsigned i = 0; i < set.get_reccount(); ++i) {
        // Each record is one round of begin_append, filling the file's record buffer, and flush.
        file.begin_append();
        std::copy(set.get_record(static_cast<int>(i)), set.get_record(static_cast<int>(i)) + set.get_recsize(),
                  file.get_record());
        ASSERT_TRUE(file.flush());
    }
}

// A file that does not open gives an empty table, the same result as a file without records.
inline std::vector<HistoryBar> ReadHistoryFile(uint8_t service, const std::string& id, char type) {
    qvb::rsfile file(true, false, false);
    if (!file.open(HistoryPath(service, id, type).c_str())) {
        return {};
    }
    // The set takes its fields from the file, so the bars show the layout really stored there and
    // not the one ItemsOfType would choose.
    qvb::recordset set(file.get_fieldcount(), file.get_fieldinfo(0), file.get_reccount(), 0);
    set.set_reccount(file.get_reccount());
    for (unsigned i = 0; i < file.get_reccount(); ++i) {
        file.moveto(i);
        set.set_record(static_cast<int>(i), file.get_record());
    }
    return HistoryBarsOf(set);
}

// The bar made of stored bars [a, b] of a table.
inline HistoryBar SpanBar(const std::vector<HistoryBar>& stored, size_t a, size_t b) {
    // Date, time, close and high stay those of bar b; the rest comes from a or from the count. It
    // needs a <= b < stored.size() and a table made by PositionBar. Bars [5, 9] of DailyBars give
    // open 1005, close 1014, high 1109, low 905, volume 5 and amount 50.
    HistoryBar bar = stored[b];
    bar.open = stored[a].open;
    bar.low = stored[a].low;
    bar.first = stored[a].first;
    bar.volume = static_cast<float>(b - a + 1);
    bar.amount = 10.0f * static_cast<float>(b - a + 1);
    return bar;
}

// Compares everything but `first`, which reads back as 0 from layouts without item 32774. The size
// check ends the comparison early, so got[i] stays in range.
inline void ExpectHistoryBars(const std::vector<HistoryBar>& got, const std::vector<HistoryBar>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("bar " + std::to_string(i) + " of " + std::to_string(want[i].date));
        EXPECT_EQ(got[i].date, want[i].date);
        EXPECT_EQ(got[i].time, want[i].time);
        EXPECT_EQ(got[i].open, want[i].open);
        EXPECT_EQ(got[i].close, want[i].close);
        EXPECT_EQ(got[i].high, want[i].high);
        EXPECT_EQ(got[i].low, want[i].low);
        EXPECT_FLOAT_EQ(got[i].volume, want[i].volume);
        EXPECT_FLOAT_EQ(got[i].amount, want[i].amount);
    }
}

}  // namespace feedtest
