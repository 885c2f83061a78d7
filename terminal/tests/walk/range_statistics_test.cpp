// 区间统计 where the user meets it: the logged-on frame over the simulated market, every view
// library loaded from the program folder. Each chart opens its own box, from its menu or Ctrl+W,
// sums what the market served for the range it shows, and closes with Escape, with OK and from
// its caption, the terminal running on. The intraday box splits the trades by their served side.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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
#include "platform/afx/wnd_dc.h"
#include "platform/controls/date_time_picker.h"
#include "platform/controls/tab_control.h"
#include "platform/ui/headless_driver.h"
#include "terminal/tests/walk/walk_fixture.h"
#include "tests/support/list_view_rows.h"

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

// The user picks another end in the box: a date on its end date picker or, with `time`, a time
// of day on its end time picker.
void PickEnd(HWND box, int32_t date, int32_t time = -1) {
    const int picker = time < 0 ? kEndDate : kEndTime;
    NMDATETIMECHANGE change{};
    change.nmhdr.hwndFrom = GetDlgItem(box, picker);
    change.nmhdr.idFrom = static_cast<UINT_PTR>(picker);
    change.nmhdr.code = DTN_DATETIMECHANGE;
    change.dwFlags = GDT_VALID;
    change.st.wYear = static_cast<uint16_t>(date / 10000);
    change.st.wMonth = static_cast<uint16_t>(date / 100 % 100);
    change.st.wDay = static_cast<uint16_t>(date % 100);
    if (time >= 0) {
        change.st.wHour = static_cast<uint16_t>(time / 10000);
        change.st.wMinute = static_cast<uint16_t>(time / 100 % 100);
        change.st.wSecond = static_cast<uint16_t>(time % 100);
    }
    SendDlgItemMessage(box, picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&change.st));
    SendMessage(box, WM_NOTIFY, static_cast<WPARAM>(picker), reinterpret_cast<LPARAM>(&change));
}

// The whole minute half way between two times of day (hhmmss).
int32_t Midway(int32_t from, int32_t to) {
    const int32_t minutes = (from / 10000 * 60 + from / 100 % 100 + to / 10000 * 60 + to / 100 % 100) / 2;
    return minutes / 60 * 10000 + minutes % 60 * 100;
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
std::vector<std::string> ServedFigures(int cycle, const PeriodBox& range) {
    const int32_t endDate = range.endDate;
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

// One trade as the market served it: its volume (shares) and side (179: 1 bought, 2 sold).
struct ServedTrade {
    float volume = 0;
    uint8_t side = 0;
};

// The ticks the market served for the day from `from` to `to` (hhmm00): count, first, highest,
// lowest and last price, and each trade.
struct ServedTicks {
    unsigned count = 0;
    double first = 0, highest = 0, lowest = 0, last = 0;
    std::vector<ServedTrade> trades;
};

ServedTicks ReadServedTicks(const qvb::xdate& day, int from, int to, const CSymbolInfo& symbol = kShown) {
    ServedTicks out;
    qvb::recordset records;
    if (DM_GetTickByTime(records, symbol, day, qvb::xtime(static_cast<unsigned>(from)),
                         qvb::xtime(static_cast<unsigned>(to)), false) >= 100 ||
        !records.checkvalid())
        return out;
    const qvb::fieldinfo* price = records.get_fieldinfobyitem(125);
    if (!price)
        price = records.get_fieldinfobyitem(505);
    const qvb::fieldinfo* volume = records.get_fieldinfobyitem(410);
    const qvb::fieldinfo* side = records.get_fieldinfobyitem(179);
    for (unsigned i = 0; price && i < records.get_reccount(); ++i) {
        const uint8_t* record = records.get_record(static_cast<int>(i));
        double p = 0;
        CItemReader(record + price->offset, price->type, price->length, 2).Read(p);
        ServedTrade trade;
        if (volume)
            CItemReader(record + volume->offset, volume->type, volume->length, 2).Read(trade.volume);
        if (side)
            CItemReader(record + side->offset, side->type, side->length, 2).Read(trade.side);
        out.trades.push_back(trade);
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

// A volume as the box writes it: 亿 above 1e9, 万 above 1e5, else whole units.
std::string VolumeText(double v) {
    char text[32];
    if (v > 1e9)
        std::snprintf(text, sizeof text, "%.1f亿", v / 1e8);
    else if (v > 1e5)
        std::snprintf(text, sizeof text, "%.1f万", v / 1e4);
    else
        std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

// The box's page that holds control `id` and not `other`, or null.
HWND PageHolding(HWND box, int id, int other = 0) {
    for (HWND page = GetWindow(box, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
        if (GetDlgItem(page, id) && (!other || !GetDlgItem(page, other)))
            return page;
    return nullptr;
}

// The red (bought) and green (sold) pixels of the bars of the box's shown pages.
std::pair<int, int> BarPixels(HWND box) {
    int red = 0, green = 0;
    for (HWND page = GetWindow(box, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT)) {
        if (!IsWindowVisible(page) || GetWindow(page, GW_CHILD))
            continue;
        CClientDC dc(CWnd::FromHandle(page));
        RECT r{};
        GetClientRect(page, &r);
        for (int y = 0; y < r.bottom; ++y)
            for (int x = 0; x < r.right; ++x) {
                const COLORREF c = dc.GetPixel(x, y);
                red += GetRValue(c) > 140 && GetGValue(c) < 40 && GetBValue(c) < 40 ? 1 : 0;
                green += GetGValue(c) > 140 && GetRValue(c) < 40 && GetBValue(c) < 40 ? 1 : 0;
            }
    }
    return {red, green};
}

// What the intraday box of one stock showed of the trades' sides, and the trades it summed.
struct SideFigures {
    ServedTicks served;
    std::string caption, threshold, inner, outer, big, bigBuy, bigSell, outerAtOne, bigBuyAtOne;
    std::vector<std::string> bigRows;  // the big trades' sides at kLowThreshold
    std::pair<int, int> bars{0, 0};    // red and green pixels of 价量分布
    static constexpr int kLowThreshold = 200;  // hands: a few dozen trades a day reach it
};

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

    // The ticks of the market date the terminal holds for the symbol.
    static unsigned DayTicks(const qvb::xdate& day, const CSymbolInfo& symbol = kShown) {
        unsigned total = 0;
        DM_GetTickCount(total, symbol, day, 0, false);
        return total;
    }

    // The intraday chart of the symbol once the first of its market date's ticks came, and that
    // date; null when no chart or no tick came.
    CQVBaseView* IntradayWithTicks(CMainFrame* frame, qvb::xdate& day, const CSymbolInfo& symbol = kShown) {
        CQVBaseView* minute = Show(frame, "系统分时图", "CQVMinute", -1, symbol);
        CMarketStatus status;
        if (!minute || !DM_bGetMarketStatus(symbol.service_id, "000001", status))
            return nullptr;
        day = status.market_date;
        return WaitFor([&] { return DayTicks(day, symbol) > 0; }) ? minute : nullptr;
    }

    // Opens the intraday box of the stock's day and reads its figures at the threshold it has, at
    // one hand and at kLowThreshold, its big trades and its 价量分布 page, then closes it.
    SideFigures ReadSides(CMainFrame* frame, const CSymbolInfo& stock);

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
    qvb::xdate day;
    CQVBaseView* minute = IntradayWithTicks(frame, day);
    ASSERT_NE(minute, nullptr) << "no intraday chart with the day's ticks shows";
    // The terminal keeps the day's last ticks; the box asks for the rest of its range and counts
    // them as they come.
    const auto dayTicks = [&] { return DayTicks(day); };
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


SideFigures RangeStatisticsTest::ReadSides(CMainFrame* frame, const CSymbolInfo& stock) {
    SideFigures out;
    qvb::xdate day;
    if (!IntradayWithTicks(frame, day, stock)) {
        ADD_FAILURE() << "no intraday chart with the day's ticks shows";
        return out;
    }
    constexpr int kThreshold = 7001, kChange = 7002, kInner = 7017, kOuter = 7018, kBig = 7020, kBigBuy = 7021,
                  kBigSell = 7022, kTabs = 7000, kBigList = 7010;
    const auto setThreshold = [](HWND box, const std::string& hands) {
        SetDlgItemText(box, kThreshold, hands.c_str());
        SendMessage(box, WM_COMMAND, MAKEWPARAM(kChange, BN_CLICKED),
                    reinterpret_cast<LPARAM>(GetDlgItem(box, kChange)));
    };
    Answers answers(driver, 60000);
    answers.Dialog([&](HWND box) {
        // The ticks may take a while to come; once they are in, each page answers at once.
        auto until = std::make_shared<uint32_t>(GetTickCount() + 30000);
        const auto late = [until] { return static_cast<int32_t>(GetTickCount() - *until) >= 0; };
        auto step = std::make_shared<std::function<void(int)>>();
        *step = [&, box, late, until, again = std::weak_ptr(step)](int stage) {
            const auto next = [&, again, until, stage](int s) {
                if (s != stage)
                    *until = GetTickCount() + 10000;
                usleep(2000);
                driver.Script([s, next = again.lock()] { (*next)(s); });
            };
            HWND summary = PageHolding(box, kTicks);
            if (stage == 0) {
                // The figures, once every tick of the range is in.
                const IntradayBox range = ReadIntradayBox(box);
                out.caption = range.caption;
                out.served = ReadServedTicks(day, TimeOfRangeText(range.start), TimeOfRangeText(range.end), stock);
                if ((ReadServedTicks(day, 0, 235959, stock).count != DayTicks(day, stock) ||
                     range.ticks != std::to_string(out.served.count) + "个") && !late())
                    return next(0);
                out.threshold = ItemText(box, kThreshold);
                out.inner = ItemText(summary, kInner);
                out.outer = ItemText(summary, kOuter);
                out.big = ItemText(summary, kBig);
                out.bigBuy = ItemText(summary, kBigBuy);
                out.bigSell = ItemText(summary, kBigSell);
                setThreshold(box, "1");
                return next(1);
            }
            if (stage == 1) {
                // At one hand every trade is big: once the pages have recomputed, 大单成交 counts them all.
                const std::string all = "[" + std::to_string(out.served.count) + "]";
                const std::string now = ItemText(summary, kBig);
                if ((now.size() < all.size() || now.compare(now.size() - all.size(), all.size(), all) != 0) &&
                    !late())
                    return next(1);
                out.outerAtOne = ItemText(summary, kOuter);
                out.bigBuyAtOne = ItemText(summary, kBigBuy);
                setThreshold(box, std::to_string(SideFigures::kLowThreshold));
                return next(2);
            }
            if (stage == 2) {
                // The big trades of the lower threshold, listed once the pages have recomputed.
                // (The summary page's 最低价 has the list's id.)
                HWND list = GetDlgItem(PageHolding(box, kBigList, kTicks), kBigList);
                out.bigRows = qvtest::ListViewRows(list);
                if (out.bigRows.empty() && !late())
                    return next(2);
                HWND tabs = GetDlgItem(box, kTabs);
                RECT tab{};
                SendMessage(tabs, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&tab));
                driver.Click(tabs, POINT{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2});
                return next(3);
            }
            out.bars = BarPixels(box);
            if ((out.bars.first < 100 || out.bars.second < 100) && !late())
                return next(3);
            qvp::HeadlessDriver::SavePng(box, "walk_range_price_volume.png");
            setThreshold(box, out.threshold);
            driver.Key(VK_ESCAPE);
        };
        (*step)(0);
    });
    Type('W', walktest::kCtrl);
    EXPECT_TRUE(WaitFor([&] { return answers.Done() && !qvp::ActiveModalDialog(); }, 60000)) << "the box did not close";
    return out;
}

// The box splits the day's trades by the side the market served with each: 区间外盘 sums the
// active buying (bought at the ask), 区间内盘 the active selling (sold at the bid), none is left
// unclassified, and at a threshold of one hand 主买大单 is all of 区间外盘; the big trades of the
// threshold are counted by side and each is listed as bought or sold; the 价量分布 page draws
// bought volume in red and sold volume in green. The box writes volumes to a tenth of 万: the stock
// is one whose bought and sold volumes read apart there, or the two could not be told apart.
TEST_F(RangeStatisticsTest, TheIntradayBoxSplitsTheServedTradesByTheirSide) {
    CMainFrame* frame = LogOn();
    ASSERT_NE(frame, nullptr);
    const double unit = 100;  // shares a hand
    const auto volumeOf = [unit](const ServedTicks& served, int side) {
        double v = 0;
        for (const ServedTrade& t : served.trades)
            v += t.side == side ? t.volume / unit : 0;
        return v;
    };
    SideFigures seen;
    for (const char* id : {"600009", "600034", "600040", "600055", "600072", "600078", "600081", "600119"}) {
        SCOPED_TRACE(id);
        seen = ReadSides(frame, CSymbolInfo(kShown.service_id, id));
        ASSERT_FALSE(HasFatalFailure());
        if (VolumeText(volumeOf(seen.served, 1)) != VolumeText(volumeOf(seen.served, 2)))
            break;
    }
    const ServedTicks& served = seen.served;
    EXPECT_EQ(seen.caption, "分时区间统计");
    ASSERT_GT(served.count, 0u);
    ASSERT_EQ(served.trades.size(), served.count);
    const int limit = std::atoi(seen.threshold.c_str());
    ASSERT_GT(limit, 0) << seen.threshold;
    double bought = 0, sold = 0, bigBought = 0, bigSold = 0;
    int buys = 0, bigBuys = 0, bigSells = 0, lowBuys = 0, lowSells = 0, sideless = 0;
    for (const ServedTrade& t : served.trades) {
        const double v = t.volume / unit;
        sideless += t.side == 1 || t.side == 2 ? 0 : 1;
        buys += t.side == 1 ? 1 : 0;
        (t.side == 1 ? bought : sold) += v;
        if (v >= limit) {
            (t.side == 1 ? bigBought : bigSold) += v;
            ++(t.side == 1 ? bigBuys : bigSells);
        }
        if (v >= SideFigures::kLowThreshold)
            ++(t.side == 1 ? lowBuys : lowSells);
    }
    EXPECT_EQ(sideless, 0) << "trades of no side";
    ASSERT_NE(VolumeText(bought), VolumeText(sold)) << "no stock whose sides the box tells apart";
    EXPECT_EQ(seen.inner, VolumeText(sold)) << "区间内盘: sold at the bid";
    EXPECT_EQ(seen.outer, VolumeText(bought)) << "区间外盘: bought at the ask";
    EXPECT_EQ(seen.outerAtOne, seen.outer) << "the threshold changes no side's volume";
    EXPECT_EQ(seen.bigBuyAtOne, seen.outer + "[" + std::to_string(buys) + "]") << "主买大单 at one hand";
    EXPECT_EQ(seen.big, VolumeText(bigBought + bigSold) + "[" + std::to_string(bigBuys + bigSells) + "]");
    EXPECT_EQ(seen.bigBuy, VolumeText(bigBought) + "[" + std::to_string(bigBuys) + "]");
    EXPECT_EQ(seen.bigSell, VolumeText(bigSold) + "[" + std::to_string(bigSells) + "]");
    EXPECT_GT(lowBuys, 0);
    EXPECT_GT(lowSells, 0);
    const std::vector<std::string>& bigRows = seen.bigRows;
    EXPECT_EQ(std::count(bigRows.begin(), bigRows.end(), "主买"), lowBuys) << "big trades listed as bought";
    EXPECT_EQ(std::count(bigRows.begin(), bigRows.end(), "主卖"), lowSells) << "big trades listed as sold";
    EXPECT_EQ(bigRows.size(), static_cast<size_t>(lowBuys + lowSells)) << "a big trade of no side";
    EXPECT_GE(seen.bars.first, 100) << "no bought volume drawn";
    EXPECT_GE(seen.bars.second, 100) << "no sold volume drawn";
    ASSERT_TRUE(IsWindow(frame->m_hWnd));
}

// The daily, weekly, 1-minute and 5-minute charts each show the chart's own box (the minute
// charts with the times of their bars), sum the bars they cover as the market served them, also
// after the user moves the end to an earlier day (or, for a range inside one day, to an earlier
// time), and close every way a box closes. The intraday chart comes first, as from a board's row: its library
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
        {"1-minute", 6, true, true},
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
        EXPECT_TRUE(first.startDate < first.endDate ||
                    (c.times && first.startDate == first.endDate && first.startTime < first.endTime))
            << first.startDate << " " << first.startTime << " to " << first.endDate << " " << first.endTime;

        for (const Closing& closing : Closings()) {
            SCOPED_TRACE(closing.how);
            PeriodBox seen, moved, target;
            const bool closed = OpenAndClose(open, [&](HWND box) {
                seen = ReadPeriodBox(box);
                target = seen;
                if (seen.startDate < seen.endDate) {
                    // Today's bar is left out: the figures then are of bars the market served whole.
                    target.endDate = TradeDayBefore(c.cycle, seen.startDate, seen.endDate);
                    PickEnd(box, target.endDate);
                } else {
                    // A range inside one day ends half way instead.
                    target.endTime = Midway(seen.startTime, seen.endTime);
                    PickEnd(box, target.endDate, target.endTime);
                }
                moved = ReadPeriodBox(box);
                closing.close(box);
            });
            EXPECT_TRUE(closed) << "the box did not close";
            EXPECT_EQ(seen.caption, "区间统计");
            ASSERT_TRUE(target.endDate > seen.startDate ||
                        (target.endDate == seen.startDate && target.endTime > seen.startTime));
            EXPECT_EQ(moved.endDate, target.endDate);
            EXPECT_EQ(moved.endTime, target.endTime);
            EXPECT_EQ(moved.figures, ServedFigures(c.cycle, target));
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
