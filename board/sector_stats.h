// CSectorStats: the sector trace view's model. The system's blocks by type (the user's own types
// left out), and per block the average and amount-weighted change, fund flow, amount and market
// share of its members, computed from one multi-memory reply over a symbol-to-blocks index.
// No window or drawing; UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "include/qv_block_info.h"
#include "base/recordset.h"
#include "base/symbol_info.h"

struct BlockStat {
    CBlockInfo block;
    std::vector<CSymbolInfo> members;
    float avgChange = 0;
    float weightedChange = 0;
    float fundFlow = 0;
    float totalAmount = 0;
    float marketShare = 0;
};

class CSectorStats {
public:
    static constexpr uint16_t kItemChange = 185, kItemAmount = 420, kItemFundFlow = 1507;

    // The block types and their blocks from the block store: every type whose name holds "自选"
    // is left out.
    void BuildFromStore();
    // The same from given types, each with its blocks (members set), in order.
    void Build(std::vector<std::pair<std::string, std::vector<BlockStat>>> types);

    const std::vector<std::string>& Types() const { return m_types; }
    // Tab 0: every block, types in order; tab k: the blocks of type k - 1. Empty past the types.
    const std::vector<const BlockStat*>& Shown(int tab) const;
    const BlockStat* Block(int tab, size_t index) const;

    // Recomputes every block from the reply (record i for symbol i). False, changing nothing,
    // when one of the three items is missing or the record count differs from the symbols.
    // market: the whole market's amount; 0.1 or less leaves every share 0.
    bool Compute(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records, float market);

private:
    void Index();

    std::vector<std::string> m_types;
    std::vector<std::vector<BlockStat>> m_blocks;         // by type; never resized after a build
    std::vector<std::vector<const BlockStat*>> m_shown;   // tab 0 all, then one per type
    std::vector<BlockStat*> m_numbered;  // every block by its number in the index
    // Symbol key -> the numbers of the blocks holding it, each once.
    std::unordered_map<std::string, std::vector<uint32_t>> m_index;
    // The sums of one reply by block number, side by side, so that adding them up walks one array.
    std::vector<float> m_sums;
};

// A statistic's cell text: "" past 1.7014117e38 or for 0 < |v| < 1e-10, "-" for 0, "%.2f亿" from
// 10^8, "%.2f万" from 10^5, else two decimals.
std::string SectorValueText(float value);
