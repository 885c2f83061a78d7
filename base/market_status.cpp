// The market-status broadcast and its payload.
#include "base/market_status.h"

#include "base/binary_codec.h"
#include "base/qv_except.h"

// Converts a market's status to and from the broadcast's payload bytes. bParse and vCombine handle
// the five fields of status_ in the same order, so a change to one needs the same change in the
// other.
CMarketStatusBroadcast::CMarketStatusBroadcast() : CSPacket(FUNCID) {}

CMarketStatusBroadcast::CMarketStatusBroadcast(uint32_t tx_seq, const CSymbolInfo& symbol)
    : CSPacket(FUNCID, tx_seq, symbol) {}

bool CMarketStatusBroadcast::bParse(const void* payload, unsigned length) {
    qvb::CBinaryParser in(payload, length);
    return in.Read(status_.status_text) && in.Read(status_.market_date) && in.Read(status_.time) &&
           in.Read(status_.state) && in.Read(status_.second_date);
}

void CMarketStatusBroadcast::vCombine(qvb::bbdata_t& payload) {
    qvb::CBinaryBuilder out(0);
    if (!out.Write(status_.status_text) || !out.Write(status_.market_date) || !out.Write(status_.time) ||
        !out.Write(status_.state) || !out.Write(status_.second_date)) {
        throw qvb::qv_except(qvb::QVE_NOMEMORY);
    }
    // Assigned only after every write succeeded, so a throw leaves the caller's payload as it was.
    payload = qvb::bbdata_t(out.GetBuffer(), out.GetPos());
}
