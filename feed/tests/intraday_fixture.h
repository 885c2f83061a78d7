// Minute, TMK and tick stores under test: a market whose quotes make ticks on every price move,
// whose MIN, TMK and TICK layouts hold what the stores rely on, store files written straight
// from tables of ticks, and one-record real-time records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/event_queue.h"
#include "base/folders.h"
#include "base/record_copy.h"
#include "base/rsfile.h"
#include "feed/session/messages/data_events.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_symbol.h"
#include "feed/tests/memory_fixture.h"

namespace feedtest {

// A market whose real-time records are ticks when they carry a price (the plain quote rules),
// 240 minutes (09:30-11:30, 13:00-15:00); symbols of TwoPeriodMarket.
constexpr uint8_t kIntradayMarket = 0x31;

inline qvtest::MarketFiles IntradayMarket(uint8_t service = kIntradayMarket) {
    qvtest::MarketFiles m = qvtest::TwoPeriodMarket(service);
    m.config =
        "[CONFIG]\nSHORT_NAME=Intraday\nEX_NAME=Intraday Exchange\n"
        "[TIME]\nPREOPEN_TIME=09:15\nOPEN_TIME=09:30\nCLOSE_TIME=15:00\nCLOSEMARKET_TIME=15:05\n"
        "SECTION_1=09:30-11:30\nSECTION_2=13:00-15:00\n"
        "[ITEMNO]\n"
        "ACTIVEMEMORY=125,126,129,130,131,143,144,401,420\n"
        "ACTIVEMEMORY_MI=505,129,143,144,401,420\n"
        "STATICMEMORY=127,1018,2020\nSTATICMEMORY_MI=127,1018,2020\n"
        "MIN=32769,143,125,401,420\nMIN_MI=32769,143,505,401,420\n"
        "HIS_DAILY=144,125\nHIS_DAILY_MI=144,505\n"
        "HIS_MDAY=144,125\nHIS_MDAY_MI=144,505\n"
        "HIS_1M=144,143,126,127,130,131,401,420\nHIS_1M_MI=144,143,126,127,130,131,401,420\n"
        "TICK=143,125,401\nTICK_MI=143,505\n";
    return m;
}

inline uint32_t SecondsToTime(uint32_t seconds) {
    return seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60;
}

// The i-th tick of a generated day: 09:30:00 plus i seconds, price 10.00 + i cents, volume i.
inline uint32_t TickTime(unsigned i) {
    return SecondsToTime(9 * 3600 + 30 * 60 + i);
}

// A record set of the TICK layout (143, 125, 401) holding ticks first..first + n - 1.
inline qvb::recordset TickRows(unsigned first, unsigned n, double priceBase = 10.0) {
    const CRecordInfo layout(std::vector<uint16_t>{143, 125, 401});
    qvb::recordset set = layout.CreateRecordSet(n);
    set.set_reccount(n);
    for (unsigned k = 0; k < n; ++k) {
        const unsigned i = first + k;
        uint8_t* record = const_cast<uint8_t*>(set.get_record(static_cast<int>(k)));
        F_WriteRecordItem(*set.get_fieldinfobyitem(143), 2, record, qvb::xtime(TickTime(i)));
        F_WriteRecordItem(*set.get_fieldinfobyitem(125), 2, record, priceBase + i / 100.0);
        F_WriteRecordItem(*set.get_fieldinfobyitem(401), 2, record, static_cast<float>(i));
    }
    return set;
}

// Writes the rows as the symbol's tick file of the date; the path.
inline std::string WriteTickFile(uint8_t service, const std::string& symbol, const qvb::xdate& date,
                                 const qvb::recordset& rows) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "%08u", date.get_date());
    const std::string path = qvCombinePath(qvGetTickPath(service, folder), symbol + ".TCK");
    qvb::rsfile file;
    const std::vector<qvb::fieldinfo> table = DMFieldTable(rows);
    EXPECT_TRUE(file.create(path.c_str(), static_cast<uint16_t>(table.size()), table.data(), 0)) << path;
    if (rows.get_reccount() > 0) {
        EXPECT_TRUE(xtl_CopyRecordSet(file, 0, rows, 0, static_cast<int>(rows.get_reccount()), 2));
    }
    return path;
}

inline unsigned FileRecordCount(const std::string& path) {
    qvb::rsfile file(true, false, false);
    return file.open(path.c_str()) ? file.get_reccount() : 0;
}

// Item 143 of every record, as HHMMSS numbers.
inline std::vector<uint32_t> TimesOf(const qvb::recordset& set) {
    std::vector<uint32_t> out;
    const qvb::fieldinfo* f = set.get_fieldcount() != 0 ? set.get_fieldinfobyitem(143) : nullptr;
    for (unsigned i = 0; f != nullptr && i < set.get_reccount(); ++i) {
        qvb::xtime t;
        F_ReadRecordItem(f, 0, set.get_record(static_cast<int>(i)), t);
        out.push_back(t.get_time());
    }
    return out;
}

inline std::vector<uint32_t> TickTimes(unsigned first, unsigned n) {
    std::vector<uint32_t> out;
    for (unsigned i = first; i < first + n; ++i) {
        out.push_back(TickTime(i));
    }
    return out;
}

// Events of the types waiting in the queue, others dropped.
inline std::vector<qvb::ref_ptr<CEventBase>> TakeEvents(int32_t type) {
    std::vector<qvb::ref_ptr<CEventBase>> out;
    qvb::ref_ptr<CEventBase> e;
    while (QvReadEvent(e)) {
        if (e->type_code == type) {
            out.push_back(e);
        }
    }
    return out;
}

// An offline module with the intraday market loaded and the event queue empty.
class IntradayStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvInitEventQueue();
        QvClearEvents();
        ASSERT_EQ(fixture_.init_result(), DM_OK);
        today_ = fixture_.market().GetMarketDate();
    }
    void TearDown() override { QvClearEvents(); }

    qvb::ref_ptr<CDMSymbol> symbol(const std::string& id = "600001") { return fixture_.symbol(id); }

    // A real-time record of the symbol through the hub; what its stores took is noted.
    DMRESULT recv(const std::string& id, const qvb::recordset& record) {
        DMSymbolChanges changes;
        const DMRESULT result = symbol(id)->dmRecvNewMemory(record, changes);
        note(id, changes);
        return result;
    }
    // A real-time record of the symbol through the hub: price, time and volume.
    DMRESULT quote(const std::string& id, double price, uint32_t time, double volume) {
        return recv(id, OneRecord({{125, price}, {143, time}, {401, volume}}, 2));
    }
    // The market's walk; what it found is noted.
    void walk() {
        fixture_.market().vCheckNewMinTmk([this](const std::string& id, const DMSymbolChanges& c) { note(id, c); });
    }

    // A new tick, minute or TMK bar a store reported (the data module posts each as an event).
    struct Reported {
        std::string symbol;
        uint32_t count;  // the tick or bar count; 0 for a minute
    };
    // What the stores reported of one kind (QVEV_NEW_TICK, QVEV_NEW_MIN or QVEV_NEW_TMK) since the
    // last look, in order; the other kinds are dropped.
    std::vector<Reported> reported(int32_t type) {
        std::vector<Reported> out;
        for (const auto& [kind, r] : reported_) {
            if (kind == type) {
                out.push_back(r);
            }
        }
        reported_.clear();
        return out;
    }

    TestStoreHost host_;
    QuoteMarketFixture fixture_{IntradayMarket()};
    qvb::xdate today_;

private:
    void note(const std::string& id, const DMSymbolChanges& c) {
        if (c.new_tick) {
            reported_.push_back({QVEV_NEW_TICK, {id, c.tick_count}});
        }
        if (c.new_min) {
            reported_.push_back({QVEV_NEW_MIN, {id, 0}});
        }
        if (c.new_tmk) {
            reported_.push_back({QVEV_NEW_TMK, {id, c.bar_count}});
        }
    }

    std::vector<std::pair<int32_t, Reported>> reported_;
};

}  // namespace feedtest
