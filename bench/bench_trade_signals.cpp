// The trade-signal view under a day's load: 2,000 picks (300 held, 1,700 closed), then 100
// trade-signal events adding one pick each (entered today and held), every grown sheet refilled
// and painted. Side by side with a baseline that puts the same rows, texts and colours into the
// same sheets directly and paints them. Prints the time per event of both and "ratio" (target: at
// most 1.5), in processor time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_install_root.h"
#include "board/trade_signal_lists.h"
#include "board/vornak_trade_view.h"
#include "platform/afx/frame_wnd.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"

namespace {

constexpr uint32_t kBenchDay = 20261215;
constexpr int kHeld = 300, kClosed = 1700, kEvents = 100, kColumns = 8;

_tag_TradeSignal BenchPick(int n, uint32_t date, uint32_t exit) {
    _tag_TradeSignal s{};
    s.service_id = 27;
    std::snprintf(s.symbol_id, sizeof s.symbol_id, "6%05d", n % 100000);
    s.kind = static_cast<uint8_t>(n % 8);
    s.date = date;
    s.price = 10.0f + static_cast<float>(n % 50) / 10.0f;
    s.close_date = exit;
    s.close_price = exit ? s.price * 1.05f : 0.0f;
    return s;
}

class CBenchFrame : public CFrameWnd {
protected:
    void PostNcDestroy() override {}
};

// One sheet's rows as the view left them: texts and colours of every cell.
struct BenchRow {
    std::string text[kColumns];
    COLORREF colour[kColumns];
};

std::vector<BenchRow> SheetRows(CSSheetWnd& sheet) {
    std::vector<BenchRow> rows(static_cast<size_t>(sheet.GetItemCount()));
    for (int r = 0; r < sheet.GetItemCount(); ++r)
        for (int c = 0; c < kColumns; ++c) {
            rows[static_cast<size_t>(r)].text[c] = sheet.GetItemText(r, c);
            rows[static_cast<size_t>(r)].colour[c] = sheet.GetItemTextColor(r, c);
        }
    return rows;
}

void FillSheet(CSSheetWnd& sheet, const std::vector<BenchRow>& rows, size_t count) {
    sheet.DeleteAllItems();
    for (size_t r = 0; r < count && r < rows.size(); ++r) {
        const int row = sheet.InsertItem(-1, rows[r].text[0]);
        for (int c = 1; c < kColumns; ++c)
            sheet.SetItemText(row, c, rows[r].text[c]);
        for (int c = 0; c < kColumns; ++c)
            if (rows[r].colour[c] != SHEET_NO_COLOR)
                sheet.SetItemTextColor(row, c, rows[r].colour[c]);
    }
}

void BM_TradeSignalEvents(benchmark::State& state) {
    // The view keeps its settings in Sys/Guest.ini; the shipped face map draws the Song faces
    // the terminal draws with.
    const qvbench::ScratchInstallRoot root("bench_trade_signals");
    std::filesystem::copy_file(qvtest::DistSysDir() + "/fonts.conf", root.Sys() + "/fonts.conf");
    qvp::HeadlessDriver driver;
    CBenchFrame frame;
    frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 560));
    double view_s = 0, plain_s = 0;
    long events = 0;
    for (auto _ : state) {
        auto* view = new CVornakTradeView;  // freed with its window
        view->Create(nullptr, "trade", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 560), &frame, 0xE900);
        view->OnInitialUpdate();
        view->SetMarketDate(kBenchDay);
        std::vector<_tag_TradeSignal> day;
        for (int n = 0; n < kHeld; ++n)
            day.push_back(BenchPick(n, 20261101, 0));
        for (int n = 0; n < kClosed; ++n)
            day.push_back(BenchPick(kHeld + n, 20261001, 20261201));
        view->Distribute(day);
        driver.RunUntilIdle();

        std::vector<size_t> entered_counts, held_counts;
        double t = qvbench::ThreadSeconds();
        for (int e = 0; e < kEvents; ++e) {
            view->vRecvNewTradeSignal(CSymbolInfo(27, "SIGNAL_VJTRADE"), {BenchPick(5000 + e, kBenchDay, 0)}, {});
            driver.RunUntilIdle();
            entered_counts.push_back(static_cast<size_t>(view->Sheet(kTradeEntered).GetItemCount()));
            held_counts.push_back(static_cast<size_t>(view->Sheet(kTradeHeld).GetItemCount()));
        }
        view_s += qvbench::ThreadSeconds() - t;

        // The baseline: the same rows, texts and colours straight into the same sheets.
        const std::vector<BenchRow> entered = SheetRows(view->Sheet(kTradeEntered));
        const std::vector<BenchRow> held = SheetRows(view->Sheet(kTradeHeld));
        t = qvbench::ThreadSeconds();
        for (int e = 0; e < kEvents; ++e) {
            FillSheet(view->Sheet(kTradeEntered), entered, entered_counts[static_cast<size_t>(e)]);
            FillSheet(view->Sheet(kTradeHeld), held, held_counts[static_cast<size_t>(e)]);
            driver.RunUntilIdle();
        }
        plain_s += qvbench::ThreadSeconds() - t;
        events += kEvents;
        view->DestroyWindow();
        driver.RunUntilIdle();
    }
    const double view_ms = view_s * 1e3 / static_cast<double>(events);
    const double plain_ms = plain_s * 1e3 / static_cast<double>(events);
    state.counters["view_ms"] = view_ms;
    state.counters["plain_ms"] = plain_ms;
    state.counters["ratio"] = view_ms / plain_ms;
    std::printf("trade-signal event over %d picks: view %.3f ms, plain sheets %.3f ms, ratio %.2f\n",
                kHeld + kClosed, view_ms, plain_ms, view_ms / plain_ms);
    frame.DestroyWindow();
    driver.RunUntilIdle();
}
BENCHMARK(BM_TradeSignalEvents)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
