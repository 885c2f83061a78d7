// The pump's lag while the news popup fades: the pump benchmark's quote load at 1,000 events a
// second (5,000 symbols, 50 observers) handed on by the pump from a window's 100 ms timer in a
// real message loop, as the main frame does, once while the popup takes a story, fades in, is
// closed and fades out over and over, and once with the same popup hidden throughout. Prints the
// lag percentiles of both runs (the fading run's over the events handed on by ticks that came
// while the popup faded, and over all of them), the fades run, and "ratio": the p99 lag while
// fading over the p99 lag without the popup (target at most 1.2). QV_BENCH_PUMP_SECONDS sets the
// length of each run (default 20).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/event_queue.h"
#include "bench/bench_clock.h"
#include "bench/bench_pump_load.h"
#include "bench/bench_pump_wnd.h"
#include "news/news_api.h"
#include "news/tests/news_fixture.h"
#include "platform/ui/headless_driver.h"
#include "terminal/news_popup.h"
#include "terminal/tests/terminal_root.h"

namespace {

constexpr int kPerSecond = 1000;
constexpr uint32_t kStory = 5;

struct Figures {
    qvbench::LagFigures lag;                 // every sample of the run
    double fading_p99 = 0;                   // samples taken by ticks while the popup faded
    size_t fading_samples = 0;
    size_t events = 0, seen = 0;
    int fades = 0;                           // stories faded in and out
    double loop_s = 0, pump_s = 0;           // this thread's processor seconds: the loop, the pump's share
};

// Shows the story, closes it once it has faded in (as a reader clicking its close button), and
// gives it the story again once it has faded out.
class FadeCycle {
public:
    explicit FadeCycle(CPopMsgDialog& popup) : popup_(popup) {}
    void Step() {
        const bool shown = ::IsWindowVisible(popup_.m_hWnd) != FALSE;
        switch (phase_) {
            case Phase::hidden:
                popup_.vRecvNewStory(1, qvb::xdate(newstest::kDay), kStory);
                phase_ = Phase::waiting;
                break;
            case Phase::waiting:
                if (shown)
                    phase_ = Phase::fading_in;
                break;
            case Phase::fading_in:
                if (!popup_.Fading()) {
                    ::SendMessage(popup_.m_hWnd, WM_COMMAND, CPopMsgDialog::IDC_CLOSE, 0);
                    phase_ = Phase::fading_out;
                }
                break;
            case Phase::fading_out:
                if (!shown) {
                    ++fades;
                    phase_ = Phase::hidden;
                }
                break;
        }
    }
    int fades = 0;

private:
    enum class Phase { hidden, waiting, fading_in, fading_out };
    CPopMsgDialog& popup_;
    Phase phase_ = Phase::hidden;
};

// The frame's pump, telling apart the samples of ticks that came while the popup faded.
class CPopupPumpWnd : public qvbench::CPumpWnd {
public:
    CPopMsgDialog* popup = nullptr;
    FadeCycle* cycle = nullptr;
    std::vector<double> fading_lag;

protected:
    void BeforePump() override {
        fading_ = popup && popup->Fading();
        before_ = qvbench::g_lag_ms.size();
    }
    void AfterPump() override {
        qvbench::SampleLag();
        if (fading_)
            fading_lag.insert(fading_lag.end(), qvbench::g_lag_ms.begin() + long(before_), qvbench::g_lag_ms.end());
        if (cycle)
            cycle->Step();
    }

private:
    bool fading_ = false;
    size_t before_ = 0;
};

Figures RunProfile(CPopMsgDialog& popup, bool fade, int seconds) {
    qvbench::ResetLoad(size_t(kPerSecond) * seconds);
    FadeCycle cycle(popup);
    CPopupPumpWnd window;
    std::atomic<bool> done{false};
    std::atomic<unsigned> produced{0};
    window.popup = &popup;
    window.cycle = fade ? &cycle : nullptr;
    window.fading_lag.reserve(qvbench::g_lag_ms.capacity());
    window.Start(&done);
    const double start = qvbench::WallSeconds();
    const double cpu0 = qvbench::ThreadSeconds();
    std::thread producer([&] {
        produced = qvbench::ProduceQuotes(start, seconds, kPerSecond, 0);
        done = true;
    });
    qvbench::RunPumpLoop();
    producer.join();
    Figures f;
    f.loop_s = qvbench::ThreadSeconds() - cpu0;
    f.pump_s = window.pump_s;
    f.events = produced;
    f.seen = qvbench::g_dispatched;
    f.fades = cycle.fades;
    window.Stop();
    // Whatever fade is still on finishes before the next run.
    if (::IsWindowVisible(popup.m_hWnd))
        ::SendMessage(popup.m_hWnd, WM_COMMAND, CPopMsgDialog::IDC_CLOSE, 0);
    MSG m;
    for (double until = qvbench::WallSeconds() + 3; popup.Fading() && qvbench::WallSeconds() < until;)
        if (::GetMessage(&m, nullptr, 0, 0) > 0)
            ::DispatchMessage(&m);

    f.lag = qvbench::LagOf(qvbench::g_lag_ms);
    std::sort(window.fading_lag.begin(), window.fading_lag.end());
    f.fading_samples = window.fading_lag.size();
    f.fading_p99 = qvbench::Percentile(window.fading_lag, 99);
    return f;
}

void BM_PumpLagWhileNewsFades(benchmark::State& state) {
    const char* env = std::getenv("QV_BENCH_PUMP_SECONDS");
    const int seconds = std::max(10, env ? std::atoi(env) : 20);
    termtest::TerminalRoot root;
    root.tree.write(root.tree.sys("QVDM.INI"), "[LOG]\nLOGLEVEL=5\n[CONFIG]\nNEWS_SERVICE=1\n[NEWS]\n");
    root.tree.write(root.tree.path("Sys/0001/NEWS_01"), "[CONFIG]\nCatId=3 5\nSHORTNAME=A B\n");
    QvInitEventQueue();
    qvp::HeadlessDriver driver;
    if (!NEWSAPI_bInitialize() ||
        !newstest::receive_story(1, kStory, "央行降准<BR>释放长期资金约一万亿元", "https://news.example.com/5")) {
        state.SkipWithError("the news module did not take the story");
        return;
    }
    std::vector<std::unique_ptr<qvbench::Observer>> observers;
    for (int i = 0; i < qvbench::kObservers; ++i)
        observers.push_back(std::make_unique<qvbench::Observer>(i == 0));
    // Made as the frame makes it at start-up, in both runs: only the fading differs.
    auto popup = std::make_unique<CPopMsgDialog>();
    if (!popup->CreatePopup()) {
        state.SkipWithError("no popup");
        return;
    }
    popup->ShowWindow(SW_HIDE);
    driver.RunUntilIdle();

    for (auto _ : state) {
        // Whichever run comes first pays for the process's first touches.
        RunProfile(*popup, false, 2);
        const Figures fading = RunProfile(*popup, true, seconds);
        const Figures still = RunProfile(*popup, false, seconds);
        for (const auto& [name, f] : {std::pair{"fading", fading}, std::pair{"no popup", still}})
            std::printf("%-8s: %zu events, %zu handed on, lag p50 %.1f ms p99 %.1f ms max %.1f ms over %zu samples; "
                        "loop %.3f s of processor, pump %.3f s\n",
                        name, f.events, f.seen, f.lag.p50, f.lag.p99, f.lag.max, f.lag.samples, f.loop_s, f.pump_s);
        const double ratio = fading.fading_p99 / still.lag.p99;
        std::printf("%d fades; while fading p99 %.1f ms over %zu samples; ratio %.2f\n", fading.fades,
                    fading.fading_p99, fading.fading_samples, ratio);
        state.counters["ratio"] = ratio;
        state.counters["fading_p99_ms"] = fading.fading_p99;
        state.counters["p99_ms"] = still.lag.p99;
        state.counters["fades"] = fading.fades;
    }
    popup.reset();
    observers.clear();
    driver.RunUntilIdle();
    NEWSAPI_bUninitialize();
    QvDestroyEventQueue();
}
BENCHMARK(BM_PumpLagWhileNewsFades)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
