// DM_Disconnect: the module stops reporting a connection and every store of every market forgets
// what it had asked for; offline a store serves what it holds as complete and never sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/market_status.h"
#include "feed/dm_intraday_api.h"
#include "feed/dm_memory_api.h"
#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_history_object.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"
#include "feed/tests/data_module_fixture.h"

namespace {

using feedtest::DataModulePeerFixture;

class DisconnectTest : public DataModulePeerFixture {};

// Takes each store through three stages: two reads online that send a single request, the
// disconnect, and a read offline that sends nothing. No answer is seeded at the peer, so the
// requests stay outstanding until DM_Disconnect() ends them.
TEST_F(DisconnectTest, EveryStoreForgetsItsOutstandingRequestAndStopsAsking) {
    go_online();
    // A fatal assertion inside a helper only leaves the helper, so the test has to stop itself
    // here.
    if (HasFatalFailure()) {
        return;
    }
    CMarketStatus status;
    ASSERT_TRUE(DM_bGetMarketStatus(0x21, "", status));
    // The second date is used when the market has one, otherwise its market date. The minute and
    // tick readers below capture this day by reference, so it has to outlive the table.
    const qvb::xdate day = status.second_date.isempty() ? status.market_date : status.second_date;
    struct Store {
        const char* name;
        // The number under which the peer's recorded requests are counted for this store.
        uint16_t request_fn;
        std::function<DMRESULT(const CSymbolInfo&)> ask;  // a read with request
        DMRESULT first;                                    // what the first read answers online
        DMRESULT again;                                    // and a second while the request waits
        // Gives 1 while a request waits and 2 when the data counts as complete. A store that
        // cannot be reached gives -1, which matches neither check.
        std::function<int(CDMSymbol&)> state;              // the store's request state
    };
    const Store stores[] = {
        {"history", 0x2048,
         [](const CSymbolInfo& s) {
             unsigned n = 0;
             return DM_GetHistoryCount(n, s, 'D', 300, true);
         },
         DM_REQUESTED, DM_REQUESTED,
         [](CDMSymbol& sym) {
             qvb::ref_ptr<CDMHistoryFile> file;
             qvb::ref_ptr<CDMHistoryObject> object;
             return sym.dmGetHistoryFile(file, true) == DM_OK && file->dmGetHistoryObject('D', object) == DM_OK
                        ? static_cast<int>(object->GetState())
                        : -1;
         }},
        {"minutes", 0x204A,
         [&](const CSymbolInfo& s) {
             unsigned n = 0;
             // This read answers DM_OK even while its request waits, so only the state and the
             // request count reveal that it asked.
             return DM_GetMinDataCount(n, s, day, true);
         },
         DM_OK, DM_OK,
         [&](CDMSymbol& sym) {
             qvb::ref_ptr<CDMMinFile> file;
             uint32_t state = 0;
             return sym.dmGetMinFile(file, true) == DM_OK && file->dmGetMinState(day, state) == DM_OK
                        ? static_cast<int>(state)
                        : -1;
         }},
        {"ticks", 0x2044,
         [&](const CSymbolInfo& s) {
             unsigned n = 0;
             return DM_GetTickCount(n, s, day, 50, true);
         },
         DM_REQUESTED, DM_REQUESTED,
         [&](CDMSymbol& sym) {
             qvb::ref_ptr<CDMTickFile> file;
             return sym.dmGetTickFile(file, true) == DM_OK ? file->GetState(day) : -1;
         }},
        {"one-minute bars", 0x204C,
         [&](const CSymbolInfo& s) {
             unsigned n = 0;
             return DM_GetTmkDataCount(n, s, '1', day, true);
         },
         DM_REQUESTED, DM_REQUESTED,
         [](CDMSymbol& sym) {
             qvb::ref_ptr<CDMTmkFile> file;
             return sym.dmGetTmkFile(file, true) == DM_OK ? file->GetState() : -1;
         }},
        {"quote memory", 0x2040,
         [](const CSymbolInfo& s) {
             qvb::recordset out;
             // Here the two answers differ: the first read reports the request, the second is
             // DM_OK although the state is still 1.
             return DM_GetMemoryByItemNo(out, {s}, {125, 401}, true);
         },
         DM_REQUESTED, DM_OK,
         [](CDMSymbol& sym) {
             int state = -1;
             return sym.dmGetMemoryState(state) == DM_OK ? state : -1;
         }},
    };
    // One symbol in each of two markets, so a disconnect that reached only the first market would
    // fail.
    const std::vector<CSymbolInfo> symbols = {CSymbolInfo(0x21, "600001"), CSymbolInfo(0x22, "600002")};
    for (const Store& store : stores) {
        for (const CSymbolInfo& s : symbols) {
            EXPECT_EQ(store.ask(s), store.first) << store.name << " " << s.symbol_id;
            // Outstanding: asked once, however often it is read.
            EXPECT_EQ(store.ask(s), store.again) << store.name << " " << s.symbol_id;
        }
    }
    // States and counts are read only after the flush, so that they include the requests just
    // made.
    flush();
    // Looks the symbol up anew on each call and asks the store directly, without going through a
    // read that could itself send a request.
    const auto state_of = [](const Store& store, const CSymbolInfo& s) {
        qvb::ref_ptr<CDMSymbol> sym;
        return CDataModule::GetInstance()->dmGetSymbol(s, sym) == DM_OK ? store.state(*sym) : -1;
    };
    for (const Store& store : stores) {
        for (const CSymbolInfo& s : symbols) {
            EXPECT_EQ(state_of(store, s), 1) << store.name << " " << s.symbol_id << ": requested";
        }
    }
    // Filled in the order of the table, because the last loop pairs sent[i] with stores[i].
    std::vector<size_t> sent;
    for (const Store& store : stores) {
        sent.push_back(of_function(store.request_fn).size());
        // Two reads for each of two symbols, yet one request per symbol.
        EXPECT_EQ(sent.back(), symbols.size()) << store.name;
    }

    DM_Disconnect();
    EXPECT_FALSE(DM_bIsConnect());
    for (const Store& store : stores) {
        for (const CSymbolInfo& s : symbols) {
            // The state moves from 1 to 2 without an answer having come, so a later read does not
            // wait for one that was lost with the connection.
            EXPECT_EQ(state_of(store, s), 2) << store.name << " " << s.symbol_id << ": offline, complete";
            // These reads still pass true for the request, so it is the missing connection that
            // keeps them from sending.
            EXPECT_EQ(store.ask(s), DM_OK) << store.name << " " << s.symbol_id << ": served from what is held";
        }
    }
    // Flushed again before counting, so that a request sent by the offline reads would show up.
    flush();
    for (size_t i = 0; i < std::size(stores); ++i) {
        EXPECT_EQ(of_function(stores[i].request_fn).size(), sent[i]) << stores[i].name << ": nothing sent offline";
    }
}

}  // namespace
