// The grid control on a quote board's scale: 100 rows by 30 columns at 1920 x 1080, one fixed
// heading row and one fixed column: the quote board's prepared grid with its themed, sign-coloured
// cells (no theme store bound, so the cells take their built-in colours). Each case runs side by side with a baseline that fills the same cell backgrounds
// and draws the same texts with DrawText (same font, colours and rectangles) into a memory DC:
// - a full paint (target: ratio at most 1.5);
// - one blink tick with 1,000 cells blinking at once, painted to idle (target: ratio at most 2).
// - SortItems of 5,000 x 30 by a float key against a plain sort of the keys (target: at most 3).
// Prints every time and "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "controls/grid/grid_cell.h"
#include "controls/grid/grid_cell_normal_sys.h"
#include "controls/grid/grid_ctrl.h"
#include "controls/grid/grid_ctrl_sys.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "bench/bench_clock.h"

namespace {

constexpr int kBenchGridRows = 100, kBenchGridColumns = 30, kBenchGridWidth = 64, kBenchGridHeight = 20;
constexpr int kBenchGridBlinking = 1000;

LRESULT BenchGridHostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(hwnd, message, wparam, lparam);
}

// One cell as the baseline draws it.
struct BenchGridCell {
    CRect rect;
    std::string text;
    COLORREF back;
    COLORREF color;
    UINT format;
};

// The board: a host window and a filled grid, made once for all cases.
struct BenchGridBoard {
    qvp::HeadlessDriver driver;
    HWND host = nullptr;
    CGridCtrlNormalSys grid;
    std::mt19937 rng{7};

    BenchGridBoard() {
        // As the quote board makes it: the cell class first, so every cell is made of it.
        grid.SetDefaultCellType(RUNTIME_CLASS(CGridCellNormalSys));
        grid.SetRowCount(kBenchGridRows);
        grid.SetColumnCount(kBenchGridColumns);
        grid.SetFixedRowCount(1);
        grid.SetFixedColumnCount(1);
        WNDCLASS wc;
        wc.lpfnWndProc = BenchGridHostProc;
        wc.lpszClassName = "BenchGridHost";
        RegisterClass(&wc);
        host = CreateWindowEx(0, "BenchGridHost", "board", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, nullptr,
                              nullptr, nullptr, nullptr);
        grid.Create(CRect(0, 0, 1920, 1080), CWnd::FromHandle(host), 1, WS_CHILD | WS_VISIBLE);
        grid.SetTextBkColor(RGB(0, 0, 0));
        grid.SetTextColor(RGB(192, 192, 192));
        for (int col = 0; col < kBenchGridColumns; ++col) {
            grid.SetColumnWidth(col, kBenchGridWidth);
            grid.SetItemText(0, col, ("项目" + std::to_string(col)).c_str());
        }
        for (int row = 0; row < kBenchGridRows; ++row) {
            grid.SetRowHeight(row, kBenchGridHeight);
            if (row == 0)
                continue;
            grid.SetItemText(row, 0, std::to_string(600000 + row).c_str());
            for (int col = 1; col < kBenchGridColumns; ++col) {
                grid.SetItemText(row, col, Price().c_str());
                grid.SetItemFormat(row, col, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
            }
        }
        driver.RunUntilIdle();
    }
    ~BenchGridBoard() {
        DestroyWindow(host);
        driver.RunUntilIdle();
    }

    // A signed change, as the board shows it: the sign picks the cell's colour.
    std::string Price() {
        const unsigned r = rng();
        const char* sign = r % 3 == 0 ? "-" : r % 3 == 1 ? "+" : "";
        return sign + std::to_string(r % 100000 / 100.0).substr(0, 5);
    }

    // A cell as the grid draws it: its rectangle inside the margin, text, colours and format.
    BenchGridCell Cell(int row, int col) {
        CRect rect;
        grid.GetCellRect(row, col, &rect);
        CGridCellBase* cell = grid.GetCell(row, col);
        CGridCellBase* def = cell->GetDefaultCell();
        const COLORREF color = cell->GetTextClr() != CLR_DEFAULT ? cell->GetTextClr() : def->GetTextClr();
        rect.DeflateRect(static_cast<int>(cell->GetMargin()), static_cast<int>(cell->GetMargin()));
        return {rect, cell->GetText(), def->GetBackClr(), color, static_cast<UINT>(cell->GetFormat()) | DT_NOPREFIX};
    }
    // Every cell a full paint draws.
    std::vector<BenchGridCell> VisibleCells() {
        std::vector<BenchGridCell> cells;
        for (int row = 0; row < kBenchGridRows; ++row)
            for (int col = 0; col < kBenchGridColumns; ++col)
                if (grid.IsCellVisible(row, col))
                    cells.push_back(Cell(row, col));
        return cells;
    }
};

// The baseline: the same fills and texts with DrawText into a memory DC.
class BenchGridBaseline {
public:
    explicit BenchGridBaseline(BenchGridBoard& board) : board_(board) {
        CClientDC screen(&board.grid);
        mem_.CreateCompatibleDC(&screen);
        bitmap_.CreateCompatibleBitmap(&screen, 1920, 1080);
        mem_.SelectObject(&bitmap_);
    }
    void Draw(const std::vector<BenchGridCell>& cells, bool whole) {
        if (whole) {
            CRect client(0, 0, 1920, 1080);
            mem_.FillSolidRect(&client, board_.grid.GetGridBkColor());
        }
        mem_.SetBkMode(TRANSPARENT);
        mem_.SelectObject(board_.grid.GetDefaultCell(FALSE, FALSE)->GetFontObject());
        for (const BenchGridCell& cell : cells) {
            mem_.FillSolidRect(&cell.rect, cell.back);
            mem_.SetTextColor(cell.color);
            CRect r = cell.rect;
            mem_.DrawText(cell.text, &r, cell.format);
        }
    }

private:
    BenchGridBoard& board_;
    CDC mem_;
    CBitmap bitmap_;
};

BenchGridBoard& Board() {
    static BenchGridBoard* board = new BenchGridBoard;  // lives to the end of the program
    return *board;
}

void BenchGridReport(benchmark::State& state, const char* what, double grid_s, double base_s, double per) {
    const double grid_ms = grid_s * 1000 / per, base_ms = base_s * 1000 / per;
    state.counters["grid_ms"] = grid_ms;
    state.counters["baseline_ms"] = base_ms;
    state.counters["ratio"] = grid_s / base_s;
    std::printf("%s: grid %.3f ms, baseline %.3f ms, ratio %.2f\n", what, grid_ms, base_ms, grid_s / base_s);
}

void BM_GridFullPaint(benchmark::State& state) {
    BenchGridBoard& board = Board();
    const std::vector<BenchGridCell> cells = board.VisibleCells();
    BenchGridBaseline baseline(board);
    double grid_s = 0, base_s = 0;
    for (auto _ : state) {
        double a = qvbench::ThreadSeconds();
        board.grid.Invalidate(FALSE);
        board.driver.RunUntilIdle();
        double b = qvbench::ThreadSeconds();
        baseline.Draw(cells, true);
        double c = qvbench::ThreadSeconds();
        grid_s += b - a;
        base_s += c - b;
    }
    std::printf("full paint draws %zu cells\n", cells.size());
    BenchGridReport(state, "full paint", grid_s, base_s, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GridFullPaint)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_GridBlinkTick(benchmark::State& state) {
    BenchGridBoard& board = Board();
    // The first 1,000 visible non-fixed cells, row by row, as a burst of quotes would change them.
    std::vector<CCellID> blinking;
    for (int row = 1; row < kBenchGridRows && static_cast<int>(blinking.size()) < kBenchGridBlinking; ++row)
        for (int col = 1; col < kBenchGridColumns && static_cast<int>(blinking.size()) < kBenchGridBlinking; ++col)
            if (board.grid.IsCellVisible(row, col))
                blinking.emplace_back(row, col);
    std::vector<BenchGridCell> cells;
    for (const CCellID& id : blinking)
        cells.push_back(board.Cell(id.row, id.col));
    BenchGridBaseline baseline(board);
    double grid_s = 0, base_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const CCellID& id : blinking)
            board.grid.GetCell(id.row, id.col)->SetBlinkText(board.grid.GetCell(id.row, id.col)->GetText(), false);
        board.driver.RunUntilIdle();
        state.ResumeTiming();
        double a = qvbench::ThreadSeconds();
        board.grid.SendMessage(WM_TIMER, GRID_TIMER_BLINK);
        board.driver.RunUntilIdle();
        double b = qvbench::ThreadSeconds();
        baseline.Draw(cells, false);
        double c = qvbench::ThreadSeconds();
        grid_s += b - a;
        base_s += c - b;
    }
    std::printf("blink tick repaints %zu blinking cells\n", cells.size());
    BenchGridReport(state, "blink tick of 1,000 cells", grid_s, base_s, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GridBlinkTick)->Iterations(40)->Unit(benchmark::kMillisecond);

// SortItems of 5,000 rows by 30 columns by a float key, against std::sort of the same 5,000
// keys paired with their row numbers (target: ratio at most 3).
void BM_GridSortItems(benchmark::State& state) {
    constexpr int kRows = 5001, kCols = 30, kKeyCol = 5;
    CGridCtrl grid(kRows, kCols, 1, 1);
    for (int row = 1; row < kRows; ++row)
        grid.SetItemText(row, 0, std::to_string(row).c_str());
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> price(1.0f, 100.0f);
    std::vector<std::pair<float, int>> keys(kRows - 1);
    double grid_s = 0, base_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int row = 1; row < kRows; ++row) {
            const float key = price(rng);
            grid.GetCell(row, kKeyCol)->SetCompareFloat(key);
            keys[static_cast<size_t>(row - 1)] = {key, row};
        }
        state.ResumeTiming();
        double a = qvbench::ThreadSeconds();
        grid.SortItems(kKeyCol, TRUE, 0);
        double b = qvbench::ThreadSeconds();
        std::sort(keys.begin(), keys.end());
        double c = qvbench::ThreadSeconds();
        benchmark::DoNotOptimize(keys.data());
        grid_s += b - a;
        base_s += c - b;
    }
    BenchGridReport(state, "SortItems 5,000 x 30 by float", grid_s, base_s, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GridSortItems)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
