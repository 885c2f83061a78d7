// CDMBlockStore: the in-memory store of all blocks behind the DMS_ exports, loaded from the
// dBASE tables of the DB folder. One per process (Instance), made on first use and never
// destroyed, so exports called while static objects go still find it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/lock.h"
#include "base/symbol_info.h"
#include "qv_block_info.h"
#include "qv_dm_result.h"

class CDBFTable;
struct DMSymbolEntry;

// A block with its members in the order they were added.
class CBlockInfo_ex : public CBlockInfo {
public:
    using CBlockInfo::CBlockInfo;
    void SetBlockName(const std::string& name) { m_name = name; }
    const std::string& Name() const { return m_name; }

    std::vector<DMSymbolEntry*> members;  // borrowed from the store's symbol map
};

// A symbol with the blocks it belongs to in the order it joined them.
struct DMSymbolEntry {
    CSymbolInfo symbol;
    std::vector<CBlockInfo_ex*> blocks;  // borrowed from the type entries
};

struct DMBlockType {
    std::string type;
    std::vector<std::unique_ptr<CBlockInfo_ex>> blocks;  // in order of creation
};

class CDMBlockStore {
public:
    static CDMBlockStore& Instance();

    DMRESULT InitBlock();

    void GetBlockType(std::vector<std::string>& out);
    bool BlockExisted(const CBlockInfo& block);
    void GetBlockName(const std::string& type, std::vector<std::string>& out);
    // Both of the above for every type under one hold of the lock: names[t] holds the blocks of
    // types[t]. Written over in place, like them.
    void GetBlockTypesAndNames(std::vector<std::string>& types, std::vector<std::vector<std::string>>& names);
    void GetBlockSymbol(const std::string& type, const std::string& name, std::vector<CSymbolInfo>& out);
    void GetSymbolBlock(const CSymbolInfo& symbol, std::vector<CBlockInfo>& out, unsigned char flags);
    int HaveRelationship(const CBlockInfo& block, const CSymbolInfo& symbol);

    DMRESULT AddBlock(const CBlockInfo& block);
    DMRESULT AddRelationships(const CBlockInfo& block, const std::vector<CSymbolInfo>& symbols);
    DMRESULT RenameBlock(const CBlockInfo& block, const std::string& new_name);
    DMRESULT DeleteBlock(const CBlockInfo& block);
    DMRESULT DeleteRelationship(const CBlockInfo& block, const CSymbolInfo& symbol);
    DMRESULT DeleteBlockAllRelationship(const CBlockInfo& block);
    DMRESULT DeleteSymbolAllRelationships(const std::string& type, const CSymbolInfo& symbol);

    // Two hex digits for every service; any two hex digits read back, any other text is 0.
    static std::string ServiceText(uint8_t service);
    static uint8_t ServiceFromText(const std::string& text);

private:
    // What the common start of a change hands to the change.
    struct Change {
        CDBFTable& table;
        DMBlockType& type;
        CBlockInfo_ex* block;              // null when the block does not exist
        std::vector<std::string> columns;  // the table's field names
    };

    void Clear();
    bool LoadSystemTable();
    bool LoadUserTable(const std::string& type, const char* table, const char* model);
    void AddRow(const std::string& type, const std::string& name, const std::string& service,
                const std::string& id);
    DMBlockType& TypeEntry(const std::string& type);
    CBlockInfo_ex* FindBlock(const std::string& type, const std::string& name);
    DMSymbolEntry& SymbolEntry(const CSymbolInfo& symbol);
    DMSymbolEntry* FindSymbol(const CSymbolInfo& symbol);
    static void Join(CBlockInfo_ex& block, DMSymbolEntry& symbol);
    static void Leave(CBlockInfo_ex& block, DMSymbolEntry& symbol);
    void RemoveBlock(DMBlockType& type, CBlockInfo_ex* block);

    // Runs change with the write side held and the type's table open; DM_FAILED when the type is
    // not a user type, its entry or (when block_must_exist) the block is missing, or the table
    // does not open.
    template <typename Fn>
    DMRESULT WithTable(const CBlockInfo& block, bool block_must_exist, Fn change);

    qvb::ReadWriteLock m_lock;
    std::map<std::string, DMBlockType> m_types;      // guarded by m_lock; by type text
    std::map<std::string, DMSymbolEntry> m_symbols;  // guarded by m_lock; by "service-id"
};
