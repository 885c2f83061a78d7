// The intraday painter at 1920 x 1080: 5 days x 240 minutes from fixture models (volume pane, fund
// share in the lower pane), drawn once with the cursor off and once with the cursor and value
// strip on. In the same run a baseline fills the same rectangle and draws the same price,
// average, volume and indicator series with one Polyline per series and day into the same memory
// DC. Targets: ratio at most 2 (cursor off) and 2.5 (cursor on). Prints milliseconds per frame of
// all three and "ratio".
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_clock.h"
#include "minute/tv_chart.h"
#include "minute/tv_colors.h"
#include "minute/tv_data.h"
#include "minute/tv_indicator.h"
#include "platform/gfx/gdi.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kDays = 5;
constexpr int kMinutes = 240;

// Five days of a stock wandering around 10.00, with their derived series.
void FillModel(CTVData& model) {
    model.symbol = CSymbolInfo(0x1A, "000001");
    model.quote.name = "Bench";
    model.quote.referencePrice = 10.0f;
    model.quote.open = 10.0f;
    model.quote.high = 10.6f;
    model.quote.low = 9.5f;
    model.quote.upperLimit = 11.0f;
    model.quote.lowerLimit = 9.0f;
    model.quoteLoaded = true;
    model.days.resize(kDays);
    for (int d = 0; d < kDays; ++d) {
        TVDayData& day = model.days[static_cast<size_t>(d)];
        day.date = qvb::xdate(20240110 - d);
        double volume = 0, amount = 0;
        for (int i = 0; i < kMinutes; ++i) {
            TVMinuteData m;
            m.position = static_cast<uint32_t>(i);
            m.price = static_cast<float>(10.0 + 0.4 * std::sin((i + 37 * d) / 23.0) + 0.1 * std::sin(i / 3.0));
            m.minuteVolume = static_cast<float>(1000 + 800 * std::fabs(std::sin(i / 7.0 + d)));
            volume += m.minuteVolume;
            amount += m.minuteVolume * m.price;
            m.volume = static_cast<float>(volume);
            m.amount = static_cast<float>(amount);
            m.minuteAmount = m.minuteVolume * m.price;
            m.average = static_cast<float>(amount / volume);
            m.fundShare = static_cast<float>(0.5 + 0.3 * std::sin(i / 11.0 + d));
            m.openInterest = 5000.0f + i;
            day.minutes.push_back(m);
        }
    }
}

// The painter laid out as a view does, with the day's trade times of a 09:30 to 15:00 market.
void Prepare(CTVChart& chart, CTVData& model) {
    chart.model = &model;
    chart.days = kDays;
    chart.lowerIndex = 4;  // the fund share entry of the stock table
    chart.SetIndicator(6);
    chart.Layout(CRect(0, 0, kWidth, kHeight));
    chart.totalMinutes = kMinutes;
    chart.minuteWidth = chart.dayWidth / kMinutes;
    chart.tradeTimes.resize(kMinutes);
    for (int c = 0; c < kMinutes; ++c) {
        const int clock = (c < 120 ? 9 * 60 + 30 : 13 * 60 - 120) + c;
        chart.tradeTimes[static_cast<size_t>(c)] =
            qvb::xtime(static_cast<uint8_t>(clock / 60), static_cast<uint8_t>(clock % 60), 0);
    }
    chart.CalcScales(kDays);
}

struct Canvas {
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    Canvas() {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Canvas() { dc.SelectObject(old); }
};

// The baseline: the same rectangle filled and the same series as one Polyline per series and day.
void DrawBaseline(CDC& dc, const CTVChart& chart, const CTVData& model) {
    dc.FillSolidRect(&chart.whole, TV_GetColor(0));
    std::vector<POINT> points(kMinutes);
    auto series = [&](int d, const TVScale& scale, COLORREF colour, auto value) {
        CPen pen(PS_SOLID, 1, colour);
        ScopedSelectObject selected(dc, pen);
        const double left = chart.price.left + d * chart.dayWidth;
        for (int i = 0; i < kMinutes; ++i)
            points[static_cast<size_t>(i)] =
                POINT{static_cast<int>(left + (i + 1) * chart.minuteWidth),
                      TVValueToRow(scale, value(model.days[static_cast<size_t>(kDays - 1 - d)].minutes[i], i))};
        dc.Polyline(points.data(), kMinutes);
    };
    const CTVIndicator& indicator = *chart.indicator;
    for (int d = 0; d < kDays; ++d) {
        series(d, chart.price, TV_GetColor(20), [](const TVMinuteData& m, int) { return m.price; });
        series(d, chart.price, TV_GetColor(21), [](const TVMinuteData& m, int) { return m.average; });
        series(d, chart.volume, TV_GetColor(11), [](const TVMinuteData& m, int) { return m.minuteVolume; });
        series(d, chart.lower, TV_GetColor(20), [&](const TVMinuteData&, int i) {
            const int k = d * kMinutes + i;
            return k < indicator.GetValuesPerSeries() ? indicator.Value(0, k) : 0.0;
        });
    }
}

void BM_IntradayPaint(benchmark::State& state) {
    CTVData model;
    FillModel(model);
    CTVChart chart;
    Prepare(chart, model);
    Canvas canvas;
    // Fonts and glyph caches are made on the first paint of each, as in a view.
    chart.Draw(canvas.dc);
    DrawBaseline(canvas.dc, chart, model);
    double painterOff = 0, painterOn = 0, baseline = 0;
    for (auto _ : state) {
        double t = qvbench::ThreadSeconds();
        chart.cursorActive = 0;
        chart.Draw(canvas.dc);
        painterOff += qvbench::ThreadSeconds() - t;

        t = qvbench::ThreadSeconds();
        chart.cursorActive = 1;
        chart.mouseMode = 0;
        chart.cursorDay = 0;
        chart.cursorMinute = 100;
        chart.Draw(canvas.dc);
        painterOn += qvbench::ThreadSeconds() - t;

        t = qvbench::ThreadSeconds();
        DrawBaseline(canvas.dc, chart, model);
        baseline += qvbench::ThreadSeconds() - t;
    }
    const double runs = static_cast<double>(state.iterations());
    const double off = painterOff / runs * 1e3, on = painterOn / runs * 1e3, base = baseline / runs * 1e3;
    state.counters["ratio"] = off / base;
    state.counters["ratio_cursor"] = on / base;
    std::printf("5 days x 240 minutes: painter %.3f ms, with cursor %.3f ms, baseline %.3f ms\n", off, on, base);
    std::printf("ratio %.2f (cursor off, target 2)\nratio %.2f (cursor and value strip on, target 2.5)\n", off / base,
                on / base);
}
BENCHMARK(BM_IntradayPaint)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
