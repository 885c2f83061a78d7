// The data module's requests on behalf of the quote-memory exports: records of many symbols from
// their memories, and the server asked for what the memories lack. Called on any thread.
#include <algorithm>

#include "base/framing.h"
#include "base/qv_except.h"
#include "base/record_info.h"
#include "feed/session/data_module.h"
#include "feed/session/net_platform.h"
#include "feed/session/messages/quote_messages.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_memory.h"
#include "feed/stores/dm_symbol.h"

namespace {

// One message of the module, sent on the data service; false when it cannot be built or sent.
bool dm_memory_send(CSPacket& message) {
    // Without a running platform the message counts as not sent, and the callers turn that false
    // into DM_FAILED.
    const CNetPlatformRef platform = CSNetPlatform::CurrentInstance();
    if (!platform) {
        return false;
    }
    qvb::bbdata_t payload;
    // vCombine may throw while it lays out the message. The exception is logged and ends here as
    // false, so the callers see one kind of failure.
    try {
        message.vCombine(payload);
    } catch (const qvb::qv_except& e) {
        DMMainLog().Error("memory request %04X not built: %s", message.GetFunctionNo(), e.what());
        return false;
    }
    return platform->bSendRequest(message.GetPacketInfo(), payload);
}

}  // namespace

// Row i of out belongs to symbols[i], so a caller can match rows to symbols by index. An unknown
// symbol, or one without a memory, keeps its place as a blank row and does not change the result
// code.
DMRESULT CDataModule::dmGetMemoryByItemNo(qvb::recordset& out, const std::vector<CSymbolInfo>& symbols,
                                          const std::vector<uint16_t>& items, bool request) {
    if (items.empty()) {
        return DM_FAILED;
    }
    // Checked after the items, so two empty lists answer DM_FAILED and only an empty symbol list
    // answers DM_OK with an empty set.
    if (symbols.empty()) {
        out = qvb::recordset();
        return DM_OK;
    }
    CRecordInfo layout;
    try {
        layout = CRecordInfo(items);
        out = layout.CreateRecordSet(static_cast<unsigned>(symbols.size()));
    } catch (const qvb::qv_except& e) {
        DMMainLog().Warn("memory items refused: %s", e.what());
        return DM_FAILED;
    }
    // The count is set before the loop, so that each index written below lies inside the set.
    out.set_reccount(static_cast<unsigned>(symbols.size()));
    std::vector<uint8_t> record(layout.GetTotalBytes());
    std::vector<CSymbolInfo> lacking;
    for (size_t i = 0; i < symbols.size(); ++i) {
        // Blanked first because the lookups below may leave the loop body early, and the row must
        // then already be in its final state.
        out.set_record_blank(static_cast<int>(i));
        qvb::ref_ptr<CDMSymbol> symbol;
        qvb::ref_ptr<CDMMemory> memory;
        if (!DM_SUCCEEDED(dmGetSymbol(symbols[i], symbol)) ||
            !DM_SUCCEEDED(symbol->dmGetMemory(memory, false))) {
            continue;
        }
        // The buffer is shared by all symbols. Without this fill, an item the memory leaves
        // unwritten would show the previous symbol's value.
        std::fill(record.begin(), record.end(), 0);
        if (memory->iGetRecordByItemNo(layout, record.data(), request) == 1) {
            lacking.push_back(symbols[i]);
        }
        out.set_record(static_cast<int>(i), record.data());
    }
    if (lacking.empty()) {
        return DM_OK;
    }
    // A list holds at most kMaxSymbolListCount symbols; longer ones go in several requests.
    bool sent = true;
    // With a limit of 100 and 250 lacking symbols, for example, the slices would be 0 to 100, 100
    // to 200 and 200 to 250, each a message with its own sequence number.
    for (size_t from = 0; from < lacking.size(); from += kMaxSymbolListCount) {
        CMemoryRequest message(QV_GetNewTXSeq(), CSymbolInfo(0, "^MULTI"));
        const size_t to = std::min(lacking.size(), from + kMaxSymbolListCount);
        message.symbols.assign(lacking.begin() + static_cast<std::ptrdiff_t>(from),
                               lacking.begin() + static_cast<std::ptrdiff_t>(to));
        // The send stands left of the &&, so the remaining slices still go out after one has
        // failed. A single failure makes the whole call answer DM_FAILED, though out stays filled.
        sent = dm_memory_send(message) && sent;
    }
    return sent ? DM_REQUESTED : DM_FAILED;
}

DMRESULT CDataModule::dmRequestMultiMemory(const std::vector<CSymbolInfo>& symbols,
                                           const std::vector<uint16_t>& items, bool update) {
    if (symbols.empty() || items.empty()) {
        return DM_FAILED;
    }
    // The message covers many symbols, so its header names service 0 and ^MULTI and the real
    // symbols travel in the list. DM_REQUESTED only says that the request left; the answer arrives
    // later in dmRecvMultiMemoryResponse.
    CMultiMemoryRequest message(QV_GetNewTXSeq(), CSymbolInfo(0, "^MULTI"));
    message.symbols = symbols;
    message.items = items;
    message.update_memory = update;
    return dm_memory_send(message) ? DM_REQUESTED : DM_FAILED;
}
