// The block store behind the DMS_ exports. Changes write the user's table first and change memory
// only for what was written, so memory never shows a block the tables would not give back.
#include "feed/stores/dm_block_store.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <exception>
#include <new>
#include <utility>

#include "base/folders.h"
#include "feed/dms_api.h"
#include "feed/stores/dbf_table.h"
#include "feed/stores/dm_log.h"
#include "platform/sys/path.h"
#include "platform/sys/sync.h"

namespace {

// Keeps blocks and their symbols in two maps that point at each other: type entries own their
// blocks, symbol entries are keyed by service and id, and a membership is a raw pointer on each
// side. InitBlock empties both maps and fills them row by row from the system table and the user
// tables; it has to run before changes, which need an existing type entry. Queries copy results
// out under the read side of the lock. Changes pass through WithTable, which holds the write side
// and hands an open table to a lambda. The private helpers take no lock themselves, so their
// callers must hold it.
constexpr char kSystemTable[] = "Block.dbf";

// Ties a user block type to its table and to the template a missing table is copied from. Only
// types listed here can be changed; WithTable refuses all others.
struct UserTable {
    const char* type;
    const char* table;
    const char* model;
};
// InitBlock addresses these entries by index, 0 and 1, so an added type also needs a load call
// there.
constexpr UserTable kUserTables[] = {
    {kBlockTypeSelfSymbol, "SelfSymbol.dbf", "SSV_M.dbf"},
    {kBlockTypeSelfBlock, "SelfBlock.dbf", "SSB_M.dbf"},
};

const UserTable* UserTableOf(const std::string& type) {
    for (const UserTable& t : kUserTables) {
        if (type == t.type) {
            return &t;
        }
    }
    return nullptr;
}

// An empty database folder gives an empty path rather than a bare file name, which would resolve
// against some other folder.
std::string TablePath(const char* name) {
    const std::string folder = qvGetDBPath(0);
    return folder.empty() ? std::string() : qvp::ResolvePath(qvCombinePath(folder, name));
}

// Cells lie row after row in one flat vector: with 4 fields, row 2, column 1 is cell 2 * 4 + 1 =
// 9. A column past the table's fields reads as empty, so a narrow table yields blank values that
// AddRow then skips. The row is not checked; callers derive it from the cell count.
std::string Column(const DBFTableData& data, size_t row, size_t column) {
    const size_t fields = data.fields.size();
    return column < fields ? data.cells[row * fields + column] : std::string();
}

// Holds the read side for a scope, so that early returns in the queries release it too. It waits
// without a time limit and keeps a reference, so the lock must outlive it.
class ReadHold {
public:
    explicit ReadHold(qvb::ReadWriteLock& lock) : m_lock(lock) { m_lock.readlock(INFINITE); }
    ~ReadHold() { m_lock.unlockrw(); }
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;

private:
    qvb::ReadWriteLock& m_lock;
};

// The exclusive counterpart of ReadHold. WithTable keeps it across the file access as well, so
// queries wait until table and memory agree again.
class WriteHold {
public:
    explicit WriteHold(qvb::ReadWriteLock& lock) : m_lock(lock) { m_lock.writelock(INFINITE); }
    ~WriteHold() { m_lock.unlockrw(); }
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;

private:
    qvb::ReadWriteLock& m_lock;
};

// Whether text reads back from the table's column exactly as written: cells are cut to the
// field, end at a zero byte and lose surrounding spaces, and an empty cell declares no member.
bool FitsColumn(const CDBFTable& table, size_t column, const std::string& text) {
    DBFTableData defs;
    table.GetFieldDefs(defs);
    // The length is compared in bytes, not characters: in a 20-byte column a name of 20 bytes
    // passes and one of 21 fails. The empty test must come before front() and back(), which are
    // undefined on an empty string.
    return column < defs.fields.size() && !text.empty() && text.size() <= defs.fields[column].length &&
           text.find('\0') == std::string::npos && text.front() != ' ' && text.back() != ' ';
}

// The columns of both user tables, as the shipped templates have them: row number, block name,
// symbol id, service text.
const std::vector<DBFFieldDef>& UserTableFields() {
    static const std::vector<DBFFieldDef> fields = {
        {"ID", 'N', 6, 0}, {"BLOCKNAME", 'C', 20, 0}, {"SYMBOL", 'C', 10, 0}, {"SERVICE", 'C', 2, 0}};
    return fields;
}

// Makes a missing user table: a copy of its template, or, without one, an empty table of the
// user tables' columns, so that a new user can always keep blocks. Written whole through a file
// beside it, so that a failure never leaves a half table.
void MakeIfMissing(const std::string& table, const std::string& model) {
    // An existing table is left untouched, so the user's blocks survive each start.
    if (table.empty() || qvp::FileExists(table)) {
        return;
    }
    std::string bytes;
    if (qvp::FileExists(model) && table != model) {
        std::ifstream in(qvp::OsName(model), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            DMMainLog().Error("Block table template %s not read for %s", model.c_str(), table.c_str());
            return;
        }
    } else {
        DMMainLog().Event("No template %s: %s made without blocks", model.c_str(), table.c_str());
        bytes = CDBFTable::EmptyTableBytes(UserTableFields());
    }
    if (!qvp::ReplaceFileAtomic(table, bytes)) {
        DMMainLog().Error("User block table not made: %s", table.c_str());
    }
}

// The menu asks for every type's names at each build: the caller's strings are overwritten in
// place, so a list read again costs no allocation, and one that reads the same is not written.
void Fill(std::vector<std::string>& out, size_t& used, const std::string& text) {
    // Needs used <= out.size(). Callers start at 0 and finish with resize(used), which drops
    // leftovers: five old names and three new ones overwrite three slots and cut the last two.
    if (used == out.size())
        out.push_back(text);
    else if (out[used] != text)
        out[used].assign(text);
    ++used;
}

}  // namespace

CDMBlockStore& CDMBlockStore::Instance() {
    static CDMBlockStore* store = new CDMBlockStore;
    return *store;
}

// Fixed width matters because the text serves both as the table's service cell and as the start of
// the symbol key. Service 26 becomes "1A" and service 8 becomes "08".
std::string CDMBlockStore::ServiceText(uint8_t service) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", service);
    return text;
}

// Inverse of ServiceText: "1A" gives 1 * 16 + 10 = 26, and "1a" the same. Because bad text also
// gives 0, the result cannot tell it from a genuine "00".
uint8_t CDMBlockStore::ServiceFromText(const std::string& text) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    };
    if (text.size() != 2 || digit(text[0]) < 0 || digit(text[1]) < 0) {
        return 0;
    }
    return uint8_t(digit(text[0]) * 16 + digit(text[1]));
}

// Both maps go together, since each holds raw pointers into the other; clearing just one would
// leave the other dangling.
void CDMBlockStore::Clear() {
    m_types.clear();
    m_symbols.clear();
}

// Finds or creates the entry. References to it stay valid while other types are added, because map
// nodes do not move.
DMBlockType& CDMBlockStore::TypeEntry(const std::string& type) {
    DMBlockType& entry = m_types[type];
    entry.type = type;
    return entry;
}

// Compares names exactly, case included, in a linear pass. The pointer is borrowed from the type
// entry and is good only while the lock is held and the block is not removed.
CBlockInfo_ex* CDMBlockStore::FindBlock(const std::string& type, const std::string& name) {
    const auto it = m_types.find(type);
    if (it == m_types.end()) {
        return nullptr;
    }
    for (const auto& block : it->second.blocks) {
        if (block->GetBlockName() == name) {
            return block.get();
        }
    }
    return nullptr;
}

// Finds or creates the entry under a key such as "1A-600000" for service 26 and id 600000. Blocks
// keep its address in their member lists, which works because map nodes stay put when others are
// inserted.
DMSymbolEntry& CDMBlockStore::SymbolEntry(const CSymbolInfo& symbol) {
    DMSymbolEntry& entry = m_symbols[ServiceText(symbol.service_id) + "-" + symbol.symbol_id];
    entry.symbol = symbol;
    return entry;
}

// Unlike SymbolEntry this never inserts, so queries may use it under the read side.
DMSymbolEntry* CDMBlockStore::FindSymbol(const CSymbolInfo& symbol) {
    const auto it = m_symbols.find(ServiceText(symbol.service_id) + "-" + symbol.symbol_id);
    return it == m_symbols.end() ? nullptr : &it->second;
}

// Writes both directions of a membership and does not look for an existing one; AddRelationships
// filters duplicates before calling it.
void CDMBlockStore::Join(CBlockInfo_ex& block, DMSymbolEntry& symbol) {
    block.members.push_back(&symbol);
    symbol.blocks.push_back(&block);
}

// Removes all occurrences on both sides, so a membership repeated by the loaded table disappears
// in one call.
void CDMBlockStore::Leave(CBlockInfo_ex& block, DMSymbolEntry& symbol) {
    std::erase(block.members, &symbol);
    std::erase(symbol.blocks, &block);
}

// The symbols must forget the block before the type entry drops it, because erasing the unique_ptr
// destroys the object their lists point to. A member listed twice is harmless: the second erase
// finds nothing.
void CDMBlockStore::RemoveBlock(DMBlockType& type, CBlockInfo_ex* block) {
    for (DMSymbolEntry* member : block->members) {
        std::erase(member->blocks, block);
    }
    std::erase_if(type.blocks, [block](const std::unique_ptr<CBlockInfo_ex>& b) { return b.get() == block; });
}

// Turns one table row into memory. The block is created the first time its name appears, and a row
// without service or symbol stops there, which is how a block without members is stored. Rows
// without type or name are ignored.
void CDMBlockStore::AddRow(const std::string& type, const std::string& name, const std::string& service,
                           const std::string& id) {
    if (type.empty() || name.empty()) {
        return;
    }
    DMBlockType& entry = TypeEntry(type);
    CBlockInfo_ex* block = FindBlock(type, name);
    if (block == nullptr) {
        entry.blocks.push_back(std::make_unique<CBlockInfo_ex>(type, name));
        block = entry.blocks.back().get();
    }
    if (service.empty() || id.empty()) {
        return;
    }
    // A row repeated in a table makes a repeated membership, as the table says.
    Join(*block, SymbolEntry(CSymbolInfo(ServiceFromText(service), id)));
}

bool CDMBlockStore::LoadSystemTable() {
    CDBFTable table;
    DBFTableData data;
    const std::string path = TablePath(kSystemTable);
    if (!qvp::FileExists(path)) {
        // An install without system blocks: nothing is wrong.
        DMMainLog().Event("No system block table: %s", path.c_str());
        return false;
    }
    // AddRow needs columns 1 to 4, hence at least five fields. The remainder test rejects a cell
    // vector that does not divide into whole rows.
    if (!table.Open(path, true) || !table.ReadAll(data) || data.fields.size() < 5 ||
        data.cells.size() % data.fields.size() != 0) {
        DMMainLog().Error("System block table not loaded: %s", path.c_str());
        return false;
    }
    const size_t rows = data.cells.size() / data.fields.size();
    for (size_t r = 0; r < rows; ++r) {
        AddRow(Column(data, r, 1), Column(data, r, 2), Column(data, r, 3), Column(data, r, 4));
    }
    return true;
}

bool CDMBlockStore::LoadUserTable(const std::string& type, const char* table_name, const char* model) {
    const std::string path = TablePath(table_name);
    MakeIfMissing(path, TablePath(model));
    // The entry is made before the table is opened, so GetBlockType lists the type even when it
    // has no blocks or its table cannot be read.
    TypeEntry(type);
    CDBFTable table;
    DBFTableData data;
    if (!qvp::FileExists(path)) {
        // Not made (said above): the user keeps no blocks of the type in this session.
        DMMainLog().Event("No user block table: %s", path.c_str());
        return false;
    }
    if (!table.Open(path) || !table.ReadAll(data) || data.fields.empty()) {
        DMMainLog().Error("User block table not loaded: %s", path.c_str());
        return false;
    }
    const size_t rows = data.cells.size() / data.fields.size();
    for (size_t r = 0; r < rows; ++r) {
        // User tables hold the symbol id in column 2 and the service in column 3, the reverse of
        // the system table, so the arguments are swapped here.
        AddRow(type, Column(data, r, 1), Column(data, r, 3), Column(data, r, 2));
    }
    return true;
}

// Rebuilds everything under one write hold, so no query sees a half-filled store. Pointers into
// the old contents die with Clear. The user tables are attempted whatever the system table gave,
// but the second one only after the first has loaded; DM_OK needs all three.
DMRESULT CDMBlockStore::InitBlock() {
    WriteHold hold(m_lock);
    Clear();
    const bool system = LoadSystemTable();
    const bool self_symbol = LoadUserTable(kUserTables[0].type, kUserTables[0].table, kUserTables[0].model);
    const bool self_block =
        self_symbol && LoadUserTable(kUserTables[1].type, kUserTables[1].table, kUserTables[1].model);
    return system && self_symbol && self_block ? DM_OK : DM_FAILED;
}

void CDMBlockStore::GetBlockType(std::vector<std::string>& out) {
    ReadHold hold(m_lock);
    size_t used = 0;
    // Types come out sorted by their text, the order of the map, not in load order.
    for (const auto& [type, entry] : m_types) {
        Fill(out, used, type);
    }
    out.resize(used);
}

bool CDMBlockStore::BlockExisted(const CBlockInfo& block) {
    ReadHold hold(m_lock);
    return FindBlock(block.GetBlockType(), block.GetBlockName()) != nullptr;
}

void CDMBlockStore::GetBlockName(const std::string& type, std::vector<std::string>& out) {
    ReadHold hold(m_lock);
    size_t used = 0;
    const auto it = m_types.find(type);
    // An unknown type is no error: used stays 0 and the caller's list is emptied.
    if (it != m_types.end()) {
        for (const auto& block : it->second.blocks) {
            Fill(out, used, block->Name());
        }
    }
    out.resize(used);
}

void CDMBlockStore::GetBlockTypesAndNames(std::vector<std::string>& types,
                                          std::vector<std::vector<std::string>>& names) {
    ReadHold hold(m_lock);
    names.resize(m_types.size());
    size_t used = 0;
    for (const auto& [type, entry] : m_types) {
        // The slot is picked before Fill advances used, which keeps names[t] paired with types[t].
        std::vector<std::string>& out = names[used];
        Fill(types, used, type);
        size_t count = 0;
        for (const auto& block : entry.blocks) {
            Fill(out, count, block->Name());
        }
        out.resize(count);
    }
    types.resize(used);
}

void CDMBlockStore::GetBlockSymbol(const std::string& type, const std::string& name,
                                   std::vector<CSymbolInfo>& out) {
    ReadHold hold(m_lock);
    out.clear();
    // Symbols are copied out in the order they joined, so the result stays usable after the lock
    // is released. An unknown block gives an empty list.
    if (const CBlockInfo_ex* block = FindBlock(type, name)) {
        for (const DMSymbolEntry* member : block->members) {
            out.push_back(member->symbol);
        }
    }
}

void CDMBlockStore::GetSymbolBlock(const CSymbolInfo& symbol, std::vector<CBlockInfo>& out, unsigned char flags) {
    ReadHold hold(m_lock);
    out.clear();
    const DMSymbolEntry* entry = FindSymbol(symbol);
    if (entry == nullptr) {
        return;
    }
    for (const CBlockInfo_ex* block : entry->blocks) {
        const std::string type = block->GetBlockType();
        // Whatever is not one of the two user types counts as a system block. The flags are a bit
        // mask, so several kinds can be asked for in one call.
        const unsigned char kind = type == kBlockTypeSelfSymbol ? DMS_BLOCK_SELF_SYMBOL
                                   : type == kBlockTypeSelfBlock ? DMS_BLOCK_SELF_BLOCK
                                                                 : DMS_BLOCK_SYSTEM;
        if ((flags & kind) != 0) {
            out.emplace_back(type, block->GetBlockName());
        }
    }
}

int CDMBlockStore::HaveRelationship(const CBlockInfo& block, const CSymbolInfo& symbol) {
    ReadHold hold(m_lock);
    const std::string type = block.GetBlockType();
    const std::string name = block.GetBlockName();
    const DMSymbolEntry* entry = FindSymbol(symbol);
    // An empty name with a type asks whether the symbol is in any block of that type. With both
    // empty there is nothing to ask, and the answer is 0.
    if ((type.empty() && name.empty()) || entry == nullptr) {
        return 0;
    }
    for (const CBlockInfo_ex* b : entry->blocks) {
        if (b->GetBlockType() == type && (name.empty() || b->GetBlockName() == name)) {
            return 1;
        }
    }
    return 0;
}

// The checks that need no file come first, so a refused change never opens the table. The lambda
// runs inside the write hold and may use the private helpers, but must not call a public method,
// which would take the same lock again. The Change refers to locals of this call and must not be
// kept.
template <typename Fn>
DMRESULT CDMBlockStore::WithTable(const CBlockInfo& block, bool block_must_exist, Fn change) {
    const UserTable* user = UserTableOf(block.GetBlockType());
    if (user == nullptr) {
        return DM_FAILED;
    }
    WriteHold hold(m_lock);
    // The entry exists only once InitBlock has reached this type; a change made earlier fails here
    // instead of creating one.
    const auto type = m_types.find(user->type);
    if (type == m_types.end()) {
        return DM_FAILED;
    }
    CBlockInfo_ex* existing = FindBlock(user->type, block.GetBlockName());
    if (block_must_exist && existing == nullptr) {
        return DM_FAILED;
    }
    CDBFTable table;
    const std::string path = TablePath(user->table);
    if (!table.Open(path)) {
        DMMainLog().Error("User block table not opened for a change: %s", path.c_str());
        return DM_FAILED;
    }
    DBFTableData defs;
    table.GetFieldDefs(defs);
    Change c{table, type->second, existing, {}};
    // Conditions address columns by name, so the lambdas take the table's own field names by
    // position and check the count before indexing.
    for (const DBFFieldDef& f : defs.fields) {
        c.columns.push_back(f.name);
    }
    return change(c);
}

// Stores the block as a row with empty symbol and service, which AddRow reads back as a block
// without members. Fails when the name is taken or would not survive the column.
DMRESULT CDMBlockStore::AddBlock(const CBlockInfo& block) {
    return WithTable(block, false, [&](Change& c) {
        const std::string name = block.GetBlockName();
        if (c.block != nullptr || !FitsColumn(c.table, 1, name)) {
            return DM_FAILED;
        }
        // Row numbers continue from the last one, e.g. 7 gives "8"; the value is widened before
        // one is added.
        const std::string number = std::to_string(int64_t(c.table.GetLastRecordNumber()) + 1);
        if (!c.table.AppendRecord({number, name, std::string(), std::string()})) {
            return DM_FAILED;
        }
        c.type.blocks.push_back(std::make_unique<CBlockInfo_ex>(c.type.type, name));
        return DM_OK;
    });
}

// With no symbols this amounts to creating the block, and it is handed over before WithTable takes
// the lock. Otherwise the block must already exist.
DMRESULT CDMBlockStore::AddRelationships(const CBlockInfo& block, const std::vector<CSymbolInfo>& symbols) {
    if (symbols.empty()) {
        return AddBlock(block);
    }
    return WithTable(block, true, [&](Change& c) {
        std::vector<const CSymbolInfo*> joining;
        for (const CSymbolInfo& symbol : symbols) {
            // Each id is checked before anything is written, so one unfit id rejects the whole
            // call with table and memory unchanged.
            if (!FitsColumn(c.table, 2, symbol.symbol_id)) {
                return DM_FAILED;
            }
            const DMSymbolEntry* entry = FindSymbol(symbol);
            const bool member = entry != nullptr && std::find(c.block->members.begin(), c.block->members.end(),
                                                              entry) != c.block->members.end();
            // Catches a symbol given twice in the same call, which the member test cannot see
            // because nothing has joined yet.
            const bool listed = std::any_of(joining.begin(), joining.end(),
                                            [&](const CSymbolInfo* s) { return *s == symbol; });
            if (!member && !listed) {
                joining.push_back(&symbol);
            }
        }
        std::vector<std::vector<std::string>> rows;
        int64_t number = c.table.GetLastRecordNumber();
        for (const CSymbolInfo* symbol : joining) {
            rows.push_back({std::to_string(++number), c.block->GetBlockName(), symbol->symbol_id,
                            ServiceText(symbol->service_id)});
        }
        size_t written = 0;
        const bool ok = c.table.AppendRecords(rows, &written);
        // Only rows reported as written join, taken from the front of the list: if 2 of 3 were
        // written, the first two become members and the result is still DM_FAILED.
        for (size_t i = 0; i < written; ++i) {
            Join(*c.block, SymbolEntry(*joining[i]));
        }
        return ok ? DM_OK : DM_FAILED;
    });
}

// A new name already used within the type is refused, the block's current name included. The
// object is renamed in place, so the pointers held by its symbols remain valid.
DMRESULT CDMBlockStore::RenameBlock(const CBlockInfo& block, const std::string& new_name) {
    return WithTable(block, true, [&](Change& c) {
        if (c.columns.size() <= 1 || FindBlock(c.type.type, new_name) != nullptr ||
            !FitsColumn(c.table, 1, new_name)) {
            return DM_FAILED;
        }
        // The condition is the block name alone, so it covers the block's own row and its member
        // rows alike.
        if (!c.table.UpdateRecords({{c.columns[1], DBF_EQUAL, DBF_BY_FIELD, c.block->GetBlockName()}},
                                   c.columns[1], new_name)) {
            return DM_FAILED;
        }
        c.block->SetBlockName(new_name);
        return DM_OK;
    });
}

DMRESULT CDMBlockStore::DeleteBlock(const CBlockInfo& block) {
    return WithTable(block, true, [&](Change& c) {
        if (c.columns.size() <= 1 ||
            !c.table.DeleteRecords({{c.columns[1], DBF_EQUAL, DBF_BY_FIELD, c.block->GetBlockName()}})) {
            return DM_FAILED;
        }
        RemoveBlock(c.type, c.block);
        return DM_OK;
    });
}

DMRESULT CDMBlockStore::DeleteRelationship(const CBlockInfo& block, const CSymbolInfo& symbol) {
    return WithTable(block, true, [&](Change& c) {
        DMSymbolEntry* entry = FindSymbol(symbol);
        // The symbol must really be a member; merely being known to the store through another
        // block is not enough. Columns 1 to 3 are all used below, hence the count test.
        if (entry == nullptr || c.columns.size() <= 3 ||
            std::find(c.block->members.begin(), c.block->members.end(), entry) == c.block->members.end()) {
            return DM_FAILED;
        }
        // Service and id are both needed to name a symbol, since the same id can occur under two
        // services.
        if (!c.table.DeleteRecords({{c.columns[1], DBF_EQUAL, DBF_BY_FIELD, c.block->GetBlockName()},
                                    {c.columns[2], DBF_EQUAL, DBF_BY_FIELD, symbol.symbol_id},
                                    {c.columns[3], DBF_EQUAL, DBF_BY_FIELD, ServiceText(symbol.service_id)}})) {
            return DM_FAILED;
        }
        Leave(*c.block, *entry);
        return DM_OK;
    });
}

// Empties the block but keeps it: the condition on a non-empty symbol spares the row AddBlock
// wrote, so the block is still there after a reload.
DMRESULT CDMBlockStore::DeleteBlockAllRelationship(const CBlockInfo& block) {
    return WithTable(block, true, [&](Change& c) {
        if (c.columns.size() <= 3 ||
            !c.table.DeleteRecords({{c.columns[1], DBF_EQUAL, DBF_BY_FIELD, c.block->GetBlockName()},
                                    {c.columns[2], DBF_NOT_EMPTY, DBF_BY_FIELD, std::string()}})) {
            return DM_FAILED;
        }
        // Each symbol drops the block before the member list is cleared, since that list is the
        // only way from the block to them.
        for (DMSymbolEntry* member : c.block->members) {
            std::erase(member->blocks, c.block);
        }
        c.block->members.clear();
        return DM_OK;
    });
}

// An empty block name is passed because only the type matters, so WithTable is told not to insist
// on a block and c.block goes unused.
DMRESULT CDMBlockStore::DeleteSymbolAllRelationships(const std::string& type, const CSymbolInfo& symbol) {
    return WithTable(CBlockInfo(type, std::string()), false, [&](Change& c) {
        DMSymbolEntry* entry = FindSymbol(symbol);
        if (entry == nullptr || c.columns.size() <= 3) {
            return DM_FAILED;
        }
        if (!c.table.DeleteRecords({{c.columns[2], DBF_EQUAL, DBF_BY_FIELD, symbol.symbol_id},
                                    {c.columns[3], DBF_EQUAL, DBF_BY_FIELD, ServiceText(symbol.service_id)}})) {
            return DM_FAILED;
        }
        // Leave erases from entry->blocks, so the loop walks a copy; iterating the original would
        // invalidate its iterators.
        const std::vector<CBlockInfo_ex*> blocks = entry->blocks;
        for (CBlockInfo_ex* b : blocks) {
            // Only this type's table was changed, so memberships in blocks of other types stay.
            if (b->GetBlockType() == c.type.type) {
                Leave(*b, *entry);
            }
        }
        return DM_OK;
    });
}
