// Joins the minute, TMK and tick stores to the receive handlers: each answer goes to the store
// of its symbol, made on demand (an answer for a store the market does not keep answers 100).
#include "feed/session/dm_receive.h"
#include "feed/session/file_messages.h"
#include "feed/stores/dm_symbol.h"
#include "feed/stores/dm_tick_file.h"

namespace {

DMRESULT dm_link_tick_file_response(CDMSymbol& symbol, const CTickFileResponse& message) {
    qvb::ref_ptr<CDMTickFile> store;
    const DMRESULT found = symbol.dmGetTickFile(store, false);
    return found == DM_OK ? store->dmRecvTickFileResponse(message) : found;
}

}  // namespace

void DMInstallIntradayStores(DMReceiveStores& stores) {
    stores.tick_file_response = &dm_link_tick_file_response;
}
