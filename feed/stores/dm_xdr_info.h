// CVrekXdrInfo: the ex-rights records of one market, read from the market's stock.xdr and the
// shared gstock.gd, kept per symbol code in date order. Owned by its market; every call is made
// under the market's ex-rights lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "feed/feed_export.h"
#include "ta_base_data.h"

class QV_FEED_API CVrekXdrInfo {
public:
    explicit CVrekXdrInfo(uint8_t service) : m_service(service) {}
    virtual ~CVrekXdrInfo() = default;
    CVrekXdrInfo(const CVrekXdrInfo&) = delete;
    CVrekXdrInfo& operator=(const CVrekXdrInfo&) = delete;

    // Reloads both files; true only when both could be opened (a missing one leaves its part
    // empty). Two records of one code and date are added up.
    bool bLoadXdrFile();
    // The symbol's records in date order, or null. Valid until the next load.
    const std::vector<XdrData>* FindXdrData(const std::string& code) const;

    // One gstock.gd line: true when it holds a record for a market of `service`.
    static bool bParseGStockLine(const std::string& line, uint8_t service, std::string& code, XdrData& out);

private:
    bool bLoadStockXdr(const std::string& path);
    bool bLoadGStock(const std::string& path);

    uint8_t m_service;
    std::map<std::string, std::vector<XdrData>> m_records;
};
