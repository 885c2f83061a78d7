// CTVData against the market-data module logged on to the quote-server peer: trade days from the
// daily history, the minutes of each day with their derived series, extending today to the
// market's time, the value texts of the cursor strip, headline and limit-up marks, ticks and the
// registration of the shown symbol.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "feed/session/messages/session_messages.h"
#include "minute/tests/minute_fixture.h"
#include "minute/tv_data.h"

namespace minutetest {
namespace {

// Flattens the days to plain yyyymmdd numbers in their order, so one comparison checks length,
// order and content and a failure prints readable dates.
std::vector<uint32_t> Dates(const std::vector<qvb::xdate>& days) {
    std::vector<uint32_t> out;
    for (const qvb::xdate& d : days)
        out.push_back(d.get_date());
    return out;
}

// Pairs of item number and value. Item 129 becomes the reference price, 10.00, and item 125 the
// last price, 10.04; the change texts below are measured from the 10.00.
const Row kStockQuote = {{129, 10.00}, {125, 10.04}, {126, 10.00}, {130, 10.20}, {131, 9.90}, {132, 11.00},
                         {133, 9.00},  {446, 48000}, {184, 0.04},  {185, 0.4}};

// Each case runs on a fresh model. The day list is built from the history held at that moment, so
// the test looks at it before and after the server's answer; a symbol without bars is checked
// once, with its single date.
TEST_F(MinuteFeed, TradeDaysAreTheMarketDateAndTheLastTenDailyBars) {
    struct Case {
        CSymbolInfo symbol;
        std::vector<feedtest::HistoryBar> bars;
        std::vector<uint32_t> days;
    } cases[] = {
        // Ten bars ending on the market date: the date is not repeated.
        {kStock,
         StockBars(),
         {20240110, 20240109, 20240108, 20240105, 20240104, 20240103, 20240102, 20240101, 20231229, 20231228}},
        // Ten bars ending the day before: the market date comes first.
        {kLateStock,
         LateBars(),
         {20240110, 20240109, 20240108, 20240105, 20240104, 20240103, 20240102, 20240101, 20231229, 20231228,
          20231227}},
        {kNewStock, {}, {20240110}},
    };
    for (const Case& c : cases) {
        CTVData model;
        model.SetSymbol(c.symbol);
        EXPECT_EQ(model.status.market_date.get_date(), kToday);
        if (!c.bars.empty()) {
            // Until the server has answered for the history, the market date stands alone.
            EXPECT_EQ(Dates(model.tradeDays), std::vector<uint32_t>{kToday}) << c.symbol.symbol_id;
            // The answer alone is not relied on to change the model's list: Reset afterwards makes
            // it build the trade days again, now with the bars.
            AnswerHistory(c.symbol, c.bars);
            model.Reset();
        }
        EXPECT_EQ(Dates(model.tradeDays), c.days) << c.symbol.symbol_id;
    }
}

// Day 0 is today and higher numbers go back in time. The fixture gives the three days 5, 240 and 3
// minutes, so a day read into the wrong slot shows up in its count as well as in its date.
TEST_F(MinuteFeed, DaysLoadInTradeDayOrderAndOnlyTradeDaysCanBeLoaded) {
    CTVData model;
    Load(model, kStock, kStockQuote, 3);
    ASSERT_EQ(model.days.size(), 3u);
    const uint32_t dates[] = {kToday, kYesterday, kTwoDaysAgo};
    const size_t counts[] = {5, 240, 3};
    for (unsigned d = 0; d < 3; ++d) {
        qvb::xdate date;
        const TVDayData* day = model.GetDay(d, date);
        ASSERT_NE(day, nullptr);
        EXPECT_EQ(date.get_date(), dates[d]);
        EXPECT_EQ(day->minutes.size(), counts[d]) << "day " << d;
    }
    EXPECT_FLOAT_EQ(model.days[2].minutes[1].price, 11.51f);
    EXPECT_EQ(model.GetMinuteCount(), 5);
    qvb::xdate date;
    // Day 3 is a trade day, but nothing has created it yet: GetDay only looks up, while
    // GetOrCreateDay makes the entry.
    EXPECT_EQ(model.GetDay(3, date), nullptr);
    EXPECT_EQ(model.GetOrCreateDay(10), nullptr) << "only ten trade days";
    // Creating day 9 fills the gap too: the list grows from 3 to 10 entries, with days 3 to 8
    // present but not loaded.
    EXPECT_NE(model.GetOrCreateDay(9), nullptr);
    EXPECT_EQ(model.days.size(), 10u);
    model.LoadDayMinutes(20);  // beyond the trade days: nothing happens
    EXPECT_EQ(model.days.size(), 10u);

    // A new symbol empties every day but keeps them.
    model.SetSymbol(kNewStock);
    EXPECT_EQ(model.days.size(), 10u);
    // The entries stay but must hold neither minutes nor a date, or the new symbol would show the
    // old one's prices.
    for (const TVDayData& d : model.days) {
        EXPECT_TRUE(d.minutes.empty());
        EXPECT_TRUE(d.date.isempty());
    }
    // The quote goes with the symbol as well; a reference price left behind would give the new
    // symbol wrong changes.
    EXPECT_FALSE(model.quoteLoaded);
    EXPECT_EQ(model.quote.referencePrice, 0);
}

TEST_F(MinuteFeed, MinutesDecodeEveryItemOfTheirLayout) {
    CTVData stock;
    Load(stock, kStock, kStockQuote);
    ASSERT_EQ(stock.GetMinuteCount(), 5);
    // The fixture's minute i is a formula in i, so each item has its own value at i = 3: price
    // 10.00 + 0.03, cumulative volume 100 + 200 + 300 + 400 = 1000, bid volume 300 + 3 x 10 and
    // ask volume 400 - 3 x 20. Swapped items would therefore fail.
    const TVMinuteData& m = stock.days[0].minutes[3];
    EXPECT_EQ(m.position, 3u);
    EXPECT_FLOAT_EQ(m.price, 10.03f);
    EXPECT_FLOAT_EQ(m.volume, 1000);
    EXPECT_FLOAT_EQ(m.openInterest, 5003);
    EXPECT_FLOAT_EQ(m.bidVolume, 330);
    EXPECT_FLOAT_EQ(m.askVolume, 340);
    EXPECT_FLOAT_EQ(m.fundShare, 3.5f);
    EXPECT_FLOAT_EQ(m.netInflow, 3000);

    CTVData index;
    Load(index, kIndex, {{129, 3000}, {125, 3004}, {130, 3010}, {131, 2990}});
    ASSERT_EQ(index.GetMinuteCount(), 8);
    // An index has another layout, with counts and a ratio in place of the order volumes. At i = 6
    // the advancers are 10 + 6 and the decliners 20 - 6.
    const TVMinuteData& x = index.days[0].minutes[6];
    EXPECT_TRUE(index.isIndex);
    EXPECT_FLOAT_EQ(x.price, 3006);
    EXPECT_EQ(x.advancers, 16u);
    EXPECT_EQ(x.decliners, 14u);
    EXPECT_FLOAT_EQ(x.averageRatio, 0.06f);
    EXPECT_FLOAT_EQ(x.indexStrength, 3);
}

// The average is worked out in one of three ways. For the stock, minute 1 gives (100 x 10.00 + 200
// x 10.01) / 300 = 10.00667; for the index, a ratio of 0.01 gives 1.01 x 3000 = 3030. For the
// third symbol, counting the two untraded minutes would give (100 + 100 + 101) / 3 = 100.33 at
// minute 2 instead of 101.
TEST_F(MinuteFeed, DerivedAveragesFollowTheSymbolClass) {
    struct Case {
        const char* what;
        CSymbolInfo symbol;
        Row quote;
        uint8_t digits;
        std::vector<float> averages;
        std::vector<float> minuteVolumes;
    } cases[] = {
        // Amount over volume: minute i adds 100 (i + 1) shares at 10.00 + i / 100.
        {"stock",
         kStock,
         kStockQuote,
         2,
         {10.00f, 10.0066667f, 10.0133333f, 10.02f, 10.0266667f},
         {100, 200, 300, 400, 500}},
        // The index's average line is (ratio + 1) x reference.
        {"index",
         kIndex,
         {{129, 3000}, {130, 3010}, {131, 2990}},
         2,
         {3000, 3030, 3060, 3090, 3120, 3150, 3180, 3210},
         {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}},
        // Untraded at the reference price for two minutes: the mean starts after them.
        {"service 0x28", kFuture, {{129, 100.0}, {130, 103.0}, {131, 100.0}}, 1, {100, 100, 101, 102}, {0, 0, 5, 4}},
    };
    for (const Case& c : cases) {
        CTVData model;
        Load(model, c.symbol, c.quote, 1, c.digits);
        const std::vector<TVMinuteData>& today = model.days[0].minutes;
        ASSERT_EQ(today.size(), c.averages.size()) << c.what;
        for (size_t i = 0; i < today.size(); ++i) {
            // The averages are floats, which lie about 0.0002 apart near 3000, so the comparison
            // allows 0.001.
            EXPECT_NEAR(today[i].average, c.averages[i], 1e-3) << c.what << " minute " << i;
            EXPECT_FLOAT_EQ(today[i].minuteVolume, c.minuteVolumes[i]) << c.what << " minute " << i;
        }
    }
    CTVData stock;
    Load(stock, kStock, kStockQuote);
    EXPECT_FLOAT_EQ(stock.days[0].minutes[0].minuteAmount, 1000) << "the first minute keeps its cumulative amount";
    // Later minutes hold the difference of two cumulative amounts: 6008 - 3002 = 3006, which is
    // 300 shares at 10.02.
    EXPECT_NEAR(stock.days[0].minutes[2].minuteAmount, 300 * 10.02, 1e-2);
}

TEST_F(MinuteFeed, MarketTimeRepeatsTheLastMinuteOnlyForTodayAfterTheQuote) {
    // The fixture's minutes end at position 4. The chosen time must lie beyond it, or there would
    // be nothing to append and the test would prove nothing.
    const int p = DM_iGetMinPosByTradeTime(qvb::xtime(94000), kMarket, "");
    ASSERT_GT(p, 4);
    CMarketStatus now;
    now.market_date = qvb::xdate(kToday);
    now.time = qvb::xtime(94000);
    now.state = 2;

    CTVData model;
    // The minutes are loaded here without a quote, so the missing quote is the only thing that can
    // hold the extension back.
    model.SetSymbol(kStock);
    model.LoadDayMinutes(0);
    EXPECT_FALSE(model.OnMarketTime(now)) << "before the quote";
    EXPECT_EQ(model.GetMinuteCount(), 5);

    Load(model, kStock, kStockQuote);
    CMarketStatus other = now;
    other.market_date = qvb::xdate(kYesterday);
    EXPECT_FALSE(model.OnMarketTime(other)) << "another trade date";
    EXPECT_EQ(model.GetMinuteCount(), 5);

    ASSERT_TRUE(model.OnMarketTime(now));
    const std::vector<TVMinuteData>& today = model.days[0].minutes;
    // Positions count from 0, so reaching position p takes p + 1 minutes.
    ASSERT_EQ(today.size(), static_cast<size_t>(p + 1));
    for (size_t i = 5; i < today.size(); ++i) {
        EXPECT_EQ(today[i].position, i);
        EXPECT_FLOAT_EQ(today[i].price, today[4].price);
        // The volume is cumulative and is carried on unchanged; the volume of the single minute is
        // the difference to the one before and so must be 0.
        EXPECT_FLOAT_EQ(today[i].volume, today[4].volume);
        EXPECT_FLOAT_EQ(today[i].minuteVolume, 0) << "a repeated minute trades nothing";
        EXPECT_FLOAT_EQ(today[i].minuteAmount, 0);
    }
    EXPECT_FALSE(model.OnMarketTime(now)) << "nothing left to append";

    // An empty day starts at the reference price, even at the first position.
    CTVData empty;
    // This symbol has no minutes today, but its quote brings the reference price of 10.00 that the
    // first minute needs.
    Load(empty, kNewStock, kStockQuote);
    ASSERT_EQ(empty.GetMinuteCount(), 0);
    now.time = qvb::xtime(93000);
    ASSERT_EQ(DM_iGetMinPosByTradeTime(now.time, kMarket, ""), 0);
    ASSERT_TRUE(empty.OnMarketTime(now));
    ASSERT_EQ(empty.GetMinuteCount(), 1);
    EXPECT_EQ(empty.days[0].minutes[0].position, 0u);
    EXPECT_FLOAT_EQ(empty.days[0].minutes[0].price, 10.00f);
    EXPECT_FLOAT_EQ(empty.days[0].minutes[0].volume, 0);
}

// Day, kind and position select one text, and the sign tells whether the value lies above, at or
// below the reference price. At minute 4 the price 10.04 gives a change of 0.04 and 0.40%; kinds
// that are not compared with the reference have the sign 0. Yesterday's 9.00 is measured against
// the same 10.00, hence -10.00%.
TEST_F(MinuteFeed, ValueTextsOfTheCursorStrip) {
    CTVData model;
    Load(model, kStock, kStockQuote, 2);
    qvb::xtime third;
    // The expected time comes from the market's own calendar, so the test does not fix which clock
    // time position 2 stands for.
    ASSERT_TRUE(DM_bGetMinTradeTimeByPos(third, 2, kMarket, ""));
    char time[8];
    std::snprintf(time, sizeof time, "%02d:%02d", third.get_hour(), third.get_minute());
    struct Case {
        int day, kind, position;
        std::string text;
        int sign;
    } cases[] = {
        {0, 0, 2, "1/10", 0},
        {1, 0, 0, "1/9", 0},
        {0, 1, 2, time, 0},
        {0, 2, 2, "10.02", 1},
        {0, 3, 0, "10.00", 0},
        {0, 4, 4, "0.04", 1},
        {0, 5, 4, "0.40%", 1},
        {1, 2, 0, "9.00", -1},
        {1, 4, 0, "-1.00", -1},
        {1, 5, 0, "-10.00%", -1},
        // Volumes are shown in lots of 100 shares.
        {0, 6, 4, "15", 0},
        {0, 7, 4, "15040", 0},
        {0, 8, 4, "5", 0},
        {0, 9, 4, "5020", 0},
        {0, 10, 4, "5004", 0},
        // 240 minutes of yesterday: 2,892,000 shares, 28,920 lots.
        {1, 6, 239, "28920", 0},
        {1, 7, 239, "3064万", 0},
    };
    for (const Case& c : cases) {
        // Text and sign start with values no case expects, so a call that leaves its outputs
        // untouched cannot pass.
        std::string text = "x";
        int sign = 9;
        EXPECT_TRUE(model.GetValueText(c.day, c.kind, c.position, text, sign)) << c.kind;
        EXPECT_EQ(text, c.text) << "day " << c.day << " kind " << c.kind;
        EXPECT_EQ(sign, c.sign) << "day " << c.day << " kind " << c.kind;
    }
    // Each entry breaks one limit: a day not loaded, a negative day, the position after the last
    // minute, a negative position and the kind after the last. A refused call must also clear both
    // outputs, so that no old text stays on show.
    const struct {
        int day, kind, position;
    } refused[] = {{2, 0, 0}, {-1, 2, 0}, {0, 2, 5}, {0, 9, -1}, {0, 11, 0}};
    for (const auto& r : refused) {
        std::string text = "x";
        int sign = 9;
        EXPECT_FALSE(model.GetValueText(r.day, r.kind, r.position, text, sign)) << r.day << "/" << r.kind;
        EXPECT_EQ(text, "");
        EXPECT_EQ(sign, 0);
    }
    // Without a reference price the change texts stay empty.
    model.quote.referencePrice = 0;
    std::string text;
    int sign = 0;
    // The call still succeeds, because the minute exists. At 10.01 it would read 0.01 against the
    // old reference; with a reference of 0 the percentage would divide by zero.
    EXPECT_TRUE(model.GetValueText(0, 4, 1, text, sign));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(model.GetValueText(0, 5, 1, text, sign));
    EXPECT_EQ(text, "");
}

// 99999 is still written out and 100000 is shortened. Shortened volumes have one decimal and
// amounts two, but from three digits before the point both drop them: 5678900 is 567.89 ten
// thousands and reads 568万, while 567890 is 56.789 and reads 56.8万 or 56.79万.
TEST(MinuteFormats, VolumesAndAmountsAreShortenedToTenThousandsAndHundredMillions) {
    struct Case {
        double value;
        const char* volume;
        const char* amount;
    } cases[] = {
        {234567, "23.5万", "23.46万"},       {99999, "99999", "99999"},
        {2500000000.0, "25.0亿", "25.00亿"}, {56.789, "57", "56.79"},
        {5678900, "568万", "568万"},         {567890, "56.8万", "56.79万"},
        {0, "0", "0"},                       {1000000000.0, "10.0亿", "10.00亿"},
        {100000, "10.0万", "10.00万"},       {123456789012.0, "1235亿", "1235亿"},
    };
    for (const Case& c : cases) {
        std::string volume, amount;
        CTVData::FormatVolume(c.value, volume);
        CTVData::FormatAmount(c.value, amount);
        EXPECT_EQ(volume, c.volume) << c.value;
        EXPECT_EQ(amount, c.amount) << c.value;
    }
}

// The times keep their seconds, as 140001 shows, and the marks come in time order here.
TEST_F(MinuteFeed, SignalMarksAreTheSymbolsOwnWithPricesInUnits) {
    CTVData model;
    model.SetSymbol(kStock);
    ASSERT_TRUE(model.LoadSignals());
    ASSERT_EQ(model.signals.size(), 2u);
    EXPECT_EQ(model.signals[0].kind, 1);
    EXPECT_EQ(model.signals[0].time.get_time(), 94500u);
    EXPECT_FLOAT_EQ(model.signals[0].price, 11.00f);
    EXPECT_EQ(model.signals[1].kind, 3);
    EXPECT_EQ(model.signals[1].time.get_time(), 140001u);
    EXPECT_FLOAT_EQ(model.signals[1].price, 10.99f);

    model.SetSymbol(kNewStock);
    // Success means that the marks were read, not that there are any; the previous symbol's two
    // marks must be gone.
    EXPECT_TRUE(model.LoadSignals());
    EXPECT_TRUE(model.signals.empty());
}

// A quote record that did not come (no record set at all, as a host holding none passes it)
// leaves the quote as it was.
TEST_F(MinuteFeed, AQuoteRecordThatDidNotComeLeavesTheQuote) {
    CTVData model;
    model.SetSymbol(kStock);
    std::vector<uint16_t> items;
    for (const auto& [item, value] : kStockQuote)
        items.push_back(item);
    // The columns are taken from the quote row itself, so items and values stay in step if the row
    // is changed.
    model.ApplyQuoteRecord(Rows(items, {kStockQuote}));
    ASSERT_TRUE(model.quoteLoaded);
    // An empty record set has no first row to read. The call must neither throw nor write zeros
    // over the prices.
    EXPECT_NO_THROW(model.ApplyQuoteRecord(qvb::recordset()));
    EXPECT_TRUE(model.quoteLoaded);
    EXPECT_FLOAT_EQ(model.quote.referencePrice, 10.00f);
    EXPECT_FLOAT_EQ(model.quote.lastPrice, 10.04f);
}

TEST_F(MinuteFeed, HeadlineMarksSplitTheirTimes) {
    CTVData model;
    model.SetSymbol(kStock);
    model.LoadHeadlines();  // asks the news module for the day
    // One broadcast per headline, as the news server sends them.
    BroadcastHeadline(kStock, kToday, 41, 93512, "岳衡银行公告");
    BroadcastHeadline(kStock, kToday, 42, 140503, "岳衡银行澄清");
    // The broadcasts arrive some time after they are sent, so the model reads again on each round
    // until both headlines are there. The assertion also protects the indexing below.
    ASSERT_TRUE(PumpUntil([&] { return model.LoadHeadlines() && model.headlines.size() == 2; }))
        << model.headlines.size() << " headlines, first " << (model.headlines.empty() ? 0u : model.headlines[0].sequence) << " " << (model.headlines.empty() ? 0u : model.headlines[0].time.get_time());
    EXPECT_EQ(model.headlines[0].sequence, 41u);
    // The time is one number, hhmmss, without a leading zero: 93512 splits into 9, 35 and 12.
    EXPECT_EQ(model.headlines[0].time.get_hour(), 9);
    EXPECT_EQ(model.headlines[0].time.get_minute(), 35);
    EXPECT_EQ(model.headlines[0].time.get_second(), 12);
    EXPECT_EQ(model.headlines[1].time.get_time(), 140503u);
    EXPECT_EQ(model.headlines[1].text, "岳衡银行澄清");
}

TEST_F(MinuteFeed, TicksOfATimeRangeCarryTheirDate) {
    // The vector starts with seven empty entries to show that GetTicks replaces its content;
    // appending would give nine ticks instead of two.
    std::vector<TVTickData> ticks(7);
    ASSERT_TRUE(GetTicks(kStock, ticks, qvb::xtime(93000), qvb::xdate(kToday), qvb::xtime(95959)));
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].date.get_date(), kToday);
    EXPECT_EQ(ticks[0].time.get_time(), 93000u);
    EXPECT_FLOAT_EQ(ticks[0].price, 10.00f);
    EXPECT_FLOAT_EQ(ticks[0].volume, 100);
    EXPECT_FLOAT_EQ(ticks[0].item480, 7);
    EXPECT_EQ(ticks[0].side, 1);
    EXPECT_EQ(ticks[1].date.get_date(), kToday);
    EXPECT_FLOAT_EQ(ticks[1].price, 10.05f);
    EXPECT_EQ(ticks[1].side, 2);
    // The same start with a later end takes in one more tick, and again the earlier result is
    // replaced.
    ASSERT_TRUE(GetTicks(kStock, ticks, qvb::xtime(93000), qvb::xdate(kToday), qvb::xtime(150000)));
    EXPECT_EQ(ticks.size(), 3u);
    EXPECT_FALSE(GetTicks(CSymbolInfo(kMarket, "999999"), ticks, qvb::xtime(93000), qvb::xdate(kToday),
                          qvb::xtime(150000)))
        << "an unknown symbol";
}


// RegisteredCounts maps each symbol to its number of registrations. The maps are compared whole,
// so an old symbol left behind fails the test even with a count of 0.
TEST_F(MinuteFeed, TheShownSymbolIsRegisteredUntilTheNextOrTheEnd) {
    using Counted = std::map<std::string, int>;
    // Held by pointer so that the test can end the model's life before its own end and look at the
    // counts afterwards.
    auto model = std::make_unique<CTVData>();
    model->SetSymbol(kStock);
    EXPECT_EQ(RegisteredCounts(), (Counted{{"000001", 1}}));
    model->SetSymbol(kStock);  // the same symbol: nothing changes
    EXPECT_EQ(RegisteredCounts(), (Counted{{"000001", 1}}));
    model->SetSymbol(kLateStock);
    EXPECT_EQ(RegisteredCounts(), (Counted{{"000002", 1}}));
    ASSERT_EQ(model->registered.size(), 1u);
    EXPECT_EQ(model->registered[0].symbol_id, "000002");

    // The peer was told once per change, new and old in one request.
    std::vector<CRegisterSymbolRequest> told;
    // Requests reach the peer with a delay. Each round goes through the peer's whole list again,
    // so the result is cleared first or requests would be counted twice.
    ASSERT_TRUE(PumpUntil([&] {
        told.clear();
        for (const qvtest::QuoteSimRequest& r : PeerRequests()) {
            CRegisterSymbolRequest request;
            if (r.function_no == CRegisterSymbolRequest::FUNCID &&
                request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())) &&
                (request.added.empty() || request.added[0].symbol_id[0] != '^'))
                told.push_back(request);
        }
        return told.size() >= 2;
    }));
    // The wait ends at two or more; exactly two shows that setting the same symbol again sent
    // nothing.
    ASSERT_EQ(told.size(), 2u);
    ASSERT_EQ(told[1].added.size(), 1u);
    ASSERT_EQ(told[1].removed.size(), 1u);
    EXPECT_EQ(told[1].added[0].symbol_id, "000002");
    EXPECT_EQ(told[1].removed[0].symbol_id, "000001");

    // A past day's chart registers nothing.
    CTVData past;
    CMarketStatus day;
    day.market_date = qvb::xdate(kYesterday);
    // A past day's prices no longer change, so the chart needs no pushed data; the count seen here
    // still belongs to the other model.
    past.InitPastDay(kStock, day);
    EXPECT_EQ(RegisteredCounts(), (Counted{{"000002", 1}}));
    EXPECT_TRUE(past.registered.empty());
    EXPECT_EQ(past.symbol.symbol_id, "000001");
    EXPECT_EQ(past.status.market_date.get_date(), kYesterday);
    EXPECT_EQ(Dates(past.tradeDays).size(), 10u);
    // The list starts at the chart's own date, not at the market's current one.
    EXPECT_EQ(past.tradeDays[0].get_date(), kYesterday);

    model.reset();
    EXPECT_EQ(RegisteredCounts(), Counted{}) << "the destructor withdraws";
}

}  // namespace
}  // namespace minutetest
