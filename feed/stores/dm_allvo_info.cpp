// Share capital from allvo.dat: packed 13-byte records {flag, code, date, value x 100}.
#include "feed/stores/dm_allvo_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <tuple>

#include "base/folders.h"
#include "base/le_bytes.h"
#include "feed/stores/dm_log.h"
#include "platform/sys/path.h"

namespace {

// Loads share-capital records from a packed binary file into one sorted vector and answers lookups
// by symbol from it. Loading reads and sorts into a local vector, then swaps it in under the
// exclusive lock; a lookup maps the symbol's service to a flag, its id to a number, and walks the
// matching run under the shared lock. Both sides depend on this one ordering: sorting with another
// would break the binary search.
bool allvo_less(const CAllvoInfo::Record& a, const CAllvoInfo::Record& b) {
    return std::tie(a.flag, a.code, a.date) < std::tie(b.flag, b.code, b.date);
}

}  // namespace

bool CAllvoInfo::bLoadAllvoFile() {
    std::vector<Record> records;
    const std::string path = qvp::ResolvePath(qvCombinePath(qvGetDBPath(0), "allvo.dat"));
    FILE* file = path.empty() ? nullptr : std::fopen(qvp::OsName(path).c_str(), "rb");
    if (file == nullptr) {
        DMMainLog().Warn("Open allvo file failed - %s", path.c_str());
        std::unique_lock<std::shared_mutex> hold(m_lock);
        m_records.clear();
        return false;
    }
    // The length only sizes the reservation, e.g. 1300 bytes give 100 records; the seek back is
    // needed because reading starts at the file position.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long length = std::ftell(file);
        if (length > 0) {
            records.reserve(static_cast<size_t>(length) / 13);
        }
        std::fseek(file, 0, SEEK_SET);
    }
    uint8_t rec[13];
    // A short tail ends the loop and is dropped: 30 bytes yield two records and leave 4 unused.
    while (std::fread(rec, 1, sizeof rec, file) == sizeof rec) {
        records.push_back({static_cast<int8_t>(rec[0]), static_cast<int32_t>(qvb::le_get32(rec + 1)),
                           static_cast<int32_t>(qvb::le_get32(rec + 5)), qvb::le_get32(rec + 9)});
    }
    std::fclose(file);
    std::stable_sort(records.begin(), records.end(), allvo_less);
    DMMainLog().Debug("Load ALLVO file OK - Count:%d", static_cast<int>(records.size()));
    // The lock is taken only for the swap, so lookups continue during file reading. The old
    // records are freed after the lock is released, since hold is destroyed before records.
    std::unique_lock<std::shared_mutex> hold(m_lock);
    m_records.swap(records);
    return true;
}

bool CAllvoInfo::bGetAllvoData(std::vector<AllvoData>& out, const CSymbolInfo& symbol) const {
    out.clear();
    int8_t flag = 0;
    switch (symbol.service_id) {
        case 8:
        case 26:
            flag = 1;
            break;
        case 14:
        case 27:
            flag = 0;
            break;
        default:
            return false;
    }
    const long code = std::atol(symbol.symbol_id.c_str());
    if (code < 1) {
        return false;
    }
    // Date 0 sorts ahead of positive dates, so lower_bound lands on the symbol's earliest one.
    const Record key{flag, static_cast<int32_t>(code), 0, 0};
    std::shared_lock<std::shared_mutex> hold(m_lock);
    for (auto it = std::lower_bound(m_records.begin(), m_records.end(), key, allvo_less);
         it != m_records.end() && it->flag == flag && it->code == key.code; ++it) {
        AllvoData d;
        d.date = qvb::xdate(static_cast<uint32_t>(it->date));
        // A stored 12345 comes out as 123.45.
        d.value = static_cast<float>(it->value / 100.0);
        out.push_back(d);
    }
    return true;
}
