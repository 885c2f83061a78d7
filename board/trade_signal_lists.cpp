// The trade-signal lists.
#include "board/trade_signal_lists.h"

#include <algorithm>
#include <cstring>

// Sorts trade-signal records into four lists and supplies the helpers that compare, price and key
// them. Distribute passes each record through three steps: correct the copies already listed, drop
// a pick with an exit from the held list, then add it where its dates place it. SameTradeSignal
// decides identity throughout and ignores the exit, which lets a later record with an exit find
// its earlier copy.
bool SameTradeSignal(const _tag_TradeSignal& a, const _tag_TradeSignal& b) {
    return a.service_id == b.service_id && a.kind == b.kind && a.date == b.date &&
           std::strncmp(a.symbol_id, b.symbol_id, sizeof a.symbol_id) == 0;
}

// The field may fill up without a terminator, so its length is bounded. Comparing lengths first
// keeps a code from matching a longer one that it begins.
bool IsTradeSignalOf(const _tag_TradeSignal& s, const CSymbolInfo& symbol) {
    const size_t length = strnlen(s.symbol_id, sizeof s.symbol_id);
    return s.service_id == symbol.service_id && length == symbol.symbol_id.size() &&
           std::memcmp(s.symbol_id, symbol.symbol_id.data(), length) == 0;
}

std::string TradeSignalCode(const _tag_TradeSignal& s) {
    return std::string(s.symbol_id, strnlen(s.symbol_id, sizeof s.symbol_id));
}

CSymbolInfo TradeSignalSymbol(const _tag_TradeSignal& s) {
    return CSymbolInfo(s.service_id, TradeSignalCode(s));
}

std::optional<double> TradeSignalReturn(const _tag_TradeSignal& s, double price) {
    const double entry = s.price;
    if (entry == 0)
        return std::nullopt;
    // Entry 10 and price 11 give 10 percent; with an exit at 12 the result is 20, whatever the
    // price.
    const double to = s.close_date < 1 ? price : static_cast<double>(s.close_price);
    return (to - entry) / entry * 100;
}

uintptr_t TradeRowKey(uint8_t kind, size_t index) {
    static_assert(sizeof(uintptr_t) >= 8, "the key holds the kind above a 32-bit index");
    // Kind 3 and index 5 give 0x300000005; TradeRowIndex gets the 5 back by keeping the low 32
    // bits.
    return (static_cast<uintptr_t>(kind) << 32) | static_cast<uint32_t>(index);
}

size_t TradeRowIndex(uintptr_t key) {
    return static_cast<uint32_t>(key);
}

void CTradeSignalLists::NoteSymbol(const _tag_TradeSignal& s) {
    const CSymbolInfo symbol = TradeSignalSymbol(s);
    if (std::find(m_symbols.begin(), m_symbols.end(), symbol) == m_symbols.end())
        m_symbols.push_back(symbol);
}

bool CTradeSignalLists::AddUnlessListed(int list, const _tag_TradeSignal& s) {
    List& l = m_lists[static_cast<size_t>(list)];
    if (std::any_of(l.begin(), l.end(), [&](const _tag_TradeSignal& x) { return SameTradeSignal(x, s); }))
        return false;
    l.push_back(s);
    NoteSymbol(s);
    return true;
}

unsigned CTradeSignalLists::Distribute(const std::vector<_tag_TradeSignal>& signals, uint32_t market_date) {
    unsigned changed = 0;
    for (const _tag_TradeSignal& s : signals) {
        // A pick seen before with another exit: updated where it stands; no longer held once it left.
        for (int n = 0; n < kTradeListCount; ++n) {
            for (_tag_TradeSignal& listed : m_lists[static_cast<size_t>(n)]) {
                if (SameTradeSignal(listed, s) &&
                    (listed.close_date != s.close_date || listed.close_price != s.close_price)) {
                    listed = s;
                    changed |= 1u << n;
                }
            }
        }
        // Runs after the update above, which may have written the exit into the held copy too.
        if (s.close_date != 0) {
            List& held = m_lists[kTradeHeld];
            const auto gone = std::remove_if(held.begin(), held.end(),
                                             [&](const _tag_TradeSignal& x) { return SameTradeSignal(x, s); });
            if (gone != held.end()) {
                held.erase(gone, held.end());
                changed |= 1u << kTradeHeld;
            }
        }
        if (s.date == market_date && AddUnlessListed(kTradeEntered, s))
            changed |= 1u << kTradeEntered;
        // An open pick has close date 0, so without the second test an unknown market date of 0
        // would count it as left.
        if (s.close_date == market_date && market_date != 0 && AddUnlessListed(kTradeLeft, s))
            changed |= 1u << kTradeLeft;
        if (s.close_date != 0) {
            // A pick that left on the market date itself is not added here, only to the left list.
            if (s.close_date < market_date && AddUnlessListed(kTradeClosed, s))
                changed |= 1u << kTradeClosed;
        } else if (AddUnlessListed(kTradeHeld, s)) {
            changed |= 1u << kTradeHeld;
        }
    }
    return changed;
}
