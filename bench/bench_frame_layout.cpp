// Switching layouts in the main frame: 200 switches between two system layouts of 9 plug-in views
// each (3 x 3, and a nested 1 + 4 + 4) through CMainFrame::LoadLayout (navigator, view manager by
// class name through the settings and the library cache, scheme, current symbol, scheme notice),
// each run to idle with its paint; the baseline loads the same schemes into the same frame's
// layout window with a manager that makes the same plug-in views directly from the factory it
// looked up once. Prints the time per switch of both and "ratio" (target: at most 1.2, and under
// 30 ms a switch).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/event_queue.h"
#include "base/folders.h"
#include "bench/bench_clock.h"
#include "bench/bench_schemes.h"
#include "bench/bench_view_man.h"
#include "clientdata/session/qv_session.h"
#include "pane/base_view.h"
#include "pane/base_view_man.h"
#include "pane/pane_spt_wnd.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"
#include "terminal/main_frame.h"
#include "terminal/terminal_app.h"
#include "tests/support/checkout_paths.h"
#include "util/library_cache.h"
#include "util/settings_functions.h"

void QV_ResetPathsForTests();

namespace {

namespace fs = std::filesystem;

const std::string kView = qvbench::SchemeView("CTestRecordView");

const char* const kLayouts[2] = {"系统测试网格", "系统测试嵌套"};

std::string SchemeFile() {
    const std::string nested = qvbench::SchemeNested(kView, 1918, 1040);
    return std::string("<?xml version=\"1.0\"?><ViewSplitterScheme_V1><Scheme Name=\"") + kLayouts[0] + "\">" +
           qvbench::SchemeTable(3, 3, kView, 1918, 1040) + "</Scheme><Scheme Name=\"" + kLayouts[1] + "\">" + nested +
           "</Scheme></ViewSplitterScheme_V1>";
}

using Factory = qvbench::DirectViewMan::Factory;
// Makes the plug-in's views straight from its factory, as the frame's manager ends up doing.
using DirectMan = qvbench::DirectViewMan;

void BM_FrameLayoutSwitch(benchmark::State& state) {
    constexpr int kSwitches = 200;
    const std::string root = fs::temp_directory_path().string() + "/qvbench-frame-layout";
    fs::remove_all(root);
    fs::create_directories(root + "/Bin");
    fs::copy(qvtest::BuildDir() + "/Sys", root + "/Sys", fs::copy_options::recursive);
    for (const std::string& lib :
         {qvtest::BuildDir() + "/Bin/libQVPrefs.so", qvtest::BuildDir() + "/tests/libQVTestViews.so"})
        fs::create_symlink(lib, root + "/Bin/" + fs::path(lib).filename().string());
    std::ofstream(root + "/Sys/VSptScheme.xml", std::ios::trunc) << SchemeFile();
    qvSetInstallRoot(root);
    qvp::SetProgramDirForTests(root + "/Bin");
    QV_ResetPathsForTests();

    QvInitEventQueue();
    qvp::HeadlessDriver driver;
    CQVTerminalApp app;
    if (!app.LoadSettingsLibrary()) {
        state.SkipWithError("the settings library did not load");
        return;
    }
    CQVAttrTreeNode* info = QVS_GetKey("Sys", "ViewInfo");
    CQVAttrTreeNode* key = QVS_GetKey(info, "CTestRecordView");
    if (!key)
        key = QVS_CreateKey(info, "CTestRecordView");
    QVS_SetStringAttr(key, "DllPath", "QVTestViews");
    auto factory = reinterpret_cast<Factory>(GetProcAddress(QV_LoadLibrary("QVTestViews"), "GetBaseViewPointer"));
    auto clearLog = reinterpret_cast<void (*)()>(GetProcAddress(QV_LoadLibrary("QVTestViews"), "TestViews_ClearLog"));

    auto* frame = new CMainFrame;  // deletes itself with its window
    CCreateContext context;
    if (!frame->Create(nullptr, "QVTerminal", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 1920, 1080), nullptr,
                       nullptr, 0, &context)) {
        state.SkipWithError("no frame");
        return;
    }
    const HWND hwnd = frame->m_hWnd;
    CQVPaneSptWnd* layout = frame->GetLayoutWindow();
    // The baseline's layout window over the same client area, shown only while it runs.
    DirectMan direct(factory, frame);
    CQVPaneSptWnd baseline(&direct);
    CRect client;
    frame->GetClientRect(&client);
    baseline.Create(frame, client, nullptr, WS_CHILD);
    CQVSession::SetCurrentSymbol(CSymbolInfo(27, "000001"));
    frame->LoadLayout(kLayouts[0]);
    driver.RunUntilIdle();

    double frame_s = 0, direct_s = 0;
    for (auto _ : state) {
        double start = qvbench::ThreadSeconds();
        for (int i = 0; i < kSwitches; ++i) {
            frame->LoadLayout(kLayouts[(i + 1) % 2]);
            driver.RunUntilIdle();
        }
        frame_s += qvbench::ThreadSeconds() - start;
        clearLog();

        layout->ShowWindow(SW_HIDE);
        baseline.ShowWindow(SW_SHOW);
        driver.RunUntilIdle();
        start = qvbench::ThreadSeconds();
        for (int i = 0; i < kSwitches; ++i) {
            direct.SetLayoutName(kLayouts[(i + 1) % 2]);
            baseline.LoadScheme(kLayouts[(i + 1) % 2]);
            driver.RunUntilIdle();
        }
        direct_s += qvbench::ThreadSeconds() - start;
        clearLog();
        baseline.ShowWindow(SW_HIDE);
        layout->ShowWindow(SW_SHOW);
        driver.RunUntilIdle();
    }

    const double switches = static_cast<double>(state.iterations()) * kSwitches;
    const double frame_ms = frame_s * 1000 / switches, direct_ms = direct_s * 1000 / switches;
    state.counters["frame_ms"] = frame_ms;
    state.counters["direct_ms"] = direct_ms;
    state.counters["ratio"] = frame_s / direct_s;
    std::printf("frame layout switch %.3f ms, direct LoadScheme %.3f ms, ratio %.2f\n", frame_ms, direct_ms,
                frame_s / direct_s);
    baseline.DestroyWindow();
    DestroyWindow(hwnd);
    driver.RunUntilIdle();
    app.ExitInstance();
    QvDestroyEventQueue();
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_FrameLayoutSwitch)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
