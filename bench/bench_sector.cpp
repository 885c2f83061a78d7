// The sector trace view under one multi-memory reply of 5,000 symbols, over 100 blocks of 50
// members and over 1,500 blocks of 60: statistics, grid texts, sort and repaint through the view.
// Side by side with a baseline that sums over a prebuilt symbol-to-blocks index and sets the same
// cell texts in the same grid directly, sorts and repaints. Prints the time per reply of both and
// "ratio" (target: at most 1.5, and under 10 ms at 100 blocks), in processor time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/item_rw.h"
#include "base/record_info.h"
#include "bench/bench_clock.h"
#include "board/block_trace_view.h"
#include "platform/afx/frame_wnd.h"
#include "platform/ui/headless_driver.h"

namespace {

// Times two ways of bringing one grid up to date from the same generated replies. BM_SectorReply
// first sends the replies through the view, then lets SectorBaseline write into that same view's
// grid, so the baseline has to run after the view's timed loop and before its window is destroyed.
// Record i of a reply belongs to symbols[i], which is how the baseline pairs the two. Data, index
// and windows are made outside the clock readings, while the run to idle after each reply is
// inside them, so pending painting counts for both sides.
constexpr int kSymbols = 5000, kReplies = 20;

class CSectorBenchFrame : public CFrameWnd {
protected:
    // The frame lives on BM_SectorReply's stack, and CFrameWnd's own PostNcDestroy in MFC deletes
    // the object. The empty override keeps DestroyWindow from freeing stack memory.
    void PostNcDestroy() override {}
};

// The number alone decides the symbol: 7 gives 0x1A with "000007", 8 gives 0x1B with "000008".
// Block members and the reply's symbols both come from here, so they match by value.
CSymbolInfo SectorBenchSymbol(int n) {
    char id[16];
    std::snprintf(id, sizeof id, "%06d", n);
    return CSymbolInfo(n % 2 ? 0x1A : 0x1B, id);
}

std::vector<std::pair<std::string, std::vector<BlockStat>>> SectorBenchBlocks(int blocks, int members) {
    std::vector<std::pair<std::string, std::vector<BlockStat>>> types(4);
    for (int t = 0; t < 4; ++t)
        types[static_cast<size_t>(t)].first = "type" + std::to_string(t);
    for (int b = 0; b < blocks; ++b) {
        BlockStat stat;
        stat.block = CBlockInfo("type" + std::to_string(b % 4), "block" + std::to_string(b));
        // 101 shares no factor with 5,000, so a block of 60 holds no symbol twice. Block 1 starts
        // at symbol 37, and its member 2 is 37 + 202 = 239.
        for (int m = 0; m < members; ++m)
            stat.members.push_back(SectorBenchSymbol((b * 37 + m * 101) % kSymbols));
        // Blocks are dealt to the four types in turn, so a walk through the types meets them as 0,
        // 4, 8 and so on, not by number.
        types[static_cast<size_t>(b % 4)].second.push_back(std::move(stat));
    }
    return types;
}

qvb::recordset SectorBenchReply(int round) {
    const std::vector<uint16_t> items{185, 1507, 420};
    const CRecordInfo layout(items);
    qvb::recordset set = layout.CreateRecordSet(kSymbols);
    set.set_reccount(kSymbols);
    for (int i = 0; i < kSymbols; ++i) {
        set.set_record_blank(i);
        // Same order as items. The round shifts the first two values, so successive replies
        // differ, while the third depends on the record alone. Record 20 in round 3 gets (143 -
        // 100) / 10 = 4.3, (263 - 1000) * 1e4 = -7.37e6 and 21e6.
        const double values[] = {((i * 7 + round) % 200 - 100) / 10.0, ((i * 13 + round) % 2000 - 1000) * 1e4,
                                 (i % 97 + 1) * 1e6};
        for (size_t k = 0; k < items.size(); ++k) {
            CItemInfo info{};
            layout.GetItemInfoByItemno(items[k], info);
            // The cast allows writing in place, because get_record hands out a read-only pointer;
            // the set is still local and not const here.
            CItemWriter(const_cast<uint8_t*>(set.get_record(i)) + info.offset, info.type, info.length, 2)
                .Write(values[k]);
        }
    }
    return set;
}

// The baseline's sums: the same reply over an index of block numbers, values straight into the
// grid's cells, sorted by average change and repainted.
void SectorBaseline(CGridCtrlNormalSys& grid, const std::vector<BlockStat>& blocks,
                    const std::unordered_map<std::string, std::vector<int>>& index,
                    const std::vector<CSymbolInfo>& symbols, const qvb::recordset& records) {
    // Four running sums per block, in one flat array: item 185, item 420 times item 185, item
    // 1507, and item 420.
    std::vector<double> sums(blocks.size() * 4);
    // Fields are looked up once per reply, not per record. The pointers are used untested below,
    // so a reply must carry all three items.
    const qvb::fieldinfo* f[3] = {records.get_fieldinfobyitem(185), records.get_fieldinfobyitem(1507),
                                  records.get_fieldinfobyitem(420)};
    for (size_t i = 0; i < symbols.size(); ++i) {
        // The key is one byte of service id followed by the symbol id. It has to be built exactly
        // as in BM_SectorReply's index, or the symbol is skipped as belonging to no block.
        auto it = index.find(std::string(1, static_cast<char>(symbols[i].service_id)) + symbols[i].symbol_id);
        if (it == index.end())
            continue;
        double v[3];
        for (int k = 0; k < 3; ++k)
            CItemReader(records.get_record(static_cast<int>(i)) + f[k]->offset, f[k]->type, f[k]->length, 2).Read(v[k]);
        for (int b : it->second) {
            double* s = &sums[static_cast<size_t>(b) * 4];
            s[0] += v[0], s[1] += v[2] * v[0], s[2] += v[1], s[3] += v[2];
        }
    }
    for (size_t b = 0; b < blocks.size(); ++b) {
        const int row = static_cast<int>(b) + 1;
        const double* s = &sums[b * 4];
        // The plain average divides by the block's member count, the weighted one by the sum of
        // item 420, with 0 when that sum is not positive. Two members with changes 2 and -1 and
        // weights 3e6 and 1e6 give 0.5 and 5e6 / 4e6 = 1.25.
        const float values[] = {static_cast<float>(s[0] / static_cast<double>(blocks[b].members.size())),
                                static_cast<float>(s[3] > 0 ? s[1] / s[3] : 0), static_cast<float>(s[2]),
                                static_cast<float>(s[3]), 0.0f};
        for (int n = 0; n < 5; ++n) {
            grid.SetItemText(row, n + 2, SectorValueText(values[n]).c_str());
            grid.GetCell(row, n + 2)->SetCompareFloat(values[n]);
            grid.SetItemFgColour(row, n + 2, CQVBlockTraceView::SignColour(values[n]));
        }
    }
    grid.SortItems(2, FALSE);
    // Numbered after the sort, so that column 0 counts 1, 2, 3 down the new order; row 0 is left
    // alone.
    for (int row = 1; row < grid.GetRowCount(); ++row)
        grid.SetItemTextFmt(row, 0, "%d", row);
    grid.Refresh();
}

void BM_SectorReply(benchmark::State& state) {
    const int blocks = static_cast<int>(state.range(0)), members = static_cast<int>(state.range(1));
    qvp::HeadlessDriver driver;
    CSectorBenchFrame frame;
    frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 800));
    std::vector<CSymbolInfo> symbols;
    for (int n = 0; n < kSymbols; ++n)
        symbols.push_back(SectorBenchSymbol(n));
    std::vector<qvb::recordset> replies;
    for (int r = 0; r < kReplies; ++r)
        replies.push_back(SectorBenchReply(r));
    double view_s = 0, plain_s = 0;
    long count = 0;
    for (auto _ : state) {
        auto* view = new CQVBlockTraceView;  // freed with its window
        view->Create(nullptr, "sector", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1200, 800), &frame, 0xE900);
        auto types = SectorBenchBlocks(blocks, members);
        view->ShowBlocks(types);
        // One reply untimed: the grid's first paint of every text fills the glyph caches.
        view->TakeReply(symbols, replies.back(), 1e12f);
        driver.RunUntilIdle();
        double t = qvbench::ThreadSeconds();
        for (const qvb::recordset& reply : replies) {
            view->TakeReply(symbols, reply, 1e12f);
            driver.RunUntilIdle();
        }
        view_s += qvbench::ThreadSeconds() - t;

        std::vector<BlockStat> all;
        std::unordered_map<std::string, std::vector<int>> index;
        for (auto& [type, list] : types)
            for (BlockStat& b : list) {
                for (const CSymbolInfo& m : b.members) {
                    std::vector<int>& holders = index[std::string(1, static_cast<char>(m.service_id)) + m.symbol_id];
                    // A block's number is the size of all before the block is appended, so the
                    // append must stay after this loop. Blocks come in rising order, so comparing
                    // with the last holder is enough to list a block once per symbol, even if a
                    // member were repeated.
                    if (holders.empty() || holders.back() != static_cast<int>(all.size()))
                        holders.push_back(static_cast<int>(all.size()));
                }
                all.push_back(b);
            }
        CGridCtrlNormalSys& grid = view->Grid();
        for (size_t b = 0; b < all.size(); ++b)
            grid.SetItemData(static_cast<int>(b) + 1, 0, static_cast<LPARAM>(b));
        t = qvbench::ThreadSeconds();
        for (const qvb::recordset& reply : replies) {
            SectorBaseline(grid, all, index, symbols, reply);
            driver.RunUntilIdle();
        }
        plain_s += qvbench::ThreadSeconds() - t;
        count += kReplies;
        // Both view and grid dangle from here on, so the timing and the index work have to be
        // finished.
        view->DestroyWindow();
        driver.RunUntilIdle();
    }
    const double view_ms = view_s * 1e3 / static_cast<double>(count);
    const double plain_ms = plain_s * 1e3 / static_cast<double>(count);
    state.counters["view_ms"] = view_ms;
    state.counters["plain_ms"] = plain_ms;
    state.counters["ratio"] = view_ms / plain_ms;
    std::printf("sector reply of %d symbols over %d blocks of %d: view %.3f ms, baseline %.3f ms, ratio %.2f\n",
                kSymbols, blocks, members, view_ms, plain_ms, view_ms / plain_ms);
    frame.DestroyWindow();
    driver.RunUntilIdle();
}
// The arguments are blocks and members per block. One iteration already covers 20 replies on each
// side, and the printed times are divided by that count.
BENCHMARK(BM_SectorReply)->Args({100, 50})->Args({1500, 60})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
