// The market-data module on a throw-away install tree (two markets, offline) for the observer
// tests, and an observer that writes every callback it receives as one line of text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "clientdata/session/qv_session.h"
#include "feed/dm_api.h"
#include "feed/session/messages/data_events.h"
#include "tests/support/install_tree.h"

namespace sessiontest {

// The record count of a set as text; "none" for an empty handle.
inline std::string RecText(const qvb::recordset& r) {
    // Asking an empty set for its count throws, so the check comes first; a failed read is then
    // logged as text instead of raising inside the observer.
    return r.checkvalid() ? std::to_string(r.get_reccount()) : "none";
}

// Service as two upper-case hexadecimal digits, a colon, then the symbol: 0x21 with 600001 gives
// "21:600001". The buffer holds the digits and the terminator, and snprintf cuts off anything
// longer.
inline std::string SymText(const CSymbolInfo& s) {
    char service[4];
    std::snprintf(service, sizeof service, "%02X", s.service_id);
    return std::string(service) + ":" + s.symbol_id;
}

inline std::string SymText(const std::vector<CSymbolInfo>& list) {
    std::string out;
    for (const CSymbolInfo& s : list) {
        // The comma is added only once out has text, so none precedes the first entry. Two symbols
        // give "{21:600001,22:600002}", an empty list gives "{}".
        out += (out.empty() ? "" : ",") + SymText(s);
    }
    return "{" + out + "}";
}

class SessionModuleFixture : public ::testing::Test {
protected:
    // The order matters: the market files and the INI must be on disk before DM_bInitialize starts
    // the module on them.
    void SetUp() override {
        for (uint8_t id : {0x21, 0x22}) {
            tree_.write_market(qvtest::TwoPeriodMarket(id));
        }
        // SERVICE repeats the ids of the loop above in hexadecimal without a prefix, so a market
        // added there belongs here too.
        tree_.write(tree_.sys("QVDM.INI"), "[CONFIG]\nSERVICE=21,22\n[LOG]\nLOGLEVEL=5\n");
        QvInitEventQueue();
        // A failure here makes googletest skip the test body, but TearDown still runs.
        ASSERT_TRUE(DM_bInitialize());
        // The symbol list is static in CQVSession and outlives a single test, so each one starts
        // by emptying it.
        CQVSession::ClearSymbolList();
    }
    // Stops the module, then resets the static list and current symbol, so the next test in the
    // process sees nothing from this one.
    void TearDown() override {
        DM_bUninitialize();
        CQVSession::ClearSymbolList();
        CQVSession::SetCurrentSymbol(CSymbolInfo());
    }

    // As a member it lasts until the fixture object is destroyed, which is after TearDown has
    // stopped the module. Googletest builds a new fixture for each test, so no two tests share a
    // tree.
    qvtest::InstallTree tree_;
};

// Writes each callback as "name args" into a log the test reads.
class LoggingObserver : public CQVSession {
public:
    // log is not owned and must outlive the observer, so tests declare it first. The base
    // constructor registers the object before log_ and tag_ are set; construct it on the
    // dispatching thread, so that no callback can arrive in between.
    explicit LoggingObserver(std::vector<std::string>* log, std::string tag = "", int registerFlag = 1)
        : CQVSession(registerFlag), log_(log), tag_(std::move(tag)) {}
    // log_ and tag_ still exist at this point, so a callback that comes before the removal can
    // still write its line. For an observer built with flag 0 the call changes nothing.
    ~LoggingObserver() override { DelClientData(this); }

    void vDisconectToServer(int code, const std::string& text) override {
        put("Disconnect " + std::to_string(code) + " " + text);
    }
    void vRecvLogonRecovery(int value) override { put("LogonRecovery " + std::to_string(value)); }
    void vRecvNewMarketStatus(const CSymbolInfo& s, const CMarketStatus& m) override {
        put("NewMarketStatus " + SymText(s) + " " + status(m));
    }
    void vRecvMarketStatusRecovery(const CSymbolInfo& s, const CMarketStatus& m) override {
        put("MarketStatusRecovery " + SymText(s) + " " + status(m));
    }
    // Gets the whole event rather than a symbol and a status. The two flags are printed as
    // adjacent digits, new_day first, so false and true give "01".
    void vRecvUpdateMarketStatus(const CUpdateMarketStatusEvent& e) override {
        put("UpdateMarketStatus " + e.status_text + " " + std::to_string(e.market_date.get_date()) + " " +
            std::to_string(e.status) + " " + std::to_string(e.new_day) + std::to_string(e.closed));
    }
    void vRecvNewMemory(const CSymbolInfo& s, const qvb::recordset& r) override {
        put("NewMemory " + SymText(s) + " records=" + RecText(r));
    }
    void vRecvMemoryRecovery(const CSymbolInfo& s) override { put("MemoryRecovery " + SymText(s)); }
    void vRecvMultiMemoryRecovery(const std::vector<CSymbolInfo>& list, const qvb::recordset& r) override {
        put("MultiMemoryRecovery " + SymText(list) + " records=" + RecText(r));
    }
    void vRecvNewTick(const CSymbolInfo& s, const unsigned& n) override {
        put("NewTick " + SymText(s) + " " + std::to_string(n));
    }
    void vRecvTickRecovery(const CSymbolInfo& s, const qvb::xdate& d, const unsigned& n) override {
        put("TickRecovery " + SymText(s) + " " + std::to_string(d.get_date()) + " " + std::to_string(n));
    }
    void vRecvNewMin(const CSymbolInfo& s) override { put("NewMin " + SymText(s)); }
    void vRecvMinRecovery(const CSymbolInfo& s, const qvb::xdate& d) override {
        put("MinRecovery " + SymText(s) + " " + std::to_string(d.get_date()));
    }
    // The type is turned into a one-character string because std::to_string would print its
    // number: "W" would come out as 87.
    void vRecvHistoryRecovery(const CSymbolInfo& s, unsigned char type) override {
        put("HistoryRecovery " + SymText(s) + " " + std::string(1, static_cast<char>(type)));
    }
    void vRecvNewTmk(const CSymbolInfo& s, const unsigned& n) override {
        put("NewTmk " + SymText(s) + " " + std::to_string(n));
    }
    void vRecvTmkRecovery(const CSymbolInfo& s, const qvb::xdate& d, const unsigned& n) override {
        put("TmkRecovery " + SymText(s) + " " + std::to_string(d.get_date()) + " " + std::to_string(n));
    }
    void vRecvNewSignal(const CSymbolInfo& s, const qvb::recordset& r) override {
        put("NewSignal " + SymText(s) + " records=" + RecText(r));
    }
    void vRecvSignalRecovery(const CSymbolInfo& s, const qvb::xdate& d, const qvb::recordset& r) override {
        put("SignalRecovery " + SymText(s) + " " + std::to_string(d.get_date()) + " records=" +
            RecText(r));
    }
    // Only the number of signals is logged, not their fields; the symbols are written out in full.
    void vRecvNewTradeSignal(const CSymbolInfo& s, const std::vector<_tag_TradeSignal>& v,
                             const std::vector<CSymbolInfo>& list) override {
        put("NewTradeSignal " + SymText(s) + " " + std::to_string(v.size()) + " " + SymText(list));
    }
    void vRecvTradeSignalRecovery(const CSymbolInfo& s, const std::vector<_tag_TradeSignal>& v,
                                  const std::vector<CSymbolInfo>& list) override {
        put("TradeSignalRecovery " + SymText(s) + " " + std::to_string(v.size()) + " " + SymText(list));
    }
    void vRecvNewRankData(const CSymbolInfo& s, const std::vector<_tag_RankData>& v,
                          const std::vector<CSymbolInfo>& list) override {
        put("NewRankData " + SymText(s) + " " + std::to_string(v.size()) + " " + SymText(list));
    }
    void vRecvRankDataRecovery(const CSymbolInfo& s, const std::vector<_tag_RankData>& v,
                               const std::vector<CSymbolInfo>& list) override {
        put("RankDataRecovery " + SymText(s) + " " + std::to_string(v.size()) + " " + SymText(list));
    }
    void vReConnectServer() override { put("ReConnect"); }
    void vChangeScheme(const std::string& name) override { put("ChangeScheme " + name); }
    void vRecvNewHeadLine(const unsigned char& service, const qvb::xdate& d, const unsigned short& category,
                          const unsigned short& business, const CSymbolInfo& s) override {
        put("NewHeadLine " + headline(service, d, category, business, s));
    }
    void vRecvHeadLineRecovery(const unsigned char& service, const qvb::xdate& d, const unsigned short& category,
                               const unsigned short& business, const CSymbolInfo& s) override {
        put("HeadLineRecovery " + headline(service, d, category, business, s));
    }
    // sequence is unsigned, so std::to_string picks its unsigned overload and values above the
    // signed range print unchanged.
    void vRecvNewStory(const unsigned char& service, const qvb::xdate& d, unsigned sequence) override {
        put("NewStory " + std::to_string(service) + " " + std::to_string(d.get_date()) + " " + std::to_string(sequence));
    }
    void vRecvStoryRecovery(const unsigned char& service, const qvb::xdate& d, unsigned sequence) override {
        put("StoryRecovery " + std::to_string(service) + " " + std::to_string(d.get_date()) + " " +
            std::to_string(sequence));
    }

protected:
    // Observers that share a log are told apart by the tag: tag "a" gives "a: ReConnect", an empty
    // tag the bare line. Protected, so that derived observers can write lines of their own.
    void put(const std::string& line) { log_->push_back(tag_.empty() ? line : tag_ + ": " + line); }

private:
    // Text, market date, time, state and second date in this order, for example "open 20240105
    // 93000 2 second=0". The expected lines in the tests depend on this exact layout.
    static std::string status(const CMarketStatus& m) {
        return m.status_text + " " + std::to_string(m.market_date.get_date()) + " " + std::to_string(m.time.get_time()) +
               " " + std::to_string(m.state) + " second=" + std::to_string(m.second_date.get_date());
    }
    // Shared by both headline callbacks. std::to_string promotes the service byte to int, so 0x90
    // prints as 144, unlike the hexadecimal form SymText gives the symbol at the end.
    static std::string headline(unsigned char service, const qvb::xdate& d, unsigned short category,
                                unsigned short business, const CSymbolInfo& s) {
        return std::to_string(service) + " " + std::to_string(d.get_date()) + " " + std::to_string(category) + " " +
               std::to_string(business) + " " + SymText(s);
    }

    std::vector<std::string>* log_;
    std::string tag_;
};

}  // namespace sessiontest
