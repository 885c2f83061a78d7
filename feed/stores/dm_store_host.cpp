// The data module's answers to the stores, swapped in at start-up.
#include "feed/stores/dm_store_host.h"

#include <atomic>

namespace {

// Gives the stores a host to ask at any moment: the installed one, or an offline fallback that
// refuses requests.
class OfflineStoreHost final : public CDMStoreHost {
public:
    bool bIsConnected() const override { return false; }
    bool bIsSymbolRegistered(uint8_t, const std::string&) const override { return false; }
    uint16_t GetHistoryMultiMins() const override { return 0; }
    bool bSendRequest(const STPacketInfo&, const qvb::bbdata_t&) const override { return false; }
};

const OfflineStoreHost kOfflineStoreHost;
std::atomic<const CDMStoreHost*> g_storeHost{nullptr};

}  // namespace

void DMSetStoreHost(const CDMStoreHost* host) {
    // Release here pairs with acquire in the getter, so a thread that sees the pointer also sees
    // the host built behind it.
    g_storeHost.store(host, std::memory_order_release);
}

const CDMStoreHost& DMGetStoreHost() {
    const CDMStoreHost* host = g_storeHost.load(std::memory_order_acquire);
    return host != nullptr ? *host : kOfflineStoreHost;
}
