// The three automatic blocks that follow the server's limit-up signal "SIGNAL_UPSTOP" of markets
// 27 and 26: one per signal kind 0, 1 and 2. The blocks are emptied once per trading day in the
// process (not by every board that opens) and filled from the records the market-data module
// holds for the day, then from every new signal. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/recordset.h"
#include "base/symbol_info.h"
#include "base/xdate.h"
#include "include/qv_block_info.h"

namespace board_signals {

inline constexpr char kSignalId[] = "SIGNAL_UPSTOP";
inline constexpr uint8_t kSignalMarkets[] = {27, 26};

// The block of a signal kind (0, 1, 2); false for any other kind.
bool BlockOfKind(uint8_t kind, CBlockInfo& out);
// One of the three blocks: its kind, else -1.
int KindOfBlock(const CBlockInfo& block);
// A record stream of the limit-up signal of market 27 or 26.
bool IsSignalStream(const CSymbolInfo& symbol);
// The market date of market 27 ("000001"); an empty date when unknown.
qvb::xdate MarketDate();

// What the records of one event added.
struct tagSignalAdded {
    std::vector<CSymbolInfo> kind0;  // members added to the kind-0 block
    unsigned kinds = 0;              // bit k: a member was added to the block of kind k
};
// Adds the member (the stream's market, code of item 1018) of every record of kind 0, 1 or 2 to
// its block, unless it is there already.
tagSignalAdded AddRecords(uint8_t market, const qvb::recordset& records);

// At a board's first update: subscribes the two streams, empties the blocks when this trading
// day has not emptied them yet, asks for the records of the last two trade days and adds those
// already held for the market date.
void Prepare();
// A new day of market 27 or 26: the blocks are emptied once for the day and its records asked for.
void Renew(uint8_t market, const qvb::xdate& date);

// Forgets the day the blocks were last emptied (a fresh session, as in the tests).
void ForgetEmptiedDay();

}  // namespace board_signals
