// The symbol text import's recognition.
#include "forms/internal/import_text_parser.h"

#include <algorithm>
#include <cstring>

#include "feed/dm_market_api.h"
#include "feed/dm_memory_api.h"
#include "platform/sys/codepage.h"
#include "platform/sys/thread_annotations.h"
#include "util/utf_convert.h"

namespace {

constexpr uint8_t kImportServices[] = {26, 27};
constexpr size_t kCodeBytes = 6;
constexpr size_t kKeyBytes = 4;
constexpr uint32_t kCodeValues = 1000000;
constexpr unsigned kNameBitsLog2 = 20;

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

// A name key's bit in the filter that most text positions stop at.
uint32_t KeyBit(uint32_t key) {
    return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kNameBitsLog2));
}

bool TestBit(const std::vector<uint64_t>& bits, uint32_t bit) {
    return bits[bit / 64] >> (bit % 64) & 1;
}

void SetBit(std::vector<uint64_t>& bits, uint32_t bit) {
    bits[bit / 64] |= uint64_t{1} << (bit % 64);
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

// Open addressing over 32-bit keys: filled once a parse, so no node an entry.
class FlatIndex {
public:
    // Forgets every key and keeps the slots.
    void Clear() {
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_used = 0;
    }

    void Reserve(size_t count) {
        // At most three quarters full: short probes in little memory.
        size_t size = 16;
        while (size * 3 < count * 4)
            size *= 2;
        if (size <= m_slots.size())
            return;
        std::vector<Slot> old(size);
        old.swap(m_slots);
        m_used = 0;
        for (const Slot& slot : old)
            if (slot.value >= 0)
                Set(slot.key, slot.value);
    }

    // The value of a key, -1 when absent.
    int32_t Find(uint32_t key) const {
        if (m_slots.empty())
            return -1;
        for (size_t i = SlotOf(key);; i = (i + 1) & (m_slots.size() - 1)) {
            const Slot& slot = m_slots[i];
            if (slot.value < 0 || slot.key == key)
                return slot.value;
        }
    }

    // Values are not negative.
    void Set(uint32_t key, int32_t value) {
        Reserve(m_used + 1);
        size_t i = SlotOf(key);
        while (m_slots[i].value >= 0 && m_slots[i].key != key)
            i = (i + 1) & (m_slots.size() - 1);
        if (m_slots[i].value < 0)
            ++m_used;
        m_slots[i] = Slot{key, value};
    }

private:
    struct Slot {
        uint32_t key = 0;
        int32_t value = -1;  // -1: free
    };
    size_t SlotOf(uint32_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (m_slots.size() - 1);
    }
    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// A symbol as the tables keep it: its id's bytes in the id pool.
struct SymbolRow {
    uint32_t idAt, idLength;
    uint8_t service;
};

struct NameEntry {
    uint32_t restAt, restLength;  // the name's bytes after its first four, in rests
    uint32_t symbol;              // into symbols
    int32_t next;                 // next entry of the same key (earlier rows), -1 at the end
};

}  // namespace

struct CQVImportTextTables::Work {
    std::vector<SymbolRow> symbols;
    std::string ids;  // the id pool
    FlatIndex codes;  // code value -> symbol
    std::vector<uint64_t> codeBits;  // one bit a code value: most digit runs are no code
    std::vector<NameEntry> names;
    std::string rests;
    FlatIndex nameHeads;  // first four name bytes -> newest entry
    std::vector<uint64_t> nameBits;  // a filter of name keys: most text positions stop here
    std::vector<uint32_t> found;  // Parse's scratch: symbols by index, copied once their number is known

    // Empty tables that keep every buffer's capacity.
    void Clear() {
        symbols.clear();
        ids.clear();
        codes.Clear();
        codeBits.assign((kCodeValues + 63) / 64, 0);
        names.clear();
        rests.clear();
        nameHeads.Clear();
        nameBits.assign((size_t{1} << kNameBitsLog2) / 64, 0);
        found.clear();
    }
};

namespace {

// The last tables' memory, for the next: an import builds tables as large as the last one's, and
// on fresh pages building them costs more than the whole parse.
struct SpareWork {
    qvp::CheckedMutex lock;
    std::unique_ptr<CQVImportTextTables::Work> work GUARDED_BY(lock);
};

SpareWork& Spare() {
    static SpareWork spare;
    return spare;
}

}  // namespace

CQVImportTextTables::CQVImportTextTables() {
    SpareWork& spare = Spare();
    {
        qvp::ScopedLock hold(spare.lock);
        m_work = std::move(spare.work);
    }
    if (!m_work)
        m_work = std::make_unique<Work>();
    m_work->Clear();
}

CQVImportTextTables::~CQVImportTextTables() {
    if (!m_work)
        return;
    SpareWork& spare = Spare();
    qvp::ScopedLock hold(spare.lock);
    if (!spare.work)
        spare.work = std::move(m_work);
}

CQVImportTextTables::CQVImportTextTables(CQVImportTextTables&& other) noexcept = default;
CQVImportTextTables& CQVImportTextTables::operator=(CQVImportTextTables&& other) noexcept = default;

void CQVImportTextTables::AddService(uint8_t service, const std::vector<std::string>& ids,
                                     const std::vector<std::string>& names, const std::vector<bool>& isIndex) {
    if (ids.size() != names.size())
        return;
    Work& w = *m_work;
    const size_t rows = w.symbols.size() + ids.size();
    w.symbols.reserve(rows);
    w.names.reserve(rows);
    w.codes.Reserve(rows);
    w.nameHeads.Reserve(rows);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i < isIndex.size() && isIndex[i])
            continue;
        const auto symbol = static_cast<uint32_t>(w.symbols.size());
        const std::string& id = ids[i];
        w.symbols.push_back({static_cast<uint32_t>(w.ids.size()), static_cast<uint32_t>(id.size()), service});
        w.ids += id;
        uint32_t value = 0;
        if (id.size() == kCodeBytes && SixDigits(id, value)) {
            w.codes.Set(value, static_cast<int32_t>(symbol));
            SetBit(w.codeBits, value);
        }
        const std::string& name = names[i];
        if (name.size() < kKeyBytes)
            continue;
        const uint32_t key = KeyOf(name);
        SetBit(w.nameBits, KeyBit(key));
        w.names.push_back({static_cast<uint32_t>(w.rests.size()), static_cast<uint32_t>(name.size() - kKeyBytes),
                           symbol, w.nameHeads.Find(key)});
        w.rests.append(name, kKeyBytes);
        w.nameHeads.Set(key, static_cast<int32_t>(w.names.size() - 1));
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
    if (!SixDigits(six, value) || !TestBit(m_work->codeBits, value))
        return false;
    const int32_t found = m_work->codes.Find(value);
    if (found < 0)
        return false;
    symbol = static_cast<uint32_t>(found);
    return true;
}

bool CQVImportTextTables::FindName(std::string_view text, uint32_t& symbol, size_t& length) const {
    const Work& w = *m_work;
    const uint32_t key = KeyOf(text);
    if (!TestBit(w.nameBits, KeyBit(key)))
        return false;
    const std::string_view after = text.substr(kKeyBytes);
    for (int32_t e = w.nameHeads.Find(key); e >= 0; e = w.names[static_cast<size_t>(e)].next) {
        const NameEntry& entry = w.names[static_cast<size_t>(e)];
        if (entry.restLength <= after.size() &&
            std::memcmp(w.rests.data() + entry.restAt, after.data(), entry.restLength) == 0) {
            symbol = entry.symbol;
            length = kKeyBytes + entry.restLength;
            return true;
        }
    }
    return false;
}

std::vector<CSymbolInfo> CQVImportTextTables::Parse(std::string_view text) const {
    std::vector<uint32_t>& found = m_work->found;
    found.clear();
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
        if (left >= kCodeBytes && IsDigit(text[i]) && FindCode(text.substr(i, kCodeBytes), symbol)) {
            found.push_back(symbol);
            i += kCodeBytes;
            continue;
        }
        // Names are tried only where a code could stand: a short name right at the end is left.
        if (left >= kCodeBytes && FindName(text.substr(i), symbol, length)) {
            found.push_back(symbol);
            i += length;
            continue;
        }
        i += c >= 0x80 ? 2 : 1;
    }
    std::vector<CSymbolInfo> symbols;
    symbols.reserve(found.size());
    for (uint32_t symbol : found) {
        const SymbolRow& row = m_work->symbols[symbol];
        symbols.emplace_back(row.service, std::string(m_work->ids, row.idAt, row.idLength));
    }
    return symbols;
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
