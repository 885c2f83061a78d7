// What the session and the received-message dispatch reach of the data module: its receive
// handlers, its connection-change walk and its market-status requests, and apart from them the
// traffic monitor. The data module installs itself when it starts; until then every data message
// is refused (code 100) and the other calls do nothing.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <string>

#include "base/bbdata.h"
#include "base/ref_ptr.h"
#include "base/spacket.h"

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

// Handlers answer result codes: below 100 the message was taken in.
class CDataModuleLinks {
public:
    virtual ~CDataModuleLinks() = default;

    virtual int dmRecvMemoryBroadcast(const qvb::ref_ptr<CMemoryBroadcast>&) { return 100; }
    virtual int dmRecvSignalBroadcast(const qvb::ref_ptr<CSignalBroadcast>&) { return 100; }
    virtual int dmRecvTradeSignalBroadcast(const qvb::ref_ptr<CTradeSignalBroadcast>&) { return 100; }
    virtual int dmRecvRankDataBroadcast(const qvb::ref_ptr<CRankDataBroadcast>&) { return 100; }
    virtual int dmRecvMemoryResponse(const qvb::ref_ptr<CMemoryResponse>&) { return 100; }
    virtual int dmRecvMultiMemoryResponse(const qvb::ref_ptr<CMultiMemoryResponse>&) { return 100; }
    virtual int dmRecvTickFileResponse(const qvb::ref_ptr<CTickFileResponse>&) { return 100; }
    virtual int dmRecvHistoryResponse(const qvb::ref_ptr<CHistoryResponse>&) { return 100; }
    virtual int dmRecvMinFileResponse(const qvb::ref_ptr<CMinFileResponse>&) { return 100; }
    virtual int dmRecvTmkFileResponse(const qvb::ref_ptr<CTmkFileResponse>&) { return 100; }
    virtual int dmRecvSignalResponse(const qvb::ref_ptr<CSignalResponse>&) { return 100; }
    virtual int dmRecvTradeSignalResponse(const qvb::ref_ptr<CTradeSignalResponse>&) { return 100; }
    virtual int dmRecvRankDataResponse(const qvb::ref_ptr<CRankDataResponse>&) { return 100; }
    virtual int dmRecvMarketStatusBroadcast(const qvb::ref_ptr<CMarketStatusBroadcast>&) { return 100; }
    virtual int dmRecvMarketStatusResponse(const qvb::ref_ptr<CMarketStatusResponse>&) { return 100; }

    // Every store forgets what it had requested (after a logon and when a session ends).
    virtual void vOnConnectChanged() {}
    // A market-status request for every market (after a re-logon).
    virtual void vRequestAllMarketStatus() {}
};

// The installed links, held installed while this lives: every call from the session or the
// dispatch enters through one, so that links being removed (a data module being released) wait
// for the calls in them and are never entered afterwards. The do-nothing links when none are
// installed. Never nested on one thread: a writer waiting between the two would block both.
class CDataModuleEntry {
public:
    CDataModuleEntry();
    CDataModuleEntry(const CDataModuleEntry&) = delete;
    CDataModuleEntry& operator=(const CDataModuleEntry&) = delete;

    CDataModuleLinks* operator->() const { return links_; }
    CDataModuleLinks& operator*() const { return *links_; }

private:
    std::shared_lock<std::shared_mutex> gate_;
    CDataModuleLinks* links_;
};

// Installs the data module's links (null: none); waits for every call still in the old ones.
// Not from inside a call through a CDataModuleEntry.
void NM_SetDataModuleLinks(CDataModuleLinks* links);

// The traffic monitor: whether it records, and taking one copy of a sent or received message.
// Reached without the entry's gate, since a store sends from inside a handler.
class CTrafficMonitorLinks {
public:
    virtual ~CTrafficMonitorLinks() = default;
    virtual bool bMonitoring() { return false; }
    virtual void vPushMonitor(const STPacketInfo&, const qvb::bbdata_t&) {}
};

// Installs the traffic monitor (null: none). The object must outlive every send and receive that
// may use it: the data module installs the process's monitor queue, which is never deleted.
void NM_SetTrafficMonitor(CTrafficMonitorLinks* monitor);
// The installed monitor, or a do-nothing instance.
CTrafficMonitorLinks& NM_TrafficMonitor();

// The module's connected flag (what the data module reports as connected) and the newest client
// version the login server announced. Any thread.
bool NM_bIsConnected();
void NM_SetConnected(bool connected);
std::string NM_GetHighestVersion();
void NM_SetHighestVersion(const std::string& version);
