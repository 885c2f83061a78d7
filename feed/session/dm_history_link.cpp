// Joins the history store to the data module's 0x2049 handler: the symbol's history takes the
// answer (made on demand, since only a history that asked can take one).
#include "feed/session/dm_receive.h"
#include "feed/session/messages/file_messages.h"
#include "feed/stores/dm_history_file.h"
#include "feed/stores/dm_symbol.h"

namespace {

DMRESULT dm_link_history_response(CDMSymbol& symbol, const CHistoryResponse& message) {
    qvb::ref_ptr<CDMHistoryFile> history;
    const DMRESULT found = symbol.dmGetHistoryFile(history, true);
    return DM_SUCCEEDED(found) ? history->dmRecvHistoryResponse(message) : DM_FAILED;
}

}  // namespace

void DMInstallHistoryStores(DMReceiveStores& stores) {
    stores.history_response = &dm_link_history_response;
}
