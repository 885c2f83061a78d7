// Helpers the message classes of this folder share to finish a body: a failed write means
// memory ran out, and a finished body becomes a new payload block.
#pragma once

#include <vector>

#include "base/binary_codec.h"
#include "base/qv_except.h"
#include "base/symbol_info.h"

namespace feedwire {

inline void must(bool written) {
    if (!written) {
        throw qvb::qv_except(qvb::QVE_NOMEMORY);
    }
}

// A list longer than its count can state is the caller's error, not a memory failure.
inline void must_symbols(qvb::CBinaryBuilder& out, const std::vector<CSymbolInfo>& symbols) {
    if (symbols.size() > kMaxSymbolListCount) {
        throw qvb::qv_except(qvb::QVE_BADARG);
    }
    must(s_BuildSymbolInfoVec(out, symbols));
}

// An empty handle when nothing was written.
inline void take(const qvb::CBinaryBuilder& out, qvb::bbdata_t& payload) {
    payload = out.GetPos() != 0 ? qvb::bbdata_t(out.GetBuffer(), out.GetPos()) : qvb::bbdata_t();
}

}  // namespace feedwire
