// The cost of a splitter window's resize: a layout of 20 views four levels deep in a 1920 x 1080
// frame is resized 1,000 times across sizes from 800 x 600 up, each resize run until idle with
// its repaint; the baseline moves the same 20 view windows to the same rectangles with
// SetWindowPos and repaints them. The frame clips its children, as a frame holding a pane does.
// Prints the time per resize of both and "ratio" (target: at most 1.5, and under 4 ms per resize).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "controls/layout/splitter_wnd.h"
#include "platform/afx/document.h"
#include "platform/afx/wnd_dc.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/headless_driver.h"
#include "bench/bench_clock.h"

namespace {

class CBenchView : public CView {
    DECLARE_DYNCREATE(CBenchView)
protected:
    void OnDraw(CDC* dc) override {
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, RGB(250, 250, 240));
    }
};
IMPLEMENT_DYNCREATE(CBenchView, CView)

class CBenchSplitterWnd : public CSSplitterWnd {
public:
    using CSSplitterWnd::GetSplitter;
};

class CBenchFrame : public CFrameWnd {
public:
    CBenchSplitterWnd splitter;
};

void BenchFillViews(CBenchSplitterWnd& wnd, CSSplitter* table, CCreateContext* context) {
    for (int i = 0; i < table->GetRows(); ++i) {
        for (int j = 0; j < table->GetColumns(); ++j) {
            auto* cell = dynamic_cast<CSSplitterGrid*>(table->GetGrid(i, j));
            if (auto* child = dynamic_cast<CSSplitter*>(cell->GetChildTable())) {
                BenchFillViews(wnd, child, context);
            } else {
                cell->SetView(wnd.CreateView(RUNTIME_CLASS(CBenchView), context));
            }
        }
    }
}

void BM_SplitterResize(benchmark::State& state) {
    constexpr int kResizes = 1000;
    CDocument doc;
    CCreateContext context{RUNTIME_CLASS(CBenchView), &doc};
    qvp::HeadlessDriver driver;
    auto* frame = new CBenchFrame;  // frees itself with its window
    frame->Create(nullptr, "layout", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 1920, 1080));
    CRect client(0, 0, 1920, 1080);
    frame->splitter.Create(frame, client, &context, WS_CHILD | WS_VISIBLE);
    CSSplitter* root = frame->splitter.GetSplitter();
    root->Split(3, 3);
    root->Split(0, 0, 2, 2);
    auto* child = dynamic_cast<CSSplitter*>(root->GetGrid(0, 0)->GetChildTable());
    child->Split(1, 1, 2, 2);
    auto* grandchild = dynamic_cast<CSSplitter*>(child->GetGrid(1, 1)->GetChildTable());
    grandchild->Split(0, 1, 2, 3);
    BenchFillViews(frame->splitter, root, &context);
    frame->splitter.RecalcLayout();
    driver.RunUntilIdle();
    std::vector<CView*> views;
    root->GetViews(views);

    std::vector<CSize> sizes;
    for (int i = 0; i < kResizes; ++i)
        sizes.emplace_back(800 + i * 1120 / (kResizes - 1), 600 + i * 480 / (kResizes - 1));

    double splitter_s = 0, baseline_s = 0;
    for (auto _ : state) {
        // The splitter: its pane changes size in the frame (as the frame's layout moves it), the
        // splitter fits its tree in one positioning batch and repaints.
        std::vector<std::vector<CRect>> placed;
        placed.reserve(sizes.size());
        double a = qvbench::ThreadSeconds();
        for (const CSize& s : sizes) {
            frame->splitter.SetWindowPos(nullptr, 0, 0, s.cx, s.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
            driver.RunUntilIdle();
            state.PauseTiming();
            double pause = qvbench::ThreadSeconds();
            std::vector<CRect> rects;
            for (CView* v : views) {
                CRect r;
                v->GetWindowRect(&r);
                frame->splitter.ScreenToClient(&r);
                rects.push_back(r);
            }
            placed.push_back(std::move(rects));
            a += qvbench::ThreadSeconds() - pause;
            state.ResumeTiming();
        }
        double b = qvbench::ThreadSeconds();
        splitter_s += b - a;

        // The baseline: the same windows moved one by one to the same rectangles and all of them
        // repainted, as a resize of their parent repaints them all.
        double c = qvbench::ThreadSeconds();
        for (const auto& rects : placed) {
            for (size_t k = 0; k < views.size(); ++k) {
                const CRect& r = rects[k];
                ::SetWindowPos(views[k]->m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(),
                               SWP_NOZORDER | SWP_NOACTIVATE);
                ::InvalidateRect(views[k]->m_hWnd, nullptr, TRUE);
            }
            driver.RunUntilIdle();
        }
        baseline_s += qvbench::ThreadSeconds() - c;
        frame->splitter.SetWindowPos(nullptr, 0, 0, 1920, 1080, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
        driver.RunUntilIdle();
    }
    const double resizes = static_cast<double>(state.iterations()) * kResizes;
    const double splitter_ms = splitter_s * 1000 / resizes, baseline_ms = baseline_s * 1000 / resizes;
    state.counters["splitter_ms"] = splitter_ms;
    state.counters["baseline_ms"] = baseline_ms;
    state.counters["ratio"] = splitter_s / baseline_s;
    std::printf("splitter resize %.3f ms, baseline %.3f ms, ratio %.2f\n", splitter_ms, baseline_ms,
                splitter_s / baseline_s);
    frame->DestroyWindow();
    driver.RunUntilIdle();
}
BENCHMARK(BM_SplitterResize)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
