// Registration counts of symbols and whole services.
#include "feed/session/dm_registration.h"

#include <algorithm>
#include <utility>

namespace {

// Entries named in both lists cancel out, however often they are named.
template <class Key>
void registration_split(const std::vector<Key>& add, const std::vector<Key>& remove, std::vector<Key>& adds,
                        std::vector<Key>& removes, bool (*usable)(const Key&)) {
    // Remembers the keys found in both lists so that the second pass can skip them. With add {A,
    // A, B} and remove {A, C}, both A's are cancelled, adds receives B and removes receives C.
    std::vector<Key> cancelled;
    for (const Key& key : add) {
        if (std::find(remove.begin(), remove.end(), key) != remove.end()) {
            cancelled.push_back(key);
        } else if (usable(key)) {
            // Repeats within one list are kept, so a key named twice in add raises its count by
            // two.
            adds.push_back(key);
        }
    }
    for (const Key& key : remove) {
        if (usable(key) && std::find(cancelled.begin(), cancelled.end(), key) == cancelled.end()) {
            removes.push_back(key);
        }
    }
}

// An empty id stands for a whole service in the reported changes and in iGetCount, so it must not
// become a symbol key.
bool registration_named(const CSymbolInfo& symbol) {
    return !symbol.symbol_id.empty();
}

// Every byte value is a usable service key, 0 included, so nothing is filtered out.
bool registration_any(const uint8_t&) {
    return true;
}

// Counts up the additions and down the removals; reports the 0-to-1 and 1-to-0 changes.
template <class Key, class ToInfo, class Release>
void registration_count(std::map<Key, int32_t>& counts, const std::vector<Key>& adds,
                        const std::vector<Key>& removes, ToInfo to_info, Release release,
                        CDMRegistration::Changes& out) {
    for (const Key& key : adds) {
        // emplace leaves an existing count alone, so inserted marks exactly the rise from 0. A new
        // key added three times ends with a count of 3 but appears once in registered.
        auto [it, inserted] = counts.emplace(key, 1);
        if (inserted) {
            out.registered.push_back(to_info(key));
        } else {
            ++it->second;
        }
    }
    for (const Key& key : removes) {
        auto it = counts.find(key);
        // Removing a key that has no count is ignored, which keeps counts from going negative and
        // avoids reporting a release that never happened.
        if (it == counts.end()) {
            continue;
        }
        if (--it->second < 1) {
            counts.erase(it);
            // Built from the caller's list entry and not from the map's key, which is gone once
            // the entry is erased.
            const CSymbolInfo info = to_info(key);
            out.released.push_back(info);
            release(info);
        }
    }
}

}  // namespace

CDMRegistration::CDMRegistration(ReleaseFn on_release) : on_release_(std::move(on_release)) {}

CDMRegistration::Changes CDMRegistration::RegisterSymbols(const std::vector<CSymbolInfo>& add,
                                                          const std::vector<CSymbolInfo>& remove) {
    std::vector<CSymbolInfo> adds;
    std::vector<CSymbolInfo> removes;
    registration_split<CSymbolInfo>(add, remove, adds, removes, &registration_named);
    Changes changes;
    // The split works only on this call's own lists, so the lock is taken just for the counting
    // and the release callbacks.
    qvb::ScopedLock guard(lock_);
    registration_count(
        symbols_, adds, removes, [](const CSymbolInfo& s) { return s; },
        [this](const CSymbolInfo& s) { on_release_(s.service_id, s.symbol_id); }, changes);
    return changes;
}

CDMRegistration::Changes CDMRegistration::RegisterServices(const std::vector<uint8_t>& add,
                                                           const std::vector<uint8_t>& remove) {
    std::vector<uint8_t> adds;
    std::vector<uint8_t> removes;
    registration_split<uint8_t>(add, remove, adds, removes, &registration_any);
    Changes changes;
    qvb::ScopedLock guard(lock_);
    registration_count(
        services_, adds, removes, [](const uint8_t& s) { return CSymbolInfo(s, std::string()); },
        [this](const CSymbolInfo& s) { on_release_(s.service_id, std::string()); }, changes);
    return changes;
}

// A symbol counts as registered when its whole service is, even if it was never named itself.
// iGetCount does not mix the two: for a symbol it gives only that symbol's own count, which can be
// 0 while this answers true.
bool CDMRegistration::bIsSymbolRegistered(uint8_t service, const std::string& symbol) const {
    qvb::ScopedLock guard(lock_);
    return services_.count(service) != 0 || symbols_.count(CSymbolInfo(service, symbol)) != 0;
}

int CDMRegistration::iGetCount(uint8_t service, const std::string& symbol) const {
    qvb::ScopedLock guard(lock_);
    if (symbol.empty()) {
        auto it = services_.find(service);
        return it != services_.end() ? it->second : 0;
    }
    // find is used so that asking about an unknown symbol does not insert a zero entry, which
    // would break the rule that a present key has a count of at least 1.
    auto it = symbols_.find(CSymbolInfo(service, symbol));
    return it != symbols_.end() ? it->second : 0;
}

void CDMRegistration::vGetAll(std::vector<CSymbolInfoCount>& out) const {
    out.clear();
    qvb::ScopedLock guard(lock_);
    for (const auto& [service, count] : services_) {
        out.emplace_back(service, std::string(), count);
    }
    for (const auto& [symbol, count] : symbols_) {
        out.emplace_back(symbol.service_id, symbol.symbol_id, count);
    }
}

// No Changes come back from here, so the release callback is the only notice of what was dropped.
// It runs once per key whatever the count: a symbol watched by five windows is released once.
void CDMRegistration::vClear() {
    qvb::ScopedLock guard(lock_);
    for (const auto& entry : services_) {
        on_release_(entry.first, std::string());
    }
    services_.clear();
    for (const auto& [symbol, count] : symbols_) {
        if (count != 0) {
            on_release_(symbol.service_id, symbol.symbol_id);
        }
    }
    symbols_.clear();
}
