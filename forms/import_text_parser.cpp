// The symbol text import's recognition.
#include "forms/internal/import_text_parser.h"

#include <cstring>

#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "platform/sys/codepage.h"
#include "util/utf_convert.h"

namespace {

constexpr uint8_t kImportServices[] = {26, 27};
constexpr size_t kCodeBytes = 6;
constexpr size_t kKeyBytes = 4;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool SixDigits(std::string_view text, uint32_t& value) {
    value = 0;
    for (size_t i = 0; i < kCodeBytes; ++i) {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return true;
}

uint32_t KeyOf(std::string_view text) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

bool IsGbkLead(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool IsGbkTrail(unsigned char c) {
    return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

bool HasHighByte(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

}  // namespace

void CQVImportTextTables::AddService(uint8_t service, const std::vector<std::string>& ids,
                                     const std::vector<std::string>& names, const std::vector<bool>& isIndex) {
    if (ids.size() != names.size())
        return;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i < isIndex.size() && isIndex[i])
            continue;
        const auto symbol = static_cast<uint32_t>(m_symbols.size());
        m_symbols.emplace_back(service, ids[i]);
        uint32_t value = 0;
        if (ids[i].size() == kCodeBytes && SixDigits(ids[i], value))
            m_codes[value] = symbol;
        const std::string& name = names[i];
        if (name.size() < kKeyBytes)
            continue;
        auto [head, fresh] = m_nameHeads.try_emplace(KeyOf(name), -1);
        m_names.push_back({name.substr(kKeyBytes), symbol, head->second});
        head->second = static_cast<int32_t>(m_names.size() - 1);
    }
}

void CQVImportTextTables::AddMarketDataServices() {
    for (uint8_t service : kImportServices) {
        std::vector<std::string> ids, names;
        if (!DM_bGetSymbolIDTable(ids, names, service, "") || ids.size() != names.size())
            continue;
        std::vector<bool> isIndex(ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            isIndex[i] = DM_bSymbolIsIndex(service, ids[i]);
        AddService(service, ids, names, isIndex);
    }
}

bool CQVImportTextTables::FindCode(std::string_view six, uint32_t& symbol) const {
    uint32_t value = 0;
    if (!SixDigits(six, value))
        return false;
    const auto it = m_codes.find(value);
    if (it == m_codes.end())
        return false;
    symbol = it->second;
    return true;
}

bool CQVImportTextTables::FindName(std::string_view text, uint32_t& symbol, size_t& length) const {
    const auto it = m_nameHeads.find(KeyOf(text));
    if (it == m_nameHeads.end())
        return false;
    const std::string_view after = text.substr(kKeyBytes);
    for (int32_t e = it->second; e >= 0; e = m_names[static_cast<size_t>(e)].next) {
        const NameEntry& entry = m_names[static_cast<size_t>(e)];
        if (entry.rest.size() <= after.size() && std::memcmp(entry.rest.data(), after.data(), entry.rest.size()) == 0) {
            symbol = entry.symbol;
            length = kKeyBytes + entry.rest.size();
            return true;
        }
    }
    return false;
}

std::vector<CSymbolInfo> CQVImportTextTables::Parse(std::string_view text) const {
    std::vector<CSymbolInfo> found;
    size_t i = 0;
    while (i < text.size()) {
        const size_t left = text.size() - i;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0 || left < 3)
            break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        uint32_t symbol = 0;
        size_t length = 0;
        if (left >= kCodeBytes && FindCode(text.substr(i, kCodeBytes), symbol)) {
            found.push_back(m_symbols[symbol]);
            i += kCodeBytes;
            continue;
        }
        // A name may end the text: four bytes are enough to try one.
        if (left >= kKeyBytes && FindName(text.substr(i), symbol, length)) {
            found.push_back(m_symbols[symbol]);
            i += length;
            continue;
        }
        i += c >= 0x80 ? 2 : 1;
    }
    return found;
}

std::string ImportTextAsGbk(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::u16string wide;
    if (HasHighByte(bytes) && QV_Utf8ToUtf16Strict(bytes, wide) == QVUtfResult::ok)
        return qvp::Utf16ToGbk(wide);
    std::string text(bytes);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            continue;
        if (IsGbkLead(c) && i + 1 < text.size() && IsGbkTrail(static_cast<unsigned char>(text[i + 1])))
            ++i;
        else
            text[i] = '?';
    }
    return text;
}
