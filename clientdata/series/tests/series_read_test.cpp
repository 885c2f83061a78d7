// History reads of the price series against the real market-data stores on a throw-away install
// tree: the last n bars and a date range, the real-time bar merged in after the read, failures
// leaving no bars, ex-rights and share capital of the base information, the multi-day bar still
// taking days, today's minute bars with the Monday skip, and the bundle reading its series.
#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "base/folders.h"
#include "base/record_copy.h"
#include "base/rsfile.h"
#include "clientdata/series/ta_data.h"
#include "clientdata/series/tests/series_fixture.h"
#include "feed/dm_api.h"
#include "feed/dm_intraday_api.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/tests/history_fixture.h"

namespace {

using feedtest::HistoryBar;
using seriestest::SeriesProbe;

const CSymbolInfo kRdAlpha(0x1A, "600001");   // 30 daily bars, ex-rights and share capital
const CSymbolInfo kRdPlain(0x1B, "600001");   // the same bars without a real-time record
const CSymbolInfo kRdBeta(0x1A, "600002");    // 25 daily bars
const CSymbolInfo kRdToday(0x1A, "600003");   // 5 daily bars, the last of today
const CSymbolInfo kRdIndex(0x1B, "000001");   // an index of 10 daily bars
const CSymbolInfo kRdMinute(0x31, "600001");  // two days of 5-minute bars and today's one-minute bars
const CSymbolInfo kRdUnknown(0x1A, "699999");

// The history markets with the real-time prices, volume, amount and reference price among the
// static items, so that a static memory file gives the symbols their real-time record offline.
qvtest::MarketFiles RdMarket(uint8_t service) {
    qvtest::MarketFiles m = feedtest::HistoryMarket(service);
    const auto swap = [&](const std::string& from, const std::string& to) {
        m.config.replace(m.config.find(from), from.size(), to);
    };
    swap("ACTIVEMEMORY=125,126,127,130,131,401,420,143\n", "ACTIVEMEMORY=143\n");
    swap("STATICMEMORY=1018,2020\n", "STATICMEMORY=1018,2020,125,126,127,129,130,131,401,420,1469\n");
    return m;
}

// The static memory items and one row of real-time values: open, high, low, last (hundredths,
// as both last items), reference price (hundredths), volume, amount and float shares (ten
// thousands of shares).
const std::vector<uint16_t> kRdStaticItems = {126, 130, 131, 125, 127, 129, 401, 420, 1469};

qvtest::StaticRow RdQuote(const std::string& id, int32_t open, int32_t high, int32_t low, int32_t last, float volume,
                          float amount, int32_t reference = 0, float floatShares = 0) {
    return {id,
            {open, high, low, last, last, reference, std::bit_cast<int32_t>(volume), std::bit_cast<int32_t>(amount),
             std::bit_cast<int32_t>(floatShares)}};
}

std::string RdLe32(uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<char>(v >> (8 * i));
    }
    return b;
}

std::string RdLe16(uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// One stock.xdr record: code, date, cash, shares A, shares B, price, each x 1000.
std::string RdXdrRecord(uint32_t code, uint32_t date, int32_t cash, uint16_t a, uint16_t b, int32_t price) {
    return RdLe32(code) + RdLe32(date) + RdLe32(static_cast<uint32_t>(cash)) + RdLe16(a) + RdLe16(b) +
           RdLe32(static_cast<uint32_t>(price));
}

// One allvo.dat record: exchange flag (1 for markets 8 and 26), code, date, value x 100.
std::string RdAllvoRecord(uint8_t flag, uint32_t code, uint32_t date, uint32_t value) {
    return std::string(1, static_cast<char>(flag)) + RdLe32(code) + RdLe32(date) + RdLe32(value);
}

std::vector<uint32_t> RdDates(const std::vector<TABaseData>& bars) {
    std::vector<uint32_t> out;
    for (const TABaseData& b : bars) {
        out.push_back(b.date.get_date());
    }
    return out;
}

std::vector<uint32_t> RdDates(const std::vector<HistoryBar>& bars) {
    std::vector<uint32_t> out;
    for (const HistoryBar& b : bars) {
        out.push_back(b.date);
    }
    return out;
}

// Today's file of one-minute bars (09:31 on) of a symbol: bar i closes at 20 + i / 100 with the
// running volume 10 x (i + 1) and amount 100 x (i + 1).
void RdWriteTmk(const CSymbolInfo& symbol, const qvb::xdate& date, unsigned n) {
    const CRecordInfo layout(std::vector<uint16_t>{143, 126, 127, 130, 131, 401, 420});
    qvb::recordset set = layout.CreateRecordSet(n);
    set.set_reccount(n);
    for (unsigned i = 0; i < n; ++i) {
        uint8_t* r = const_cast<uint8_t*>(set.get_record(static_cast<int>(i)));
        const auto put = [&](uint16_t item, const auto& value) {
            const qvb::fieldinfo& f = *set.get_fieldinfobyitem(item);
            CItemWriter(r + f.offset, f.type, f.length, 2).Write(value);
        };
        const unsigned minute = 9 * 60 + 31 + i;
        put(143, qvb::xtime(minute / 60 * 10000 + minute % 60 * 100));
        for (uint16_t price : {uint16_t{126}, uint16_t{127}, uint16_t{130}, uint16_t{131}}) {
            put(price, 20.0 + i / 100.0);
        }
        put(401, 10.0f * static_cast<float>(i + 1));
        put(420, 100.0f * static_cast<float>(i + 1));
    }
    const std::string path =
        qvCombinePath(qvGetTmkFilePath(symbol.service_id, DMDayFolderName(date)), symbol.symbol_id + ".TMK");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    qvb::rsfile file;
    const std::vector<qvb::fieldinfo> table = DMFieldTable(set);
    ASSERT_TRUE(file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0)) << path;
    ASSERT_TRUE(xtl_CopyRecordSet(file, 0, set, 0, static_cast<int>(n), 2));
}

// The module offline on three markets of history files. Offline the market date is the
// calendar's today, which the fixtures are written around.
class SeriesStores : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint8_t id : {0x1A, 0x1B, 0x31}) {
            tree_.write_market(RdMarket(id));
        }
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1A,1B,31\n[LOG]\nLOGLEVEL=5\n");
        // 600001 of 0x1A: 10 bonus shares per 10 and 0.50 cash on 2024-01-10, 0.20 cash on
        // 2024-02-01; the index has a record too, which an index series does not take.
        tree_.write(tree_.db(0x1A, "stock.xdr"),
                    RdXdrRecord(600001, 20240110, 500, 1000, 0, 0) + RdXdrRecord(600001, 20240201, 200, 0, 0, 0));
        tree_.write(tree_.db(0x1B, "stock.xdr"), RdXdrRecord(1, 20240110, 100, 0, 0, 0));
        tree_.write(tree_.path("DB/gstock.gd"), "");
        tree_.write(tree_.path("DB/allvo.dat"), RdAllvoRecord(1, 600001, 20220101, 150000) +
                                                    RdAllvoRecord(1, 600001, 20230601, 300000) +
                                                    RdAllvoRecord(0, 1, 20220101, 999));
        feedtest::WriteHistoryFile(0x1A, "600001", 'D', alpha_);
        feedtest::WriteHistoryFile(0x1B, "600001", 'D', alpha_);
        feedtest::WriteHistoryFile(0x1A, "600002", 'D', feedtest::DailyBars(25));
        std::vector<HistoryBar> upToToday = feedtest::DailyBars(5);
        upToToday.back().date = today_.get_date();
        feedtest::WriteHistoryFile(0x1A, "600003", 'D', upToToday);
        feedtest::WriteHistoryFile(0x1B, "000001", 'D', feedtest::DailyBars(10));
        feedtest::WriteHistoryFile(0x31, "600001", '5', feedtest::MinuteBars(2, 5));
        // Real-time values: 600001 to 600003 of 0x1A and 600001 of 0x31 have traded today.
        tree_.write_statmem(0x1A, kRdStaticItems,
                            {RdQuote("600001", 1200, 1280, 1190, 1250, 5000, 60000, 0, 2.5f),
                             RdQuote("600002", 1200, 1280, 1190, 1250, 5000, 60000),
                             RdQuote("600003", 1200, 1280, 1190, 1250, 5000, 60000)});
        tree_.write_statmem(0x31, kRdStaticItems, {RdQuote("600001", 2000, 2060, 1990, 2050, 600, 6000)});
        RdWriteTmk(kRdMinute, today_, 180);
        RdWriteTmk(kRdBeta, today_, 30);
        QvInitEventQueue();
        ASSERT_TRUE(DM_bSetHistoryMultiDays(10));
        ASSERT_TRUE(DM_bInitialize());
    }
    void TearDown() override { DM_bUninitialize(); }

    qvtest::InstallTree tree_;
    const qvb::xdate today_ = qvb::xdate::get_currdate();
    const std::vector<HistoryBar> alpha_ = feedtest::DailyBars(30);
};

TEST_F(SeriesStores, TheLastBarsOfThePeriod) {
    struct Case {
        unsigned count;
        size_t first;  // index in the stored bars of the first bar read
        bool finished;
    };
    const std::vector<Case> cases = {
        {10, 20, false},  // the newest ten
        {30, 0, true},    // exactly what is stored
        {50, 0, true},    // more than is stored: all of them
        {1, 29, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        CTASymbolData s;
        s.ChangeSymbol(kRdPlain, false);
        ASSERT_TRUE(s.ReadHistoryData(c.count));
        EXPECT_EQ(RdDates(s.GetBaseDataVec()),
                  RdDates(std::vector<HistoryBar>(alpha_.begin() + static_cast<long>(c.first), alpha_.end())));
        EXPECT_EQ(s.GetTotalCount(), 30u);
        EXPECT_EQ(s.IsFinished(), c.finished);
        // Stored prices are hundredths: bar i opens at 10.00 + i / 100 and closes 0.05 higher.
        const TABaseData& last = s.GetBaseDataVec().back();
        EXPECT_FLOAT_EQ(last.open, 10.29f);
        EXPECT_FLOAT_EQ(last.close, 10.34f);
        EXPECT_FLOAT_EQ(last.high, 11.29f);
        EXPECT_FLOAT_EQ(last.low, 9.29f);
        EXPECT_FLOAT_EQ(last.volume, 1);
        EXPECT_FLOAT_EQ(last.amount, 10);
    }
}

TEST_F(SeriesStores, TheBarsOfADateRange) {
    struct Case {
        uint32_t from, to;
        size_t first, last;  // stored bars [first, last]; first > last: none
        bool finished;
    };
    const std::vector<Case> cases = {
        {alpha_[3].date, alpha_[7].date, 3, 7, false},
        {20230101, 20991231, 0, 29, true},
        {alpha_[29].date + 1, 20991231, 1, 0, false},  // after the last stored bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        CTASymbolData s;
        s.ChangeSymbol(kRdPlain, false);
        ASSERT_TRUE(s.ReadHistoryData(qvb::xdate(c.from), qvb::xdate(c.to)));
        const std::vector<HistoryBar> want =
            c.first > c.last ? std::vector<HistoryBar>{}
                             : std::vector<HistoryBar>(alpha_.begin() + static_cast<long>(c.first),
                                                       alpha_.begin() + static_cast<long>(c.last) + 1);
        EXPECT_EQ(RdDates(s.GetBaseDataVec()), RdDates(want));
        EXPECT_EQ(s.GetTotalCount(), 30u);
        EXPECT_EQ(s.IsFinished(), c.finished);
    }
}

// A read that fails leaves no bars behind, whatever the series held before.
TEST_F(SeriesStores, AFailedReadClearsTheBars) {
    const std::vector<TABaseData> held = seriestest::Bars({{20240102, 1, 1, 1, 1, 1, 1}, {20240103, 2, 2, 2, 2, 2, 2}});
    struct Case {
        const char* name;
        CSymbolInfo symbol;
        bool byDate;
    };
    const std::vector<Case> cases = {
        {"an unknown symbol by count", kRdUnknown, false},
        {"an unknown symbol by date", kRdUnknown, true},
        {"an unknown market by count", CSymbolInfo(0x44, "600001"), false},
        {"no symbol by date", CSymbolInfo(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeriesProbe s;
        s.adopt(c.symbol);
        s.set_total(7);
        s.SetBaseDataVec(held);
        const bool ok = c.byDate ? s.ReadHistoryData(qvb::xdate(20240101), qvb::xdate(20991231)) : s.ReadHistoryData(10);
        EXPECT_FALSE(ok);
        if (c.symbol.service_id != 0) {
            EXPECT_TRUE(s.GetBaseDataVec().empty());
            EXPECT_EQ(s.GetTotalCount(), 0u);
            EXPECT_FALSE(s.IsFinished());
        }
    }
    CTASymbolData none;
    EXPECT_FALSE(none.ReadHistoryData(10));
}

// After the read the real-time record joins the bars: appended on a new day, replacing the last
// bar on its own day; a date range that ends before the real-time date takes none.
TEST_F(SeriesStores, TheReadMergesTheRealTimeBar) {
    const uint32_t today = today_.get_date();
    struct Case {
        const char* name;
        CSymbolInfo symbol;
        bool byDate;
        uint32_t to;
        size_t bars;
        uint32_t lastDate;
        float lastClose;
    };
    const std::vector<Case> cases = {
        {"a new day appends", kRdAlpha, false, 0, 11, today, 12.5f},
        {"today's stored bar is replaced", kRdToday, false, 0, 5, today, 12.5f},
        {"a range up to today appends", kRdAlpha, true, 20991231, 11, today, 12.5f},
        {"a range ending before today does not", kRdAlpha, true, alpha_.back().date, 10, alpha_.back().date, 10.34f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTASymbolData s;
        s.ChangeSymbol(c.symbol, false);
        ASSERT_TRUE(c.byDate ? s.ReadHistoryData(qvb::xdate(alpha_[20].date), qvb::xdate(c.to))
                             : s.ReadHistoryData(10));
        ASSERT_EQ(s.GetBaseDataVec().size(), c.bars);
        const TABaseData& last = s.GetBaseDataVec().back();
        EXPECT_EQ(last.date.get_date(), c.lastDate);
        EXPECT_FLOAT_EQ(last.close, c.lastClose);
        if (c.lastClose == 12.5f) {
            EXPECT_FLOAT_EQ(last.open, 12.0f);
            EXPECT_FLOAT_EQ(last.high, 12.8f);
            EXPECT_FLOAT_EQ(last.low, 11.9f);
            EXPECT_FLOAT_EQ(last.volume, 5000);
            EXPECT_FLOAT_EQ(last.amount, 60000);
        }
    }
}

// The base information brings the symbol's ex-rights and share-capital records; an index
// takes neither, and a new symbol drops the old one's.
TEST_F(SeriesStores, ExRightsAndShareCapitalOfTheSymbol) {
    CTASymbolData s;
    s.ChangeSymbol(kRdAlpha, false);
    ASSERT_EQ(s.GetXdrDataVec().size(), 2u);
    EXPECT_EQ(s.GetXdrDataVec()[0].date.get_date(), 20240110u);
    EXPECT_FLOAT_EQ(s.GetXdrDataVec()[0].cashPerShare, 0.5f);
    EXPECT_FLOAT_EQ(s.GetXdrDataVec()[0].sharesPerShareA, 1.0f);
    EXPECT_EQ(s.GetXdrDataVec()[1].date.get_date(), 20240201u);
    EXPECT_FLOAT_EQ(s.GetXdrDataVec()[1].cashPerShare, 0.2f);
    ASSERT_EQ(s.GetAllvoDataVec().size(), 2u);
    EXPECT_EQ(s.GetAllvoDataVec()[0].date.get_date(), 20220101u);
    EXPECT_FLOAT_EQ(s.GetAllvoDataVec()[0].value, 1500);
    EXPECT_FLOAT_EQ(s.GetAllvoDataVec()[1].value, 3000);
    EXPECT_FALSE(s.IsIndex());

    s.ChangeSymbol(kRdIndex, false);
    EXPECT_TRUE(s.IsIndex());
    EXPECT_TRUE(s.GetXdrDataVec().empty());
    EXPECT_TRUE(s.GetAllvoDataVec().empty());

    s.ChangeSymbol(kRdBeta, false);
    EXPECT_FALSE(s.IsIndex());
    EXPECT_TRUE(s.GetXdrDataVec().empty());
    EXPECT_TRUE(s.GetAllvoDataVec().empty());
}

// The latest values hold the stock's float shares, which the data box shows as 流通股 and turns
// the bar's volume into 换手率 by: 2.5 ten thousands of shares, 25000 shares or 250 hands of 100,
// of which today's 5000 shares are 20%.
TEST_F(SeriesStores, TheLatestValuesHoldTheFloatShares) {
    CTASymbolData s;
    s.ChangeSymbol(kRdAlpha, false);
    EXPECT_FLOAT_EQ(s.GetMemoryData().shareBase, 2.5f);
    ASSERT_TRUE(s.ReadHistoryData(10));
    const int today = static_cast<int>(s.GetBaseDataVec().size()) - 1;
    EXPECT_DOUBLE_EQ(s.GetBaseDataVal(12, today), 250);
    EXPECT_DOUBLE_EQ(s.GetBaseDataVal(13, today), 0.2);
    std::string text;
    int sign = 0;
    ASSERT_TRUE(s.GetBaseDataStr(13, today, text, sign));
    EXPECT_EQ(text, "20.00%");
}

// A multi-day bar that still lacks days takes today's real-time bar; a whole one is followed
// by a new bar.
TEST_F(SeriesStores, TheLastMultiDayBarTakesTodayUntilItIsWhole) {
    struct Case {
        const char* name;
        CSymbolInfo symbol;
        unsigned short days;
        size_t bars;   // after the read
        float volume;  // of the last bar
    };
    const std::vector<Case> cases = {
        {"30 days in bars of 10: whole, today is a new bar", kRdAlpha, 10, 4, 5000},
        {"25 days in bars of 10: the third takes today", kRdBeta, 10, 3, 5 + 5000},  // days 21..25, 1 each
        {"25 days in bars of 5: whole", kRdBeta, 5, 6, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DM_bSetHistoryMultiDays(c.days));
        CTASymbolData s;
        s.SetDataCycle(4);
        s.ChangeSymbol(c.symbol, false);
        ASSERT_TRUE(s.ReadHistoryData(20));
        ASSERT_EQ(s.GetBaseDataVec().size(), c.bars);
        const TABaseData& last = s.GetBaseDataVec().back();
        EXPECT_EQ(last.date, today_);
        EXPECT_FLOAT_EQ(last.close, 12.5f);
        EXPECT_FLOAT_EQ(last.high, 12.8f);
        EXPECT_FLOAT_EQ(last.volume, c.volume);
    }
}

// Today's minute bars follow the stored ones once; on a Monday a market of the second board
// skips its first two hours' bars (120 / 5 = 24 of them), another market never does.
TEST_F(SeriesStores, TodaysMinuteBarsFollowTheHistoryOnce) {
    int day = 0;
    ASSERT_TRUE(qvb::xdate::Jul_fromDate(day, today_));
    const unsigned skip = qvb::xdate::Jul_getWeekDay(day) == 1 ? 24 : 0;
    CTASymbolData s;
    s.SetDataCycle(7);
    s.ChangeSymbol(kRdMinute, false);
    ASSERT_TRUE(s.ReadHistoryData(200));
    // 180 one-minute records of today make 36 five-minute bars.
    const std::vector<TABaseData>& bars = s.GetBaseDataVec();
    ASSERT_EQ(bars.size(), 96u + 36u - skip);
    EXPECT_EQ(bars[95].date.get_date(), 20240103u);
    EXPECT_EQ(bars[96].date, today_);
    EXPECT_FLOAT_EQ(bars[96].close, 20.04f + static_cast<float>(skip * 5) / 100) << "the first bar taken";
    EXPECT_FLOAT_EQ(bars.back().close, 21.79f);
    EXPECT_FLOAT_EQ(bars[97].volume, 50) << "volume per bar, not the running total";

    // The last bar is of the market date: nothing is appended again.
    EXPECT_TRUE(s.UpdateTmkData());
    EXPECT_EQ(s.GetBaseDataVec().size(), bars.size());
    EXPECT_EQ(s.GetBaseDataVec().size(), 96u + 36u - skip);

    // A market outside the skip reads today's bars whole.
    CTASymbolData other;
    other.SetDataCycle(6);  // one-minute bars
    other.ChangeSymbol(kRdBeta, false);
    ASSERT_TRUE(other.UpdateTmkData());
    ASSERT_EQ(other.GetBaseDataVec().size(), 30u);
    EXPECT_FLOAT_EQ(other.GetBaseDataVec().front().close, 20.0f);

    // Without a real-time open the read takes no TMK bars.
    CTASymbolData quiet;
    quiet.SetDataCycle(7);
    quiet.ChangeSymbol(CSymbolInfo(0x31, "600002"), false);
    ASSERT_TRUE(quiet.ReadHistoryData(200));
    EXPECT_TRUE(quiet.GetBaseDataVec().empty());
}

// Refusals of the TMK store: a day-based period, another day than the store's, no symbol.
TEST_F(SeriesStores, TodaysMinuteBarsRefused) {
    SeriesProbe day;
    day.adopt(kRdBeta);
    EXPECT_FALSE(day.UpdateTmkData()) << "a day-based period has no minute bars";
    EXPECT_TRUE(day.GetBaseDataVec().empty());

    SeriesProbe none;
    none.SetDataCycle(6);
    EXPECT_FALSE(none.UpdateTmkData());

    // The series' market date is read with the symbol; a probe that never read it asks for day 0.
    SeriesProbe stale;
    stale.adopt(kRdBeta);
    stale.SetDataCycle(6);
    EXPECT_FALSE(stale.UpdateTmkData());
    EXPECT_TRUE(stale.GetBaseDataVec().empty());
}

// A record set whose header claims more records than its block holds gives no bars at all
// (it used to size the bars by the claim and leave them blank).
TEST(CTASymbolDataParse, ASetShortOfItsRecordsGivesNoBars) {
    qvb::recordset records = seriestest::Records({{144, 20240103}, {126, 10.5}}, 2, 2);
    ASSERT_TRUE(records.checkvalid());
    uint8_t* header = const_cast<uint8_t*>(records.get_data().get_ptr());
    for (uint32_t claimed : {3u, 1000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(claimed);
        for (int i = 0; i < 4; ++i) {
            header[6 + i] = static_cast<uint8_t>(claimed >> (8 * i));
        }
        ASSERT_FALSE(records.checkvalid());
        SeriesProbe s;
        s.parse(records);
        EXPECT_TRUE(s.GetBaseDataVec().empty());
        EXPECT_FALSE(s.IsFinished());
    }
    SeriesProbe empty;
    empty.parse(qvb::recordset());
    EXPECT_TRUE(empty.GetBaseDataVec().empty());
}

// Trade signals: the list is emptied first, and only "id:kind" for a series with a symbol asks
// the store (offline the store holds none of them yet).
TEST_F(SeriesStores, TradeSignalsOfASignalKey) {
    _tag_TradeSignal held{};
    held.service_id = 0x1A;
    held.kind = 3;
    struct Case {
        const char* signal_key;
        CSymbolInfo symbol;
    };
    const std::vector<Case> cases = {
        {"TS1:3", kRdAlpha},   {"TS1:153", kRdAlpha}, {"TS1", kRdAlpha},    {"TS1:3:4", kRdAlpha},
        {":3", kRdAlpha},      {"", kRdAlpha},        {"../x:3", kRdAlpha}, {"TS1:3", CSymbolInfo()},
        {"TS1:3", kRdUnknown}, {"TS1:3", CSymbolInfo(0x44, "600001")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal_key) + " " + c.symbol.symbol_id);
        SeriesProbe s;
        s.adopt(c.symbol);
        s.set_signals({held, held});
        s.ReadTradeSignal(c.signal_key);
        EXPECT_TRUE(s.GetTradeSignalVec().empty());
    }
    CTAData bundle(false);
    bundle.SetSymbolInfo(kRdAlpha);
    bundle.GetTradeSignal("TS1:3");
    EXPECT_TRUE(bundle.GetSymbolDataPtr()->GetTradeSignalVec().empty());
}

// The bundle: the main series first, the others only after it succeeded.
TEST_F(SeriesStores, TheBundleReadsItsSeriesAfterTheMainOne) {
    CTAData bundle(false);
    bundle.SetSymbolInfo(kRdAlpha);
    CTASymbolData* overlay = bundle.AddOverlapSymbol(kRdBeta);
    ASSERT_TRUE(bundle.ReadHistoryData(5));
    EXPECT_EQ(bundle.GetRecCount(), 5 + 1) << "today's real-time bar";
    EXPECT_EQ(bundle.GetMIBaseDataVec().size(), 5u) << "the index has no real-time record";
    EXPECT_EQ(overlay->GetBaseDataVec().size(), 5u + 1);
    EXPECT_FALSE(bundle.IsFinished());

    ASSERT_TRUE(bundle.ReadHistoryData(qvb::xdate(alpha_[0].date), qvb::xdate(alpha_[1].date)));
    EXPECT_EQ(bundle.GetRecCount(), 2);
    EXPECT_EQ(bundle.GetMIBaseDataVec().size(), 2u);
    EXPECT_EQ(overlay->GetBaseDataVec().size(), 2u);

    // A main symbol the store does not know: false, and the index and overlay keep their bars.
    bundle.GetSymbolDataPtr()->ChangeSymbol(kRdUnknown, false);
    EXPECT_FALSE(bundle.ReadHistoryData(5));
    EXPECT_EQ(bundle.GetRecCount(), 0);
    EXPECT_EQ(bundle.GetMIBaseDataVec().size(), 2u);
    EXPECT_EQ(overlay->GetBaseDataVec().size(), 2u);
    EXPECT_FALSE(bundle.ReadHistoryData(qvb::xdate(20240101), qvb::xdate(20991231)));
    EXPECT_EQ(overlay->GetBaseDataVec().size(), 2u);

    // A market without an index: the index series has no symbol and its reads fail quietly.
    CTAData lone(false);
    lone.SetDataCycle(7);
    lone.SetSymbolInfo(kRdMinute);
    ASSERT_TRUE(lone.ReadHistoryData(qvb::xdate(20240102), qvb::xdate(20240102)));
    EXPECT_EQ(lone.GetRecCount(), 48);
    EXPECT_TRUE(lone.GetMIBaseDataVec().empty());
}

}  // namespace
