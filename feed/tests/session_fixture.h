// A logon session against the quote-server peer: a throw-away install root whose QVSOCK.INI
// names the peer's login server, the peer started with the logon secrets the client reads, a
// recording set of data-module links, and readers of the event queue.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/des.h"
#include "base/event_queue.h"
#include "base/market_status.h"
#include "base/market_status_messages.h"
#include "feed/session/messages/data_events.h"
#include "feed/session/data_links.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/net_platform.h"
#include "feed/session/messages/quote_messages.h"
#include "news/tests/news_fixture.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "tests/peers/fake_proxy.h"
#include "tests/peers/loopback.h"
#include "tests/peers/quote_sim.h"

namespace feedtest {

// Counts what the session and the dispatch ask of the data module, and which messages reach it.
class RecordingLinks : public CDataModuleLinks {
public:
#define FEEDTEST_HANDLER(name, type)                  \
    int name(const qvb::ref_ptr<type>& m) override {  \
        record(m->GetFunctionNo(), m->GetSymbolID()); \
        return answer.load();                         \
    }
    FEEDTEST_HANDLER(dmRecvMemoryBroadcast, CMemoryBroadcast)
    FEEDTEST_HANDLER(dmRecvSignalBroadcast, CSignalBroadcast)
    FEEDTEST_HANDLER(dmRecvTradeSignalBroadcast, CTradeSignalBroadcast)
    FEEDTEST_HANDLER(dmRecvRankDataBroadcast, CRankDataBroadcast)
    FEEDTEST_HANDLER(dmRecvMemoryResponse, CMemoryResponse)
    FEEDTEST_HANDLER(dmRecvMultiMemoryResponse, CMultiMemoryResponse)
    FEEDTEST_HANDLER(dmRecvTickFileResponse, CTickFileResponse)
    FEEDTEST_HANDLER(dmRecvHistoryResponse, CHistoryResponse)
    FEEDTEST_HANDLER(dmRecvMinFileResponse, CMinFileResponse)
    FEEDTEST_HANDLER(dmRecvTmkFileResponse, CTmkFileResponse)
    FEEDTEST_HANDLER(dmRecvSignalResponse, CSignalResponse)
    FEEDTEST_HANDLER(dmRecvTradeSignalResponse, CTradeSignalResponse)
    FEEDTEST_HANDLER(dmRecvRankDataResponse, CRankDataResponse)
    FEEDTEST_HANDLER(dmRecvMarketStatusBroadcast, CMarketStatusBroadcast)
    FEEDTEST_HANDLER(dmRecvMarketStatusResponse, CMarketStatusResponse)
#undef FEEDTEST_HANDLER

    void vOnConnectChanged() override {
        ++connect_changes;
    }
    void vRequestAllMarketStatus() override {
        ++status_requests;
    }

    std::vector<uint16_t> handled() {
        std::lock_guard<std::mutex> guard(lock_);
        return handled_;
    }
    std::vector<std::string> symbols() {
        std::lock_guard<std::mutex> guard(lock_);
        return symbols_;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        handled_.clear();
        symbols_.clear();
    }

    std::atomic<int> answer{0};
    std::atomic<uint32_t> handle_ms{0};  // how long each handled message takes
    std::atomic<int> connect_changes{0};
    std::atomic<int> status_requests{0};

private:
    void record(uint16_t fn, const std::string& symbol) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            handled_.push_back(fn);
            symbols_.push_back(symbol);
        }
        if (const uint32_t ms = handle_ms.load()) {
            Sleep(ms);
        }
    }
    std::mutex lock_;
    std::vector<uint16_t> handled_;
    std::vector<std::string> symbols_;
};

// Counts its own naps rather than reading the tick, which a test clock may hold still.
inline bool wait_for(const std::function<bool()>& done, uint32_t ms = 10000) {
    for (uint32_t waited = 0; !done(); waited += 5) {
        if (waited > ms) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

inline qvtest::QuoteSimKeys sim_keys() {
    const NMLogonKeys k = NM_ReadLogonKeys();
    qvtest::QuoteSimKeys out;
    std::memcpy(out.request_key, k.request_key, 8);
    std::memcpy(out.request_iv, k.request_iv, 8);
    std::memcpy(out.reply_key, k.reply_key, 8);
    std::memcpy(out.reply_seed, k.reply_seed, 8);
    out.fold_multiplier = qvb::kStrToKeyMultiplier;
    out.fold_addend = qvb::kStrToKeyAddend;
    return out;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        NM_SetDataModuleLinks(&links_);
        NM_SetConnected(false);
        CSNetPlatform::SetDataReconnectMs(5000);
        ASSERT_TRUE(sim_.Start(sim_keys())) << sim_.LastError();
        write_sock_ini("");
    }
    void TearDown() override {
        NM_CloseNetPlatform();
        NM_SetDataModuleLinks(nullptr);
        NM_SetConnected(false);
        CSNetPlatform::SetDataReconnectMs(5000);
        sim_.Stop();
    }

    // QVSOCK.INI naming the peer's login server, with extra lines.
    void write_sock_ini(const std::string& extra) {
        newstest::write_file(root_.path("Sys/QVSOCK.INI"),
                             "[CONNECT]\nCURRENT_SERVER=1\nSERVER_IP_1=127.0.0.1\nSERVER_PORT_1=" +
                                 std::to_string(sim_.LoginPort()) + "\n" + extra);
    }

    bool logon(const std::string& user = "trader1") {
        return NM_InitNetPlatform(user, "s3cret", "17", "2.5.1");
    }

    // The next event of one of the given types (others are kept aside), or null.
    qvb::ref_ptr<CEventBase> next_event(std::vector<int32_t> types, uint32_t ms = 15000) {
        qvb::ref_ptr<CEventBase> found;
        wait_for(
            [&] {
                qvb::ref_ptr<CEventBase> e;
                while (QvReadEvent(e)) {
                    for (int32_t t : types) {
                        if (e->type_code == t) {
                            found = e;
                            return true;
                        }
                    }
                    seen_.push_back(e->type_code);
                }
                return false;
            },
            ms);
        return found;
    }

    // Logs on and waits for the first-logon event.
    void go_online() {
        ASSERT_TRUE(logon());
        ASSERT_TRUE(next_event({QVEV_LOGON_RECOVERY, QVEV_DISCONNECT}));
        ASSERT_EQ(CSNetPlatform::GetInstance()->GetState(), CSNetPlatform::kOnline);
    }

    newstest::NewsRoot root_;
    RecordingLinks links_;
    qvtest::QuoteSim sim_;
    std::vector<int32_t> seen_;
};

}  // namespace feedtest
