// Finds the six-digit codes and the names of A-share symbols in free text, in text order. The
// tables are built per parse from the two A-share markets (or from rows a caller gives) and
// the text is outside input: any bytes are taken. UI thread only (no shared state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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
    // Open addressing over 32-bit keys: filled once a parse, so no node an entry.
    class FlatIndex {
    public:
        void Reserve(size_t count);
        // The value of a key, -1 when absent.
        int32_t Find(uint32_t key) const;
        // Values are not negative.
        void Set(uint32_t key, int32_t value);

    private:
        struct Slot {
            uint32_t key = 0;
            int32_t value = -1;  // -1: free
        };
        size_t SlotOf(uint32_t key) const;
        std::vector<Slot> m_slots;
        size_t m_used = 0;
    };
    struct NameEntry {
        uint32_t restAt, restLength;  // the name's bytes after its first four, in m_rests
        uint32_t symbol;              // into m_symbols
        int32_t next;                 // next entry of the same key (earlier rows), -1 at the end
    };
    bool FindCode(std::string_view six, uint32_t& symbol) const;
    bool FindName(std::string_view text, uint32_t& symbol, size_t& length) const;

    std::vector<CSymbolInfo> m_symbols;
    FlatIndex m_codes;  // code value -> symbol
    std::vector<uint64_t> m_codeBits;  // one bit a code value: most digit runs are no code
    std::vector<NameEntry> m_names;
    std::string m_rests;
    FlatIndex m_nameHeads;  // first four name bytes -> newest entry
    std::vector<uint64_t> m_nameBits;  // a filter of name keys: most text positions stop here
};

// Text as the import takes it: cut at a zero byte; valid UTF-8 holding bytes above 0x7F becomes
// GBK; otherwise bytes that are not GBK become '?'.
std::string ImportTextAsGbk(std::string_view bytes);
