// Joins the quote memory to the data module: the module answers the stores' questions
// (connected, registered, multi-minute depth) and the memory takes the real-time records and
// memory responses of the receive handlers.
#include "feed/session/data_links.h"
#include "feed/session/data_module.h"
#include "feed/session/dm_receive.h"
#include "feed/stores/dm_store_host.h"
#include "feed/stores/dm_symbol.h"

namespace {

class DataModuleStoreHost final : public CDMStoreHost {
public:
    bool bIsConnected() const override { return NM_bIsConnected(); }
    bool bIsSymbolRegistered(uint8_t service, const std::string& symbol) const override {
        CDataModule* module = CDataModule::CurrentInstance();
        return module != nullptr && module->Registration().bIsSymbolRegistered(service, symbol);
    }
    uint16_t GetHistoryMultiMins() const override {
        CDataModule* module = CDataModule::CurrentInstance();
        return module != nullptr ? module->GetHistoryMultiMins() : 0;
    }
    uint16_t GetHistoryMultiDays() const override {
        CDataModule* module = CDataModule::CurrentInstance();
        return module != nullptr ? module->GetHistoryMultiDays() : 0;
    }
};

const DataModuleStoreHost kDataModuleStoreHost;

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
    DMSetStoreHost(&kDataModuleStoreHost);
    stores.new_memory = &dm_link_new_memory;
    stores.memory_recovery = &dm_link_memory_recovery;
}
