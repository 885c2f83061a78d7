// CDMRegistration: how many windows watch each symbol and each whole service. Only a count
// rising from 0 or falling to 0 concerns the server; the caller sends those changes after the
// lock is released. Owned by the data module; every operation is safe from any thread.
//
// Lock order: the registration lock is taken before any market or store lock. The release
// callback (the market's "ask again" walk) is the only call made while it is held.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/symbol_info.h"
#include "platform/sys/thread_annotations.h"
#include "feed/dm_api.h"

class CDMRegistration {
public:
    // Called under the lock for every symbol (or service, empty id) whose count fell to 0.
    using ReleaseFn = std::function<void(uint8_t service, const std::string& symbol)>;

    // What one call changed on the server's side: counts that rose from 0, counts that fell to 0.
    struct Changes {
        std::vector<CSymbolInfo> registered;
        std::vector<CSymbolInfo> released;
        bool empty() const { return registered.empty() && released.empty(); }
    };

    explicit CDMRegistration(ReleaseFn on_release);

    // A symbol named in both lists is neither added nor removed; empty symbol ids are ignored.
    Changes RegisterSymbols(const std::vector<CSymbolInfo>& add, const std::vector<CSymbolInfo>& remove);
    // The same over whole services; each appears in the changes with an empty symbol id.
    Changes RegisterServices(const std::vector<uint8_t>& add, const std::vector<uint8_t>& remove);

    bool bIsSymbolRegistered(uint8_t service, const std::string& symbol) const;
    int iGetCount(uint8_t service, const std::string& symbol) const;
    // Services (ascending, empty id) first, then symbols in key order.
    void vGetAll(std::vector<CSymbolInfoCount>& out) const;
    // Forgets everything, calling the release callback for each service and then each symbol.
    void vClear();

private:
    ReleaseFn on_release_;
    mutable qvb::CriticalSection lock_{1024};
    // A key is present only while its count is at least 1.
    std::map<CSymbolInfo, int32_t> symbols_ GUARDED_BY(lock_);
    std::map<uint8_t, int32_t> services_ GUARDED_BY(lock_);
};
