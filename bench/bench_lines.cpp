// The cost of drawn lines on a 1920 x 1080 chart, each against a plain baseline in the same run:
// - dragging a golden section 500 mouse moves through the line manager (erase with the saved
//   chart, move, draw with labels) against the same segments drawn twice with exclusive-or
//   MoveTo/LineTo and the labels with TextOut (target ratio at most 1.5);
// - mouse moves in select status over 1,000 lines of mixed types in 50 keys against a plain loop
//   of point-to-segment distances over the same segments, half the moves hitting a line and half
//   missing them all (target ratio at most 3, and under 0.2 ms a move);
// - Reset and DrawAll of 200 lines of one key against exclusive-or drawing of the same segments
//   and TextOut of the same labels (target ratio at most 1.5).
// Each prints its times and "ratio N".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "pane/draw_line_man.h"
#include "pane/internal/line_file.h"
#include "pane/internal/line_geometry.h"
#include "platform/afx/wnd.h"
#include "platform/gfx/gdi.h"
#include "platform/sys/path.h"
#include "platform/ui/headless_driver.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const CRect kChart(0, 0, kWidth, kHeight);
constexpr size_t kBars = 5000;
constexpr float kTop = 40, kBottom = 0, kFirst = 4000, kLast = 4240;  // 8 pixels a bar

uint32_t BarDate(size_t i) { return 20000101 + uint32_t(i); }

// A chart's callback over 5,000 bars, finding dates by binary search as a chart would.
bool BenchBars(const int& code, unsigned long& value, unsigned long) {
    switch (code) {
    case BARCODE_COUNT:
        value = kBars;
        return true;
    case BARCODE_DATE:
    case BARCODE_TIME:
    case BARCODE_CLOSE:
        if (value >= kBars) {
            return false;
        }
        value = code == BARCODE_DATE ? BarDate(value) : code == BARCODE_TIME ? 150000 : 20000 + (value * 37) % 9000;
        return true;
    case BARCODE_FIND: {
        const uint32_t date = static_cast<uint32_t>(value);
        value = date < BarDate(0) ? 0 : std::min<unsigned long>(kBars, date - BarDate(0));
        return true;
    }
    default:
        return false;
    }
}

void PaintChart(CDC& dc) {
    dc.FillSolidRect(&kChart, RGB(0, 0, 0));
    for (int x = 0; x < kWidth; x += 8) {
        const int y = 200 + int(300 * std::sin(x / 130.0)) + 300;
        dc.FillSolidRect(x + 1, y, 6, kHeight - y, (x / 8) % 3 ? RGB(80, 255, 255) : RGB(255, 80, 80));
    }
}

struct Canvas {
    CDC dc;
    CBitmap bitmap, saved;
    CBitmap* old = nullptr;
    Canvas() {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        saved.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        old = dc.SelectObject(&saved);
        PaintChart(dc);
        dc.SelectObject(&bitmap);
        PaintChart(dc);
    }
    ~Canvas() { dc.SelectObject(old); }
};

std::unique_ptr<CFont> LabelFont() {
    auto font = std::make_unique<CFont>();
    font->CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "Sans");
    return font;
}

// Plain exclusive-or drawing of a shape's segments, its labels with TextOut.
void PlainDraw(CDC& dc, const qvpane::LineShape& shape, bool labels) {
    const int rop = dc.SetROP2(R2_XORPEN);
    CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
    CPen* oldPen = dc.SelectObject(&pen);
    for (const qvpane::Segment& s : shape.segments) {
        dc.MoveTo(s.a);
        dc.LineTo(s.b);
    }
    if (labels) {
        for (const qvpane::Label& l : shape.labels) {
            dc.SetTextAlign(l.align);
            dc.TextOut(l.at.x, l.at.y, l.text);
        }
    }
    dc.SelectObject(oldPen);
    dc.SetROP2(rop);
}

// The figures of one comparison: each side's time per step in the unit given, and the ratio.
void Report(benchmark::State& state, const char* what, double manager_s, double baseline_s, double steps,
            double scale, const char* unit) {
    const double manager = manager_s * scale / steps, baseline = baseline_s * scale / steps;
    state.counters[std::string("manager_") + unit] = manager;
    state.counters[std::string("baseline_") + unit] = baseline;
    state.counters["ratio"] = manager_s / baseline_s;
    std::printf("%s: %.4f %s, baseline %.4f %s, ratio %.2f\n", what, manager, unit, baseline, unit,
                manager_s / baseline_s);
}

std::string ScratchFile() {
    return "/tmp/bench_lines-" + std::to_string(getpid()) + ".ln";
}

void BM_DragGoldenSection(benchmark::State& state) {
    constexpr int kMoves = 500;
    qvp::HeadlessDriver driver;
    CWnd chart;
    chart.CreateEx(0, AfxRegisterWndClass(0), "chart", WS_POPUP | WS_VISIBLE, kChart, nullptr, 0);
    driver.RunUntilIdle();
    Canvas canvas;
    {
        CDC* dc = chart.GetDC();
        dc->BitBlt(0, 0, kWidth, kHeight, &canvas.dc, 0, 0, SRCCOPY);
        chart.ReleaseDC(dc);
    }
    CQVDrawLineMan manager(ScratchFile());
    manager.SetKLineFunc(BenchBars);
    manager.vSetChartType(&chart, CHART_KLINE);
    const std::string key = "0:600000:D:0";

    // The golden section being placed: 600 pixels long, its end anchor following the mouse.
    std::vector<CPoint> path;
    for (int i = 0; i < kMoves; ++i) {
        path.emplace_back(900 + (i % 50) * 2, 700 - (i % 37) * 3);
    }
    auto font = LabelFont();
    double manager_s = 0, baseline_s = 0;
    for (auto _ : state) {
        manager.ChangeDrawType(DRAWLINE_GOLDEN);
        manager.ChangeDrawStatus(DRAWSTATUS_READY);
        manager.OnLButtonDown(0, {300, 300}, key, kChart, kTop, kBottom, kFirst, kLast);
        double a = qvbench::ThreadSeconds();
        for (const CPoint& p : path) {
            manager.OnMouseMove(0, p, &canvas.saved);
        }
        manager_s += qvbench::ThreadSeconds() - a;
        manager.OnLButtonUp(0, path.back(), key);
        manager.RemoveAllLine("");

        // The baseline: the same shapes, worked out beforehand, drawn plainly on the same window.
        CLineDrawer line(DRAWLINE_GOLDEN, font.get(), nullptr, nullptr);
        line.Layout(kChart, kFirst, kTop, kLast, kBottom);
        line.m_ptStart = {300, 300};
        std::vector<qvpane::LineShape> shapes(path.size() + 1);
        line.m_ptEnd = {300, 300};
        qvpane::BuildDrawShape(line, &shapes[0]);
        for (size_t i = 0; i < path.size(); ++i) {
            line.m_ptEnd = path[i];
            qvpane::BuildDrawShape(line, &shapes[i + 1]);
        }
        CDC* dc = chart.GetDC();
        dc->SelectObject(font.get());
        dc->SetBkMode(TRANSPARENT);
        double c = qvbench::ThreadSeconds();
        for (size_t i = 1; i < shapes.size(); ++i) {
            PlainDraw(*dc, shapes[i - 1], false);
            PlainDraw(*dc, shapes[i], true);
        }
        baseline_s += qvbench::ThreadSeconds() - c;
        chart.ReleaseDC(dc);
    }
    Report(state, "golden section drag, a move", manager_s, baseline_s, double(state.iterations()) * kMoves, 1e6, "us");
    chart.DestroyWindow();
    driver.RunUntilIdle();
}
BENCHMARK(BM_DragGoldenSection)->Iterations(5)->Unit(benchmark::kMillisecond);

// 1,000 lines of the nine types in 50 keys, laid out on the chart.
std::vector<qvpane::LineGroup> MixedLines(size_t keys, size_t perKey, unsigned seed) {
    std::vector<qvpane::LineGroup> groups;
    unsigned state = seed;
    auto next = [&state](unsigned range) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % range;
    };
    for (size_t k = 0; k < keys; ++k) {
        qvpane::LineGroup group{"0:60" + std::to_string(1000 + k) + ":D:0", {}};
        for (size_t i = 0; i < perKey; ++i) {
            qvpane::LineRecord r;
            r.type = int32_t(1 + (k * perKey + i) % 9);
            const size_t bar = 4000 + next(220);
            r.start = {BarDate(bar), 150000, 5.0 + next(3000) / 100.0, double(bar)};
            const size_t bar2 = bar + 2 + next(r.type == DRAWLINE_EQUAL || r.type == DRAWLINE_FIBONACCI ? 6 : 60);
            r.end = {BarDate(bar2), 150000, 5.0 + next(3000) / 100.0, double(bar2)};
            group.records.push_back(r);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// A point's distance from a segment, as a plain loop would measure it.
bool PlainHit(const qvpane::Segment& s, int x, int y) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - s.a.x) * dx + (y - s.a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double px = s.a.x + t * dx - x, py = s.a.y + t * dy - y;
    return px * px + py * py < 16;
}

void BM_SelectMoves(benchmark::State& state) {
    constexpr int kMoves = 2000;
    const std::string path = ScratchFile();
    const std::vector<qvpane::LineGroup> groups = MixedLines(50, 20, 7);
    qvp::ReplaceFileAtomic(path, qvpane::EncodeLineFile(groups));
    CQVDrawLineMan manager(path);
    manager.SetKLineFunc(BenchBars);
    std::vector<qvpane::Segment> segments;
    for (const qvpane::LineGroup& g : groups) {
        manager.Reset(g.key, kChart, kTop, kBottom, kFirst, kLast);
        for (const auto& line : *manager.GetLines(g.key)) {
            std::vector<qvpane::Segment> parts;
            qvpane::BuildHitParts(*line, &parts);
            segments.insert(segments.end(), parts.begin(), parts.end());
        }
    }
    manager.ChangeDrawStatus(DRAWSTATUS_SELECT);
    std::vector<CPoint> points;
    for (int i = 0; i < kMoves; ++i) {
        // Every other move beyond the chart's right edge (over the value axis), where no line is
        // hit and every line is tested.
        points.emplace_back(i % 2 ? (i * 977) % kWidth : kWidth + 10 + i % 60, (i * 613) % kHeight);
    }
    manager.OnMouseMove(0, points[0], nullptr);  // the parts are worked out on the first test
    double manager_s = 0, baseline_s = 0;
    size_t hits = 0, plainHits = 0;
    for (auto _ : state) {
        double a = qvbench::ThreadSeconds();
        for (const CPoint& p : points) {
            hits += manager.OnMouseMove(0, p, nullptr) ? 1 : 0;
        }
        manager_s += qvbench::ThreadSeconds() - a;
        double c = qvbench::ThreadSeconds();
        for (const CPoint& p : points) {
            for (const qvpane::Segment& s : segments) {
                if (PlainHit(s, p.x, p.y)) {
                    ++plainHits;
                    break;
                }
            }
        }
        baseline_s += qvbench::ThreadSeconds() - c;
    }
    benchmark::DoNotOptimize(hits + plainHits);
    std::printf("select moves over %zu segments of 1000 lines, hits %zu / %zu\n", segments.size(), hits, plainHits);
    Report(state, "select status, a move", manager_s, baseline_s, double(state.iterations()) * kMoves, 1e3, "ms");
    manager.RemoveAllLine("");
    std::remove(path.c_str());
}
BENCHMARK(BM_SelectMoves)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ResetAndDrawAll(benchmark::State& state) {
    const std::string path = ScratchFile();
    const std::vector<qvpane::LineGroup> groups = MixedLines(1, 200, 11);
    qvp::ReplaceFileAtomic(path, qvpane::EncodeLineFile(groups));
    CQVDrawLineMan manager(path);
    manager.SetKLineFunc(BenchBars);
    const std::string& key = groups[0].key;
    Canvas canvas;
    auto font = LabelFont();
    manager.Reset(key, kChart, kTop, kBottom, kFirst, kLast);
    std::vector<qvpane::LineShape> shapes;
    for (const auto& line : *manager.GetLines(key)) {
        shapes.emplace_back();
        qvpane::BuildDrawShape(*line, &shapes.back());
    }
    double manager_s = 0, baseline_s = 0;
    for (auto _ : state) {
        double a = qvbench::ThreadSeconds();
        for (int round = 0; round < 10; ++round) {
            manager.Reset(key, kChart, kTop, kBottom, kFirst, kLast);
            manager.DrawAll(key, &canvas.dc, nullptr);
        }
        manager_s += qvbench::ThreadSeconds() - a;
        canvas.dc.SelectObject(font.get());
        canvas.dc.SetBkMode(TRANSPARENT);
        double c = qvbench::ThreadSeconds();
        for (int round = 0; round < 10; ++round) {
            for (const qvpane::LineShape& shape : shapes) {
                PlainDraw(canvas.dc, shape, true);
            }
        }
        baseline_s += qvbench::ThreadSeconds() - c;
    }
    Report(state, "Reset and DrawAll of 200 lines", manager_s, baseline_s, double(state.iterations()) * 10, 1e3, "ms");
    manager.RemoveAllLine("");
    std::remove(path.c_str());
}
BENCHMARK(BM_ResetAndDrawAll)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
