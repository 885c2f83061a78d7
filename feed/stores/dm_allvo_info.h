// CAllvoInfo: the share-capital records of allvo.dat, loaded by the module's initialisation and
// looked up by symbol from any thread. Owned by the data module.
#pragma once

#include <cstdint>
#include <shared_mutex>
#include <vector>

#include "base/symbol_info.h"
#include "feed/feed_export.h"
#include "ta_base_data.h"

class QV_FEED_API CAllvoInfo {
public:
    // One allvo.dat record as it lies in the file (13 bytes, little-endian).
    struct Record {
        int8_t flag;  // 1 for the markets 8 and 26, 0 for 14 and 27
        int32_t code;
        int32_t date;
        uint32_t value;  // x 100
    };

    CAllvoInfo() = default;
    virtual ~CAllvoInfo() = default;
    CAllvoInfo(const CAllvoInfo&) = delete;
    CAllvoInfo& operator=(const CAllvoInfo&) = delete;

    // Reads allvo.dat of the database root; false (and an empty table) when it cannot be opened.
    bool bLoadAllvoFile();
    // The symbol's records in date order. False for a market without share capital or a symbol
    // id that is not a number from 1 up; true, possibly with none, otherwise.
    bool bGetAllvoData(std::vector<AllvoData>& out, const CSymbolInfo& symbol) const;

private:
    mutable std::shared_mutex m_lock;  // guards m_records: a reload may meet lookups
    std::vector<Record> m_records;     // by flag, code, date
};
