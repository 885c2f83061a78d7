// Drawing throughput: a quote list frame (40 rows x 20 columns of GBK text cells with grid lines
// and coloured numbers) painted into a 1920x1080 memory DC, and raw text measuring. The frame is
// also painted with the face map before the Song faces and with the shipped one, side by side,
// printing both frame times and "ratio" (target: new/old at most 1.5, frame under 16 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/gdi_internal.h"
#include "platform/gfx/surface_internal.h"
#include "tests/support/checkout_paths.h"
#include "bench/bench_clock.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRows = 40, kCols = 20;

struct Frame {
    HDC screen_mem = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    HFONT font = nullptr;
    HPEN grid = nullptr;
    Frame() {
        HDC probe = CreateCompatibleDC(nullptr);
        screen_mem = CreateCompatibleDC(nullptr);
        // A colour bitmap: CreateBitmap with 32 bits, as a window's compatible bitmap would be.
        bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        old_bitmap = SelectObject(screen_mem, bitmap);
        DeleteDC(probe);
        LOGFONTA lf;
        lf.lfHeight = -14;
        lf.lfWeight = FW_NORMAL;
        std::strcpy(lf.lfFaceName, "宋体");
        font = CreateFontIndirect(&lf);
        grid = CreatePen(PS_SOLID, 1, RGB(60, 0, 0));
        SelectObject(screen_mem, font);
        SelectObject(screen_mem, grid);
        SetBkMode(screen_mem, TRANSPARENT);
    }
    ~Frame() {
        SelectObject(screen_mem, old_bitmap);
        DeleteDC(screen_mem);
        DeleteObject(bitmap);
        DeleteObject(font);
        DeleteObject(grid);
    }
};

const char* kNames[] = {"浦发银行", "平安银行", "万科Ａ",   "中国石化",
                        "贵州茅台", "招商银行", "中信证券", "格力电器"};

// Paints one frame; `tick` changes the numbers as live quotes do.
void Paint(Frame& f, int tick) {
    RECT all = {0, 0, kWidth, kHeight};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(f.screen_mem, &all, black);
    const int cw = kWidth / kCols, rh = kHeight / kRows;
    for (int r = 0; r <= kRows; ++r)
        MoveToEx(f.screen_mem, 0, r * rh, nullptr), LineTo(f.screen_mem, kWidth, r * rh);
    for (int c = 0; c <= kCols; ++c)
        MoveToEx(f.screen_mem, c * cw, 0, nullptr), LineTo(f.screen_mem, c * cw, kHeight);
    char buf[32];
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            RECT cell = {c * cw + 4, r * rh, (c + 1) * cw - 4, (r + 1) * rh};
            std::string text;
            if (c == 1) {
                text = kNames[r % 8];
                SetTextColor(f.screen_mem, RGB(255, 255, 0));
            } else {
                const int v = (r * 131 + c * 17 + tick * 7) % 5000 - 2500;
                std::snprintf(buf, sizeof buf, "%.2f", v / 100.0);
                text = buf;
                SetTextColor(f.screen_mem, v > 0   ? RGB(255, 50, 50)
                                           : v < 0 ? RGB(0, 230, 0)
                                                   : RGB(200, 200, 200));
            }
            DrawText(f.screen_mem, text.data(), static_cast<int>(text.size()), &cell,
                     (c == 1 ? DT_LEFT : DT_RIGHT) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
}

// Numbers change every frame (every cell's text is new to the layout cache; ASCII runs take
// the glyph table).
void BM_QuoteListFrameLive(benchmark::State& state) {
    Frame f;
    int tick = 0;
    for (auto _ : state)
        Paint(f, tick++);
}
BENCHMARK(BM_QuoteListFrameLive)->Unit(benchmark::kMillisecond);

// A repaint with unchanged numbers (exposure, scrolling back).
void BM_QuoteListFrameRepaint(benchmark::State& state) {
    Frame f;
    for (auto _ : state)
        Paint(f, 0);
}
BENCHMARK(BM_QuoteListFrameRepaint)->Unit(benchmark::kMillisecond);

// Live frames under the old face map (one antialiased Hei face) and the shipped one, in turns;
// each turn loads its map, makes its font and warms its caches before it is timed.
void BM_QuoteListFrameOldAndNewFaceMap(benchmark::State& state) {
    constexpr int kFramesPerTurn = 20;
    double old_s = 0, new_s = 0;
    int tick = 0;
    auto turn = [&](const std::string& map) {
        qvp::UseFaceMap(map);
        Frame f;
        Paint(f, tick++);
        const double start = qvbench::ThreadSeconds();
        for (int i = 0; i < kFramesPerTurn; ++i)
            Paint(f, tick++);
        return qvbench::ThreadSeconds() - start;
    };
    for (auto _ : state) {
        old_s += turn(qvtest::SourceDir() + "/platform/gfx/tests/hei_face_map.conf");
        new_s += turn(qvp::gdi::FcConfigPath());
    }
    const double frames = static_cast<double>(state.iterations()) * kFramesPerTurn;
    state.counters["old_map_ms"] = old_s * 1000 / frames;
    state.counters["new_map_ms"] = new_s * 1000 / frames;
    state.counters["ratio"] = new_s / old_s;
}
BENCHMARK(BM_QuoteListFrameOldAndNewFaceMap)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TextMeasure(benchmark::State& state) {
    Frame f;
    char buf[32];
    int i = 0;
    const uint64_t before = qvp::TextMeasureCount();
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%d.%02d 万手", i / 100, i % 100);
        SIZE s;
        GetTextExtentPoint32(f.screen_mem, buf, static_cast<int>(std::strlen(buf)), &s);
        benchmark::DoNotOptimize(s);
        ++i;
    }
    state.counters["measures"] = benchmark::Counter(static_cast<double>(qvp::TextMeasureCount() - before),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextMeasure);

// Prices alone: ASCII runs are measured from the face's glyph table, without layout.
void BM_TextMeasureAscii(benchmark::State& state) {
    Frame f;
    char buf[32];
    int i = 0;
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%d.%02d", i / 100, i % 100);
        SIZE s;
        GetTextExtentPoint32(f.screen_mem, buf, static_cast<int>(std::strlen(buf)), &s);
        benchmark::DoNotOptimize(s);
        ++i;
    }
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_TextMeasureAscii);

}  // namespace

BENCHMARK_MAIN();
