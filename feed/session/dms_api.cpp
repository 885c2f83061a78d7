// The DMS_ exports over the user block store: no exception leaves the library; a failure inside
// answers a refusal.
#include "feed/dms_api.h"

#include "feed/session/dm_export_guard.h"
#include "feed/stores/dm_block_store.h"

namespace {

// Called inside each guarded lambda rather than before it, so an exception from reaching the
// instance is also turned into the export's failure answer.
CDMBlockStore& Store() {
    return CDMBlockStore::Instance();
}

}  // namespace

DMRESULT DMS_InitBlock() {
    return DMExportGuard("DMS_InitBlock", DM_FAILED, [] { return Store().InitBlock(); });
}

DMRESULT DMS_GetBlockType(std::vector<std::string>& out) {
    return DMExportGuard("DMS_GetBlockType", DM_FAILED, [&] {
        // The store call gives no result to pass on, so DM_OK means only that nothing was thrown;
        // callers must look at the list itself to see whether anything was found.
        Store().GetBlockType(out);
        return DM_OK;
    });
}

bool DMS_BlockExisted(const CBlockInfo& block) {
    // False stands both for a block that is not there and for a failure inside, and the caller
    // cannot tell the two apart.
    return DMExportGuard("DMS_BlockExisted", false, [&] { return Store().BlockExisted(block); });
}

DMRESULT DMS_GetBlockName(const std::string& type, std::vector<std::string>& out) {
    return DMExportGuard("DMS_GetBlockName", DM_FAILED, [&] {
        // An unknown type gets no code of its own here: unless the store throws, the answer is
        // DM_OK.
        Store().GetBlockName(type, out);
        return DM_OK;
    });
}

DMRESULT DMS_GetBlockTypesAndNames(std::vector<std::string>& types,
                                   std::vector<std::vector<std::string>>& names) {
    return DMExportGuard("DMS_GetBlockTypesAndNames", DM_FAILED, [&] {
        // Both lists are filled by one store call, rather than by a names query for each type.
        Store().GetBlockTypesAndNames(types, names);
        return DM_OK;
    });
}

DMRESULT DMS_GetBlockSymbol(const std::string& type, const std::string& name, std::vector<CSymbolInfo>& out) {
    return DMExportGuard("DMS_GetBlockSymbol", DM_FAILED, [&] {
        Store().GetBlockSymbol(type, name, out);
        return DM_OK;
    });
}

DMRESULT DMS_GetBlockSymbol(const CBlockInfo& block, std::vector<CSymbolInfo>& out) {
    // Hands the block's type and name to the overload above, so both forms share its guard, its
    // DM_OK answer and the name it reports under.
    return DMS_GetBlockSymbol(block.GetBlockType(), block.GetBlockName(), out);
}

DMRESULT DMS_GetSymbolBlock(const CSymbolInfo& symbol, std::vector<CBlockInfo>& out, unsigned char flags) {
    return DMExportGuard("DMS_GetSymbolBlock", DM_FAILED, [&] {
        // The flags are passed through uninterpreted; their meaning belongs to the store.
        Store().GetSymbolBlock(symbol, out, flags);
        return DM_OK;
    });
}

DMRESULT DMS_AddBlock(const CBlockInfo& block) {
    return DMExportGuard("DMS_AddBlock", DM_FAILED, [&] { return Store().AddBlock(block); });
}

DMRESULT DMS_AddBlockSymbolRelationship(const CBlockInfo& block, const CSymbolInfo& symbol) {
    // The single symbol is wrapped in a one-element list, so adding one and adding many follow the
    // same store path and answer with the same codes.
    return DMExportGuard("DMS_AddBlockSymbolRelationship", DM_FAILED,
                   [&] { return Store().AddRelationships(block, {symbol}); });
}

DMRESULT DMS_AddBlockSymbolRelationships(const CBlockInfo& block, const std::vector<CSymbolInfo>& symbols) {
    return DMExportGuard("DMS_AddBlockSymbolRelationships", DM_FAILED,
                   [&] { return Store().AddRelationships(block, symbols); });
}

DMRESULT DMS_RenameBlock(const CBlockInfo& block, const std::string& new_name) {
    // The block is named by its old identity and only the new name is given, so no new type can be
    // passed.
    return DMExportGuard("DMS_RenameBlock", DM_FAILED, [&] { return Store().RenameBlock(block, new_name); });
}

DMRESULT DMS_DeleteBlock(const CBlockInfo& block) {
    return DMExportGuard("DMS_DeleteBlock", DM_FAILED, [&] { return Store().DeleteBlock(block); });
}

DMRESULT DMS_DeleteBlockSymbolRelationship(const CBlockInfo& block, const CSymbolInfo& symbol) {
    return DMExportGuard("DMS_DeleteBlockSymbolRelationship", DM_FAILED,
                   [&] { return Store().DeleteRelationship(block, symbol); });
}

int DMS_bHaveBlockSymbolRelationship(const CBlockInfo& block, const CSymbolInfo& symbol) {
    // The failure answer is 0 rather than DM_FAILED, since this export returns an int and not a
    // DMRESULT; a failure therefore reads like a plain 0 from the store.
    return DMExportGuard("DMS_bHaveBlockSymbolRelationship", 0, [&] { return Store().HaveRelationship(block, symbol); });
}

DMRESULT DMS_DeleteBlockAllRelationship(const CBlockInfo& block) {
    return DMExportGuard("DMS_DeleteBlockAllRelationship", DM_FAILED,
                   [&] { return Store().DeleteBlockAllRelationship(block); });
}

DMRESULT DMS_DeleteSymbolAllRelationships(const std::string& type, const CSymbolInfo& symbol) {
    // Only a type and a symbol are given, with no block name, unlike the deletions above that take
    // a block.
    return DMExportGuard("DMS_DeleteSymbolAllRelationships", DM_FAILED,
                   [&] { return Store().DeleteSymbolAllRelationships(type, symbol); });
}
