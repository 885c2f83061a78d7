// Finds the six-digit codes and the names of A-share symbols in free text, in text order. The
// tables are built per parse from the two A-share markets (or from rows a caller gives) and
// the text is outside input: any bytes are taken. One tables object belongs to one thread at a
// time (Parse uses its scratch memory); separate objects may live on separate threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/symbol_info.h"

// Larger text files are left unread.
inline constexpr size_t kImportTextMaxBytes = 4u << 20;

class CQVImportTextTables {
public:
    CQVImportTextTables();
    ~CQVImportTextTables();
    CQVImportTextTables(CQVImportTextTables&& other) noexcept;
    CQVImportTextTables& operator=(CQVImportTextTables&& other) noexcept;

    // One market's rows; indexes are left out. Only all-digit six-byte ids are codes; names of at
    // least four bytes are found by name. A later row with the same code wins.
    void AddService(uint8_t service, const std::vector<std::string>& ids, const std::vector<std::string>& names,
                    const std::vector<bool>& isIndex);
    // The markets 26 and 27 as the market-data module has them; a market whose table cannot be
    // read, or whose ids and names do not pair up, adds nothing.
    void AddMarketDataServices();

    // Every symbol found, duplicates included. Text ends at a zero byte; nothing is found in the
    // last five bytes but a name that starts before them.
    std::vector<CSymbolInfo> Parse(std::string_view text) const;

    // The tables' memory, kept for the next tables made after these are gone (import_text_parser.cpp).
    struct Work;

private:
    bool FindCode(std::string_view six, uint32_t& symbol) const;
    bool FindName(std::string_view text, uint32_t& symbol, size_t& length) const;

    std::unique_ptr<Work> m_work;  // never null but after a move
};

// Text as the import takes it: cut at a zero byte; valid UTF-8 holding bytes above 0x7F becomes
// GBK; otherwise bytes that are not GBK become '?'.
std::string ImportTextAsGbk(std::string_view bytes);
