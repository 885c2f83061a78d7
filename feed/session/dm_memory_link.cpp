// Joins the quote memory to the data module: the memory takes the real-time records and memory
// responses of the receive handlers.
#include "feed/session/dm_receive.h"
#include "feed/stores/dm_symbol.h"

namespace {

DMRESULT dm_link_new_memory(CDMSymbol& symbol, const qvb::recordset& record, std::vector<uint16_t>& items) {
    std::vector<unsigned short> changed;
    const DMRESULT result = symbol.dmRecvNewMemory(record, changed);
    items.assign(changed.begin(), changed.end());
    return result;
}

DMRESULT dm_link_memory_recovery(CDMSymbol& symbol, const qvb::recordset& record) {
    return symbol.dmRecvMemoryRecovery(record);
}

}  // namespace

void DMInstallMemoryStores(DMReceiveStores& stores) {
    stores.new_memory = &dm_link_new_memory;
    stores.memory_recovery = &dm_link_memory_recovery;
}
