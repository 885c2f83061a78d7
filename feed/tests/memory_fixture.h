// Quote-memory fixtures: a stand-in for the data module's answers to the stores, markets whose
// memory layouts the test chooses, and one-record sets built from (item, value) tables.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/item_rw.h"
#include "base/record_info.h"
#include "base/recordset.h"
#include "base/symbol_info.h"
#include "feed/session/net_platform.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_memory.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"
#include "tests/support/install_tree.h"

namespace feedtest {

// The data module's answers, installed for the life of the object.
class TestStoreHost final : public CDMStoreHost {
public:
    TestStoreHost() { DMSetStoreHost(this); }
    ~TestStoreHost() { DMSetStoreHost(nullptr); }
    TestStoreHost(const TestStoreHost&) = delete;
    TestStoreHost& operator=(const TestStoreHost&) = delete;

    bool bIsConnected() const override { return connected.load(); }
    bool bIsSymbolRegistered(uint8_t service, const std::string& symbol) const override {
        std::lock_guard<std::mutex> hold(mutex_);
        ++registration_questions;
        return registered_.count(CSymbolInfo(service, symbol)) != 0;
    }
    uint16_t GetHistoryMultiMins() const override { return multi_mins.load(); }
    uint16_t GetHistoryMultiDays() const override { return multi_days.load(); }
    // Requests go to the session as the module's own host sends them.
    bool bSendRequest(const STPacketInfo& info, const qvb::bbdata_t& body) const override {
        const CNetPlatformRef platform = CSNetPlatform::CurrentInstance();
        return platform && platform->bSendRequest(info, body);
    }

    void set_registered(uint8_t service, const std::string& symbol, bool on) {
        std::lock_guard<std::mutex> hold(mutex_);
        if (on) {
            registered_.insert(CSymbolInfo(service, symbol));
        } else {
            registered_.erase(CSymbolInfo(service, symbol));
        }
    }

    std::atomic<bool> connected{false};
    std::atomic<uint16_t> multi_mins{0};
    std::atomic<uint16_t> multi_days{0};
    mutable std::atomic<int> registration_questions{0};

private:
    mutable std::mutex mutex_;
    std::set<CSymbolInfo> registered_;
};

// The memory layouts of a quote market; the other layouts are those of every fixture market.
struct MemoryLayouts {
    std::string active;
    std::string active_mi;
    std::string statics = "127,1018,2020";
    std::string statics_mi = "127,1018,2020";
};

// A day market of 240 trading minutes (09:30-11:30, 13:00-15:00) with the given memory layouts:
// ordinary symbols 600001..600003 (2 digits) and the index 000001 (3 digits).
inline qvtest::MarketFiles QuoteMarket(uint8_t service, const MemoryLayouts& layouts) {
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(service);
    m.config =
        "[CONFIG]\nSHORT_NAME=Quotes\nEX_NAME=Quote Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
        "[ITEMNO]\n"
        "ACTIVEMEMORY=" + layouts.active + "\n"
        "ACTIVEMEMORY_MI=" + layouts.active_mi + "\n"
        "STATICMEMORY=" + layouts.statics + "\n"
        "STATICMEMORY_MI=" + layouts.statics_mi + "\n"
        "MIN=143,125\nMIN_MI=143,505\n"
        "HIS_DAILY=144,125\nHIS_DAILY_MI=144,505\n"
        "HIS_MDAY=144,125,126\nHIS_MDAY_MI=144,505,126\n"
        "HIS_1M=144,143,125\nHIS_1M_MI=144,143,505\n"
        "TICK=143,125\nTICK_MI=143,505\n";
    return m;
}

// One item and its value as shown (prices in units, not scaled).
using ItemValue = std::pair<uint16_t, double>;

// A one-record set of the items in order holding the values, prices scaled by digits.
inline qvb::recordset OneRecord(const std::vector<ItemValue>& values, uint8_t digits) {
    std::vector<uint16_t> items;
    for (const auto& [item, value] : values) {
        items.push_back(item);
    }
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(1);
    set.set_reccount(1);
    set.set_record_blank(0);
    for (const auto& [item, value] : values) {
        CItemInfo info{};
        layout.GetItemInfoByItemno(item, info);
        CItemWriter writer(const_cast<uint8_t*>(set.get_record(0)) + info.offset, info.type, info.length, digits);
        if (info.type == IDT_XTIME) {
            writer.Write(qvb::xtime(static_cast<uint32_t>(value)));
        } else {
            writer.Write(value);
        }
    }
    return set;
}

// A market of the install tree, initialised, with its symbols at hand.
class QuoteMarketFixture {
public:
    QuoteMarketFixture(uint8_t service, const MemoryLayouts& layouts) : market_(nullptr) {
        tree_.write_market(QuoteMarket(service, layouts));
        market_ = std::make_unique<CDMMarket>(service);
        init_result_ = market_->dmInitialize();
    }
    explicit QuoteMarketFixture(const qvtest::MarketFiles& files) {
        tree_.write_market(files);
        market_ = std::make_unique<CDMMarket>(files.service);
        init_result_ = market_->dmInitialize();
    }

    DMRESULT init_result() const { return init_result_; }
    CDMMarket& market() { return *market_; }
    const qvtest::InstallTree& tree() const { return tree_; }

    qvb::ref_ptr<CDMSymbol> symbol(const std::string& id) {
        qvb::ref_ptr<CDMSymbol> s;
        EXPECT_EQ(market_->dmGetSymbol(id, s), DM_OK) << id;
        return s;
    }
    qvb::ref_ptr<CDMMemory> memory(const std::string& id) {
        qvb::ref_ptr<CDMMemory> m;
        EXPECT_EQ(symbol(id)->dmGetMemory(m, false), DM_OK) << id;
        return m;
    }

private:
    qvtest::InstallTree tree_;
    std::unique_ptr<CDMMarket> market_;
    DMRESULT init_result_ = DM_FAILED;
};

// One item of a memory through the chain, read as the type T; the code of the read.
template <class T>
DMRESULT ReadItem(CDMMemory& memory, uint16_t item, T& value, uint8_t digits) {
    CItemWriter writer(digits);
    writer.SetBuffer(value);
    qvb::fieldinfo field{item, 0, static_cast<uint8_t>(sizeof(T)), 0};
    return memory.dmGetItem(writer, field);
}

}  // namespace feedtest
