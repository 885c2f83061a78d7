// Fuzz target for the outside texts the user-block manager reads: a block text file and a text
// to import symbols from. Neither reader may fault or stall; what they give must hold up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "forms/internal/block_text_file.h"
#include "forms/internal/import_text_parser.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "block_text check failed: %s\n", what);
        std::abort();
    }
}

const CQVImportTextTables& Tables() {
    static const CQVImportTextTables tables = [] {
        CQVImportTextTables t;
        t.AddService(26, {"000001", "000002", "399001"}, {"平安银行", "万科A", "深证成指"}, {false, false, true});
        t.AddService(27, {"600000", "601988", "601111"}, {"浦发银行", "中国银行", "中国"}, {false, false, false});
        return t;
    }();
    return tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const BlockTextReadResult read = ParseBlockText(bytes);
    for (const CSymbolInfo& s : read.symbols)
        check(!s.symbol_id.empty() && s.symbol_id.size() <= 9, "id of one to nine bytes");
    // An entry takes three bytes and a separator at least; a skipped line one byte.
    check(read.symbols.size() * 4 + static_cast<size_t>(read.skipped) <= size + 1, "entries bounded by the bytes");
    // What was read writes out and reads back the same.
    check(ParseBlockText(FormatBlockText(read.symbols)).symbols == read.symbols, "round trip");

    const std::string text = ImportTextAsGbk(bytes);
    check(text.size() <= 2 * size, "conversion bounded");
    check(Tables().Parse(text).size() <= text.size() / 4 + 1, "at most one symbol per four bytes");
    check(Tables().Parse(bytes).size() <= size / 4 + 1, "raw bytes too");
    return 0;
}
