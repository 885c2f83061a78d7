// Switching layouts: 200 switches between two schemes of 9 views (3 x 3, and a nested 1 + 4 + 4)
// in a 1920 x 1080 frame, each run to idle with its paint; the baseline destroys and creates the
// same 9 views through the same manager and places them with SetWindowPos, painted to idle.
// Prints the time per switch of both and "ratio" (target: at most 1.5, and under 10 ms per
// switch), and the time of Save of a 9-view scheme.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/folders.h"
#include "bench/bench_clock.h"
#include "bench/bench_schemes.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "platform/afx/frame_wnd.h"
#include "platform/afx/view.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"

void QV_ResetPathsForTests();

namespace {

const std::string kView = qvbench::SchemeView("CQVBaseView");

std::string SchemeFile() {
    const std::string grid = qvbench::SchemeTable(3, 3, kView, 1918, 1078);
    const std::string nested = qvbench::SchemeNested(kView, 1918, 1078);
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><ViewSplitterScheme_V1><Scheme Name=\"G\">" + grid +
           "</Scheme><Scheme Name=\"N\">" + nested + "</Scheme></ViewSplitterScheme_V1>";
}

class BenchFrame : public CFrameWnd {
protected:
    void PostNcDestroy() override {}
};

void BM_LayoutSwitch(benchmark::State& state) {
    constexpr int kSwitches = 200;
    const std::string root = std::filesystem::temp_directory_path().string() + "/qvbench-layout";
    std::filesystem::create_directories(root + "/Bin");
    std::filesystem::create_directories(root + "/Sys");
    qvSetInstallRoot(root);
    qvp::SetProgramDirForTests(root + "/Bin");
    QV_ResetPathsForTests();
    std::ofstream(root + "/Sys/VSptScheme.xml", std::ios::trunc) << SchemeFile();

    qvp::HeadlessDriver driver;
    BenchFrame frame;
    frame.Create(nullptr, "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1920, 1080));
    CQVBaseViewMan man;
    CQVPaneSptWnd layout(&man);
    CRect client(0, 0, 1920, 1080);
    layout.Create(&frame, client, nullptr, WS_CHILD | WS_VISIBLE);
    layout.LoadScheme("G");
    driver.RunUntilIdle();

    double switch_s = 0, plain_s = 0;
    std::vector<CView*> plain;
    for (auto _ : state) {
        double start = qvbench::ThreadSeconds();
        for (int i = 0; i < kSwitches; ++i) {
            layout.LoadScheme(i % 2 ? "G" : "N");
            driver.RunUntilIdle();
        }
        switch_s += qvbench::ThreadSeconds() - start;

        start = qvbench::ThreadSeconds();
        for (int i = 0; i < kSwitches; ++i) {
            for (CView* v : plain)
                man.DestroyView(v);
            plain.clear();
            for (int k = 0; k < 9; ++k) {
                CView* v = man.CreateView("CQVBaseView", &frame, nullptr);
                const int x = (k % 3) * 640, y = (k / 3) * 360;
                SetWindowPos(v->m_hWnd, nullptr, x, y, 640, 360, SWP_NOZORDER | SWP_NOACTIVATE);
                plain.push_back(v);
            }
            driver.RunUntilIdle();
        }
        plain_s += qvbench::ThreadSeconds() - start;
    }
    for (CView* v : plain)
        man.DestroyView(v);
    driver.RunUntilIdle();

    // Save of the 9-view scheme: a release in track mode marks it changed each time.
    constexpr int kSaves = 50;
    layout.LoadScheme("G");
    layout.SetTrackMode(true);
    const double save_start = qvbench::WallSeconds();
    for (int i = 0; i < kSaves; ++i) {
        layout.SendMessage(WM_LBUTTONUP, 0, 0);
        layout.Save();
    }
    const double save_ms = (qvbench::WallSeconds() - save_start) * 1000 / kSaves;

    const double switches = static_cast<double>(state.iterations()) * kSwitches;
    const double switch_ms = switch_s * 1000 / switches, plain_ms = plain_s * 1000 / switches;
    state.counters["switch_ms"] = switch_ms;
    state.counters["recreate_ms"] = plain_ms;
    state.counters["ratio"] = switch_s / plain_s;
    state.counters["save_ms"] = save_ms;
    std::printf("layout switch %.3f ms, destroy-create-place %.3f ms, ratio %.2f; Save of 9 views %.3f ms\n",
                switch_ms, plain_ms, switch_s / plain_s, save_ms);
    layout.DestroyWindow();
    frame.DestroyWindow();
    driver.RunUntilIdle();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_LayoutSwitch)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
