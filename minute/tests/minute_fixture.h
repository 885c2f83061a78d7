// The intraday model against the real feed: an install root with the shipped Sys configuration and
// two small markets (0x1A stocks and indexes, 0x28 futures), minute, daily, tick and signal files
// written by the stores' own writers before the market-data module starts, the settings loaded by
// the settings manager, and the module logged on to the quote-server peer on loopback, which
// answers the quotes and headlines. The test pumps the data events as the main frame's timer does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/folders.h"
#include "base/item_rw.h"
#include "base/record_info.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_market_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_signal.h"
#include "feed/tests/exports/export_fixture.h"
#include "feed/tests/history_fixture.h"
#include "minute/tv_data.h"
#include "news/news_bodies.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/sync.h"
#include "qv_event_codes.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"
#include "util/settings_functions.h"
#include "tests/support/checkout_paths.h"

namespace minutetest {

constexpr uint8_t kMarket = 0x1A;   // service 26: 399001 is a main index there
constexpr uint8_t kFutures = 0x28;  // service 40: averages are running means of prices
constexpr uint32_t kToday = 20240110;  // a Wednesday
constexpr uint32_t kYesterday = 20240109;
constexpr uint32_t kTwoDaysAgo = 20240108;

const CSymbolInfo kStock(kMarket, "000001");       // ten daily bars ending today
const CSymbolInfo kLateStock(kMarket, "000002");   // ten daily bars ending yesterday
const CSymbolInfo kNewStock(kMarket, "000003");    // no daily history, no minutes
const CSymbolInfo kIndex(kMarket, "399001");       // the main index
const CSymbolInfo kPlainIndex(kMarket, "399005");  // an index that is not a main one
const CSymbolInfo kFuture(kFutures, "IF0001");

// Minute item layouts of the markets: stocks and, for indexes, the _MI layout.
inline const std::vector<uint16_t>& StockMinuteItems() {
    static const std::vector<uint16_t> items = {32769, 143, 125, 401, 420, 206, 577, 578, 1810, 1507};
    return items;
}
inline const std::vector<uint16_t>& IndexMinuteItems() {
    static const std::vector<uint16_t> items = {32769, 143, 505, 401, 420, 530, 531, 1465, 1466, 1507};
    return items;
}

inline qvtest::MarketFiles Market(uint8_t service) {
    qvtest::MarketFiles m;
    m.service = service;
    m.config =
        "[CONFIG]\nSHORT_NAME=Minute\nEX_NAME=Minute Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
        "[ITEMNO]\n"
        "ACTIVEMEMORY=125,126,129,130,131,132,133,143,144,184,185,401,420,446\n"
        "ACTIVEMEMORY_MI=505,125,126,129,130,131,143,144,184,185,401,420,446\n"
        "STATICMEMORY=1018,2020\nSTATICMEMORY_MI=1018,2020\n"
        "MIN=32769,143,125,401,420,206,577,578,1810,1507\n"
        "MIN_MI=32769,143,505,401,420,530,531,1465,1466,1507\n"
        "HIS_DAILY=144,126,127,130,131,401,420\nHIS_DAILY_MI=144,126,127,130,131,401,420\n"
        "HIS_MDAY=144,126,127,130,131,401,420\nHIS_MDAY_MI=144,126,127,130,131,401,420\n"
        "HIS_1M=144,143,126,127,130,131,401,420\nHIS_1M_MI=144,143,126,127,130,131,401,420\n"
        "TICK=143,125,401,410,480,179\nTICK_MI=143,505,401,410,480,179\n";
    if (service == kMarket) {
        m.sections = {{1, "A股", 2}, {16, "深证指数", 2}};
        m.symbols = {{"000001", "岳衡银行", 1, 0}, {"000002", "沐川地产", 1, 0}, {"000003", "新股", 1, 0},
                     {"399001", "成份指数", 16, 1}, {"399005", "中小指数", 16, 1}, {"399106", "综合指数", 16, 1}};
    } else {
        m.sections = {{1, "股指期货", 1}};
        m.symbols = {{"IF0001", "股指当月", 1, 0}};
    }
    return m;
}

// One value of a minute, tick or signal row: item and value as shown (prices in units).
struct Cell {
    uint16_t item;
    double value;
};
using Row = std::vector<Cell>;

// A record set of the items holding the rows, prices written with the digits.
inline qvb::recordset Rows(const std::vector<uint16_t>& items, const std::vector<Row>& rows, uint8_t digits = 2) {
    qvb::recordset set = CRecordInfo(items).CreateRecordSet(static_cast<unsigned>(rows.size()));
    set.set_reccount(static_cast<unsigned>(rows.size()));
    for (unsigned r = 0; r < rows.size(); ++r) {
        set.set_record_blank(static_cast<int>(r));
        uint8_t* record = const_cast<uint8_t*>(set.get_record(static_cast<int>(r)));
        for (const Cell& c : rows[r]) {
            const qvb::fieldinfo* f = set.get_fieldinfobyitem(c.item);
            EXPECT_NE(f, nullptr) << "item " << c.item;
            if (f == nullptr)
                continue;
            CItemWriter w(record + f->offset, f->type, f->length, digits);
            if (f->type == IDT_XTIME)
                w.Write(qvb::xtime(static_cast<uint32_t>(c.value)));
            else if (f->type == IDT_WORD || f->type == IDT_BYTE || f->type == IDT_DWORD)
                w.Write(static_cast<uint32_t>(c.value));
            else
                w.Write(c.value);
        }
    }
    return set;
}

// The day file of a per-day store, written as the store writes it.
inline void WriteDay(const std::string& path, const qvb::recordset& records, uint8_t digits = 2) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    uint32_t saved = 0;
    ASSERT_EQ(DMWriteDayRecords(path, records, digits, saved), 0) << path;
}

inline std::string Day8(uint32_t date) {
    return DMDayFolderName(qvb::xdate(date));
}

inline void WriteMinutes(const CSymbolInfo& s, uint32_t date, const std::vector<uint16_t>& items,
                         const std::vector<Row>& rows, uint8_t digits = 2) {
    WriteDay(qvCombinePath(qvGetMinFilePath(s.service_id, Day8(date)), s.symbol_id + ".MIN"), Rows(items, rows, digits),
             digits);
}

// Minute i of a stock: price 10.00 + i / 100, cumulative volume 100 (i + 1) (i + 2) / 2 so that
// minute i trades 100 (i + 1), amount = volume x price.
inline std::vector<Row> StockMinutes(int n, double base = 10.0) {
    std::vector<Row> rows;
    double volume = 0, amount = 0;
    for (int i = 0; i < n; ++i) {
        const double price = base + i / 100.0;
        volume += 100.0 * (i + 1);
        amount += 100.0 * (i + 1) * price;
        rows.push_back({{32769, double(i)}, {125, price}, {401, volume}, {420, amount}, {206, 5000.0 + i},
                        {577, 300.0 + 10 * i}, {578, 400.0 - 20 * i}, {1810, 0.5 + i}, {1507, 1000.0 * i}});
    }
    return rows;
}

// The registration counts the market-data module holds, by symbol id.
inline std::map<std::string, int> RegisteredCounts() {
    std::vector<CSymbolInfoCount> all;
    DM_vGetRegisterSymbol(all);
    std::map<std::string, int> out;
    for (const CSymbolInfoCount& s : all)
        if (!s.symbol_id.empty() && s.symbol_id[0] != '^')
            out[s.symbol_id] = s.count;
    return out;
}

template <class Message>
std::string Body(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

// The body of the peer's answer with all the daily bars of the symbol.
inline std::string DailyHistoryAnswer(const CSymbolInfo& symbol, const std::vector<feedtest::HistoryBar>& bars) {
    CHistoryResponse response(0, symbol);
    response.history_type = 'D';
    response.clean = true;
    response.server_first = qvb::xdate(bars.front().date);
    response.server_last = qvb::xdate(bars.back().date);
    response.server_count = static_cast<uint32_t>(bars.size());
    response.b2 = feedtest::HistorySet(feedtest::DailyItems(), bars);
    return Body(response);
}

class MinuteFeed : public ::testing::Test {
protected:
    // One quote peer per suite: starting it is most of a test's set-up. Each test still logs a
    // fresh market-data module on to it, over a connection of its own.
    static void SetUpTestSuite() { SuitePeer() = std::make_unique<qvtest::QuoteSim>(); }
    static void TearDownTestSuite() { SuitePeer().reset(); }
    static std::unique_ptr<qvtest::QuoteSim>& SuitePeer() {
        static std::unique_ptr<qvtest::QuoteSim> peer;
        return peer;
    }

    void SetUp() override {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        std::filesystem::copy(std::string(build) + "/Sys", tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        for (uint8_t id : {kMarket, kFutures})
            tree_.write_market(Market(id));
        tree_.write(tree_.path("Dat/MarketStatus.ini"), "[001A]\nEmpty=2," + std::to_string(kToday) +
                                                            "\n[0028]\nEmpty=2," + std::to_string(kToday) + "\n");
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1A 28\nNEWS_SERVICE=1A\n[LOG]\nLOGLEVEL=3\n");
        tree_.write(tree_.sys("001A/NEWS_1A"), "[CONFIG]\nCatId=1\nSHORTNAME=公告\n");
        WriteFiles();
        if (HasFatalFailure())
            return;
        std::filesystem::create_symlink(qvtest::BinDir() + "/libQVPrefs.so", tree_.path("Bin/libQVPrefs.so"));
        ASSERT_NE(Settings(), nullptr);
        QVS_Init(Settings());

        if (sim_.LoginPort() == 0) {
            ASSERT_TRUE(sim_.Start(exporttest::Keys())) << sim_.LastError();
        }
        ASSERT_TRUE(sim_.Command("wait 0 0")) << "the suite's peer is lost: " << sim_.LastError();
        tree_.write(tree_.sys("QVSOCK.INI"), exporttest::SockIni(sim_));
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
        // The connected flag may still stand from the test before: the logon's answer tells.
        ASSERT_TRUE(PumpUntil([this] { return loggedOn_; })) << "logon";
        ASSERT_TRUE(DM_bIsConnect());
        peerSeen_ = sim_.Requests().size();
    }

    void TearDown() override {
        NM_CloseNetPlatform();
        DM_bUninitialize();
        QVS_Init(nullptr);
    }

    // What the peer received since this test logged on.
    std::vector<qvtest::QuoteSimRequest> PeerRequests() {
        std::vector<qvtest::QuoteSimRequest> all = sim_.Requests();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(peerSeen_, all.size())));
        return all;
    }

    // The fixture's market data, as the stores write it.
    // Daily bars of the weekdays from 2023-12-27: eleven end on the market date, ten the day before.
    static std::vector<feedtest::HistoryBar> StockBars() { return feedtest::DailyBars(11, 20231227); }
    static std::vector<feedtest::HistoryBar> LateBars() { return feedtest::DailyBars(10, 20231227); }

    void WriteFiles() {
        feedtest::WriteHistoryFile(kMarket, kStock.symbol_id, 'D', StockBars());
        feedtest::WriteHistoryFile(kMarket, kLateStock.symbol_id, 'D', LateBars());
        feedtest::WriteHistoryFile(kMarket, kIndex.symbol_id, 'D', StockBars());
        WriteMinutes(kStock, kToday, StockMinuteItems(), StockMinutes(5));
        WriteMinutes(kStock, kYesterday, StockMinuteItems(), StockMinutes(240, 9.0));
        WriteMinutes(kStock, kTwoDaysAgo, StockMinuteItems(), StockMinutes(3, 11.5));
        // The index: advancers 10 + i, decliners 20 - i, average ratio 0.01 i.
        std::vector<Row> index;
        for (int i = 0; i < 8; ++i)
            index.push_back({{32769, double(i)}, {505, 3000.0 + i}, {401, 1000.0 * (i + 1)}, {420, 5e7 * (i + 1)},
                             {530, 10.0 + i}, {531, 20.0 - i}, {1465, 0.01 * i}, {1466, i - 3.0}, {1507, 0}});
        WriteMinutes(kIndex, kToday, IndexMinuteItems(), index);
        // The future opens untraded at its reference price 100.0 for two minutes, then trades.
        WriteMinutes(kFuture, kToday, StockMinuteItems(),
                     {{{32769, 0}, {125, 100.0}, {401, 0}},
                      {{32769, 1}, {125, 100.0}, {401, 0}},
                      {{32769, 2}, {125, 101.0}, {401, 5}},
                      {{32769, 3}, {125, 103.0}, {401, 9}}},
                     1);
        if (HasFatalFailure())
            return;
        // Ticks of today: item 179 is the trade side.
        WriteDay(qvCombinePath(qvGetTickPath(kMarket, Day8(kToday)), kStock.symbol_id + ".TCK"),
                 Rows({143, 125, 401, 410, 480, 179},
                      {{{143, 93000}, {125, 10.00}, {401, 100}, {410, 100}, {480, 7}, {179, 1}},
                       {{143, 93105}, {125, 10.05}, {401, 600}, {410, 500}, {480, 8}, {179, 2}},
                       {{143, 100000}, {125, 10.10}, {401, 900}, {410, 300}, {480, 9}, {179, 1}}}));
        // Limit-up signals of the day: two of the stock, one of another symbol.
        qvb::recordset signals = CDMSignal::NewSignalSet(3);
        signals.set_reccount(3);
        const struct {
            const char* id;
            double price;
            uint32_t time;
            uint8_t kind;
        } marks[] = {{"000001", 11.00, 94500, 1}, {"000002", 8.80, 95000, 2}, {"000001", 10.99, 140001, 3}};
        for (int i = 0; i < 3; ++i) {
            char text[12] = {};
            std::strncpy(text, marks[i].id, sizeof text - 1);
            signals.set_fieldbyitem(i, 1018, text);
            signals.set_fieldbyitem(i, 1994, &marks[i].kind);
            uint8_t* record = const_cast<uint8_t*>(signals.get_record(i));
            const qvb::fieldinfo* price = signals.get_fieldinfobyitem(125);
            const qvb::fieldinfo* time = signals.get_fieldinfobyitem(143);
            CItemWriter(record + price->offset, price->type, price->length, 2).Write(marks[i].price);
            CItemWriter(record + time->offset, time->type, time->length, 2).Write(qvb::xtime(marks[i].time));
        }
        WriteDay(CDMSignal::FilePath(kMarket, qvb::xdate(kToday), "SIGNAL_UPSTOP"), signals);
    }

    // The settings manager loads the shipped configuration once per process (a second load of
    // the library's store is refused), from the first test's install root.
    static CQVSettings* Settings() {
        static CQVSettings* store = []() -> CQVSettings* {
            HMODULE prefs = LoadLibrary("QVPrefs");
            if (!prefs)
                return nullptr;
            auto load = reinterpret_cast<int (*)()>(GetProcAddress(prefs, "LoadSettings"));
            auto handle = reinterpret_cast<CQVSettings* (*)()>(GetProcAddress(prefs, "GetSettingsHandle"));
            return load && handle && load() == 1 ? handle() : nullptr;
        }();
        return store;
    }

    // Dispatches the queued data events and counts rounds until done() or the bound is reached.
    bool PumpUntil(const std::function<bool()>& done, uint32_t ms = 15000) {
        for (uint32_t waited = 0;; waited += 5) {
            qvb::ref_ptr<CEventBase> e;
            while (DM_bGetQueueEvent(e)) {
                loggedOn_ = loggedOn_ || e->type_code == QVEV_LOGON_RECOVERY;
                seen_.push_back(e->type_code);
                CQVSession::ProcessDataEvent(e);
            }
            if (done())
                return true;
            if (waited > ms)
                return false;
            Sleep(5);
        }
    }

    // The peer answers the symbol's quote; prices in units of the symbol's decimals.
    void AnswerQuote(const CSymbolInfo& symbol, const Row& values, uint8_t digits = 2) {
        std::vector<uint16_t> items;
        for (const Cell& c : values)
            items.push_back(c.item);
        CMemoryResponse response;
        response.entries.push_back({symbol.service_id, symbol.symbol_id, Rows(items, {values}, digits)});
        ASSERT_TRUE(sim_.Send(CMemoryResponse::FUNCID, 0, "^MULTI", Body(response))) << sim_.LastError();
    }

    // The peer answers the daily history of the symbol with all the bars it holds; returns once
    // the module announced it.
    void AnswerHistory(const CSymbolInfo& symbol, const std::vector<feedtest::HistoryBar>& bars) {
        seen_.clear();
        ASSERT_TRUE(sim_.Send(CHistoryResponse::FUNCID, symbol.service_id, symbol.symbol_id,
                              DailyHistoryAnswer(symbol, bars)))
            << sim_.LastError();
        ASSERT_TRUE(PumpUntil([this] {
            return std::find(seen_.begin(), seen_.end(), QVEV_HISTORY) != seen_.end();
        })) << "no history event";
    }

    // The news server's broadcast of one headline of the symbol on the date (HHMMSS time).
    void BroadcastHeadline(const CSymbolInfo& symbol, uint32_t date, uint32_t number, uint32_t hhmmss,
                           const std::string& text) {
        const std::vector<uint16_t> items = {1, 2, 3, 4, 5, 6, 7, 8};
        qvb::recordset set = CRecordInfo(items).CreateRecordSet(1);
        set.set_reccount(1);
        set.set_record_blank(0);
        uint8_t* record = const_cast<uint8_t*>(set.get_record(0));
        auto put = [&](uint16_t item, auto value) {
            const qvb::fieldinfo* f = set.get_fieldinfobyitem(item);
            ASSERT_NE(f, nullptr) << item;
            CItemWriter(record + f->offset, f->type, f->length, 0).Write(value);
        };
        put(1, date);
        put(2, number);
        put(3, hhmmss);
        put(4, uint32_t{1});
        put(6, uint32_t{symbol.service_id});
        put(7, symbol.symbol_id);
        put(8, text);
        CHeadLineBroadcast broadcast(7, CSymbolInfo(symbol.service_id, "^HEADLINE"));
        broadcast.headlines = set;
        ASSERT_TRUE(sim_.Send(CHeadLineBroadcast::FUNCID, symbol.service_id, "^HEADLINE", Body(broadcast)));
    }
    // The news server's answer with one story.
    void AnswerStory(uint8_t service, uint32_t date, uint32_t number, const std::string& text) {
        CNewsStoryReponse message(8, CSymbolInfo(service, ""));
        message.date = date;
        message.sequence = number;
        message.text = text;
        ASSERT_TRUE(sim_.Send(CNewsStoryReponse::FUNCID, service, "", Body(message))) << sim_.LastError();
    }

    // The model of a symbol as a view builds it: registered, its quote answered by the peer and
    // read, the first `shown` trade days' minutes loaded.
    void Load(CTVData& model, const CSymbolInfo& symbol, const Row& quote, int shown = 1, uint8_t digits = 2) {
        model.SetSymbol(symbol);
        const bool hasBars = symbol.service_id == kMarket &&
                             (symbol.symbol_id == kStock.symbol_id || symbol.symbol_id == kIndex.symbol_id);
        if (hasBars && model.tradeDays.size() == 1) {
            AnswerHistory(symbol, StockBars());
            model.LoadTradeDays();
        }
        AnswerQuote(symbol, quote, digits);
        // The symbol's memory may still hold an earlier answer: wait for this one's reference.
        const auto reference = std::find_if(quote.begin(), quote.end(), [](const Cell& c) { return c.item == 129; });
        ASSERT_TRUE(PumpUntil([&] {
            return model.LoadQuote() && model.quoteLoaded &&
                   (reference == quote.end() || std::fabs(model.quote.referencePrice - reference->value) < 1e-4);
        })) << "no quote";
        for (int d = 0; d < shown; ++d)
            model.LoadDayMinutes(d);
    }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim& sim_ = *SuitePeer();
    size_t peerSeen_ = 0;  // messages the peer had received before this test logged on
    bool loggedOn_ = false;
    std::vector<int32_t> seen_;  // the type of every event dispatched
};

}  // namespace minutetest
