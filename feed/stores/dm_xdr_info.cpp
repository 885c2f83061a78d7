// Ex-rights files: stock.xdr (20-byte binary records of the market) and gstock.gd (text lines of
// both exchanges, "code.EX|date|shares|cash|").
#include "feed/stores/dm_xdr_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/folders.h"
#include "base/le_bytes.h"
#include "feed/stores/dm_log.h"
#include "platform/sys/path.h"

namespace {

// Fills a map from symbol code to ex-rights records out of two sources, a binary file of the
// market and a text file shared between markets. Both loaders reach a record through
// xdr_record_of_date, so entries of one code and date meet in one record: the binary file feeds
// its cash, share and price fields, the text file its two extra fields. bLoadXdrFile clears the
// map, runs both loaders and sorts last, because the loaders append in file order. Lookups then
// hand out pointers into the map, which the next load invalidates.
struct XdrFileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using XdrFile = std::unique_ptr<FILE, XdrFileCloser>;

// Searches linearly, since the records are not sorted yet while loading, and appends a new one
// when no date matches. The returned reference points into the vector, so it must be used before
// the next append to the same code.
XdrData& xdr_record_of_date(std::vector<XdrData>& records, const qvb::xdate& date, bool& found) {
    for (XdrData& r : records) {
        if (r.date == date) {
            found = true;
            return r;
        }
    }
    found = false;
    XdrData fresh;
    fresh.date = date;
    records.push_back(fresh);
    return records.back();
}

// Upper or lower case is accepted: "sh" matches services 14 and 27, "sz" matches 8 and 26. A
// suffix that is not two characters long, or any other pair, belongs to no service.
bool xdr_exchange_holds(const std::string& exchange, uint8_t service) {
    if (exchange.size() != 2) {
        return false;
    }
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(exchange[0])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(exchange[1])));
    if (a == 'S' && b == 'H') {
        return service == 14 || service == 27;
    }
    if (a == 'S' && b == 'Z') {
        return service == 8 || service == 26;
    }
    return false;
}

}  // namespace

bool CVrekXdrInfo::bLoadXdrFile() {
    m_records.clear();
    // Each result is stored first; with both calls joined by && a missing stock.xdr would keep
    // gstock.gd from being read.
    const bool stock = bLoadStockXdr(qvp::ResolvePath(qvCombinePath(qvGetDBPath(m_service), "stock.xdr")));
    const bool gstock = bLoadGStock(qvp::ResolvePath(qvCombinePath(qvGetDBPath(0), "gstock.gd")));
    for (auto& entry : m_records) {
        std::stable_sort(entry.second.begin(), entry.second.end(),
                         [](const XdrData& a, const XdrData& b) { return a.date < b.date; });
    }
    return stock && gstock;
}

// A non-null result has at least one record, because an entry is created only when a record is put
// into it.
const std::vector<XdrData>* CVrekXdrInfo::FindXdrData(const std::string& code) const {
    auto it = m_records.find(code);
    return it != m_records.end() ? &it->second : nullptr;
}

bool CVrekXdrInfo::bLoadStockXdr(const std::string& path) {
    XdrFile file(path.empty() ? nullptr : std::fopen(qvp::OsName(path).c_str(), "rb"));
    if (!file) {
        return false;
    }
    uint8_t rec[20];
    // A shorter remainder at the end of the file ends the loop and is dropped.
    while (std::fread(rec, 1, sizeof rec, file.get()) == sizeof rec) {
        char code[16];
        // Pads to six digits, so number 1 becomes "000001". The text file's code must have the
        // same form for both sources to share an entry.
        std::snprintf(code, sizeof code, "%06u", qvb::le_get32(rec));
        const qvb::xdate date(qvb::le_get32(rec + 4));
        // Values are stored in thousandths: 500 becomes 0.5. Cash and price are signed 32-bit, the
        // two share counts unsigned 16-bit, so a share value reaches at most 65.535.
        const double cash = static_cast<int32_t>(qvb::le_get32(rec + 8)) / 1000.0;
        const double sharesA = qvb::le_get16(rec + 12) / 1000.0;
        const double sharesB = qvb::le_get16(rec + 14) / 1000.0;
        const double price = static_cast<int32_t>(qvb::le_get32(rec + 16)) / 1000.0;
        bool found = false;
        XdrData& r = xdr_record_of_date(m_records[code], date, found);
        r.cashPerShare += static_cast<float>(cash);
        r.sharesPerShareA += static_cast<float>(sharesA);
        r.sharesPerShareB += static_cast<float>(sharesB);
        // The price of new shares is replaced, not added: a second issue of one day repeats it.
        r.pricePerNewShare = static_cast<float>(price);
    }
    return true;
}

// code and out are written only after every check has passed, so a refused line leaves them as
// they were. For service 14, a line with code 600000.SH, shares 300 and cash 500 gives code
// "600000", 0.3 shares and 0.5 cash.
bool CVrekXdrInfo::bParseGStockLine(const std::string& line, uint8_t service, std::string& code, XdrData& out) {
    if (line.empty() || line[0] == '#') {
        return false;
    }
    std::string fields[4];
    size_t start = 0;
    for (std::string& field : fields) {
        const size_t bar = line.find('|', start);
        if (bar == std::string::npos) {
            return false;  // every field, the last one included, must end with '|'
        }
        field = line.substr(start, bar - start);
        start = bar + 1;
    }
    // The suffix starts after the first dot, so a second dot makes it fail the two-character test;
    // a dot at position 0 would mean an empty code.
    const size_t dot = fields[0].find('.');
    if (dot == std::string::npos || dot == 0 || !xdr_exchange_holds(fields[0].substr(dot + 1), service)) {
        return false;
    }
    qvb::xdate date;
    if (fields[1].empty() || !date.set_date(fields[1])) {
        return false;
    }
    code = fields[0].substr(0, dot);
    out = XdrData{};
    out.date = date;
    // atof turns text that is no number into 0, so such a field counts as zero and does not reject
    // the line.
    out.extraSharesPerShare = static_cast<float>(std::atof(fields[2].c_str()) / 1000.0);
    out.extraCashPerShare = static_cast<float>(std::atof(fields[3].c_str()) / 1000.0);
    return true;
}

bool CVrekXdrInfo::bLoadGStock(const std::string& path) {
    XdrFile file(path.empty() ? nullptr : std::fopen(qvp::OsName(path).c_str(), "r"));
    if (!file) {
        return false;
    }
    std::string line;
    int c = 0;
    do {
        // Kept as int so that EOF stays distinct from a byte of value 0xFF.
        c = std::fgetc(file.get());
        if (c != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // Where text mode does not translate CRLF, the carriage return is still at the end of the
        // line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::string code;
        XdrData parsed;
        // EOF also comes through here, so a last line without a newline is still parsed; after a
        // final newline the line is empty and is refused.
        if (bParseGStockLine(line, m_service, code, parsed)) {
            bool found = false;
            XdrData& r = xdr_record_of_date(m_records[code], parsed.date, found);
            r.extraSharesPerShare += parsed.extraSharesPerShare;
            r.extraCashPerShare += parsed.extraCashPerShare;
        }
        line.clear();
    } while (c != EOF);
    return true;
}
