// The data module without a server: the markets of QVDM.INI, the history depths, the service
// thread's log cleanup and walk, and the receive handlers' lookup, store call and event.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "base/market_status_messages.h"
#include "feed/dm_api.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/data_module.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "news/news_api.h"
#include "platform/sys/profile.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/support/install_tree.h"
#include "tests/support/record_sets.h"

namespace {

constexpr uint8_t kDmtNewsService = 0x40;

// An install tree with markets 21, 22 and 23 (and 1B when asked), an event queue, and the module
// released at the end.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (uint8_t id : {0x21, 0x22, 0x23}) {
            tree_.write_market(qvtest::TwoPeriodMarket(id));
        }
        qvdm("21");
        QvInitEventQueue();
        QvClearEvents();
    }
    void TearDown() override { DM_bUninitialize(); }

    void qvdm(const std::string& services, const std::string& extra = std::string()) {
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=" + services + "\n" + extra);
    }

    static std::vector<unsigned char> services() {
        std::vector<unsigned char> ids;
        DM_bGetAllServiceID(ids);
        return ids;
    }

    qvtest::InstallTree tree_;
};

TEST(CDataModuleServiceList, TokensAsTheRuntimeTokenizerSplitsThem) {
    struct Case {
        const char* value;
        std::vector<uint8_t> ids;
    };
    const Case cases[] = {
        {"21,21,22", {0x21, 0x21, 0x22}},  // duplicates are left to the initialisation
        {"21,22 23", {0x21, 0x22, 0x23}},
        {"21.22", {0x21, 0x22}},
        {"21,0,22", {0x21, 0x22}},
        {"21,100,22", {0x21, 0x22}},
        {"zz,22", {0x22}},
        {"21x,22", {0x22}},
        {"21\t22,23", {0x23}},  // the tab does not end the first token
        {"23,21\t22", {0x23, 0x21, 0x22}},  // but it ends every later one
        {"\t21,22", {0x21, 0x22}},          // leading white space is the number reader's to skip
        {",, 21 ,, 22.", {0x21, 0x22}},
        {"0x1b,+1A,-5,ff", {0x1B, 0x1A, 0xFF}},
        {"FFFFFFFFFFFFFFFFFFFF,21", {0x21}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDataModule::ParseServiceList(c.value), c.ids) << "SERVICE=" << c.value;
    }
}

TEST_F(DataModuleTest, InitialisesEveryListedMarketOnce) {
    struct Case {
        const char* value;
        std::vector<unsigned char> markets;
    };
    const Case cases[] = {
        {"21,21,22", {0x21, 0x22}},
        {"22,21", {0x21, 0x22}},
        {"21,0,22", {0x21, 0x22}},
        {"100,zz,23", {0x23}},
        {"21\t22,23", {0x23}},
        {"", {}},
    };
    for (const Case& c : cases) {
        qvdm(c.value);
        EXPECT_TRUE(DM_bInitialize()) << c.value;
        EXPECT_EQ(services(), c.markets) << "SERVICE=" << c.value;
        EXPECT_TRUE(CDataModule::GetInstance()->IsServiceThreadStarted());
    }
}

TEST_F(DataModuleTest, AFailingMarketLeavesNoMarketAndNoNewsModule) {
    tree_.write(tree_.path("Sys/0040/NEWS_40"), "[CONFIG]\nCatId=1\nSHORTNAME=One\n");
    std::filesystem::remove(tree_.market_sys(0x22, "SYM_22"));
    qvdm("21,22,23", "NEWS_SERVICE=40\n");
    EXPECT_FALSE(DM_bInitialize());
    EXPECT_TRUE(services().empty());
    EXPECT_FALSE(CDataModule::GetInstance()->IsServiceThreadStarted());
    std::vector<unsigned char> news;
    NEWSAPI_bGetAllServiceID(news);
    EXPECT_TRUE(news.empty()) << "the news module must not start after the markets failed";

    qvdm("21,23", "NEWS_SERVICE=40\n");
    EXPECT_TRUE(DM_bInitialize());
    EXPECT_EQ(services(), (std::vector<unsigned char>{0x21, 0x23}));
    NEWSAPI_bGetAllServiceID(news);
    EXPECT_EQ(news, std::vector<unsigned char>{kDmtNewsService});
}

TEST_F(DataModuleTest, ASecondInitialisationRebuildsFromTheCurrentFileAndKeepsRegistrations) {
    ASSERT_TRUE(DM_bInitialize());
    EXPECT_EQ(services(), std::vector<unsigned char>{0x21});
    ASSERT_EQ(DM_RegisterSymbol({CSymbolInfo(0x21, "600001")}, {}), DM_OK);
    ASSERT_TRUE(DM_bSetHistoryMultiDays(20));

    qvdm("22,23");
    ASSERT_TRUE(DM_bInitialize());
    EXPECT_EQ(services(), (std::vector<unsigned char>{0x22, 0x23}));
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 1);
    EXPECT_EQ(DM_wGetHistoryMultiDays(), 20);

    // After release the next export finds an empty module again.
    DM_bUninitialize();
    EXPECT_TRUE(services().empty());
    EXPECT_EQ(DM_iGetSymbolRegisterCount(0x21, "600001"), 0);
}

TEST_F(DataModuleTest, HistoryDepthsAreClampedWhenRead) {
    struct Case {
        const char* file;  // Dat/MultiHis.ini, nullptr: absent
        uint16_t days;
        uint16_t mins;
    };
    const Case cases[] = {
        {nullptr, 45, 10},
        {"[HISTORY]\n", 45, 10},
        {"[HISTORY]\nMULTIDAYS=0\nMULTIMINS=0\n", 1, 1},
        {"[HISTORY]\nMULTIDAYS=-5\nMULTIMINS=-1\n", 300, 600},
        {"[HISTORY]\nMULTIDAYS=300\nMULTIMINS=600\n", 300, 600},
        {"[HISTORY]\nMULTIDAYS=301\nMULTIMINS=601\n", 300, 600},
        {"[HISTORY]\nMULTIDAYS=7\nMULTIMINS=15\n", 7, 15},
    };
    const std::string file = tree_.path("Dat/MultiHis.ini");
    for (const Case& c : cases) {
        std::filesystem::remove(file);
        if (c.file != nullptr) {
            tree_.write(file, c.file);
        }
        ASSERT_TRUE(DM_bInitialize());
        EXPECT_EQ(DM_wGetHistoryMultiDays(), c.days) << (c.file ? c.file : "absent");
        EXPECT_EQ(DM_wGetHistoryMultiMins(), c.mins) << (c.file ? c.file : "absent");
    }
}

TEST_F(DataModuleTest, HistoryDepthsAreRefusedOutOfRangeAndWrittenOnlyWhenChanged) {
    struct Case {
        bool days;
        unsigned short value;
        bool accepted;
        const char* written;  // the key's text in the file afterwards; "" when the file is absent
    };
    const Case cases[] = {
        {true, 45, true, ""},  // the current value: accepted, nothing written
        {false, 10, true, ""},
        {true, 300, true, "300"},
        {true, 301, false, "300"},
        {true, 0, false, "300"},
        {true, 0x8000, false, "300"},  // negative as a 16-bit value
        {true, 1, true, "1"},
        {false, 600, true, "600"},
        {false, 601, false, "600"},
        {false, 0xFFFF, false, "600"},
    };
    const std::string file = tree_.path("Dat/MultiHis.ini");
    ASSERT_TRUE(DM_bInitialize());
    for (const Case& c : cases) {
        const char* key = c.days ? "MULTIDAYS" : "MULTIMINS";
        if (*c.written == '\0') {
            std::filesystem::remove(file);
        }
        const bool accepted = c.days ? DM_bSetHistoryMultiDays(c.value) : DM_bSetHistoryMultiMins(c.value);
        EXPECT_EQ(accepted, c.accepted) << key << "=" << c.value;
        const unsigned short now = c.days ? DM_wGetHistoryMultiDays() : DM_wGetHistoryMultiMins();
        if (*c.written == '\0') {
            EXPECT_FALSE(std::filesystem::exists(file)) << key << "=" << c.value << " wrote the file";
        } else {
            EXPECT_EQ(now, std::stoi(c.written)) << key << "=" << c.value;
            char text[16] = {};
            GetPrivateProfileString("HISTORY", key, "", text, sizeof text, file.c_str());
            EXPECT_STREQ(text, c.written) << key << "=" << c.value;
        }
    }
    // A new module reads what was written.
    DM_bUninitialize();
    ASSERT_TRUE(DM_bInitialize());
    EXPECT_EQ(DM_wGetHistoryMultiDays(), 1);
    EXPECT_EQ(DM_wGetHistoryMultiMins(), 600);
}

// Dated log folders and files around Wednesday 2024-03-13; the calendar market 1B trades
// Monday to Friday.
class DataModuleLogs : public DataModuleTest {
protected:
    void make_logs() {
        for (const char* day : {"20240306", "20240307", "20240308", "20240311", "20240312", "20240313"}) {
            tree_.write(tree_.path(std::string("Log/") + day + "/DMMAIN-" + day + ".LOG"), "line\n");
        }
        tree_.write(tree_.path("Log/QVSock-20240307.log"), "line\n");
    }
    std::string kept() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(tree_.path("Log"))) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& n : names) {
            if (n.rfind("2024", 0) == 0 || n.rfind("QVSock", 0) == 0) {
                out += (out.empty() ? "" : " ") + n;
            }
        }
        return out;
    }
};

TEST_F(DataModuleLogs, CleanupKeepsTheConfiguredTradingDays) {
    tree_.write_market(qvtest::TwoPeriodMarket(0x1B));
    struct Case {
        const char* services;
        const char* keepdays;  // nullptr: absent
        const char* kept;
    };
    const char* all = "20240306 20240307 20240308 20240311 20240312 20240313 QVSock-20240307.log";
    const Case cases[] = {
        {"1B,21", nullptr, all},
        {"1B,21", "0", all},
        {"1B,21", "-2", all},
        // Three trading days before Wednesday the 13th is Friday the 8th.
        {"1B,21", "3", "20240308 20240311 20240312 20240313"},
        {"1B,21", "1", "20240312 20240313"},
        // Without the calendar market the days are plain calendar days: the 10th.
        {"21", "3", "20240311 20240312 20240313"},
    };
    for (const Case& c : cases) {
        make_logs();
        qvdm(c.services, c.keepdays != nullptr ? std::string("[LOG]\nKEEPDAYS=") + c.keepdays + "\n" : "");
        ASSERT_TRUE(DM_bInitialize());
        CDataModule::GetInstance()->vCleanLogs(qvb::xdate(20240313));
        EXPECT_EQ(kept(), c.kept) << c.services << " KEEPDAYS=" << (c.keepdays ? c.keepdays : "absent");
    }
}

TEST_F(DataModuleLogs, TheFirstWakeCleansEvenOnAnUnchangedDay) {
    const std::string old_folder = tree_.path("Log/20000103");
    const std::string today_folder =
        tree_.path("Log/" + std::to_string(qvb::xdate::get_currdate().get_date()));
    qvdm("21", "[LOG]\nKEEPDAYS=2\n");
    for (int round = 0; round < 2; ++round) {
        tree_.write(old_folder + "/DMMAIN-20000103.LOG", "line\n");
        tree_.write(today_folder + "/DMMAIN.LOG", "line\n");
        ASSERT_TRUE(DM_bInitialize());
        const uint32_t start = GetTickCount();
        while (std::filesystem::exists(old_folder) && GetTickCount() - start < 5000) {
            Sleep(20);
        }
        EXPECT_FALSE(std::filesystem::exists(old_folder)) << "round " << round;
        EXPECT_TRUE(std::filesystem::exists(today_folder)) << "round " << round;
        // A new module of the same process on the same day cleans again at its first wake.
        DM_bUninitialize();
    }
}

TEST_F(DataModuleTest, TheWalkRunsEveryFifteenSecondsOfTheTickNeverAtTheFirstWake) {
    struct Case {
        const char* name;
        std::vector<uint32_t> wakes;
        uint32_t walks;
    };
    const Case cases[] = {
        {"first wake only stamps", {0}, 0},
        {"a tick of 0 is a stamp", {0, 14999}, 0},
        {"15 s after the stamp", {0, 1000, 14999, 15000}, 1},
        {"the walk renews the stamp", {0, 15000, 29999, 30000}, 2},
        {"across the tick's wrap", {0xFFFFF000u, 0xFFFFF000u + 14999u, 0xFFFFF000u + 15000u}, 1},
        {"past 24.8 days", {0x7FFFFFF0u, 0x7FFFFFF0u + 15000u, 0x7FFFFFF0u + 30000u}, 2},
    };
    for (const Case& c : cases) {
        DM_bUninitialize();
        ASSERT_TRUE(DM_bInitialize());
        CDataModule* dm = CDataModule::GetInstance();
        // The thread's own wakes must not interfere: stop it and drive the steps by hand.
        dm->bUninitialize();
        for (uint32_t tick : c.wakes) {
            dm->vOnServiceTimeout(qvb::xdate(20240313), tick);
        }
        EXPECT_EQ(dm->GetWalkCount(), c.walks) << c.name;
    }
}

// ---- receive handlers ----

std::atomic<int> g_dmt_calls{0};
std::atomic<int> g_dmt_answer{0};

DMRESULT dmt_answer() {
    ++g_dmt_calls;
    return static_cast<DMRESULT>(g_dmt_answer.load());
}
DMRESULT dmt_new_memory(CDMSymbol&, const qvb::recordset&, std::vector<uint16_t>& items) {
    items = {125, 143};
    return dmt_answer();
}
DMRESULT dmt_memory_recovery(CDMSymbol&, const qvb::recordset& record) {
    EXPECT_EQ(record.get_reccount(), 1u);
    return dmt_answer();
}
DMRESULT dmt_signal_broadcast(CDMMarket&, const std::string&, const qvb::recordset&) {
    return dmt_answer();
}
DMRESULT dmt_signal_response(CDMMarket&, const CSignalResponse&) {
    return dmt_answer();
}
DMRESULT dmt_trade_broadcast(CDMMarket&, const std::string&, const std::vector<_tag_TradeSignal>&) {
    return dmt_answer();
}
DMRESULT dmt_trade_response(CDMMarket&, const CTradeSignalResponse&) {
    return dmt_answer();
}
DMRESULT dmt_rank_broadcast(CDMMarket&, const std::string&, const std::vector<_tag_RankData>&) {
    return dmt_answer();
}
DMRESULT dmt_rank_response(CDMMarket&, const CRankDataResponse&) {
    return dmt_answer();
}
DMRESULT dmt_min_file(CDMSymbol&, const CMinFileResponse&) {
    return dmt_answer();
}
DMRESULT dmt_tmk_file(CDMSymbol&, const CTmkFileResponse&, uint32_t& count) {
    count = 77;
    return dmt_answer();
}
DMRESULT dmt_history(CDMSymbol&, const CHistoryResponse&) {
    return dmt_answer();
}
DMRESULT dmt_tick_file(CDMSymbol&, const CTickFileResponse&) {
    return dmt_answer();
}
DMRESULT dmt_market_status(CDMMarket&, const CMarketStatus&) {
    return dmt_answer();
}

void dmt_install(DMReceiveStores& s) {
    s.new_memory = &dmt_new_memory;
    s.memory_recovery = &dmt_memory_recovery;
    s.signal_broadcast = &dmt_signal_broadcast;
    s.signal_response = &dmt_signal_response;
    s.trade_signal_broadcast = &dmt_trade_broadcast;
    s.trade_signal_response = &dmt_trade_response;
    s.rank_broadcast = &dmt_rank_broadcast;
    s.rank_response = &dmt_rank_response;
    s.min_file_response = &dmt_min_file;
    s.tmk_file_response = &dmt_tmk_file;
    s.history_response = &dmt_history;
    s.tick_file_response = &dmt_tick_file;
    s.market_status = &dmt_market_status;
}

std::vector<qvb::ref_ptr<CEventBase>> dmt_events() {
    std::vector<qvb::ref_ptr<CEventBase>> out;
    qvb::ref_ptr<CEventBase> e;
    while (QvReadEvent(e)) {
        out.push_back(e);
    }
    return out;
}

template <class T>
qvb::ref_ptr<T> dmt_message(const CSymbolInfo& target) {
    return qvb::ref_ptr<T>(new T(5, target));
}

// One handler: how a message for a target is made and handled, the event it posts and a look at
// what the event carries.
struct HandlerCase {
    const char* name;
    bool symbol_target;  // else the market alone is looked up
    int32_t event_type;
    std::function<int(CDataModule&, const CSymbolInfo&)> handle;
    std::function<void(const CEventBase&)> carried;
};

std::vector<HandlerCase> dmt_handler_cases() {
    using DM = CDataModule;
    return {
        {"0x2000 memory broadcast", true, QVEV_NEW_MEMORY,
         [](DM& dm, const CSymbolInfo& t) { return dm.dmRecvMemoryBroadcast(dmt_message<CMemoryBroadcast>(t)); },
         [](const CEventBase& e) {
             EXPECT_EQ(static_cast<const CNewMemoryEvent&>(e).items, (std::vector<uint16_t>{125, 143}));
         }},
        {"0x200A signal broadcast", false, QVEV_NEW_SIGNAL,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CSignalBroadcast>(t);
             m->record = testsets::make({{125, 4}}, {"01000000"});
             return dm.dmRecvSignalBroadcast(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CNewSignalEvent&>(e).records.get_reccount(), 1u); }},
        {"0x204F signal response", false, QVEV_SIGNAL_RECOVERY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CSignalResponse>(t);
             m->signal_date = qvb::xdate(20240312);
             return dm.dmRecvSignalResponse(m);
         },
         [](const CEventBase& e) {
             EXPECT_EQ(static_cast<const CSignalRecoveryEvent&>(e).date.get_date(), 20240312u);
         }},
        {"0x200B trade-signal broadcast", false, QVEV_NEW_TRADE_SIGNAL,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CTradeSignalBroadcast>(t);
             m->records.resize(2);
             m->symbols = {CSymbolInfo(0x21, "600001"), CSymbolInfo(0x21, "600002")};
             return dm.dmRecvTradeSignalBroadcast(m);
         },
         [](const CEventBase& e) {
             const auto& ev = static_cast<const CNewTradeSignalEvent&>(e);
             EXPECT_EQ(ev.signals.size(), 2u);
             EXPECT_EQ(ev.symbols.size(), 2u);
         }},
        {"0x2051 trade-signal response", false, QVEV_TRADE_SIGNAL_RECOVERY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CTradeSignalResponse>(t);
             m->records.resize(1);
             return dm.dmRecvTradeSignalResponse(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CNewTradeSignalEvent&>(e).signals.size(), 1u); }},
        {"0x200C rank broadcast", false, QVEV_NEW_RANK_DATA,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CRankDataBroadcast>(t);
             m->records.resize(3);
             return dm.dmRecvRankDataBroadcast(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CNewRankDataEvent&>(e).rows.size(), 3u); }},
        {"0x2053 rank response", false, QVEV_RANK_DATA_RECOVERY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CRankDataResponse>(t);
             m->records.resize(2);
             return dm.dmRecvRankDataResponse(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CNewRankDataEvent&>(e).rows.size(), 2u); }},
        {"0x204B minute file", true, QVEV_MIN_RECOVERY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CMinFileResponse>(t);
             m->date = qvb::xdate(20240313);
             m->begin_time = qvb::xtime(93000);
             m->end_time = qvb::xtime(113000);
             return dm.dmRecvMinFileResponse(m);
         },
         [](const CEventBase& e) {
             const auto& ev = static_cast<const CMinFileRecoveryEvent&>(e);
             EXPECT_EQ(ev.date.get_date(), 20240313u);
             EXPECT_EQ(ev.begin_time.get_time(), 93000u);
             EXPECT_EQ(ev.end_time.get_time(), 113000u);
         }},
        {"0x204D TMK file", true, QVEV_TMK_RECOVERY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CTmkFileResponse>(t);
             m->date = qvb::xdate(20240313);
             return dm.dmRecvTmkFileResponse(m);
         },
         [](const CEventBase& e) {
             const auto& ev = static_cast<const CTmkFileRecoveryEvent&>(e);
             EXPECT_EQ(ev.date.get_date(), 20240313u);
             EXPECT_EQ(ev.count, 77u) << "the count the store reported";
         }},
        {"0x2049 history", true, QVEV_HISTORY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CHistoryResponse>(t);
             m->history_type = 'D';
             return dm.dmRecvHistoryResponse(m);
         },
         [](const CEventBase& e) { EXPECT_EQ(static_cast<const CHistoryEvent&>(e).history_type, 'D'); }},
        {"0x2045 tick file", true, QVEV_TICK_RECOVERY,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CTickFileResponse>(t);
             m->trade_date = qvb::xdate(20240311);
             m->server_count = 4321;
             return dm.dmRecvTickFileResponse(m);
         },
         [](const CEventBase& e) {
             const auto& ev = static_cast<const CTickRecoveryEvent&>(e);
             EXPECT_EQ(ev.date.get_date(), 20240311u);
             EXPECT_EQ(ev.count, 4321u);
         }},
        {"0x2F08 market status", false, QVEV_MARKET_STATUS,
         [](DM& dm, const CSymbolInfo& t) {
             auto m = dmt_message<CMarketStatusBroadcast>(t);
             CMarketStatus s;
             s.status_text = "open";
             s.market_date = qvb::xdate(20240313);
             s.time = qvb::xtime(93001);
             s.state = 2;
             m->SetMarketStatus(s);
             return dm.dmRecvMarketStatusBroadcast(m);
         },
         [](const CEventBase& e) {
             const auto& ev = static_cast<const CMarketStatusEvent&>(e);
             EXPECT_EQ(ev.status_text, "open");
             EXPECT_EQ(ev.market_date.get_date(), 20240313u);
             EXPECT_EQ(ev.time.get_time(), 93001u);
             EXPECT_EQ(ev.status, 2);
         }},
    };
}

class DataModuleHandlers : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        ASSERT_TRUE(DM_bInitialize());
        dm_ = CDataModule::GetInstance();
        dmt_install(dm_->ReceiveStores());
        g_dmt_answer = 0;
        QvClearEvents();
    }

    CDataModule* dm_ = nullptr;
};

TEST_F(DataModuleHandlers, OneEventWhenTheStoreTakesTheMessageAndNoneOtherwise) {
    struct Target {
        const char* name;
        CSymbolInfo symbol;
        int answer;
        bool symbol_known;  // the symbol is in its market
    };
    const Target targets[] = {
        {"taken", CSymbolInfo(0x21, "600001"), DM_OK, true},
        {"taken with nothing to store", CSymbolInfo(0x21, "600002"), DM_NOTHING_TO_STORE, true},
        {"refused by the store", CSymbolInfo(0x21, "600001"), DM_FAILED, true},
        {"store not loaded", CSymbolInfo(0x21, "600001"), DM_NOT_LOADED, true},
        {"unknown market", CSymbolInfo(0x55, "600001"), DM_OK, false},
        {"unknown symbol", CSymbolInfo(0x21, "999999"), DM_OK, false},
    };
    for (const HandlerCase& h : dmt_handler_cases()) {
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(h.name) + ", " + t.name);
            const bool market_known = t.symbol.service_id == 0x21;
            // Market-wide stores take any id of a known market.
            const bool found = h.symbol_target ? t.symbol_known : market_known;
            g_dmt_answer = t.answer;
            g_dmt_calls = 0;
            const int result = h.handle(*dm_, t.symbol);
            const std::vector<qvb::ref_ptr<CEventBase>> events = dmt_events();
            if (!found) {
                EXPECT_EQ(result, DM_NOT_FOUND);
                EXPECT_EQ(g_dmt_calls.load(), 0) << "no store call for an unknown target";
                EXPECT_TRUE(events.empty());
                continue;
            }
            EXPECT_EQ(result, t.answer);
            EXPECT_EQ(g_dmt_calls.load(), 1);
            if (!DM_SUCCEEDED(t.answer)) {
                EXPECT_TRUE(events.empty());
                continue;
            }
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0]->type_code, h.event_type);
            EXPECT_EQ(events[0]->service_id, t.symbol.service_id);
            EXPECT_EQ(events[0]->symbol_id, t.symbol.symbol_id);
            h.carried(*events[0]);
        }
    }
}

TEST_F(DataModuleHandlers, AStoreKindNotYetBuiltAnswersAsAnUnknownSymbol) {
    dm_->ReceiveStores() = DMReceiveStores();
    for (const HandlerCase& h : dmt_handler_cases()) {
        EXPECT_EQ(h.handle(*dm_, CSymbolInfo(0x21, "600001")), DM_NOT_FOUND) << h.name;
    }
    EXPECT_TRUE(dmt_events().empty());
}

TEST_F(DataModuleHandlers, AStatusResponsePostsOneEventPerStatusTaken) {
    auto m = dmt_message<CMarketStatusResponse>(CSymbolInfo(0x21, "^MKTSTAT"));
    for (const char* text : {"pre", "open", "closed"}) {
        CMarketStatus s;
        s.status_text = text;
        m->statuses.push_back(s);
    }
    EXPECT_EQ(dm_->dmRecvMarketStatusResponse(m), DM_OK);
    std::vector<qvb::ref_ptr<CEventBase>> events = dmt_events();
    ASSERT_EQ(events.size(), 3u);
    const char* texts[] = {"pre", "open", "closed"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i]->type_code, QVEV_MARKET_STATUS_RECOVERY);
        EXPECT_EQ(events[i]->service_id, 0x21);
        EXPECT_EQ(static_cast<const CMarketStatusEvent&>(*events[i]).status_text, texts[i]);
    }

    g_dmt_answer = DM_FAILED;
    EXPECT_EQ(dm_->dmRecvMarketStatusResponse(m), DM_FAILED);
    EXPECT_TRUE(dmt_events().empty());

    g_dmt_answer = DM_OK;
    g_dmt_calls = 0;
    auto unknown = dmt_message<CMarketStatusResponse>(CSymbolInfo(0x55, "^MKTSTAT"));
    unknown->statuses = m->statuses;
    EXPECT_EQ(dm_->dmRecvMarketStatusResponse(unknown), DM_NOT_FOUND);
    EXPECT_EQ(g_dmt_calls.load(), 0);
    EXPECT_TRUE(dmt_events().empty());
}

TEST_F(DataModuleHandlers, AMemoryResponseSkipsUnknownAndRefusedPairs) {
    auto m = dmt_message<CMemoryResponse>(CSymbolInfo(0, "^MULTI"));
    const qvb::recordset record = testsets::make({{125, 4}}, {"0a000000"});
    m->entries = {{0x21, "600001", record}, {0x21, "999999", record}, {0x55, "600001", record},
                  {0x21, "600003", record}};
    EXPECT_EQ(dm_->dmRecvMemoryResponse(m), DM_OK);
    std::vector<qvb::ref_ptr<CEventBase>> events = dmt_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->type_code, QVEV_MEMORY_RECOVERY);
    EXPECT_EQ(events[0]->symbol_id, "600001");
    EXPECT_EQ(events[1]->symbol_id, "600003");
    EXPECT_EQ(events[1]->service_id, 0x21);

    g_dmt_answer = DM_FAILED;
    EXPECT_EQ(dm_->dmRecvMemoryResponse(m), DM_OK);
    EXPECT_TRUE(dmt_events().empty());
}

TEST_F(DataModuleHandlers, AMultiMemoryReplyUpdatesTheStoresOnlyWhenFlagged) {
    auto m = dmt_message<CMultiMemoryResponse>(CSymbolInfo(0, "^MULTI"));
    m->symbols = {CSymbolInfo(0x21, "600001"), CSymbolInfo(0x21, "999999"), CSymbolInfo(0x21, "600002")};
    m->records = testsets::make({{125, 4}}, {"01000000", "02000000", "03000000"});
    for (bool update : {false, true}) {
        SCOPED_TRACE(update ? "flag set" : "flag clear");
        m->update_memory = update;
        g_dmt_calls = 0;
        EXPECT_EQ(dm_->dmRecvMultiMemoryResponse(m), DM_OK);
        EXPECT_EQ(g_dmt_calls.load(), update ? 2 : 0) << "one store call per known symbol";
        std::vector<qvb::ref_ptr<CEventBase>> events = dmt_events();
        ASSERT_EQ(events.size(), 1u);
        const auto& ev = static_cast<const CMultiMemoryRecoveryEvent&>(*events[0]);
        EXPECT_EQ(ev.type_code, QVEV_MULTI_MEMORY_RECOVERY);
        EXPECT_EQ(ev.service_id, 0);
        EXPECT_EQ(ev.symbol_id, "^MULTI");
        EXPECT_EQ(ev.symbols, m->symbols);
        EXPECT_EQ(ev.records.get_reccount(), 3u);
    }
}

}  // namespace
