// What the market-data stores ask of the data module that owns them: the connected flag, the
// symbol registrations, the multi-minute and multi-day depths, and sending a request to the quote
// server. The data module installs its answers at start-up; until then (and in tests that install
// none) the stores see an offline module with nothing registered, depths of 0 and no request sent.
#pragma once

#include <cstdint>
#include <string>

#include "base/bbdata.h"
#include "base/spacket.h"
#include "feed/feed_export.h"

class QV_FEED_API CDMStoreHost {
public:
    virtual bool bIsConnected() const = 0;
    // Must not be called with the memory lock held: the registration lock comes first.
    virtual bool bIsSymbolRegistered(uint8_t service, const std::string& symbol) const = 0;
    virtual uint16_t GetHistoryMultiMins() const = 0;
    // Days per 'U' bar; 0 (no 'U' period) unless the module answers.
    virtual uint16_t GetHistoryMultiDays() const { return 0; }
    // Sends one request framed from its header and body; false when there is no session or the
    // request was not queued.
    virtual bool bSendRequest(const STPacketInfo& info, const qvb::bbdata_t& body) const = 0;

protected:
    ~CDMStoreHost() = default;
};

// The host is borrowed and must outlive every store call; null restores the defaults. Safe to
// swap from any thread, but a caller may still be running on the host it replaced.
QV_FEED_API void DMSetStoreHost(const CDMStoreHost* host);
QV_FEED_API const CDMStoreHost& DMGetStoreHost();
