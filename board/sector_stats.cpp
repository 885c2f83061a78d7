// The sector trace model: block lists by type, the symbol-to-blocks index and the statistics.
#include "board/sector_stats.h"

#include <cmath>
#include <cstdio>

#include "base/item_rw.h"
#include "feed/dms_api.h"

namespace {

// Turns block lists and one reply of member values into statistics per block. Loading from the
// block store ends in Build, which takes over the blocks, lays out the tabs as pointers into them
// and then has them numbered for the index. Compute depends on that index: it finds the blocks
// holding a reply's symbol, adds the symbol's values to their sums, and divides once the whole
// reply is read. A key joins the service id, as one byte, to the symbol id, so equal codes of two
// services stay apart.
std::string SectorSymbolKey(const CSymbolInfo& s) {
    return std::string(1, static_cast<char>(s.service_id)) + s.symbol_id;
}

// A value the reply does not hold (blank or not a number) counts as 0.
float SectorReadFloat(const qvb::recordset& records, int index, const qvb::fieldinfo& field) {
    const uint8_t* record = records.get_record(index);
    if (!record)
        return 0;
    double value = 0;
    CItemReader(record + field.offset, field.type, field.length, 2).Read(value);
    // The bound lies inside the range of float, so the cast cannot overflow; infinities and NaN
    // become 0 and cannot spoil a block's sum.
    return std::isfinite(value) && std::fabs(value) < 1.7014117e38 ? static_cast<float>(value) : 0.0f;
}

}  // namespace

void CSectorStats::BuildFromStore() {
    std::vector<std::string> types;
    DMS_GetBlockType(types);
    std::vector<std::pair<std::string, std::vector<BlockStat>>> built;
    for (const std::string& type : types) {
        if (type.find("自选") != std::string::npos)
            continue;
        std::vector<std::string> names;
        DMS_GetBlockName(type, names);
        std::vector<BlockStat> blocks;
        for (const std::string& name : names) {
            BlockStat stat;
            stat.block = CBlockInfo(type, name);
            DMS_GetBlockSymbol(stat.block, stat.members);
            blocks.push_back(std::move(stat));
        }
        built.emplace_back(type, std::move(blocks));
    }
    Build(std::move(built));
}

// Pointers obtained from Shown or Block before this call dangle after it, because the old blocks
// are destroyed here.
void CSectorStats::Build(std::vector<std::pair<std::string, std::vector<BlockStat>>> types) {
    m_types.clear();
    m_blocks.clear();
    for (auto& [type, blocks] : types) {
        m_types.push_back(type);
        m_blocks.push_back(std::move(blocks));
    }
    // One more than the types, for tab 0. Pointers are taken after m_blocks is complete, as adding
    // to a vector could move what they point to.
    m_shown.assign(m_types.size() + 1, {});
    for (size_t k = 0; k < m_blocks.size(); ++k)
        for (const BlockStat& b : m_blocks[k]) {
            m_shown[0].push_back(&b);
            m_shown[k + 1].push_back(&b);
        }
    Index();
}

void CSectorStats::Index() {
    m_index.clear();
    m_numbered.clear();
    for (std::vector<BlockStat>& blocks : m_blocks)
        for (BlockStat& b : blocks) {
            const auto number = static_cast<uint32_t>(m_numbered.size());
            m_numbered.push_back(&b);
            for (const CSymbolInfo& member : b.members) {
                // Blocks are numbered in rising order and handled one at a time, so a repeat of
                // this block can only be the last entry; no search is needed.
                std::vector<uint32_t>& holders = m_index[SectorSymbolKey(member)];
                // A member listed twice still counts once for its block.
                if (holders.empty() || holders.back() != number)
                    holders.push_back(number);
            }
        }
}

const std::vector<const BlockStat*>& CSectorStats::Shown(int tab) const {
    static const std::vector<const BlockStat*> kNone;
    return tab >= 0 && static_cast<size_t>(tab) < m_shown.size() ? m_shown[static_cast<size_t>(tab)] : kNone;
}

const BlockStat* CSectorStats::Block(int tab, size_t index) const {
    const std::vector<const BlockStat*>& shown = Shown(tab);
    return index < shown.size() ? shown[index] : nullptr;
}

// The checks come before anything is written, so a refused reply leaves the previous statistics
// standing.
bool CSectorStats::Compute(const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records, float market) {
    const qvb::fieldinfo* change = records.get_fieldinfobyitem(kItemChange);
    const qvb::fieldinfo* amount = records.get_fieldinfobyitem(kItemAmount);
    const qvb::fieldinfo* flow = records.get_fieldinfobyitem(kItemFundFlow);
    if (!change || !amount || !flow || records.get_reccount() != symbols.size())
        return false;
    // Per block: change, amount x change, flow, amount.
    m_sums.assign(m_numbered.size() * 4, 0.0f);
    for (size_t i = 0; i < symbols.size(); ++i) {
        auto it = m_index.find(SectorSymbolKey(symbols[i]));
        if (it == m_index.end())
            continue;
        const int row = static_cast<int>(i);
        const float c = SectorReadFloat(records, row, *change), a = SectorReadFloat(records, row, *amount),
                    f = SectorReadFloat(records, row, *flow);
        for (uint32_t number : it->second) {
            float* sum = &m_sums[static_cast<size_t>(number) * 4];
            // Members with changes 2 and -1 and amounts 300 and 100 give sums 1, 500 and 400 for
            // change, product and amount: an average of 0.5 and a weighted change of 1.25.
            sum[0] += c;
            sum[1] += a * c;
            sum[2] += f;
            sum[3] += a;
        }
    }
    for (size_t number = 0; number < m_numbered.size(); ++number) {
        BlockStat& b = *m_numbered[number];
        const float* sum = &m_sums[number * 4];
        b.avgChange = sum[0];
        b.weightedChange = sum[1];
        b.fundFlow = sum[2];
        b.totalAmount = sum[3];
        b.marketShare = 0;
        if (b.members.empty())
            continue;
        // The average holds whenever there are members, amount or not.
        b.avgChange /= static_cast<float>(b.members.size());
        if (b.totalAmount >= 0.0001f) {
            b.weightedChange /= b.totalAmount;
            // The share is a percentage: an amount of 50 in a market of 2000 gives 50 / 20 = 2.5.
            if (market > 0.1f)
                b.marketShare = b.totalAmount / (market / 100);
        }
    }
    return true;
}

// The unit follows the size without its sign: 99999 gives "99999.00", 100000 gives "10.00万" and
// -250000000 gives "-2.50亿".
std::string SectorValueText(float value) {
    const double v = value, a = std::fabs(v);
    if (v > 1.7014117e38 || (a > 0 && a < 1e-10))
        return "";
    if (v == 0)
        return "-";
    char text[64];
    if (a >= 1e8)
        std::snprintf(text, sizeof text, "%.2f亿", v / 1e8);
    else if (a >= 1e5)
        std::snprintf(text, sizeof text, "%.2f万", v / 1e4);
    else
        std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}
