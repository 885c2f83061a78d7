// The subtitle roll's tick: a 1,600 x 24 roll holding 40 text items steps and repaints (the
// timer message, then the loop run until idle); the baseline fills a memory DC of the strip's
// size and draws the same visible texts at the same places with the platform's DrawText.
// Prints the time per tick of both and "ratio" (target: at most 1.5). Then the roll and a
// 10-frame animation run for 10 s of real time and the process's processor time is printed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ctime>
#include <string>
#include <vector>

#include "controls/layout/gif_picture.h"
#include "controls/layout/roll_subtitles.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/sync.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/image_files.h"
#include "bench/bench_clock.h"

namespace {

// Drives a roll window under a headless driver, once tick by tick against a hand-drawn baseline
// and once in real time beside an animation. Both benchmarks create the driver before the windows,
// drain it before measuring, and destroy the windows and drain it again before it goes away. The
// texts depend on the index alone, so runs draw the same strings: index 1 gives code 600007, the
// second name, 8.87 and -2.10%.
std::string BenchRollText(int i) {
    static const char* const names[] = {"浦发银行", "平安银行", "万科Ａ", "贵州茅台", "中国石化"};
    char text[96];
    std::snprintf(text, sizeof text, "%06d %s %.2f %+.2f%%", 600000 + i * 7, names[i % 5], 8.5 + i * 0.37,
                  (i % 7) - 3.1);
    return text;
}

// Opens the inherited scroll offset to the benchmark, so that the strip can be put at a chosen
// position without ticking there.
class CBenchRoll : public CSRollSubtitlesWnd {
public:
    void SetOffset(int offset) { m_nOffset = offset; }
};

// Members go in reverse order, the font before the two windows, so the benchmarks destroy both
// windows explicitly while the font still exists.
struct BenchRollSetup {
    CWnd host;
    CBenchRoll roll;
    CFont font;
    std::vector<std::string> texts;

    BenchRollSetup() {
        host.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1620, 60), nullptr, 0);
        // The rectangle is 1600 x 24, the strip size that the baseline's bitmap and arithmetic
        // repeat; change them together.
        roll.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 1610, 34), &host, 1);
        font.CreatePointFont(90, "宋体");
        roll.SetFont(&font);
        roll.SetBkColor(RGB(0, 0, 0));
        for (int i = 0; i < 40; ++i) {
            texts.push_back(BenchRollText(i));
            roll.AddItem(new CSTextSubtitlesItem(texts.back(), RGB(255, 255, 0), RGB(255, 255, 255), i));
        }
        // The strip full of items.
        roll.SetOffset(1600 + 300);
    }
};

void BM_RollTick(benchmark::State& state) {
    constexpr int kTicks = 500;
    qvp::HeadlessDriver driver;
    BenchRollSetup s;
    // Clears what creating the windows queued, so the first timed tick does not pay for it.
    driver.RunUntilIdle();

    // The baseline's strip.
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(1600, 24, 1, 32, nullptr);
    CBitmap* old_bitmap = mem.SelectObject(&bitmap);
    CFont* old_font = mem.SelectObject(&s.font);
    // Measured once with the roll's font selected, so the baseline's time holds no text measuring.
    std::vector<int> widths;
    for (const std::string& t : s.texts)
        widths.push_back(mem.GetTextExtent(t).cx);

    double roll_s = 0, base_s = 0;
    for (auto _ : state) {
        // Puts the roll back to the baseline's starting offset, so each iteration scrolls over the
        // same texts.
        s.roll.SetOffset(1600 + 300);
        const double a = qvbench::ThreadSeconds();
        for (int i = 0; i < kTicks; ++i) {
            // Sent directly instead of waiting for the timer; draining the loop then brings the
            // repaint inside the measured time.
            s.roll.SendMessage(WM_TIMER, CSRollSubtitlesWnd::kRollTimer, 0);
            driver.RunUntilIdle();
        }
        roll_s += qvbench::ThreadSeconds() - a;

        int offset = 1600 + 300;
        const double b = qvbench::ThreadSeconds();
        for (int i = 0; i < kTicks; ++i) {
            // Steps before drawing: the first frame is at 1902 and the 500th at 2900.
            offset += 2;
            CRect strip(0, 0, 1600, 24);
            mem.FillSolidRect(&strip, RGB(0, 0, 0));
            mem.SetBkMode(TRANSPARENT);
            mem.SetTextColor(RGB(255, 255, 0));
            int x0 = 0;
            for (size_t k = 0; k < s.texts.size(); ++k) {
                // With offset 1902 the first text starts at -302. If it is 200 wide it ends at
                // -102 and is skipped; the next starts at 250 in the strip, so at -52, and is
                // drawn cut off.
                const int left = 1600 + x0 - offset;
                if (left >= 1600)
                    break;
                // Must advance before the skip below, or the text after a skipped one would take
                // its place. Positions only grow, which is why the loop can stop at the first text
                // past the right edge.
                x0 += widths[k] + 50;
                if (left + widths[k] <= 0)
                    continue;
                CRect r(left, 0, left + widths[k], 24);
                mem.DrawText(s.texts[k], &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
        }
        base_s += qvbench::ThreadSeconds() - b;
    }
    // The font and bitmap must be out of the DC before they are deleted.
    mem.SelectObject(old_font);
    mem.SelectObject(old_bitmap);
    // Three iterations make 1,500 ticks, so 0.15 s of thread time is 100 us a tick.
    const double ticks = static_cast<double>(state.iterations()) * kTicks;
    const double roll_us = roll_s * 1e6 / ticks, base_us = base_s * 1e6 / ticks;
    state.counters["roll_us"] = roll_us;
    state.counters["baseline_us"] = base_us;
    state.counters["ratio"] = roll_s / base_s;
    std::printf("roll tick %.1f us, baseline DrawText %.1f us, ratio %.2f\n", roll_us, base_us, roll_s / base_s);
    s.roll.DestroyWindow();
    s.host.DestroyWindow();
    driver.RunUntilIdle();
}
BENCHMARK(BM_RollTick)->Iterations(3)->Unit(benchmark::kMillisecond);

// Ten frames of 160 x 120, 100 ms each, moving a bar across.
std::string BenchRollAnimation() {
    std::vector<qvtest::GifImage> frames;
    for (int i = 0; i < 10; ++i) {
        qvtest::GifImage f = qvtest::GifFlat(0, 0, 160, 120, 0, 10, 1);
        // Frame i fills columns 16 * i to 16 * i + 15, so frame 3 covers 48 to 63 and ten frames
        // cross the 160 columns exactly.
        for (int y = 0; y < 120; ++y)
            for (int x = i * 16; x < i * 16 + 16; ++x)
                f.indexes[static_cast<size_t>(y * 160 + x)] = 1;
        frames.push_back(f);
    }
    return qvtest::GifFile(160, 120, {0x202020, 0x00C0FF, 0, 0}, frames);
}

void BM_RollAndAnimationTenSeconds(benchmark::State& state) {
    qvp::HeadlessDriver driver;
    BenchRollSetup s;
    std::string dir = "/tmp/qv-bench-roll-XXXXXX";
    if (!mkdtemp(dir.data())) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = dir + "/anim.gif";
    // The temporary stream closes here, so the file is complete before Load opens it.
    std::ofstream(path, std::ios::binary) << BenchRollAnimation();
    CSGifPicture picture;
    picture.Create("", WS_CHILD | WS_VISIBLE, CRect(0, 0, 160, 120), &s.host);
    picture.Load(path.c_str());
    driver.RunUntilIdle();
    for (auto _ : state) {
        s.roll.Start();
        picture.Draw();
        const double cpu0 = qvbench::ProcessSeconds();
        const uint32_t t0 = GetTickCount();
        // Unsigned subtraction stays right when the tick counter wraps. The short sleep gives up
        // the processor between drains, so the time measured is work and not spinning.
        while (GetTickCount() - t0 < 10000) {
            driver.RunUntilIdle();
            Sleep(5);
        }
        const double cpu = qvbench::ProcessSeconds() - cpu0;
        picture.Stop();
        s.roll.Stop();
        state.counters["cpu_s"] = cpu;
        // Over 10 s the percentage is cpu / 10 * 100: 0.25 s prints 2.5%.
        std::printf("roll (50 ms ticks) and a 10-frame animation for 10 s: %.2f s of processor time (%.1f%%)\n",
                    cpu, cpu * 10);
    }
    picture.DestroyWindow();
    std::filesystem::remove_all(dir);
    s.roll.DestroyWindow();
    s.host.DestroyWindow();
    driver.RunUntilIdle();
}
// One iteration, since each takes ten real seconds.
BENCHMARK(BM_RollAndAnimationTenSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
