// The information bar at 30 frames a second: the shipped bar (settings loaded by the settings
// manager) 1920 x 22 at the bottom of a headless frame, 300 frames on the test clock, each frame
// a full repaint while the roll steps, the clock ticks and a quote event for the shown index
// arrives once a second. The baseline in the same run draws the same visible texts with DrawText
// into a 1920 x 22 memory surface and copies it to the window. Prints the time per frame of both,
// "ratio" (target: at most 3) and the bar's share of one core at 30 frames a second (target: under
// 2%).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/event_queue.h"
#include "base/folders.h"
#include "bench/bench_clock.h"
#include "controls/layout/roll_subtitles.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/path.h"
#include "platform/sys/tick.h"
#include "platform/ui/headless_driver.h"
#include "tests/support/checkout_paths.h"
#include "util/install_paths.h"
#include "util/settings_functions.h"
#include "views/ticker/index_ib_obj.h"
#include "views/ticker/info_status_bar.h"
#include "views/ticker/roll_ib_obj.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 300;
constexpr uint32_t kFrameMs = 33;
constexpr int kWidth = 1920, kHeight = 22;

const char* const kHeadlines[] = {"央行下调存款准备金率", "沪深两市成交额突破万亿", "多家券商发布年度策略",
                                  "新能源板块午后走强", "外资持续净流入"};

// The shipped settings from the build's install tree; false when the settings library fails.
bool LoadShippedSettings() {
    const std::string root = fs::temp_directory_path().string() + "/qvbench-infobar";
    fs::remove_all(root);
    fs::create_directories(root + "/Bin");
    fs::copy(qvtest::BuildDir() + "/Sys", root + "/Sys", fs::copy_options::recursive);
    fs::create_symlink(qvtest::BuildDir() + "/Bin/libQVPrefs.so", root + "/Bin/libQVPrefs.so");
    qvSetInstallRoot(root);
    qvp::SetProgramDirForTests(root + "/Bin");
    QV_ResetPathsForTests();
    HMODULE prefs = LoadLibrary("QVPrefs");
    auto load = prefs ? reinterpret_cast<int (*)()>(GetProcAddress(prefs, "LoadSettings")) : nullptr;
    auto handle = prefs ? reinterpret_cast<CQVSettings* (*)()>(GetProcAddress(prefs, "GetSettingsHandle")) : nullptr;
    if (!load || !handle || load() != 1)
        return false;
    QVS_Init(handle());
    return true;
}

// The texts the bar shows, drawn by hand where the bar puts them.
struct Baseline {
    CDC mem;
    CBitmap bitmap;
    CBitmap* old = nullptr;

    Baseline() {
        mem.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        old = mem.SelectObject(&bitmap);
    }
    ~Baseline() { mem.SelectObject(old); }

    void Draw(CWnd& bar, int rollOffset, const std::vector<CRect>& cells) {
        CRect all(0, 0, kWidth, kHeight);
        mem.FillSolidRect(&all, RGB(0, 0, 0));
        mem.SetBkMode(TRANSPARENT);
        const std::string texts[] = {"上证指数", " 3050.12", "▲12.50", "0.41%", "1.50亿"};
        const CRect& index = cells[1];
        const int w = index.Width() / 5;
        for (int i = 0; i < 5; ++i) {
            CRect r(index.left + (i ? i * w : 0), 1, i == 4 ? index.right : index.left + (i + 1) * w, kHeight);
            mem.SetTextColor(i == 0 || i == 4 ? RGB(255, 255, 0) : RGB(255, 0, 0));
            mem.DrawText(texts[i], &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (i == 4 ? DT_RIGHT : DT_CENTER));
        }
        mem.SetTextColor(RGB(255, 201, 14));
        int x = cells[2].right - rollOffset;
        for (const char* h : kHeadlines) {
            CRect r(x, 1, x + 200, kHeight);
            if (r.right > cells[2].left && r.left < cells[2].right)
                mem.DrawText(h, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            x += 250;
        }
        mem.SetTextColor(RGB(64, 64, 64));
        CRect clock = cells[3];
        mem.DrawText("14:30:00", -1, &clock, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        mem.SetTextColor(RGB(255, 255, 0));
        CRect layout = cells[6];
        mem.DrawText("系统行情报价-表", -1, &layout, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        CClientDC dc(&bar);
        dc.BitBlt(0, 0, kWidth, kHeight, &mem, 0, 0, SRCCOPY);
    }
};

void BM_InfoBarFrames(benchmark::State& state) {
    if (!LoadShippedSettings()) {
        state.SkipWithError("the settings library did not load");
        return;
    }
    QvInitEventQueue();
    qvp::TestClock clock(1000);
    qvp::HeadlessDriver driver;
    auto* frame = new CFrameWnd;  // frees itself with its window
    frame->Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, 200));
    CQVInfoStatusBar bar;
    bar.Create(frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 0xE800);
    frame->RecalcLayout();
    CQVSession::ChangeScheme("系统行情报价-表");
    CQVIndexIBObj* index = nullptr;
    CQVRollIBObj* roll = nullptr;
    std::vector<CRect> cells;
    for (const auto& o : bar.Objects()) {
        cells.push_back(o->GetCellRect());
        if (auto* i = dynamic_cast<CQVIndexIBObj*>(o.get()))
            index = i;
        if (auto* r = dynamic_cast<CQVRollIBObj*>(o.get()))
            roll = r;
    }
    if (!index || !roll || cells.size() != 7) {
        state.SkipWithError("not the shipped bar");
        return;
    }
    for (int i = 0; i < 5; ++i)
        roll->Roll()->AddItem(new CSTextSubtitlesItem(kHeadlines[i], RGB(255, 201, 14), RGB(255, 0, 0), i));
    roll->Roll()->Start();
    driver.RunUntilIdle();

    Baseline baseline;
    const qvb::recordset none;
    double bar_s = 0, base_s = 0;
    for (auto _ : state) {
        const double a = qvbench::ThreadSeconds();
        for (int f = 0; f < kFrames; ++f) {
            clock.advance(kFrameMs);
            if (f % 30 == 0)
                index->vRecvNewMemory(index->Shown(), none);
            bar.Invalidate(FALSE);
            bar.UpdateWindow();
            driver.RunUntilIdle();
        }
        bar_s += qvbench::ThreadSeconds() - a;
        const double b = qvbench::ThreadSeconds();
        for (int f = 0; f < kFrames; ++f)
            baseline.Draw(bar, f * 2, cells);
        base_s += qvbench::ThreadSeconds() - b;
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    const double bar_ms = bar_s * 1e3 / frames, base_ms = base_s * 1e3 / frames;
    const double share = bar_ms * 30 / 1000 * 100;
    state.counters["bar_ms"] = bar_ms;
    state.counters["baseline_ms"] = base_ms;
    state.counters["ratio"] = bar_s / base_s;
    state.counters["core_percent"] = share;
    std::printf("info bar frame %.3f ms, baseline DrawText %.3f ms, ratio %.2f, share of one core at 30 fps %.2f%%\n",
                bar_ms, base_ms, bar_s / base_s, share);
    bar.DestroyWindow();
    frame->DestroyWindow();
    driver.RunUntilIdle();
    QVS_Init(nullptr);
}

BENCHMARK(BM_InfoBarFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
