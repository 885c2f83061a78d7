// Where each store kind plugs its operations into the receive handlers: one assignment per
// entry, e.g. `stores.new_memory = &CDMSymbol_RecvNewMemory;`, added by the store that serves it.
#include "feed/session/dm_receive.h"

void DMInstallReceiveStores(DMReceiveStores& stores) {
    DMInstallMemoryStores(stores);
    DMInstallIntradayStores(stores);
    DMInstallHistoryStores(stores);
    DMInstallSignalStores(stores);
    DMInstallMarketStatusStores(stores);
}
