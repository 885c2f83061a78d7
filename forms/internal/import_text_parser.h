// Finds the six-digit codes and the names of A-share symbols in free text, in text order. The
// tables are built per parse from the two A-share markets (or from rows a caller gives) and
// the text is outside input: any bytes are taken. UI thread only (no shared state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/symbol_info.h"

// Larger text files are left unread.
inline constexpr size_t kImportTextMaxBytes = 4u << 20;

class CQVImportTextTables {
public:
    // One market's rows; indexes are left out. Only all-digit six-byte ids are codes; names of at
    // least four bytes are found by name. A later row with the same code wins.
    void AddService(uint8_t service, const std::vector<std::string>& ids, const std::vector<std::string>& names,
                    const std::vector<bool>& isIndex);
    // The markets 26 and 27 as the market-data module has them; a market whose table cannot be
    // read, or whose ids and names do not pair up, adds nothing.
    void AddMarketDataServices();

    // Every symbol found, duplicates included. Text ends at a zero byte.
    std::vector<CSymbolInfo> Parse(std::string_view text) const;

private:
    struct NameEntry {
        std::string rest;  // the name's bytes after its first four
        uint32_t symbol;   // into m_symbols
        int32_t next;      // next entry of the same key (earlier rows), -1 at the end
    };
    bool FindCode(std::string_view six, uint32_t& symbol) const;
    bool FindName(std::string_view text, uint32_t& symbol, size_t& length) const;

    std::vector<CSymbolInfo> m_symbols;
    std::unordered_map<uint32_t, uint32_t> m_codes;     // code value -> symbol
    std::vector<NameEntry> m_names;
    std::unordered_map<uint32_t, int32_t> m_nameHeads;  // first four name bytes -> newest entry
};

// Text as the import takes it: cut at a zero byte; valid UTF-8 holding bytes above 0x7F becomes
// GBK; otherwise bytes that are not GBK become '?'.
std::string ImportTextAsGbk(std::string_view bytes);
