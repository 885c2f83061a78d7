// DMS_: the user block store's exports. Blocks of the two user types are kept in their own
// dBASE tables in the DB folder and written at once on every change; system blocks come from
// Block.dbf and cannot be changed. Any thread; queries share a reader/writer lock, loading and
// changes hold it for writing while the table is written.
#pragma once

#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "feed/feed_export.h"
#include "qv_block_info.h"
#include "qv_dm_result.h"

// The two block types the user keeps (GBK): own symbol lists and own sectors.
inline constexpr char kBlockTypeSelfSymbol[] = "自选股";
inline constexpr char kBlockTypeSelfBlock[] = "自选板块";

// Flags of DMS_GetSymbolBlock.
enum : unsigned char {
    DMS_BLOCK_SYSTEM = 1,       // every type other than the two user types
    DMS_BLOCK_SELF_SYMBOL = 2,  // kBlockTypeSelfSymbol
    DMS_BLOCK_SELF_BLOCK = 4,   // kBlockTypeSelfBlock
};

// Empties the store and loads Block.dbf, SelfSymbol.dbf and SelfBlock.dbf (a missing user table
// is first copied from its template SSV_M.dbf or SSB_M.dbf, or made empty when the template is
// missing too). DM_OK when all three loaded, else
// DM_FAILED with what loaded before the failing table kept.
QV_FEED_API DMRESULT DMS_InitBlock();

// Both replace out's contents, writing over its strings in place.
QV_FEED_API DMRESULT DMS_GetBlockType(std::vector<std::string>& out);
QV_FEED_API bool DMS_BlockExisted(const CBlockInfo& block);
QV_FEED_API DMRESULT DMS_GetBlockName(const std::string& type, std::vector<std::string>& out);
// Every type with the names of its blocks as one reading of the store: types as DMS_GetBlockType
// gives them, names[t] as DMS_GetBlockName(types[t]) would; both written over in place.
QV_FEED_API DMRESULT DMS_GetBlockTypesAndNames(std::vector<std::string>& types,
                                               std::vector<std::vector<std::string>>& names);
QV_FEED_API DMRESULT DMS_GetBlockSymbol(const std::string& type, const std::string& name,
                                        std::vector<CSymbolInfo>& out);
QV_FEED_API DMRESULT DMS_GetBlockSymbol(const CBlockInfo& block, std::vector<CSymbolInfo>& out);
QV_FEED_API DMRESULT DMS_GetSymbolBlock(const CSymbolInfo& symbol, std::vector<CBlockInfo>& out,
                                        unsigned char flags);

// Changes apply to the two user types only and answer DM_OK or DM_FAILED. The table is written
// first; memory changes only for what was written. A block name or symbol id must fit its
// column and may not be empty or begin or end with a space, so that it reads back as written.
QV_FEED_API DMRESULT DMS_AddBlock(const CBlockInfo& block);
QV_FEED_API DMRESULT DMS_AddBlockSymbolRelationship(const CBlockInfo& block, const CSymbolInfo& symbol);
QV_FEED_API DMRESULT DMS_AddBlockSymbolRelationships(const CBlockInfo& block,
                                                     const std::vector<CSymbolInfo>& symbols);
// Refused when another block of the type already has the new name.
QV_FEED_API DMRESULT DMS_RenameBlock(const CBlockInfo& block, const std::string& new_name);
QV_FEED_API DMRESULT DMS_DeleteBlock(const CBlockInfo& block);
QV_FEED_API DMRESULT DMS_DeleteBlockSymbolRelationship(const CBlockInfo& block, const CSymbolInfo& symbol);
QV_FEED_API int DMS_bHaveBlockSymbolRelationship(const CBlockInfo& block, const CSymbolInfo& symbol);
// Empties the block; the block itself stays.
QV_FEED_API DMRESULT DMS_DeleteBlockAllRelationship(const CBlockInfo& block);
QV_FEED_API DMRESULT DMS_DeleteSymbolAllRelationships(const std::string& type, const CSymbolInfo& symbol);
