// Message throughput of the window layer: posted messages dispatched per second on one UI
// thread, and the round trip of a send from a worker thread to a UI thread in its loop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/ui/internal/backend.h"
#include "platform/ui/window.h"

namespace {

LRESULT CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER)
        return static_cast<LRESULT>(w + 1);
    return DefWindowProc(h, m, w, l);
}

HWND MakeSink() {
    static bool registered = [] {
        WNDCLASS wc;
        wc.lpszClassName = "BenchSink";
        wc.lpfnWndProc = CountingProc;
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowEx(0, "BenchSink", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

void BM_PostAndDispatch(benchmark::State& state) {
    qvp::UseBackend("headless");
    HWND sink = MakeSink();
    const int batch = static_cast<int>(state.range(0));
    MSG m;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i)
            PostMessage(sink, WM_USER, static_cast<WPARAM>(i), 0);
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&m);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    DestroyWindow(sink);
}
BENCHMARK(BM_PostAndDispatch)->Arg(1)->Arg(1000);

// The UI thread sits in its loop; the benchmark thread sends and waits for the answer.
void BM_CrossThreadSend(benchmark::State& state) {
    qvp::UseBackend("headless");
    std::atomic<HWND> sink{nullptr};
    std::atomic<bool> stop{false};
    std::thread ui([&] {
        sink = MakeSink();
        qvp::PumpingWait([&] { return stop.load(); }, 0xFFFFFFFF);
        DestroyWindow(sink);
    });
    while (!sink.load())
        std::this_thread::yield();
    WPARAM i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SendMessage(sink, WM_USER, i++, 0));
    stop = true;
    PostMessage(sink, WM_NULL, 0, 0);
    ui.join();
}
BENCHMARK(BM_CrossThreadSend)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
