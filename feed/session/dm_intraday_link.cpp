// Joins the minute, TMK and tick stores to the receive handlers: each answer goes to the store
// of its symbol, made on demand (an answer for a store the market does not keep answers 100).
#include "feed/session/dm_receive.h"
#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_min_file.h"
#include "feed/stores/dm_tick_file.h"
#include "feed/stores/dm_tmk_file.h"

namespace {

DMRESULT dm_link_tick_file_response(CDMSymbol& symbol, const CTickFileResponse& message) {
    qvb::ref_ptr<CDMTickFile> store;
    const DMRESULT found = symbol.dmGetTickFile(store, false);
    return found == DM_OK ? store->dmRecvTickFileResponse(message) : found;
}

DMRESULT dm_link_min_file_response(CDMSymbol& symbol, const CMinFileResponse& message) {
    qvb::ref_ptr<CDMMinFile> store;
    const DMRESULT found = symbol.dmGetMinFile(store, false);
    return found == DM_OK ? store->dmRecvMinFileResponse(message) : found;
}

DMRESULT dm_link_tmk_file_response(CDMSymbol& symbol, const CTmkFileResponse& message, uint32_t& count) {
    qvb::ref_ptr<CDMTmkFile> store;
    const DMRESULT found = symbol.dmGetTmkFile(store, false);
    return found == DM_OK ? store->dmRecvTmkFileResponse(message, count) : found;
}

}  // namespace

void DMInstallIntradayStores(DMReceiveStores& stores) {
    stores.tick_file_response = &dm_link_tick_file_response;
    stores.min_file_response = &dm_link_min_file_response;
    stores.tmk_file_response = &dm_link_tmk_file_response;
}
