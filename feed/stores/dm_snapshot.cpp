// A market's quote snapshots: the active records of its symbols' memories in mem.dat and
// mem_mi.dat, saved when the market closes and at shutdown, loaded when the market starts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "base/fields_info.h"
#include "base/folders.h"
#include "base/rsfile.h"
#include "feed/stores/dm_intraday_files.h"
#include "feed/stores/dm_log.h"
#include "feed/stores/dm_market.h"
#include "feed/stores/dm_memory.h"
#include "platform/sys/path.h"

namespace {

// Saves a market's active memory records to disk, reads them back and deletes them. Saving goes
// through the symbols in the order bGetSymbolID gives and appends one record for each symbol that
// already has a memory, with the symbol id stored in the record. Index symbols go to the second
// file and the others to the first, each with its own layout. The three operations share
// m_snapshotLock, so they do not overlap on the files.
constexpr uint16_t kSnapshotSymbolItem = 1018;
const char* const kSnapshotFiles[2] = {"mem.dat", "mem_mi.dat"};

std::string dm_snapshot_path(uint8_t service, const char* name) {
    const std::string folder = qvGetMemoryPath(service);
    return folder.empty() ? std::string() : qvp::ResolvePath(qvCombinePath(folder, name));
}

// One snapshot file being written: its layout (the active layout and the symbol id) and, once
// its first symbol came, the open file.
struct DMSnapshotOut {
    std::vector<qvb::fieldinfo> table;
    // Points into table, so table must not change once this is set.
    const qvb::fieldinfo* symbolField = nullptr;
    uint16_t recordSize = 0;
    qvb::rsfile file;
};

bool dm_snapshot_layout(const CRecordInfo& active, DMSnapshotOut& out) {
    CRecordInfo layout(active);
    CItemInfo info{};
    // The save copies the active bytes to the front of the record, so an added id field has to lie
    // after the active fields.
    if (!layout.GetItemInfoByItemno(kSnapshotSymbolItem, info) && !layout.AppendItem(kSnapshotSymbolItem)) {
        return false;
    }
    out.table = DMFieldTable(layout);
    out.recordSize = layout.GetTotalBytes();
    for (const qvb::fieldinfo& f : out.table) {
        if (f.itemno == kSnapshotSymbolItem) {
            out.symbolField = &f;
        }
    }
    return out.symbolField != nullptr;
}

}  // namespace

DMRESULT CDMMarket::dmLoadMemoryFile() {
    qvb::ScopedLock hold(m_snapshotLock);
    for (const char* name : kSnapshotFiles) {
        if (bLoadMemoryRecords(dm_snapshot_path(m_serviceId, name), &CDMMemory::vLoadActiveRecord)) {
            DMMainLog().Debug("[%02X]Load memory file %s ok", m_serviceId, name);
        }
    }
    // A file that does not load is not reported as an error; the caller gets DM_OK either way.
    return DM_OK;
}

DMRESULT CDMMarket::dmSaveMemoryFile() {
    qvb::ScopedLock hold(m_snapshotLock);
    DMSnapshotOut outs[2];
    const bool usable[2] = {dm_snapshot_layout(m_layouts[DML_ACTIVEMEMORY], outs[0]),
                            dm_snapshot_layout(m_layouts[DML_ACTIVEMEMORY_MI], outs[1])};
    std::vector<std::string> order;
    bGetSymbolID(order);
    DMRESULT result = DM_OK;
    std::vector<uint8_t> record;
    for (const std::string& id : order) {
        qvb::ref_ptr<CDMSymbol> symbol;
        qvb::ref_ptr<CDMMemory> memory;
        if (dmGetSymbol(id, symbol) != DM_OK || symbol->dmGetMemory(memory, true) != DM_OK || !memory) {
            continue;
        }
        const int kind = symbol->IsIndex() ? 1 : 0;
        // A layout that could not be built leaves out its own kind of symbol; the other file is
        // still written.
        if (!usable[kind]) {
            continue;
        }
        DMSnapshotOut& out = outs[kind];
        // Created at the first record of its kind, so a kind with no memories leaves the file on
        // disk untouched.
        if (!out.file.isopened()) {
            const std::string path = dm_snapshot_path(m_serviceId, kSnapshotFiles[kind]);
            if (path.empty() || !out.file.create(path.c_str(), static_cast<uint16_t>(out.table.size()),
                                                 out.table.data(), 0)) {
                DMMainLog().Error("[%02X]Create memory file %s failed", m_serviceId, kSnapshotFiles[kind]);
                result = DM_FAILED;
                break;
            }
        }
        qvb::bbdata_t active;
        memory->GetActiveRecord(active);
        // Zero fill covers a short active record: 80 active bytes in a 100-byte record leave 20
        // zeros. A longer one is cut to the record size.
        record.assign(out.recordSize, 0);
        if (active.get_len() > 0) {
            std::memcpy(record.data(), active.get_ptr(), std::min<size_t>(active.get_len(), record.size()));
        }
        // Comes after the copy, because the active layout may already hold the id field and the
        // copied bytes would overwrite it.
        F_WriteRecordItem(*out.symbolField, symbol->GetPriceDigits(), record.data(), id);
        out.file.begin_append();
        std::memcpy(out.file.get_record(), record.data(), record.size());
        if (!out.file.flush()) {
            DMMainLog().Error("[%02X]Write memory file %s failed", m_serviceId, kSnapshotFiles[kind]);
            result = DM_FAILED;
            break;
        }
    }
    for (DMSnapshotOut& out : outs) {
        out.file.close();
    }
    return result;
}

DMRESULT CDMMarket::dmDeleteMemoryFile() {
    qvb::ScopedLock hold(m_snapshotLock);
    for (const char* name : kSnapshotFiles) {
        const std::string path = dm_snapshot_path(m_serviceId, name);
        if (!path.empty()) {
            std::remove(qvp::OsName(path).c_str());
        }
    }
    return DM_OK;
}
