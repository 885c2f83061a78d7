// The four lists of the trade-signal view: picks entered on the market date, picks that left on
// it, picks held and picks closed before it. Pure data, no windows; UI thread like the view.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/symbol_info.h"
#include "include/qv_feed_records.h"

enum TradeSignalList { kTradeEntered = 0, kTradeLeft = 1, kTradeHeld = 2, kTradeClosed = 3, kTradeListCount = 4 };

// Two records are the same pick when market, code, strategy kind and entry date are equal.
bool SameTradeSignal(const _tag_TradeSignal& a, const _tag_TradeSignal& b);
std::string TradeSignalCode(const _tag_TradeSignal& s);
bool IsTradeSignalOf(const _tag_TradeSignal& s, const CSymbolInfo& symbol);
CSymbolInfo TradeSignalSymbol(const _tag_TradeSignal& s);

// The running return in percent: from the entry price to the price p while the pick is held, to
// its exit price once it left; none for an entry price of 0.
std::optional<double> TradeSignalReturn(const _tag_TradeSignal& s, double price);

// A row's key in its sheet: the strategy kind above the whole list index.
uintptr_t TradeRowKey(uint8_t kind, size_t index);
size_t TradeRowIndex(uintptr_t key);

class CTradeSignalLists {
public:
    using List = std::vector<_tag_TradeSignal>;

    // Places each signal: entered on the market date, left on it, held while it has no exit,
    // closed when it left before. A pick already listed whose exit arrives is updated where it
    // stands and leaves the held list. Answers bit n set for each list n that changed.
    unsigned Distribute(const std::vector<_tag_TradeSignal>& signals, uint32_t market_date);

    const List& Get(int list) const { return m_lists[static_cast<size_t>(list)]; }
    // The symbols of every listed pick, once each, in the order they were first listed.
    const std::vector<CSymbolInfo>& Symbols() const { return m_symbols; }

private:
    void NoteSymbol(const _tag_TradeSignal& s);
    bool AddUnlessListed(int list, const _tag_TradeSignal& s);

    std::array<List, kTradeListCount> m_lists;
    std::vector<CSymbolInfo> m_symbols;
};
