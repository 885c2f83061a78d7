// Fuzz target for the data module's receive handlers as a hostile or broken quote server would
// reach them: the first byte picks the message (function number), the second the symbol and
// which read a view made before (so that the stores wait for an answer), the rest is the body.
// The message goes through the received-message dispatch to the running module and its real
// stores on an install tree; the events it posts are read off. No body may make a handler or a
// store fault, and the stores must answer reads afterwards.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "base/market_status_messages.h"
#include "base/qv_except.h"
#include "feed/dm_api.h"
#include "feed/session/data_module.h"
#include "feed/session/dispatch.h"
#include "feed/session/messages/file_messages.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"
#include "feed/tests/intraday_fixture.h"
#include "tests/support/install_tree.h"

namespace {

constexpr uint8_t kMarket = feedtest::kIntradayMarket;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The session as the stores see it when online: every symbol registered and every request handed
// over, so that a store waits for the answer the input brings. Nothing is sent anywhere.
class OnlineHost final : public CDMStoreHost {
public:
    bool bIsConnected() const override { return true; }
    bool bIsSymbolRegistered(uint8_t, const std::string&) const override { return true; }
    uint16_t GetHistoryMultiMins() const override { return 15; }
    uint16_t GetHistoryMultiDays() const override { return 10; }
    bool bSendRequest(const STPacketInfo&, const qvb::bbdata_t&) const override { return true; }
};

const uint16_t kFunctions[] = {
    CMemoryBroadcast::FUNCID,      CSignalBroadcast::FUNCID,       CTradeSignalBroadcast::FUNCID,
    CRankDataBroadcast::FUNCID,    CMemoryResponse::FUNCID,        CMultiMemoryResponse::FUNCID,
    CTickFileResponse::FUNCID,     CHistoryResponse::FUNCID,       CMinFileResponse::FUNCID,
    CTmkFileResponse::FUNCID,      CSignalResponse::FUNCID,        CTradeSignalResponse::FUNCID,
    CRankDataResponse::FUNCID,     CMarketStatusBroadcast::FUNCID, CMarketStatusResponse::FUNCID,
};
const char* const kSymbols[] = {"600001", "600002", "000001", "999999", ""};
const char kHistoryTypes[] = "D1W5M";

struct ModuleWorld {
    qvtest::InstallTree tree;
    OnlineHost host;
    CDataModule* module = nullptr;
    qvb::ref_ptr<CDMMarket> market;

    ModuleWorld() {
        tree.write_market(feedtest::IntradayMarket());
        tree.write(tree.sys("QVDM.INI"), "[CONFIG]\nSERVICE=31\n");
        QvInitEventQueue();
        check(DM_bInitialize());
        module = CDataModule::GetInstance();
        check(module->dmGetMarket(kMarket, market) == DM_OK);
        // The market trades, so that quotes make ticks, minutes and bars.
        market->vSetMarketStatus(2, market->GetMarketDate(), market->GetMarketDate());
        DMSetStoreHost(&host);
    }
    // The module's threads (a market's file cleanup started by the last new-day status among them)
    // read the tree and the folder settings: they end before either goes.
    ~ModuleWorld() {
        market.reset();
        DM_bUninitialize();
        DMSetStoreHost(nullptr);
    }
};

ModuleWorld* g_world = nullptr;

void EndWorld() {
    delete g_world;
    g_world = nullptr;
}

ModuleWorld& World() {
    if (g_world == nullptr) {
        g_world = new ModuleWorld();
        // Registered after the module's own exit handler and the statics the world uses, so it runs
        // before all of them.
        std::atexit(EndWorld);
    }
    return *g_world;
}

// What a view read of the symbol before the message came: the store asks the server and waits.
void ViewRead(ModuleWorld& w, CDMSymbol& symbol, uint8_t pick) {
    const qvb::xdate today = w.market->GetMarketDate();
    switch (pick % 5) {
        case 0: {
            qvb::ref_ptr<CDMTickFile> ticks;
            uint32_t count = 0;
            if (symbol.dmGetTickFile(ticks, false) == DM_OK) {
                ticks->dmGetTickCount(today, count, 100, true);
            }
            break;
        }
        case 1: {
            qvb::ref_ptr<CDMMinFile> minutes;
            uint32_t count = 0;
            if (symbol.dmGetMinFile(minutes, false) == DM_OK) {
                minutes->dmGetMinDataCount(count, today, true);
            }
            break;
        }
        case 2: {
            qvb::ref_ptr<CDMTmkFile> bars;
            uint32_t count = 0;
            if (symbol.dmGetTmkFile(bars, false) == DM_OK) {
                bars->dmGetTmkDataCount(count, '1', today, true);
            }
            break;
        }
        case 3: {
            qvb::ref_ptr<CDMHistoryFile> history;
            unsigned count = 100;
            if (symbol.dmGetHistoryFile(history, false) == DM_OK) {
                history->dmGetHistoryCount(kHistoryTypes[(pick / 5) % 5], count, true);
            }
            break;
        }
        default: {
            qvb::ref_ptr<CDMMemory> memory;
            symbol.dmGetMemory(memory, false);
            break;
        }
    }
}

// The stores answer reads after whatever the message left in them.
void ReadBack(ModuleWorld& w, CDMSymbol& symbol) {
    const qvb::xdate today = w.market->GetMarketDate();
    qvb::recordset out;
    qvb::ref_ptr<CDMTickFile> ticks;
    if (symbol.dmGetTickFile(ticks, true) == DM_OK && ticks) {
        uint32_t count = 0;
        ticks->dmGetTickCount(today, count, 10, false);
        if (ticks->dmGetTickByPos(out, today, 0, 100000, false) == DM_OK && out.checkvalid() && count != 0) {
            check(out.get_reccount() <= count);
        }
    }
    qvb::ref_ptr<CDMMinFile> minutes;
    if (symbol.dmGetMinFile(minutes, true) == DM_OK && minutes) {
        uint32_t count = 0;
        minutes->dmGetMinDataCount(count, today, false);
        minutes->dmGetMinDataByPos(out, today, 0, 1000, true, false);
    }
    qvb::ref_ptr<CDMTmkFile> bars;
    if (symbol.dmGetTmkFile(bars, true) == DM_OK && bars) {
        uint32_t count = 0;
        bars->dmGetTmkDataCount(count, '1', today, false);
        bars->dmGetTmkDataByPos(out, '1', today, 0, 1000, false);
    }
    qvb::ref_ptr<CDMHistoryFile> history;
    if (symbol.dmGetHistoryFile(history, true) == DM_OK && history) {
        std::vector<XdrData> xdr;
        for (const char* type = kHistoryTypes; *type != '\0'; ++type) {
            unsigned count = 10;
            history->dmGetHistoryCount(*type, count, false);
            history->dmGetHistoryByPos(*type, 0, 1000, out, xdr, CDividenMode{}, false);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) {
        return 0;
    }
    ModuleWorld& w = World();
    STPacketInfo info{};
    info.function_no = kFunctions[data[0] % (sizeof kFunctions / sizeof kFunctions[0])];
    info.service_id = kMarket;
    info.symbol_id = kSymbols[data[1] % 5];
    qvb::ref_ptr<CDMSymbol> symbol;
    const bool known = w.market->dmGetSymbol(info.symbol_id, symbol) == DM_OK;
    // The client-data thread drops what a handler throws (and logs it); faults stay findings.
    try {
        if (known) {
            ViewRead(w, *symbol, data[1] / 5);
        }
        qvb::bbdata_t payload(data + 2, static_cast<unsigned>(size - 2));
        bDispatchPacket(STConnInfo{}, info, payload);
        if (known) {
            ReadBack(w, *symbol);
        }
    } catch (const qvb::qv_except&) {
    } catch (const std::exception&) {
    }
    QvClearEvents();
    return 0;
}
