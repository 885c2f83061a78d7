// The download tools' world: a temporary install root with two markets (27 with 41 stocks and its
// index, 26 with two stocks and its index) and daily history of a few stocks, the market-data
// module logged on to the quote-server peer on loopback, and a top-level window for the dialogs.
// The test answers the peer's 0x2042 and 0x2048 requests itself and pumps the data events as the
// main frame's timer does.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/des.h"
#include "base/event_queue.h"
#include "base/market_status.h"
#include "base/record_info.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/dm_market_api.h"
#include "feed/nm_api.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/tests/history_fixture.h"
#include "platform/afx/wnd.h"
#include "platform/sys/sync.h"
#include "platform/ui/headless_driver.h"
#include "qv_event_codes.h"
#include "tests/peers/quote_sim.h"
#include "tests/support/install_tree.h"

namespace synctest {

inline constexpr uint8_t kShenzhen = 0x1A;  // 26
inline constexpr uint8_t kShanghai = 0x1B;  // 27
inline constexpr int kShanghaiStocks = 41;

// Stock k of Shanghai (1-based): "6000kk".
inline CSymbolInfo ShanghaiStock(int k) {
    char id[8];
    std::snprintf(id, sizeof id, "6%05d", k);
    return CSymbolInfo(kShanghai, id);
}
inline std::vector<CSymbolInfo> ShanghaiStocks(int n = kShanghaiStocks) {
    std::vector<CSymbolInfo> out;
    for (int k = 1; k <= n; ++k)
        out.push_back(ShanghaiStock(k));
    return out;
}

inline qvtest::MarketFiles Market(uint8_t service) {
    qvtest::MarketFiles m = feedtest::HistoryMarket(service);
    m.holidays = "[weekend]\nweekend=6,7\n[holidays]\n20240101-20240101\n";
    m.symbols.clear();
    if (service == kShenzhen) {
        m.sections = {{1, "深证A股", 2}, {9, "指数", 3}};
        m.symbols = {{"399001", "成份指数", 9, 1}, {"000001", "深股一", 1, 0}, {"000002", "深股二", 1, 0}};
    } else {
        m.sections = {{7, "上证A股", 2}, {9, "指数", 3}};
        m.symbols.push_back({"000001", "综合指数", 9, 1});
        for (const CSymbolInfo& s : ShanghaiStocks())
            m.symbols.push_back({s.symbol_id, "沪股" + s.symbol_id.substr(4), 7, 0});
    }
    return m;
}

template <class Message>
std::string Body(Message& message) {
    qvb::bbdata_t payload;
    message.vCombine(payload);
    return std::string(reinterpret_cast<const char*>(payload.get_ptr()), payload.get_len());
}

class SyncPeer : public ::testing::Test {
protected:
    void SetUp() override {
        const char* build = std::getenv("QV_TEST_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        std::filesystem::copy(std::string(build) + "/Sys", tree_.path("Sys"),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        for (uint8_t id : {kShenzhen, kShanghai}) {
            tree_.write_market(Market(id));
            tree_.write(tree_.db(id, "stock.xdr"), "");
        }
        tree_.write(tree_.path("DB/gstock.gd"), "");
        tree_.write(tree_.path("DB/allvo.dat"), "");
        for (int k = 1; k <= 3; ++k)
            feedtest::WriteHistoryFile(kShanghai, ShanghaiStock(k).symbol_id, 'D', feedtest::DailyBars(20));
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=1A 1B\n[LOG]\nLOGLEVEL=3\n");
        ASSERT_TRUE(sim_.Start(Keys())) << sim_.LastError();
        tree_.write(tree_.sys("QVSOCK.INI"), SockIni());
        QvInitEventQueue();
        ASSERT_TRUE(DM_bInitialize());
        ASSERT_TRUE(NM_InitNetPlatform("trader1", "s3cret", "17", "2.5.1"));
        // Connected is not yet logged on: the module forgets what was asked before its logon ends.
        ASSERT_TRUE(PumpUntil([this] { return loggedOn_; })) << "logon";
        ASSERT_TRUE(top_.CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400), nullptr, 0));
    }

    void TearDown() override {
        if (IsWindow(top_.m_hWnd))
            top_.DestroyWindow();
        driver_.ClearScript();
        driver_.RunUntilIdle();
        NM_CloseNetPlatform();
        DM_bUninitialize();
        sim_.Stop();
    }

    static qvtest::QuoteSimKeys Keys() { return qvtest::CountingKeys(1); }
    std::string SockIni() const {
        return "[CONFIG]\n[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\nSERVER_PORT_1=" +
               std::to_string(sim_.LoginPort()) + "\n" + qvtest::LogonIniSection(Keys());
    }

    // Counts its rounds rather than reading the tick, which a test clock may hold still. The
    // bound is for a lost answer on a loaded machine, not a timing.
    bool PumpUntil(const std::function<bool()>& done, uint32_t ms = 60000) {
        for (uint32_t waited = 0;; waited += 2) {
            Pump();
            if (done())
                return true;
            if (waited > ms)
                return false;
            Sleep(2);
        }
    }
    void Pump() {
        qvb::ref_ptr<CEventBase> e;
        while (DM_bGetQueueEvent(e)) {
            loggedOn_ = loggedOn_ || e->type_code == QVEV_LOGON_RECOVERY;
            CQVSession::ProcessDataEvent(e);
        }
        driver_.RunUntilIdle();
    }

    // The multi-memory requests the peer has received, in order.
    std::vector<CMultiMemoryRequest> MemoryRequests() {
        std::vector<CMultiMemoryRequest> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            if (r.function_no != CMultiMemoryRequest::FUNCID)
                continue;
            CMultiMemoryRequest request;
            EXPECT_TRUE(request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())));
            out.push_back(request);
        }
        return out;
    }
    // The history requests the peer has received, in order, with their symbols.
    std::vector<CHistoryRequest> HistoryRequests() {
        std::vector<CHistoryRequest> out;
        for (const qvtest::QuoteSimRequest& r : sim_.Requests()) {
            if (r.function_no != CHistoryRequest::FUNCID)
                continue;
            CHistoryRequest request;
            EXPECT_TRUE(request.bParse(r.payload.data(), static_cast<unsigned>(r.payload.size())));
            request.SetSymbolInfo(r.service_id, r.symbol);
            out.push_back(request);
        }
        return out;
    }

    // The peer answers a multi-memory request for the symbols, one last price each.
    bool AnswerMemory(const std::vector<CSymbolInfo>& symbols) {
        CMultiMemoryResponse response;
        response.symbols = symbols;
        const CRecordInfo layout(std::vector<uint16_t>{125});
        response.records = layout.CreateRecordSet(static_cast<unsigned>(symbols.size()));
        response.records.set_reccount(static_cast<unsigned>(symbols.size()));
        for (size_t i = 0; i < symbols.size(); ++i) {
            const qvb::tagSPRICE price = static_cast<qvb::tagSPRICE>(1000 + i);
            response.records.set_record(static_cast<int>(i), &price);
        }
        response.update_memory = true;
        return sim_.Send(CMultiMemoryResponse::FUNCID, 0, "^MULTI", Body(response));
    }
    // The peer answers a history request of the symbol with a few bars of the period.
    bool AnswerHistory(const CSymbolInfo& symbol, char period) {
        CHistoryResponse response;
        response.history_type = static_cast<uint8_t>(period);
        const std::vector<feedtest::HistoryBar> bars = feedtest::DailyBars(5);
        response.server_first = qvb::xdate(bars.front().date);
        response.server_last = qvb::xdate(bars.back().date);
        response.server_count = static_cast<uint32_t>(bars.size());
        response.b1 = feedtest::HistorySet(feedtest::DailyItems(), bars);
        return sim_.Send(CHistoryResponse::FUNCID, symbol.service_id, symbol.symbol_id, Body(response));
    }

    bool loggedOn_ = false;
    // The peer's first market status of a new trading day for the service.
    bool SendNewDay(uint8_t service, uint32_t date) {
        CMarketStatusBroadcast message(0, CSymbolInfo(service, "^MKTSTAT"));
        CMarketStatus status;
        status.status_text = "Trading";
        status.market_date = qvb::xdate(date);
        status.time = qvb::xtime(93000);
        status.state = 2;
        message.SetMarketStatus(status);
        return sim_.Send(CMarketStatusBroadcast::FUNCID, service, "^MKTSTAT", Body(message));
    }

    qvtest::InstallTree tree_;
    qvtest::QuoteSim sim_;
    qvp::HeadlessDriver driver_;
    CWnd top_;
};

}  // namespace synctest
