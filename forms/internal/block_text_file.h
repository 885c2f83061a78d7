// Block text files (extension SBS): "service-id" entries, one a line as written, no header. The
// user-block manager imports and exports them; the files come from outside, so reading is
// bounded and skips what it cannot take. UI thread only (no shared state).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/symbol_info.h"

// Larger files are refused whole: a block of every listed symbol stays far below it.
inline constexpr size_t kBlockTextFileMaxBytes = 4u << 20;

struct BlockTextReadResult {
    std::vector<CSymbolInfo> symbols;  // in file order, repeats kept
    int skipped = 0;                   // lines with text that did not read as an entry
};

// Entries separated by blanks, any number on a line: the service in decimal (0 to 255), '-', the
// id up to the next blank (one to nine bytes). A line's text that is no entry skips the rest of
// that line (counted once). CRLF and LF line ends read alike.
BlockTextReadResult ParseBlockText(std::string_view bytes);
// One "%d-%s" line per symbol, each ended by CR LF as the files have always been written.
std::string FormatBlockText(const std::vector<CSymbolInfo>& symbols);

// False (logged) when the file cannot be opened or read or is over the bound.
bool ReadBlockTextFile(const std::string& path, BlockTextReadResult& out);
// Replaces the file atomically: a failed write leaves the old one whole.
bool WriteBlockTextFile(const std::string& path, const std::vector<CSymbolInfo>& symbols);

// Reads a whole outside file of at most maxBytes; false (logged) when it cannot or is larger.
bool ReadBoundedFile(const std::string& path, size_t maxBytes, std::string& out);
