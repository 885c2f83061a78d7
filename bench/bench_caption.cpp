// The cost of the caption theme on resizing: a 1920-wide frame with a 10-item menu in its caption
// and three quick buttons is resized 1,000 times (heights 600 to 1080, widths 1600 to 1920), each
// run until idle with its non-client paint; the baseline resizes the same frame unthemed, with the
// default frame and caption. Prints the time per resize of both and "ratio" (target: at most 2,
// and under 2 ms per resize).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/afx/wnd.h"
#include "platform/controls/menu.h"
#include "platform/ui/headless_driver.h"
#include "skin/custom_title.h"
#include "bench/bench_clock.h"

namespace {

LRESULT BenchCaptionProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProc(hwnd, message, wparam, lparam);
}

HWND BenchCaptionFrame() {
    static bool registered = false;
    if (!registered) {
        WNDCLASS wc;
        wc.lpfnWndProc = &BenchCaptionProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "BenchCaptionFrame";
        registered = RegisterClass(&wc) != 0;
    }
    return CreateWindowEx(0, "BenchCaptionFrame", "Quote Terminal - Shanghai A - Level 2",
                          WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr, nullptr, nullptr);
}

HMENU BenchCaptionMenu() {
    HMENU bar = CreateMenu();
    const char* texts[10] = {"&File", "&View", "&Quotes", "&Charts", "&Rank",
                             "&News", "&Alerts", "&Tools", "&Window", "&Help"};
    for (const char* text : texts) {
        HMENU popup = CreatePopupMenu();
        AppendMenu(popup, MF_STRING, 100, "&Item");
        AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text);
    }
    return bar;
}

// Seconds spent resizing `frame` through `sizes`, each resize run until idle.
double BenchCaptionResizes(qvp::HeadlessDriver& driver, HWND frame, const std::vector<CSize>& sizes) {
    const double start = qvbench::ThreadSeconds();
    for (const CSize& s : sizes) {
        SetWindowPos(frame, nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        driver.RunUntilIdle();
    }
    return qvbench::ThreadSeconds() - start;
}

void BM_CaptionResize(benchmark::State& state) {
    constexpr int kResizes = 1000;
    qvp::HeadlessDriver driver;
    HWND themed = BenchCaptionFrame();
    HWND plain = BenchCaptionFrame();
    CCustomTitle title;
    title.SubClassWnd(CWnd::FromHandle(themed), 0, 0);
    CMenu menu;
    menu.Attach(BenchCaptionMenu());
    title.SetMenu(&menu);
    menu.Detach();
    for (UINT id : {1u, 2u, 3u})
        title.AddQuickButton(id, id == 1 ? "Buy" : id == 2 ? "Sell" : "F10", "tip", nullptr);
    SetMenu(plain, BenchCaptionMenu());
    SendMessage(themed, WM_NCACTIVATE, 1, 0);
    driver.RunUntilIdle();

    std::vector<CSize> sizes;
    for (int i = 0; i < kResizes; ++i)
        sizes.emplace_back(1920 - (i % 2) * 320 * i / kResizes, 600 + i * 480 / (kResizes - 1));

    double themed_s = 0, plain_s = 0;
    for (auto _ : state) {
        themed_s += BenchCaptionResizes(driver, themed, sizes);
        plain_s += BenchCaptionResizes(driver, plain, sizes);
    }
    const double resizes = static_cast<double>(state.iterations()) * kResizes;
    const double themed_ms = themed_s * 1000 / resizes, plain_ms = plain_s * 1000 / resizes;
    state.counters["themed_ms"] = themed_ms;
    state.counters["unthemed_ms"] = plain_ms;
    state.counters["ratio"] = themed_s / plain_s;
    std::printf("themed resize %.3f ms, unthemed %.3f ms, ratio %.2f\n", themed_ms, plain_ms, themed_s / plain_s);
    DestroyWindow(themed);
    DestroyWindow(plain);
    driver.RunUntilIdle();
}
BENCHMARK(BM_CaptionResize)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
