// 区间统计 where the user meets it: the logged-on frame over the simulated market, every view
// library loaded from the program folder. Each chart opens its own box, from its menu or Ctrl+W,
// sums what the market served for the range it shows, and closes with Escape, with OK and from
// its caption, the terminal running on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/item_rw.h"
#include "clientdata/series/ta_symbol_data.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_memory_api.h"
#include "platform/controls/date_time_picker.h"
#include "terminal/tests/walk/walk_fixture.h"

namespace {

using termtest::Answers;
using walktest::ItemText;
using walktest::kShown;
using walktest::WindowText;

// The period chart's box: date pickers, time pickers, the eleven figures from open to count.
constexpr int kStartDate = 5037, kEndDate = 5038, kStartTime = 5061, kEndTime = 5062;
constexpr int kOpen = 5039, kHigh = 5040, kLow = 5041, kClose = 5042, kVolume = 5043, kAmount = 5044, kCount = 5049;
// The intraday box: its range texts, and its summary page's figures.
constexpr int kRangeStart = 7008, kRangeEnd = 7009;
constexpr int kFirstPrice = 7008, kHighest = 7009, kLowest = 7010, kLastPrice = 7011, kTicks = 7019;

bool Picked(HWND box, int id, SYSTEMTIME& st) {
    return SendDlgItemMessage(box, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) == GDT_VALID;
}

int32_t DateOf(const SYSTEMTIME& st) {
    return st.wYear * 10000 + st.wMonth * 100 + st.wDay;
}

int32_t TimeOf(const SYSTEMTIME& st) {
    return st.wHour * 10000 + st.wMinute * 100 + st.wSecond;
}

// The user picks another end date in the box.
void PickEndDate(HWND box, int32_t date) {
    NMDATETIMECHANGE change{};
    change.nmhdr.hwndFrom = GetDlgItem(box, kEndDate);
    change.nmhdr.idFrom = kEndDate;
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = GDT_VALID;
    change.st.wYear = static_cast<uint16_t>(date / 10000);
    change.st.wMonth = static_cast<uint16_t>(date / 100 % 100);
    change.st.wDay = static_cast<uint16_t>(date % 100);
    SendDlgItemMessage(box, kEndDate, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&change.st));
    SendMessage(box, WM_NOTIFY, kEndDate, reinterpret_cast<LPARAM>(&change));
}

// What the period chart's box shows.
struct PeriodBox {
    std::string caption;
    int32_t startDate = 0, startTime = 0, endDate = 0, endTime = 0;
    bool timesShown = false;
    std::vector<std::string> figures;  // open, high, low, close, volume, amount, count
};

// 分析数目: empty before a box was read.
std::string Count(const PeriodBox& box) {
    return box.figures.empty() ? std::string() : box.figures.back();
}

PeriodBox ReadPeriodBox(HWND box) {
    PeriodBox seen;
    seen.caption = WindowText(box);
    SYSTEMTIME st{};
    if (Picked(box, kStartDate, st))
        seen.startDate = DateOf(st);
    if (Picked(box, kEndDate, st))
        seen.endDate = DateOf(st);
    seen.timesShown = IsWindowVisible(GetDlgItem(box, kStartTime)) && IsWindowVisible(GetDlgItem(box, kEndTime));
    if (seen.timesShown && Picked(box, kStartTime, st))
        seen.startTime = TimeOf(st);
    if (seen.timesShown && Picked(box, kEndTime, st))
        seen.endTime = TimeOf(st);
    for (int id : {kOpen, kHigh, kLow, kClose, kVolume, kAmount, kCount})
        seen.figures.push_back(ItemText(box, id));
    return seen;
}

bool Before(const TABaseData& bar, int32_t date, int32_t time) {
    const auto d = static_cast<int32_t>(bar.date.get_date()), t = static_cast<int32_t>(bar.time.get_time());
    return d < date || (d == date && t < time);
}

// The figures of the bars the market served for the symbol and cycle from (start date, time) to
// (end date, time), read from the terminal's stores and summed here; the box's formats.
std::vector<std::string> ServedFigures(int cycle, const PeriodBox& range, int32_t endDate) {
    CTASymbolData served;
    served.ChangeSymbol(kShown, false);
    served.SetDataCycle(cycle);
    served.ReadHistoryData(qvb::xdate(static_cast<unsigned>(range.startDate)), qvb::xdate(static_cast<unsigned>(endDate)));
    double open = 0, high = 0, low = 0, close = 0, volume = 0, amount = 0;
    int count = 0;
    for (const TABaseData& bar : served.GetBaseDataVec()) {
        if (Before(bar, range.startDate, range.startTime) || !Before(bar, endDate, range.endTime + 1))
            continue;
        open = count ? open : bar.open;
        high = count ? std::max<double>(high, bar.high) : bar.high;
        low = count ? std::min<double>(low, bar.low) : bar.low;
        close = bar.close;
        volume += bar.volume;
        amount += bar.amount;
        ++count;
    }
    std::vector<std::string> texts(7);
    served.FormatPrice(texts[0], open);
    served.FormatPrice(texts[1], high);
    served.FormatPrice(texts[2], low);
    served.FormatPrice(texts[3], close);
    CTASymbolData::FormatShare(texts[4], volume / (served.GetBaseUnit() > 0 ? served.GetBaseUnit() : 1));
    CTASymbolData::FormatAmount(texts[5], amount);
    texts[6] = std::to_string(count);
    return texts;
}

// The last trade date the market served before `date` for the cycle, or 0.
int32_t TradeDayBefore(int cycle, int32_t from, int32_t date) {
    CTASymbolData served;
    served.ChangeSymbol(kShown, false);
    served.SetDataCycle(cycle);
    served.ReadHistoryData(qvb::xdate(static_cast<unsigned>(from)), qvb::xdate(static_cast<unsigned>(date)));
    int32_t before = 0;
    for (const TABaseData& bar : served.GetBaseDataVec())
        if (static_cast<int32_t>(bar.date.get_date()) < date)
            before = static_cast<int32_t>(bar.date.get_date());
    return before;
}

// Whether the terminal's store holds bars of the cycle the market served.
bool StoreHoldsBars(int cycle) {
    CTASymbolData served;
    served.ChangeSymbol(kShown, false);
    served.SetDataCycle(cycle);
    return served.ReadHistoryData(20) && served.GetBaseDataVec().size() > 10;
}

// What the intraday chart's box shows: its range and its summary page.
struct IntradayBox {
    std::string caption, start, end;
    std::string ticks, first, highest, lowest, last;
};

IntradayBox ReadIntradayBox(HWND box) {
    IntradayBox seen;
    seen.caption = WindowText(box);
    seen.start = ItemText(box, kRangeStart);
    seen.end = ItemText(box, kRangeEnd);
    // The summary page is the box's child that holds the tick count.
    for (HWND page = GetWindow(box, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT)) {
        if (!GetDlgItem(page, kTicks))
            continue;
        seen.ticks = ItemText(page, kTicks);
        seen.first = ItemText(page, kFirstPrice);
        seen.highest = ItemText(page, kHighest);
        seen.lowest = ItemText(page, kLowest);
        seen.last = ItemText(page, kLastPrice);
    }
    return seen;
}

// The ticks the market served for the day from `from` to `to` (hhmm00): count, first, highest,
// lowest and last price.
struct ServedTicks {
    unsigned count = 0;
    double first = 0, highest = 0, lowest = 0, last = 0;
};

ServedTicks ReadServedTicks(const qvb::xdate& day, int from, int to) {
    ServedTicks out;
    qvb::recordset records;
    if (DM_GetTickByTime(records, kShown, day, qvb::xtime(static_cast<unsigned>(from)),
                         qvb::xtime(static_cast<unsigned>(to)), false) >= 100 ||
        !records.checkvalid())
        return out;
    const qvb::fieldinfo* price = records.get_fieldinfobyitem(125);
    if (!price)
        price = records.get_fieldinfobyitem(505);
    for (unsigned i = 0; price && i < records.get_reccount(); ++i) {
        double p = 0;
        CItemReader(records.get_record(static_cast<int>(i)) + price->offset, price->type, price->length, 2).Read(p);
        out.first = i ? out.first : p;
        out.highest = i ? std::max(out.highest, p) : p;
        out.lowest = i ? std::min(out.lowest, p) : p;
        out.last = p;
        ++out.count;
    }
    return out;
}

double Number(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// "MM/DD/hh:mm" as hhmm00.
int TimeOfRangeText(const std::string& text) {
    return text.size() == 11 ? (std::atoi(text.c_str() + 6) * 100 + std::atoi(text.c_str() + 9)) * 100 : -1;
}

class RangeStatisticsTest : public walktest::WalkTest {
protected:
    // How a box is closed, from within its step.
    struct Closing {
        const char* how;
        std::function<void(HWND)> close;
    };
    std::vector<Closing> Closings() {
        return {
            {"Escape", [this](HWND) { driver.Key(VK_ESCAPE); }},
            {"OK (Enter)", [this](HWND) { driver.Key(VK_RETURN); }},
            {"the caption's close button", [](HWND box) { PostMessage(box, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        };
    }

    // Opens the box the way of `open`, lets `step` read it and close it, and runs until it has
    // closed; whether a box came up and closed.
    bool OpenAndClose(const std::function<void()>& open, const std::function<void(HWND)>& step) {
        Answers answers(driver);
        answers.Dialog(step);
        open();
        return WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); });
    }
};

// The intraday chart shows its own box over the day's ticks as the market served them, and
// closes every way a box closes.
TEST_F(RangeStatisticsTest, TheIntradayChartShowsItsOwnBoxWithTheServedTicks) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    CQVBaseView* minute = Show(frame, "系统分时图", "CQVMinute");
    ASSERT_NE(minute, nullptr) << "no intraday chart shows";
    CMarketStatus status;
    ASSERT_TRUE(DM_bGetMarketStatus(kShown.service_id, "000001", status));
    const qvb::xdate day = status.market_date;
    // The terminal keeps the day's last ticks; the box asks for the rest of its range and counts
    // them as they come.
    const auto dayTicks = [&] {
        unsigned total = 0;
        DM_GetTickCount(total, kShown, day, 0, false);
        return total;
    };
    ASSERT_GT(WaitFor([&] { return dayTicks() > 0; }) ? dayTicks() : 0, 0u) << "no ticks came";
    const char* const ways[] = {"menu", "Ctrl+W"};
    for (const char* way : ways) {
        for (const Closing& closing : Closings()) {
            SCOPED_TRACE(std::string(way) + ", " + closing.how);
            std::string item;
            IntradayBox seen;
            ServedTicks served;
            const bool closed = OpenAndClose(
                [&] {
                    if (way == ways[0])
                        ChooseFromViewMenu(minute, 32819, item);
                    else
                        Type('W', walktest::kCtrl);
                },
                [&](HWND box) {
                    const uint32_t until = GetTickCount() + 10000;
                    auto read = std::make_shared<std::function<void()>>();
                    *read = [&, box, until, again = std::weak_ptr(read)] {
                        seen = ReadIntradayBox(box);
                        served = ReadServedTicks(day, TimeOfRangeText(seen.start), TimeOfRangeText(seen.end));
                        const bool whole = ReadServedTicks(day, 0, 235959).count == dayTicks();
                        if ((!whole || seen.ticks != std::to_string(served.count) + "个") &&
                            static_cast<int32_t>(GetTickCount() - until) < 0) {
                            usleep(2000);
                            driver.Script([next = again.lock()] { (*next)(); });
                            return;
                        }
                        closing.close(box);
                    };
                    (*read)();
                });
            EXPECT_TRUE(closed) << "the box did not close";
            if (way == ways[0]) {
                EXPECT_EQ(item, "分时区间统计\tCtrl+W");
            }
            EXPECT_EQ(seen.caption, "分时区间统计") << "the box of another view came up";
            char date[16];
            std::snprintf(date, sizeof date, "%02u/%02u/", day.get_month(), day.get_day());
            EXPECT_EQ(seen.start.substr(0, 6), date) << seen.start;
            const int from = TimeOfRangeText(seen.start), to = TimeOfRangeText(seen.end);
            ASSERT_GT(from, 0) << seen.start;
            ASSERT_GT(to, from) << seen.end;
            EXPECT_EQ(ReadServedTicks(day, 0, 235959).count, dayTicks()) << "the day's ticks did not all come";
            EXPECT_GT(served.count, 0u);
            EXPECT_EQ(seen.ticks, std::to_string(served.count) + "个");
            EXPECT_NEAR(Number(seen.first), served.first, 0.005);
            EXPECT_NEAR(Number(seen.highest), served.highest, 0.005);
            EXPECT_NEAR(Number(seen.lowest), served.lowest, 0.005);
            EXPECT_NEAR(Number(seen.last), served.last, 0.005);
            ASSERT_TRUE(IsWindow(frame->m_hWnd));
        }
    }
}


// The daily, weekly and 5-minute charts each show the chart's own box, sum the bars they cover
// as the market served them, also after the user moves the end to an earlier day, and close
// every way a box closes. The intraday chart comes first, as from a board's row: its library
// brings the chart library in with it, as in the program.
TEST_F(RangeStatisticsTest, EachPeriodChartShowsItsOwnBoxWithTheServedBarsItCovers) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(Show(frame, "系统分时图", "CQVMinute"), nullptr) << "no intraday chart shows";
    struct Case {
        const char* chart;
        int cycle;
        bool byMenu;  // else Ctrl+W
        bool times;   // minute bars: the box shows time pickers
    };
    const Case cases[] = {
        {"daily", 0, false, false},
        {"weekly", 1, true, false},
        {"5-minute", 7, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chart);
        CQVBaseView* chart = Show(frame, "系统技术分析", "CQVChart", c.cycle);
        ASSERT_NE(chart, nullptr) << "no chart shows";
        std::string item;
        const auto open = [&] {
            if (c.byMenu)
                ChooseFromViewMenu(chart, 32892, item);
            else
                Type('W', walktest::kCtrl);
        };
        // The chart's bars come with the history the market sends: the box counts them once
        // the chart has read them.
        ASSERT_TRUE(WaitFor([&] { return StoreHoldsBars(c.cycle); })) << "no history came";
        PeriodBox first;
        const bool counted = WaitFor([&] {
            OpenAndClose(open, [&](HWND box) {
                first = ReadPeriodBox(box);
                driver.Key(VK_ESCAPE);
            });
            return Number(Count(first)) > 1;
        });
        EXPECT_EQ(first.caption, "区间统计") << "the box of another view came up";
        ASSERT_TRUE(counted) << "the box counts \"" << Count(first) << "\" bars";
        if (c.byMenu) {
            EXPECT_EQ(item, "区间统计\tCtrl+W");
        }
        EXPECT_EQ(first.timesShown, c.times);
        EXPECT_LT(first.startDate, first.endDate);

        for (const Closing& closing : Closings()) {
            SCOPED_TRACE(closing.how);
            PeriodBox seen, moved;
            int32_t earlier = 0;
            const bool closed = OpenAndClose(open, [&](HWND box) {
                seen = ReadPeriodBox(box);
                // Today's bar is left out: the figures then are of bars the market served whole.
                earlier = TradeDayBefore(c.cycle, seen.startDate, seen.endDate);
                PickEndDate(box, earlier);
                moved = ReadPeriodBox(box);
                closing.close(box);
            });
            EXPECT_TRUE(closed) << "the box did not close";
            EXPECT_EQ(seen.caption, "区间统计");
            ASSERT_GT(earlier, seen.startDate);
            EXPECT_EQ(moved.endDate, earlier);
            EXPECT_EQ(moved.figures, ServedFigures(c.cycle, seen, earlier));
            EXPECT_LT(Number(Count(moved)), Number(Count(seen)));
            ASSERT_TRUE(IsWindow(frame->m_hWnd));
        }
    }
}

// The same while the market trades: today's bar moves on with every trade.
class RangeStatisticsWhileTradingTest : public RangeStatisticsTest {
protected:
    RangeStatisticsWhileTradingTest() { peerArgs = {"--market"}; }
};

// The daily chart's box keeps either end on the days of the bars the chart holds, however far
// the user moves it with the keys: a year past the last bar stops at the last bar (the end
// following the start there, the box summing that bar, today's), years before the first bar stop
// at the first bar the chart holds, the box summing more bars than before. Day bars have no time
// of day: the box shows no time pickers.
TEST_F(RangeStatisticsWhileTradingTest, EachEndOfThePeriodBoxStaysOnTheBarsTheChartHolds) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(Show(frame, "系统技术分析", "CQVChart", 0), nullptr) << "no chart shows";
    ASSERT_TRUE(WaitFor([&] { return StoreHoldsBars(0); })) << "no history came";
    // The first and last days the market served, today's bar with the time of a trade.
    CTASymbolData served;
    served.ChangeSymbol(kShown, false);
    served.SetDataCycle(0);
    ASSERT_TRUE(WaitFor([&] {
        return served.ReadHistoryData(100000) && !served.GetBaseDataVec().empty() &&
               served.GetBaseDataVec().back().time.get_time() != 0;
    })) << "today's bar has no trade";
    // The chart shown again reads today's bar as it stands now.
    CQVBaseView* chart = Show(frame, "系统技术分析", "CQVChart", 0);
    ASSERT_NE(chart, nullptr) << "no chart shows";
    const auto firstServed = static_cast<int32_t>(served.GetBaseDataVec().front().date.get_date());
    const auto lastServed = static_cast<int32_t>(served.GetBaseDataVec().back().date.get_date());
    // The chart has read its bars once its box counts them.
    ASSERT_TRUE(WaitFor([&] {
        PeriodBox first;
        OpenAndClose([&] { Type('W', walktest::kCtrl); },
                     [&](HWND box) {
                         first = ReadPeriodBox(box);
                         driver.Key(VK_ESCAPE);
                     });
        return Number(Count(first)) > 1;
    })) << "the box counts no bars";
    struct Case {
        const char* what;
        int picker;
        int key;    // on the picker's year
        int times;
    };
    const Case cases[] = {
        {"the start a year past the last bar", kStartDate, VK_UP, 1},
        {"the end a year past the last bar", kEndDate, VK_UP, 1},
        {"the start ten years before the first bar", kStartDate, VK_DOWN, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeriodBox before, moved;
        bool timeShown = true;
        {
            Answers answers(driver);
            answers.Dialog([&](HWND box) {
                before = ReadPeriodBox(box);
                timeShown = IsWindowVisible(GetDlgItem(box, kStartTime)) || IsWindowVisible(GetDlgItem(box, kEndTime));
                // A click on the picker's year, at its left.
                HWND picker = GetDlgItem(box, c.picker);
                RECT r;
                GetClientRect(picker, &r);
                driver.Click(picker, POINT{8, r.bottom / 2});
            });
            // Once the click has given the picker the keys.
            answers.Dialog([&](HWND) {
                for (int i = 0; i < c.times; ++i)
                    driver.Key(c.key);
            });
            answers.Dialog([&](HWND box) {
                moved = ReadPeriodBox(box);
                driver.Key(VK_ESCAPE);
            });
            Type('W', walktest::kCtrl);
            EXPECT_TRUE(WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); })) << "the box did not close";
        }
        ASSERT_GT(before.startDate, 0);
        EXPECT_FALSE(timeShown) << "a time picker on the daily chart";
        EXPECT_GE(moved.startDate, firstServed);
        EXPECT_LE(moved.endDate, lastServed);
        EXPECT_LE(moved.startDate, moved.endDate);
        EXPECT_GT(Number(Count(moved)), 0);
        if (c.picker == kStartDate && c.key == VK_UP) {
            EXPECT_EQ(moved.startDate, lastServed);
            EXPECT_EQ(Count(moved), "1");
        }
        if (c.picker == kEndDate) {
            EXPECT_EQ(moved.endDate, lastServed);
        }
        if (c.key == VK_DOWN) {
            EXPECT_GT(Number(Count(moved)), Number(Count(before)));
        }
    }
}

}  // namespace
