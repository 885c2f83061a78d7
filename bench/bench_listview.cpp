// The report list view's cost: 1,000 rows of 10 columns painted at 1920 x 1080 against the same
// cell texts drawn with plain DrawText into the same window (target: ratio at most 1.5), and a
// one-row scroll against a full repaint of the list (target: ratio at most 0.5, the scroll moves
// the rows already drawn).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/controls/list_view.h"
#include "platform/controls/scroll_bar.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/internal/backend.h"
#include "platform/ui/window.h"
#include "bench/bench_clock.h"

namespace {

// Builds a headless host window holding one report list, then times two ways of painting it on the
// thread clock. CellText is a pure function of row and column, so the list and the plain DrawText
// pass show identical strings without sharing a table. ListBench fills and paints the list before
// any timing starts; the benchmarks then call its repaint methods between clock readings.
// PlainDrawText asks the list for its top row and row height, so it covers the rows the list
// currently shows.
constexpr int kRows = 1000, kColumns = 10, kWidth = 1920, kHeight = 1080;

// Column 0 is a six-digit code, column 1 cycles through five names, and the others are made-up
// decimals. Row 0, column 2 gives 26 and 2, so "26.02"; row 999, column 9 gives 7110 % 300 and
// 1008 % 100, so "210.08".
std::string CellText(int row, int column) {
    static const char* const kNames[] = {"招商银行", "平安银行", "贵州茅台", "五粮液", "中国平安"};
    char text[32];
    switch (column) {
        case 0:
            std::snprintf(text, sizeof text, "%06d", 600000 + row);
            return text;
        case 1:
            return kNames[row % 5];
        default:
            std::snprintf(text, sizeof text, "%d.%02d", (row * 7 + column * 13) % 300, (row + column) % 100);
            return text;
    }
}

struct ListBench {
    HWND host = nullptr;
    HWND list = nullptr;
    // 1920 / 10 gives 192 pixels, so the columns fill the width exactly.
    int column_width = kWidth / kColumns;

    ListBench() {
        qvp::UseBackend("headless");
        InitCommonControls();
        // A window class name can be registered only once per process, while a ListBench is made
        // on every benchmark run; the static initializer keeps the registration to the first.
        static bool registered = [] {
            WNDCLASS wc;
            wc.lpszClassName = "BenchListViewHost";
            wc.lpfnWndProc = DefWindowProc;
            return RegisterClass(&wc) != 0;
        }();
        (void)registered;
        host = CreateWindowEx(0, "BenchListViewHost", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                              nullptr, nullptr, nullptr, nullptr);
        list = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0,
                              0, kWidth, kHeight, host, reinterpret_cast<HMENU>(1), nullptr, nullptr);
        SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        for (int c = 0; c < kColumns; ++c) {
            // The column holds a raw pointer into this string, which therefore has to outlive the
            // SendMessage below.
            std::string title = "列" + std::to_string(c);
            LVCOLUMN col;
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            col.pszText = title.data();
            col.cx = column_width;
            col.fmt = c < 2 ? LVCFMT_LEFT : LVCFMT_RIGHT;
            SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
        }
        for (int r = 0; r < kRows; ++r) {
            std::string first = CellText(r, 0);
            LVITEM item;
            item.mask = LVIF_TEXT;
            item.iItem = r;
            item.pszText = first.data();
            SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
            // The insert above creates the row with its column 0 text; the remaining cells can
            // only be set once that row exists.
            for (int c = 1; c < kColumns; ++c) {
                std::string text = CellText(r, c);
                LVITEM sub;
                sub.iSubItem = c;
                sub.pszText = text.data();
                SendMessage(list, LVM_SETITEMTEXT, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&sub));
            }
        }
        // Paints what is pending now, so the first timed pass does not pay for it.
        UpdateWindow(host);
        UpdateWindow(list);
    }
    // Destroying the host also destroys its child, the list.
    ~ListBench() { DestroyWindow(host); }

    // RDW_UPDATENOW makes the paint happen before the call returns, which puts it between the
    // caller's clock readings.
    void FullRepaint() const { RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

    // The visible rows' texts with plain DrawText, where the list puts them.
    void PlainDrawText() const {
        const int top = static_cast<int>(SendMessage(list, LVM_GETTOPINDEX, 0, 0));
        // The message counts only fully visible rows; the extra one covers a row cut off at the
        // bottom edge.
        const int per_page = static_cast<int>(SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0)) + 1;
        RECT first{};
        // LVM_GETITEMRECT reads the wanted part of the item from the left field before overwriting
        // the rectangle.
        first.left = LVIR_BOUNDS;
        SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(top), reinterpret_cast<LPARAM>(&first));
        const int row_height = static_cast<int>(first.bottom - first.top);
        HDC dc = GetDC(list);
        RECT all{0, first.top, kWidth, kHeight};
        FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
        HGDIOBJ old = SelectObject(dc, GetDialogFont());
        SetBkMode(dc, TRANSPARENT);
        for (int r = top; r < top + per_page && r < kRows; ++r) {
            const int y = static_cast<int>(first.top) + (r - top) * row_height;
            for (int c = 0; c < kColumns; ++c) {
                const std::string text = CellText(r, c);
                // Six pixels are left free on both sides: column 2 spans 384 to 576, so its text
                // gets 390 to 570.
                RECT cell{c * column_width + 6, y, (c + 1) * column_width - 6, y + row_height};
                DrawText(dc, text.c_str(), static_cast<int>(text.size()), &cell,
                         (c < 2 ? DT_LEFT : DT_RIGHT) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                             DT_END_ELLIPSIS);
            }
        }
        SelectObject(dc, old);
        ReleaseDC(list, dc);
    }
};

void BM_ListViewPaint(benchmark::State& state) {
    ListBench bench;
    double list_s = 0, plain_s = 0;
    for (auto _ : state) {
        const double a = qvbench::ThreadSeconds();
        bench.FullRepaint();
        const double b = qvbench::ThreadSeconds();
        bench.PlainDrawText();
        const double c = qvbench::ThreadSeconds();
        list_s += b - a;
        plain_s += c - b;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["listview_ms"] = list_s * 1000 / runs;
    state.counters["drawtext_ms"] = plain_s * 1000 / runs;
    state.counters["ratio"] = list_s / plain_s;
}
BENCHMARK(BM_ListViewPaint)->Unit(benchmark::kMillisecond);

void BM_ListViewScrollLine(benchmark::State& state) {
    ListBench bench;
    const int per_page = static_cast<int>(SendMessage(bench.list, LVM_GETCOUNTPERPAGE, 0, 0));
    double scroll_s = 0, full_s = 0;
    for (auto _ : state) {
        // At the last scroll position a line down would move nothing and the timing would be of no
        // work. With 40 rows per page, that is top row 960. The jump back to the top is painted
        // here, before the clock starts.
        if (SendMessage(bench.list, LVM_GETTOPINDEX, 0, 0) >= kRows - per_page) {
            SendMessage(bench.list, WM_VSCROLL, SB_TOP, 0);
            UpdateWindow(bench.list);
        }
        const double a = qvbench::ThreadSeconds();
        SendMessage(bench.list, WM_VSCROLL, SB_LINEDOWN, 0);
        // The scroll's own painting must finish before the second reading, or it would be charged
        // to the full repaint.
        UpdateWindow(bench.list);
        const double b = qvbench::ThreadSeconds();
        bench.FullRepaint();
        const double c = qvbench::ThreadSeconds();
        scroll_s += b - a;
        full_s += c - b;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["scroll_ms"] = scroll_s * 1000 / runs;
    state.counters["repaint_ms"] = full_s * 1000 / runs;
    state.counters["ratio"] = scroll_s / full_s;
}
BENCHMARK(BM_ListViewScrollLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
