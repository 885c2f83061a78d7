// The sheet list on a quote board's scale: 5,000 rows by 30 columns at 1920 x 1080, one fixed
// heading row and two fixed columns. Each case runs side by side with a baseline that fills the
// same background and draws the same visible cells with DrawText (same fonts, colours and
// rectangles) into a memory DC:
// - a full repaint (target: ratio at most 1.3, under 16 ms);
// - one SB_LINEDOWN and one SB_PAGEDOWN painted to idle (target: ratio at most 1.5);
// - 200 changed rows (SetItemText, RedrawItem), each painted to idle, as time per row;
// - SortItems on a text column against a plain sort of the same 5,000 strings (target: ratio at
//   most 2).
// Prints every time and "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "controls/grid/sheet_wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "bench/bench_clock.h"

namespace {

constexpr int kBenchSheetRows = 5000, kBenchSheetColumns = 30, kBenchSheetWidth = 64;

// One cell as the sheet drew it, for the baseline to draw again.
struct BenchSheetCell {
    CRect rect;
    std::string text;
    COLORREF color;
    UINT format;
    bool heading;
};

// The sheet, recording the cells it draws when asked to.
class CBenchSheet : public CSSheetWnd {
public:
    bool recording = false;
    std::vector<BenchSheetCell> cells;
    CFont* ItemFont() { return &m_fontItem; }
    CFont* HeaderFont() { return &m_fontHeader; }

protected:
    void DrawGrid(tagSHEETITEMDRAWSTR* block) override {
        if (recording) {
            CRect r = block->rcItem;
            r.DeflateRect(4, 0);
            COLORREF color = GetItemTextColor(block->nItem, block->nColumn);
            if (color == SHEET_NO_COLOR)
                color = m_crText;
            cells.push_back({r, GetItemText(block->nItem, block->nColumn), color,
                             GetDrawTextFormat(block->nColumn), false});
        }
        CSSheetWnd::DrawGrid(block);
    }
    void DrawColumn(CDC* dc, int column, CRect cell) override {
        if (recording) {
            CRect r = cell;
            r.DeflateRect(4, 0);
            cells.push_back(
                {r, GetColumnText(column), GetHeaderTextColor(), GetDrawTextFormat(column), true});
        }
        CSSheetWnd::DrawColumn(dc, column, cell);
    }
};

LRESULT BenchSheetHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(hwnd, message, wparam, lparam);
}

std::string BenchSheetText(std::mt19937& rng) {
    static const char* const kNames[] = {"浦发银行", "白云机场", "武钢股份",
                                         "东风汽车", "中国国贸", "首创股份"};
    std::string s = kNames[rng() % 6];
    s += std::to_string(rng() % 1000);
    return s;
}

// The board: a host window and a filled sheet, made once for all cases.
struct BenchSheetBoard {
    qvp::HeadlessDriver driver;
    HWND host = nullptr;
    CBenchSheet sheet;
    std::mt19937 rng{7};

    BenchSheetBoard() {
        WNDCLASS wc;
        wc.lpfnWndProc = BenchSheetHostProc;
        wc.lpszClassName = "BenchSheetHost";
        RegisterClass(&wc);
        host = CreateWindowEx(0, "BenchSheetHost", "board", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, nullptr,
                              nullptr, nullptr, nullptr);
        sheet.SetStyleEx(SSS_NOSCROLLBAR);
        sheet.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 1920, 1080), CWnd::FromHandle(host), 1);
        sheet.SetBkColor(RGB(0, 0, 0));
        sheet.SetTextColor(RGB(192, 192, 192));
        for (int c = 0; c < kBenchSheetColumns; ++c)
            sheet.InsertColumn(c, "项目" + std::to_string(c), c < 2 ? 1 : 0, c < 2 ? 0 : 1, kBenchSheetWidth);
        for (int r = 0; r < kBenchSheetRows; ++r) {
            auto* row = new CSItem;
            row->SetGridText(0, std::to_string(600000 + r));
            row->SetGridText(1, BenchSheetText(rng));
            for (int c = 2; c < kBenchSheetColumns; ++c)
                row->SetGridText(c, std::to_string(rng() % 100000 / 100.0).substr(0, 6));
            if (r % 3 == 0)
                row->SetGridTextColor(3, RGB(255, 60, 60));
            if (r == 0)
                row->SetStyle(1);
            sheet.InsertItem(-1, row);
        }
        // A change of the default height counts the fixed heading row.
        sheet.SetItemDefaultHeight(21);
        sheet.SetItemDefaultHeight(20);
        // Without bars of its own the sheet keeps its visible range through the scroll position.
        sheet.SetStyleEx(0);
        sheet.SendMessage(WM_SIZE, 0, MAKELPARAM(1920, 1080));
        driver.RunUntilIdle();
    }
    ~BenchSheetBoard() {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }

    // The cells a full repaint draws now.
    std::vector<BenchSheetCell> VisibleCells() {
        sheet.cells.clear();
        sheet.recording = true;
        sheet.Invalidate(FALSE);
        driver.RunUntilIdle();
        sheet.recording = false;
        return sheet.cells;
    }
};

// The baseline: the same background and the same cells with DrawText into a memory DC.
class BenchSheetBaseline {
public:
    explicit BenchSheetBaseline(BenchSheetBoard& board) : board_(board) {
        CClientDC screen(&board.sheet);
        mem_.CreateCompatibleDC(&screen);
        bitmap_.CreateCompatibleBitmap(&screen, 1920, 1080);
        mem_.SelectObject(&bitmap_);
    }
    void Draw(const std::vector<BenchSheetCell>& cells) {
        CRect client(0, 0, 1920, 1080);
        mem_.FillSolidRect(&client, board_.sheet.GetBkColor());
        mem_.SetBkMode(TRANSPARENT);
        for (const BenchSheetCell& cell : cells) {
            mem_.SelectObject(cell.heading ? board_.sheet.HeaderFont() : board_.sheet.ItemFont());
            mem_.SetTextColor(cell.color);
            CRect r = cell.rect;
            mem_.DrawText(cell.text, &r, cell.format);
        }
    }

private:
    BenchSheetBoard& board_;
    CDC mem_;
    CBitmap bitmap_;
};

BenchSheetBoard& Board() {
    static BenchSheetBoard* board = new BenchSheetBoard;  // lives to the end of the program
    return *board;
}

void BenchSheetReport(benchmark::State& state, const char* what, double sheet_s, double base_s, double per) {
    const double sheet_ms = sheet_s * 1000 / per, base_ms = base_s * 1000 / per;
    state.counters["sheet_ms"] = sheet_ms;
    state.counters["baseline_ms"] = base_ms;
    state.counters["ratio"] = sheet_s / base_s;
    std::printf("%s: sheet %.3f ms, baseline %.3f ms, ratio %.2f\n", what, sheet_ms, base_ms,
                sheet_s / base_s);
}

void BM_SheetFullRepaint(benchmark::State& state) {
    BenchSheetBoard& board = Board();
    board.sheet.SendMessage(WM_VSCROLL, SB_TOP);
    const std::vector<BenchSheetCell> cells = board.VisibleCells();
    BenchSheetBaseline baseline(board);
    double sheet_s = 0, base_s = 0;
    for (auto _ : state) {
        double a = qvbench::ThreadSeconds();
        board.sheet.Invalidate(FALSE);
        board.driver.RunUntilIdle();
        double b = qvbench::ThreadSeconds();
        baseline.Draw(cells);
        double c = qvbench::ThreadSeconds();
        sheet_s += b - a;
        base_s += c - b;
    }
    std::printf("full repaint draws %zu cells\n", cells.size());
    BenchSheetReport(state, "full repaint", sheet_s, base_s, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SheetFullRepaint)->Iterations(40)->Unit(benchmark::kMillisecond);

void BenchSheetScroll(benchmark::State& state, UINT code, const char* what) {
    BenchSheetBoard& board = Board();
    BenchSheetBaseline baseline(board);
    double sheet_s = 0, base_s = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (n++ % 50 == 0) {
            board.sheet.SendMessage(WM_VSCROLL, SB_TOP);
            board.driver.RunUntilIdle();
        }
        state.ResumeTiming();
        double a = qvbench::ThreadSeconds();
        board.sheet.SendMessage(WM_VSCROLL, code);
        board.driver.RunUntilIdle();
        double b = qvbench::ThreadSeconds();
        state.PauseTiming();
        const std::vector<BenchSheetCell> cells = board.VisibleCells();
        state.ResumeTiming();
        double c = qvbench::ThreadSeconds();
        baseline.Draw(cells);
        double d = qvbench::ThreadSeconds();
        sheet_s += b - a;
        base_s += d - c;
    }
    BenchSheetReport(state, what, sheet_s, base_s, static_cast<double>(state.iterations()));
}

void BM_SheetLineDown(benchmark::State& state) {
    BenchSheetScroll(state, SB_LINEDOWN, "SB_LINEDOWN to idle");
}
BENCHMARK(BM_SheetLineDown)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_SheetPageDown(benchmark::State& state) {
    BenchSheetScroll(state, SB_PAGEDOWN, "SB_PAGEDOWN to idle");
}
BENCHMARK(BM_SheetPageDown)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_SheetChangedRows(benchmark::State& state) {
    constexpr int kChanged = 200;
    BenchSheetBoard& board = Board();
    board.sheet.SendMessage(WM_VSCROLL, SB_TOP);
    board.driver.RunUntilIdle();
    int first = 0, last = 0;
    board.sheet.GetVisibleItems(first, last);
    std::vector<std::string> prices;
    for (int i = 0; i < kChanged; ++i)
        prices.push_back(std::to_string(10 + i % 90) + "." + std::to_string(10 + i % 89));
    double sheet_s = 0;
    int round = 0;
    for (auto _ : state) {
        double a = qvbench::ThreadSeconds();
        for (int i = 0; i < kChanged; ++i) {
            // Quote updates land on the rows in view, one after the other.
            const int row = first + (i + round) % (last - first + 1);
            board.sheet.SetItemText(row, 4, prices[(i + round) % kChanged]);
            board.sheet.RedrawItem(row);
            board.driver.RunUntilIdle();
        }
        sheet_s += qvbench::ThreadSeconds() - a;
        ++round;
    }
    const double per_row_us = sheet_s * 1e6 / (static_cast<double>(state.iterations()) * kChanged);
    state.counters["us_per_row"] = per_row_us;
    std::printf("200 changed rows to idle: %.1f us per row, %.3f ms for 200\n", per_row_us,
                per_row_us * 200 / 1000);
}
BENCHMARK(BM_SheetChangedRows)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_SheetSort(benchmark::State& state) {
    BenchSheetBoard& board = Board();
    std::mt19937 rng(11);
    double sheet_s = 0, base_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh disorder each round; the fixed heading row stays in front.
        for (int r = 1; r < kBenchSheetRows; ++r)
            board.sheet.SetItemText(r, 1, BenchSheetText(rng));
        std::vector<std::string> plain;
        plain.reserve(kBenchSheetRows);
        for (int r = 1; r < kBenchSheetRows; ++r)
            plain.push_back(board.sheet.GetItemText(r, 1));
        state.ResumeTiming();
        double a = qvbench::ThreadSeconds();
        const int moved = board.sheet.SortItems(1, 0);
        double b = qvbench::ThreadSeconds();
        std::sort(plain.begin(), plain.end());
        double c = qvbench::ThreadSeconds();
        benchmark::DoNotOptimize(moved);
        sheet_s += b - a;
        base_s += c - b;
        state.PauseTiming();
        board.driver.RunUntilIdle();
        state.ResumeTiming();
    }
    BenchSheetReport(state, "SortItems of 5,000 rows", sheet_s, base_s,
                     static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SheetSort)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
