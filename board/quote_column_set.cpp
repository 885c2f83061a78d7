// Column set strings of the quote board.
#include "board/quote_column_set.h"

#include <climits>
#include <cstdlib>

namespace {
// The leading decimal number of a text, 0 when there is none (strtoll saturates, atoi would overflow).
long long LeadingNumber(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}
}  // namespace

std::vector<tagQuoteColumnDef> ParseQuoteColumnSet(const std::string& set) {
    std::vector<tagQuoteColumnDef> columns;
    size_t start = 0;
    while (start <= set.size()) {
        size_t end = set.find(',', start);
        if (end == std::string::npos) end = set.size();
        const std::string piece = set.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        tagQuoteColumnDef column;
        const size_t colon = piece.find(':');
        column.item = static_cast<uint16_t>(LeadingNumber(piece.substr(0, colon)));
        if (colon != std::string::npos) {
            const long long width = LeadingNumber(piece.substr(colon + 1));
            column.width = static_cast<int>(width < INT_MIN ? INT_MIN : (width > INT_MAX ? INT_MAX : width));
        }
        column.format = column.item == 0 || column.item == 1018 ? 0 : 1;
        columns.push_back(column);
    }
    return columns;
}

std::string FormatQuoteColumnSet(const std::vector<tagQuoteColumnDef>& columns) {
    std::string set;
    for (const tagQuoteColumnDef& column : columns) {
        if (!set.empty()) set += ',';
        set += std::to_string(column.item) + ':' + std::to_string(column.width);
    }
    return set;
}

namespace {
// A search on character boundaries: a GBK trail byte may look like the start of another text.
bool ContainsGbk(const std::string& text, const std::string& part) {
    for (size_t i = 0; i + part.size() <= text.size();) {
        if (text.compare(i, part.size(), part) == 0) return true;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        i += c >= 0x81 && c <= 0xfe && i + 1 < text.size() ? 2 : 1;
    }
    return false;
}
}  // namespace

std::string DefaultQuoteColumnSetName(const std::string& caption) {
    return ContainsGbk(caption, "指数") ? "default_index" : "default_stock";
}
