// CDataModule: the market-data module's process-wide root. It owns one market per configured
// service, the history depths and the symbol registrations, runs the service thread (log cleanup
// and the 15-second walk) and holds the receive handlers where every data message ends.
//
// Threads: the UI thread calls the exports (initialise, settings, registration); the client-data
// and monitor threads call the receive handlers; the service thread walks the markets. The market
// map is guarded by a reader/writer lock, held for writing through a rebuild, so a handler never
// meets a half-built map: it waits for the new markets. The instance itself is released only once no handler is inside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/recordset.h"
#include "base/ref_ptr.h"
#include "base/symbol_info.h"
#include "base/threadbase.h"
#include "base/xdate.h"
#include "feed/session/data_links.h"
#include "feed/session/dm_registration.h"
#include "feed/stores/dm_allvo_info.h"
#include "qv_dm_result.h"

class CDMMarket;
class CDMSymbol;
struct DMSymbolChanges;
class CMonitorQueue;
class CMemoryBroadcast;
class CSignalBroadcast;
class CTradeSignalBroadcast;
class CRankDataBroadcast;
class CMemoryResponse;
class CMultiMemoryResponse;
class CTickFileResponse;
class CHistoryResponse;
class CMinFileResponse;
class CTmkFileResponse;
class CSignalResponse;
class CTradeSignalResponse;
class CRankDataResponse;
class CMarketStatusBroadcast;
class CMarketStatusResponse;

// The walk over the markets runs this often (ms, on the platform tick).
inline constexpr uint32_t kDMWalkIntervalMs = 15000;

// The links the session and the dispatch reach: the instance installs itself when created and
// removes itself, waiting for the calls inside it, before it goes.
class CDataModule final : public CDataModuleLinks {
public:
    // Created on first use, with the event queue; the created module receives the dispatch.
    static CDataModule* GetInstance();
    // The instance if one exists; never creates one.
    static CDataModule* CurrentInstance();
    // Uninitialises and deletes the instance, then the event queue. Waits for handlers inside it.
    static bool ReleaseInstance();

    // Rebuilds the markets of QVDM.INI, asks their status and starts the service thread. False,
    // with no market left, when a market fails or the thread cannot start.
    bool bInitialize();
    // Stops the service thread and drops the markets; registrations and depths stay. Always true.
    bool bUninitialize();
    // Between a successful bInitialize and the next bUninitialize: an instance made by a call
    // after the host's uninitialisation holds no markets and is not one the host left running.
    bool IsInitialised() const { return initialised_.load(); }

    // [CONFIG] SERVICE: hexadecimal ids between commas, full stops and blanks (and tabs after the
    // first); ids outside 1..255 and tokens with characters left over are skipped.
    static std::vector<uint8_t> ParseServiceList(const std::string& value);

    // Lookups: 0, or 103 for an unknown market or symbol. out is released first.
    DMRESULT dmGetMarket(uint8_t service, qvb::ref_ptr<CDMMarket>& out) const;
    DMRESULT dmGetSymbol(const CSymbolInfo& symbol, qvb::ref_ptr<CDMSymbol>& out) const;

    // All-market loops, ascending service id.
    DMRESULT dmRequestAllMarketStatus();
    void vRequestAllMarketStatus() override { dmRequestAllMarketStatus(); }
    void vOnConnectChanged() override;
    void vCheckNewMinTmk();
    void vGetAllServiceID(std::vector<uint8_t>& out) const;
    // 103 for an unknown market.
    DMRESULT dmDisableRequestedFlag(uint8_t service, const std::string& id);

    // History depths (Dat/MultiHis.ini [HISTORY]).
    uint16_t GetHistoryMultiDays() const { return multi_days_.load(); }
    uint16_t GetHistoryMultiMins() const { return multi_mins_.load(); }
    bool bSetHistoryMultiDays(uint16_t days);
    bool bSetHistoryMultiMins(uint16_t minutes);
    void vReadHistoryDepths();

    // Registration: counts change, then the server hears of the changes while connected.
    DMRESULT dmRegisterSymbol(const std::vector<CSymbolInfo>& add, const std::vector<CSymbolInfo>& remove);
    DMRESULT dmRegisterService(const std::vector<uint8_t>& add, const std::vector<uint8_t>& remove);
    CDMRegistration& Registration() { return registration_; }
    // The traffic monitor and its simulated packets; switched off by every uninitialisation.
    CMonitorQueue& Monitor();
    // Share capital of allvo.dat, loaded by every initialisation.
    const CAllvoInfo& AllvoInfo() const { return allvo_; }

    // One record per symbol of the items, filled from the quote memories; symbols whose memory
    // must be asked for go in one memory request (1), else 0. 100 without items, for a bad item
    // list or an unsent request.
    DMRESULT dmGetMemoryByItemNo(qvb::recordset& out, const std::vector<CSymbolInfo>& symbols,
                                 const std::vector<uint16_t>& items, bool request);
    // Asks the server for the items of the symbols (and to keep them in the memory when update
    // is set): 1 when sent, 100 for an empty list or an unsent request.
    DMRESULT dmRequestMultiMemory(const std::vector<CSymbolInfo>& symbols, const std::vector<uint16_t>& items,
                                  bool update);

    void vPostClientOperationLog(const std::string& first, const std::string& second, uint16_t code,
                                 const std::string& third, const uint8_t* data, uint32_t length);

    // Receive handlers: below 100 the message was taken in and one event (or one per entry) posted.
    int dmRecvMemoryBroadcast(const qvb::ref_ptr<CMemoryBroadcast>& message) override;
    int dmRecvMemoryResponse(const qvb::ref_ptr<CMemoryResponse>& message) override;
    int dmRecvMultiMemoryResponse(const qvb::ref_ptr<CMultiMemoryResponse>& message) override;
    int dmRecvSignalBroadcast(const qvb::ref_ptr<CSignalBroadcast>& message) override;
    int dmRecvSignalResponse(const qvb::ref_ptr<CSignalResponse>& message) override;
    int dmRecvTradeSignalBroadcast(const qvb::ref_ptr<CTradeSignalBroadcast>& message) override;
    int dmRecvTradeSignalResponse(const qvb::ref_ptr<CTradeSignalResponse>& message) override;
    int dmRecvRankDataBroadcast(const qvb::ref_ptr<CRankDataBroadcast>& message) override;
    int dmRecvRankDataResponse(const qvb::ref_ptr<CRankDataResponse>& message) override;
    int dmRecvMinFileResponse(const qvb::ref_ptr<CMinFileResponse>& message) override;
    int dmRecvTmkFileResponse(const qvb::ref_ptr<CTmkFileResponse>& message) override;
    int dmRecvHistoryResponse(const qvb::ref_ptr<CHistoryResponse>& message) override;
    int dmRecvTickFileResponse(const qvb::ref_ptr<CTickFileResponse>& message) override;
    int dmRecvMarketStatusBroadcast(const qvb::ref_ptr<CMarketStatusBroadcast>& message) override;
    int dmRecvMarketStatusResponse(const qvb::ref_ptr<CMarketStatusResponse>& message) override;

    // One wake of the service thread: log cleanup when the date changed since the last check
    // (and on the first wake), then the walk when 15 s have passed since the stamp.
    void vOnServiceTimeout(const qvb::xdate& today, uint32_t now);
    // Deletes dated logs older than [LOG] KEEPDAYS trading days of market 0x1B; nothing without
    // that market's calendar or a cut-off in it.
    void vCleanLogs(const qvb::xdate& today);
    bool IsServiceThreadStarted() const;
    // Walks run so far, and wakes of the service thread finished so far (tests).
    uint32_t GetWalkCount() const { return walks_.load(); }
    uint32_t GetServiceWakeCount() const { return wakes_.load(); }

    CDataModule(const CDataModule&) = delete;
    CDataModule& operator=(const CDataModule&) = delete;

private:
    class CServThread;
    using MarketMap = std::map<uint8_t, qvb::ref_ptr<CDMMarket>>;

    CDataModule();
    ~CDataModule();

    // A copy of the map, so that walks never hold its lock while a market works.
    MarketMap markets_snapshot() const;
    // Creates and initialises the markets of the list in order; false at the first failure.
    // REQUIRES: markets_lock_ held for writing.
    bool bBuildMarkets(const std::vector<uint8_t>& ids);
    void vDropMarkets();
    DMRESULT dmSendRegistration(const CDMRegistration::Changes& changes);
    // Posts the events of a symbol's new tick, minute and TMK bar, in that order.
    static void vPostSymbolChanges(const DMSymbolChanges& changes, uint8_t service, const std::string& symbol);

    mutable std::shared_mutex markets_lock_;  // guards markets_: lookups read, (un)initialise write
    MarketMap markets_;

    std::atomic<uint16_t> multi_days_{45};
    std::atomic<uint16_t> multi_mins_{10};

    // Service-thread state; the tick may read 0, so a separate flag says whether the stamp is set.
    std::atomic<uint32_t> checked_date_{0};
    std::atomic<uint32_t> walk_stamp_{0};
    std::atomic<bool> walk_stamp_set_{false};
    std::atomic<uint32_t> walks_{0};
    std::atomic<uint32_t> wakes_{0};
    std::atomic<bool> initialised_{false};

    CDMRegistration registration_;
    CAllvoInfo allvo_;
    std::shared_ptr<CServThread> serv_thread_;  // made by the constructor, started by bInitialize
};
