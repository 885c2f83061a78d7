// One instrument (market plus symbol text), the key of every symbol map and registration,
// and the wire form of symbol lists used by requests and responses.
#pragma once

#include "base/core_export.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvb {
class CBinaryBuilder;
class CBinaryParser;
}  // namespace qvb

struct QV_CORE_API CSymbolInfo {
    uint8_t service_id = 0;  // the market
    std::string symbol_id;

    CSymbolInfo() = default;
    CSymbolInfo(uint8_t service, std::string symbol) : service_id(service), symbol_id(std::move(symbol)) {}

    // Market first, then the symbol bytes (a shorter prefix orders first).
    friend bool operator<(const CSymbolInfo& a, const CSymbolInfo& b) {
        if (a.service_id != b.service_id) {
            return a.service_id < b.service_id;
        }
        return a.symbol_id < b.symbol_id;
    }
    friend bool operator==(const CSymbolInfo& a, const CSymbolInfo& b) {
        return a.service_id == b.service_id && a.symbol_id == b.symbol_id;
    }
    friend bool operator!=(const CSymbolInfo& a, const CSymbolInfo& b) { return !(a == b); }
};

// The connection a received message came from; both zero for messages built locally.
struct QV_CORE_API STConnInfo {
    uint32_t service_id = 0;  // the transport's service
    uint32_t conn_id = 0;     // always 0 on TCP client channels
};

// Most entries a symbol list can carry: the count's top bit is never set.
inline constexpr size_t kMaxSymbolListCount = 0x7FFF;

// u16 count, then per entry the market byte and the symbol as a one-length-byte text (cut at
// 255). More than kMaxSymbolListCount symbols: false, nothing written.
QV_CORE_API bool s_BuildSymbolInfoVec(qvb::CBinaryBuilder& out, const std::vector<CSymbolInfo>& symbols);
// Empties symbols, then reads a list; false on a short list or a count with its top bit set,
// with the entries read so far left in symbols.
QV_CORE_API bool s_ParseSymbolInfoVec(qvb::CBinaryParser& in, std::vector<CSymbolInfo>& symbols);
