// Wire form of symbol lists.
#include "base/symbol_info.h"

#include "base/binary_codec.h"

bool s_BuildSymbolInfoVec(qvb::CBinaryBuilder& out, const std::vector<CSymbolInfo>& symbols) {
    if (symbols.size() > kMaxSymbolListCount) {
        return false;
    }
    // The cast cannot cut the size, which the check above holds to 0x7FFF.
    if (!out.Write(static_cast<uint16_t>(symbols.size()))) {
        return false;
    }
    for (const CSymbolInfo& s : symbols) {
        // A write that fails here leaves the count and the earlier entries in the builder.
        if (!out.Write(s.service_id) || !out.Write(s.symbol_id)) {
            return false;
        }
    }
    return true;
}

bool s_ParseSymbolInfoVec(qvb::CBinaryParser& in, std::vector<CSymbolInfo>& symbols) {
    symbols.clear();
    uint16_t count = 0;
    if (!in.Read(count) || (count & 0x8000) != 0) {
        return false;
    }
    for (uint16_t i = 0; i < count; ++i) {
        CSymbolInfo s;
        if (!in.Read(s.service_id) || !in.Read(s.symbol_id)) {
            return false;
        }
        // Reached only when both fields were read, so a half-read entry is never added.
        symbols.push_back(std::move(s));
    }
    return true;
}
